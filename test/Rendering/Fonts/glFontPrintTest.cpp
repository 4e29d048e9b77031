/*
 * Prints short texts and inspects the quads and draws that the test base records, so positions,
 * colours and order are checked as numbers instead of pixels. The first corner of a quad gives the
 * glyph's place and colour, and a draw entry also carries the blending flag. The record keeps
 * growing over a test, so it is cleared before each print whose quads are looked up by index.
 * Outline choice and colour packing are tested without a font.
 */
#include "Rendering/Fonts/glFont.h"

#include "FontTestEnv.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
class CglFontPrintTest : public FontTestBase {
protected:
	std::shared_ptr<CglFont> f = CglFont::LoadFont("fonts/DejaVuSans.ttf", 23, 2, 25.0f);
};
} // namespace

TEST(CglFontColours, OutlineChoiceFollowsContrastWithTheDarkOutline)
{
	EXPECT_NEAR(FontColors::darkLuminosity, 0.0513732f, 1e-6f);
	// The rows at 0.48 and 0.49 bracket the grey at which the choice flips from the light to the
	// dark outline.
	const struct {
		float grey;
		const float4* outline;
	} cases[] = {
	    {0.0f, &FontColors::lightOutline},
	    {0.48f, &FontColors::lightOutline},
	    {0.49f, &FontColors::darkOutline},
	    {1.0f, &FontColors::darkOutline},
	};
	// Addresses are compared, so the function has to return a reference to one of the two
	// constants and not to a copy.
	for (const auto& c : cases)
		EXPECT_EQ(&CglFont::ChooseOutlineColor(float4(c.grey, c.grey, c.grey, 1.0f)), c.outline) << c.grey;
}

TEST(CglFontColours, ChannelsPackTruncatedAndInvalidOnesAsZero)
{
	// 0.95 * 255 is 242.25 and 0.5 * 255 is 127.5; rounding to nearest would turn the second into
	// 128.
	const struct {
		float in;
		std::uint8_t out;
	} cases[] = {{1.0f, 255}, {0.95f, 242}, {0.5f, 127}, {-0.5f, 0}, {std::nanf(""), 0}, {0.0f, 0}};
	for (const auto& c : cases)
		EXPECT_EQ(PackColorChannel(c.in), c.out) << c.in;
}

TEST_F(CglFontPrintTest, AlignmentAndSnapping)
{
	// GetTextWidth answers for a font size of 1, so at size 10 the text is 10 * w pixels wide.
	const float w = f->GetTextWidth("WW");
	const struct {
		float x;
		int options;
		float left;
		const char* why;
	} cases[] = {
	    {100.0f, 0, 100.0f, "left edge at x"},
	    {100.0f, FONT_RIGHT, 100.0f - 10.0f * w, "right edge at x"},
	    {100.0f, FONT_CENTER | FONT_RIGHT, 100.0f - 5.0f * w, "centre wins over right"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		record.quads.clear();
		f->glPrint(c.x, 50.0f, 10.0f, c.options, "WW");
		ASSERT_FALSE(record.quads.empty());
		// The corner lies size.x away from the pen, scaled by the font size; taking that off
		// leaves where the text starts.
		EXPECT_NEAR(record.quads[0].corners[0].pos.x - 10.0f * f->GetGlyph('W').size.x, c.left, 1e-4f);
	}

	const struct {
		float x;
		float y;
		float snappedX;
	} snaps[] = {{10.7f, 10.7f, 10.0f}, {-3.5f, -3.5f, -3.0f}};
	// Snapping cuts toward zero: -3.5 becomes -3, where rounding down would give -4.
	for (const auto& s : snaps) {
		record.quads.clear();
		f->glPrint(s.x, s.y, 10.0f, FONT_NEAREST | FONT_DESCENDER, "W");
		ASSERT_FALSE(record.quads.empty());
		EXPECT_FLOAT_EQ(record.quads[0].corners[0].pos.x - 10.0f * f->GetGlyph('W').size.x, s.snappedX);
	}
}

TEST_F(CglFontPrintTest, ColoursComeFromCodesAndEndWithThePrint)
{
	const float4 start(0.2f, 0.4f, 0.6f, 1.0f);
	f->SetTextColor(&start);
	// The literal is split after \x01 and \x08 because a hex escape takes in every hex digit that
	// follows, and 'b' and 'c' are hex digits.
	record.quads.clear();
	// red for "b", a reset back to the starting colour for "c"
	f->glPrint(0.0f, 0.0f, 10.0f, 0,
	           "a\x11\xFF\x01\x01"
	           "b\x08"
	           "c");
	// Codes make no quads, so the three letters stand at indices 0, 1 and 2.
	ASSERT_EQ(record.quads.size(), 3u);
	const SColor first = record.quads[0].corners[0].color;
	const SColor red = record.quads[1].corners[0].color;
	const SColor reset = record.quads[2].corners[0].color;
	EXPECT_EQ(first.r, PackColorChannel(0.2f));
	EXPECT_EQ(red.r, 255);
	EXPECT_EQ(red.a, 255);
	EXPECT_EQ(reset.i, first.i) << "a reset restores the colour the print started with";
	EXPECT_EQ(f->GetTextColor(), start) << "codes never outlast the call";

	record.quads.clear();
	// Null selects the default colour, white with an alpha that packs to 242, as 0.95 does.
	f->SetTextColor(nullptr);
	f->glPrint(0.0f, 0.0f, 10.0f, 0, "a");
	const SColor white = record.quads[0].corners[0].color;
	EXPECT_EQ(white.r, 255);
	EXPECT_EQ(white.a, 242);

	// a code as the last bytes of a text has no effect
	record.quads.clear();
	f->glPrint(0.0f, 0.0f, 10.0f, 0, "a\x11\x01\x01\x01");
	ASSERT_EQ(record.quads.size(), 1u);
	EXPECT_EQ(record.quads[0].corners[0].color.i, white.i);
}

TEST_F(CglFontPrintTest, BatchesDrawOnceAndOutlinesComeFirst)
{
	record.draws.clear();
	f->Begin(false);
	// The second Begin does not nest: it replaces the flag of the first, and one End closes the
	// batch.
	f->Begin(true);
	f->glPrint(0.0f, 0.0f, 10.0f, FONT_OUTLINE, "ab");
	f->glPrint(0.0f, 20.0f, 10.0f, 0, "c");
	f->End();
	ASSERT_EQ(record.draws.size(), 1u);
	EXPECT_TRUE(record.draws[0].second) << "the blending flag of the second Begin";
	EXPECT_FALSE(f->IsInBeginEnd());
	EXPECT_FALSE(f->GetRenderer().userDefinedBlending);

	// the outline quad of each glyph comes before its own quad
	ASSERT_EQ(record.quads.size(), 5u);
	// "a" and "b" give an outline and a glyph quad each, "c" a glyph quad alone: 2 + 2 + 1.
	const bool expected[] = {true, false, true, false, false};
	for (std::size_t i = 0; i < 5; ++i)
		EXPECT_EQ(record.quads[i].outline, expected[i]) << i;
	// The font was loaded with an outline of 2 pixels at size 23; printed at size 10 that is about
	// 0.87 pixels.
	const float grow = 10.0f / 23.0f * 2.0f;
	EXPECT_NEAR(record.quads[1].corners[0].pos.x - record.quads[0].corners[0].pos.x, grow, 1e-4f);

	CLogCapture log;
	f->End();
	EXPECT_NE(log.AllText().find("called End() without Begin()"), std::string::npos);
	EXPECT_EQ(record.draws.size(), 1u);

	// the lock is free again: another thread could take it
	EXPECT_TRUE(CFontTexture::sync.try_lock());
	// A successful try_lock holds the lock, so it has to be given back.
	CFontTexture::sync.unlock();
}

TEST_F(CglFontPrintTest, BufferedTextWaitsForDrawBuffered)
{
	record.draws.clear();
	f->glPrint(0.0f, 0.0f, 10.0f, FONT_BUFFERED, "ab");
	EXPECT_TRUE(record.draws.empty());
	f->DrawBuffered();
	EXPECT_EQ(record.draws.size(), 1u);
}

TEST_F(CglFontPrintTest, TableColumnsStartAfterTheWidestCell)
{
	record.quads.clear();
	f->glPrintTable(0.0f, 0.0f, 10.0f, 0, "WWW\tx\nW\ty");
	// the two cells of the second column start where the wider first cell ends
	const float firstColumn = 10.0f * f->GetTextWidth("WWW\nW");
	const float xGlyph = 10.0f * f->GetGlyph('x').size.x;
	const float yGlyph = 10.0f * f->GetGlyph('y').size.x;
	// Quads come column by column: four for "WWW" and "W", then 'x' at index 4 and 'y' at index 5.
	ASSERT_EQ(record.quads.size(), 6u);
	EXPECT_NEAR(record.quads[4].corners[0].pos.x - xGlyph, firstColumn, 1e-3f);
	EXPECT_NEAR(record.quads[5].corners[0].pos.x - yGlyph, firstColumn, 1e-3f);
}
