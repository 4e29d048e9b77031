/*
 * Covers a font's life from lookup to release: which parameters share an object, a face or the
 * file's bytes, and how failures are reported. Measuring is checked against numbers for DejaVu
 * Sans at 23 pixels. Many tests rely on GetTextWidth loading the glyphs it meets while GetGlyph
 * merely looks them up, so they measure a text first and inspect the glyph afterwards. Others
 * follow the atlas, the configured global fonts and the splitting of coloured text into lines.
 * Tests that change global fonts or settings put them back at their end.
 */
#include "Rendering/Fonts/glFont.h"

#include "FontTestEnv.h"
#include "Rendering/RenderingTestEnv.h"
#include "System/Config/ConfigHandler.h"
#include "System/Exceptions.h"
#include "System/FontHandler.h"
#include "System/Log/LogCapture.h"
#include "System/UTF8.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
// One unit of FreeType's 26.6 fixed point, 1/64 pixel, as a share of the 23 pixel font size. 960
// units are 15 pixels, or about 0.652 of the size.
constexpr float Px23 = 1.0f / (23.0f * 64.0f);

class CglFontTest : public FontTestBase {
protected:
	// Outline and weight stay the same for all callers, so two calls with equal sizes ask for the
	// same font.
	std::shared_ptr<CglFont> Sans(int size = 23) { return CglFont::LoadFont("fonts/DejaVuSans.ttf", size, 2, 25.0f); }
};
} // namespace

TEST_F(CglFontTest, LoadingFindsSharesAndRejects)
{
	EXPECT_EQ(Sans(0)->GetSize(), 14) << "a size of 0 or below makes 14 pixels";
	EXPECT_EQ(Sans(-3)->GetSize(), 14);

	// a name found only under "fonts/" is found
	const auto bare = CglFont::LoadFont("DejaVuSans.ttf", 23, 2, 25.0f);
	ASSERT_NE(bare, nullptr);
	// sharing is by the exact path string
	const auto a = Sans();
	EXPECT_EQ(a, Sans()) << "the same four parameters give one object";
	EXPECT_NE(a, bare) << "another spelling of the path is another font";
	EXPECT_NE(a, CglFont::LoadFont("fonts/DejaVuSans.ttf", 23, 2, 25.5f));

	CLogCapture log;
	// A file that cannot be found gives null and a log line, not an exception.
	EXPECT_EQ(CglFont::LoadFont("fonts/y", 23, 2, 25.0f), nullptr);
	EXPECT_NE(log.AllText().find("Failed creating font: Couldn't find font 'fonts/y'."), std::string::npos)
	    << log.AllText();
	EXPECT_EQ(log.AllText().find("fonts/fonts/y"), std::string::npos) << "a name under fonts/ is not retried";
}

TEST_F(CglFontTest, FacesAreSharedPerFileAndSizeOverOneCopyOfTheBytes)
{
	const auto a = Sans();
	const auto b = CglFont::LoadFont("fonts/DejaVuSans.ttf", 23, 3, 10.0f);
	const auto c = Sans(30);
	// The face is reached through a glyph, so 'A' must already be loaded; the null check below
	// covers that.
	const auto faceOf = [](const std::shared_ptr<CglFont>& f) { return f->GetGlyph('A').face; };
	ASSERT_NE(faceOf(a), nullptr);
	// The two fonts differ in outline width and weight, which play no part in the choice of the
	// face.
	EXPECT_EQ(faceOf(a), faceOf(b)) << "one face per (file, size)";
	EXPECT_NE(faceOf(a), faceOf(c));
	EXPECT_EQ(faceOf(a)->memory, faceOf(c)->memory) << "one copy of the file's bytes";
}

TEST_F(CglFontTest, ReleasedFontIsPrunedByTheNextFind)
{
	auto keep = Sans();
	{
		// Leaving the block drops the test's handle on the 30 pixel font, yet its entry stays in
		// allFonts until the next FindFont.
		auto gone = Sans(30);
	}
	ASSERT_EQ(CFontTexture::allFonts.size(), 2u);
	EXPECT_EQ(CglFont::FindFont("fonts/DejaVuSans.ttf", 23, 2, 25.0f), keep);
	EXPECT_EQ(CFontTexture::allFonts.size(), 1u);
}

TEST_F(CglFontTest, MetricsOfDejaVuSansAt23Pixels)
{
	const auto f = Sans();
	EXPECT_FLOAT_EQ(f->GetLineHeight(), 1.0f);
	EXPECT_NEAR(f->GetDescender(), -0.235734f, 1e-5f);
	// The result is the whole step from 'A' to 'V', the advance with the pair's adjustment
	// included, here 15 pixels.
	EXPECT_FLOAT_EQ(f->GetKerning(f->GetGlyph('A'), f->GetGlyph('V')), 960 * Px23);

	// 1984 units are 31 pixels: the step of 15 from 'A' to 'V' plus the 16 that 'V' itself
	// advances. With breaks the widest line counts, whether it comes first or last.
	const struct {
		const char* text;
		float width;
	} widths[] = {
	    {"", 0.0f},
	    {"AV", 1984 * Px23},
	    {"AV\nA", 1984 * Px23},
	    {"A\nAV", 1984 * Px23},
	};
	for (const auto& w : widths)
		EXPECT_FLOAT_EQ(f->GetTextWidth(w.text), w.width) << w.text;

	// CR LF is one break, and a lone CR is one too. Each further line lowers the descender by the
	// line height of 1, so "A\r\r" ends at -0.235734 - 1 = -1.235734. In "A\nA" the last line
	// holds a letter without a descender, which leaves -1.
	const struct {
		const char* text;
		float height;
		float descender;
		int lines;
	} heights[] = {
	    {"", 0.0f, 0.0f, 0},
	    {"A", 0.73913f, 0.0f, 1},
	    {"A\n", 0.73913f, -0.235734f, 2},
	    {"A\r\n", 0.73913f, -0.235734f, 2},
	    {"A\r", 0.73913f, -0.235734f, 2},
	    {"A\r\r", 0.73913f, -1.235734f, 3},
	    {"A\nA", 0.73913f, -1.0f, 2},
	};
	for (const auto& h : heights) {
		// No case expects 99 or -1, so an output that was not written fails the checks.
		float descender = 99.0f;
		int lines = -1;
		EXPECT_NEAR(f->GetTextHeight(h.text, &descender, &lines), h.height, 1e-5f) << h.text;
		EXPECT_NEAR(descender, h.descender, 1e-5f) << h.text;
		EXPECT_EQ(lines, h.lines) << h.text;
	}
}

TEST_F(CglFontTest, KerningTableServesOnlyThePairsItHolds)
{
	const auto f = Sans();
	// U+0001 gets the missing-glyph symbol, which has an advance; its row of the table is empty
	f->GetTextWidth(std::string("\x01", 1));
	const GlyphInfo& control = f->GetGlyph(1);
	ASSERT_GT(control.advance, 0.0f);
	// With no pair in the table, the step is the plain advance of the first glyph.
	EXPECT_FLOAT_EQ(f->GetKerning(control, f->GetGlyph('A')), control.advance);
	EXPECT_FLOAT_EQ(f->GetKerning(CFontTexture::dummyGlyph, f->GetGlyph('A')), 0.0f);
	EXPECT_FLOAT_EQ(f->GetKerning(f->GetGlyph('A'), f->GetGlyph('V')), 960 * Px23) << "from the table";
}

TEST_F(CglFontTest, GlyphsAreLoadedOnDemandAndMissingOnesWarnOnce)
{
	const auto f = Sans();
	// GetGlyph returns the shared dummyGlyph for a code point that has not been loaded, so
	// comparing addresses tells whether it has.
	EXPECT_EQ(&f->GetGlyph(0x416), &CFontTexture::dummyGlyph) << "Cyrillic is not preloaded";
	f->GetTextWidth(utf8::FromUnicode(0x416));
	EXPECT_NE(f->GetGlyph(0x416).index, 0u);

	CLogCapture log;
	const char32_t missing = 0x4E00; // CJK, not in DejaVu Sans; no fallback configured
	f->GetTextWidth(utf8::FromUnicode(missing));
	f->GetTextWidth(utf8::FromUnicode(missing) + "x");
	EXPECT_EQ(f->GetGlyph(missing).index, 0u) << "the face's missing-glyph symbol";
	int warnings = 0;
	// The message holds the code point in decimal: 0x4E00 is 19968. The second text contains it
	// again and must add no second warning.
	for (const std::string& t : log.Texts())
		warnings += t.find("Failed to load glyph 19968 after 1 font replacement attempts") != std::string::npos;
	EXPECT_EQ(warnings, 1);
}

TEST_F(CglFontTest, ClearGlyphsDropsOnlyWhenForeignOrMissingGlyphsExist)
{
	const auto f = Sans();
	f->GetTextWidth("plain");
	EXPECT_FALSE(f->ClearGlyphs()) << "all glyphs come from the font's own face";
	EXPECT_NE(&f->GetGlyph('p'), &CFontTexture::dummyGlyph);

	// A code point without a glyph counts as a failed attempt, and that is enough for ClearGlyphs
	// to drop the glyphs.
	f->GetTextWidth(utf8::FromUnicode(0x4E00));
	EXPECT_EQ(f->NumFailedAttempts(), 1u);
	EXPECT_TRUE(f->ClearGlyphs());
	EXPECT_EQ(f->NumFailedAttempts(), 0u);
	EXPECT_EQ(&f->GetGlyph(0x4E00), &CFontTexture::dummyGlyph);
	EXPECT_NE(&f->GetGlyph('p'), &CFontTexture::dummyGlyph) << "ASCII is preloaded again";
}

TEST_F(CglFontTest, AtlasHoldsEveryPlacedGlyphAndNeverShrinks)
{
	const auto f = Sans();
	const int2 before = f->GetAtlasSize();
	f->GetTextWidth(utf8::FromUnicode(0x416));
	const int2 after = f->GetAtlasSize();
	EXPECT_GE(after.x, before.x);
	EXPECT_GE(after.y, before.y);
	EXPECT_EQ(f->GetAtlas().width, after.x);
	EXPECT_EQ(f->GetAtlas().height, after.y);

	// the sharp copy of a glyph is in the atlas where its record says
	const GlyphInfo& g = f->GetGlyph(0x416);
	// Without this check an empty rectangle would skip the loops below.
	ASSERT_GT(g.texCoords.w, 0.0f);
	// The atlas is read as one byte per pixel, row after row. In the sum below != binds last, so
	// it counts the bytes that are not zero.
	const CBitmap& atlas = f->GetAtlas();
	int covered = 0;
	for (int y = 0; y < static_cast<int>(g.texCoords.h); ++y)
		for (int x = 0; x < static_cast<int>(g.texCoords.w); ++x)
			covered += atlas.GetRawMem()[(static_cast<int>(g.texCoords.y) + y) * atlas.width +
			                             static_cast<int>(g.texCoords.x) + x] != 0;
	EXPECT_GT(covered, 0);
}

TEST_F(CglFontTest, ColourCodesAreSkippedWhenMeasured)
{
	const auto f = Sans();
	const float a = f->GetTextWidth("A");
	// The explicit lengths keep zero bytes inside the strings; without one, the first text would
	// end after \xFF. Literals are split before 'A' because it would otherwise join the hex
	// escape.
	const struct {
		std::string text;
		float width;
		const char* why;
	} cases[] = {
	    {std::string("\x11\xFF\x00\x00"
	                 "A",
	                 5),
	     a, "a colour code adds no width"},
	    {std::string("A\x11\xFF", 3), a, "a code cut short adds no width"},
	    {std::string("A\x12\x01\x02", 4), a, "a colour-and-outline code cut short too"},
	    {"\x08"
	     "A\x08",
	     a, "the reset byte adds no width"},
	    {std::string("\xFF\x41\x41\x41"
	                 "A",
	                 5),
	     a, "0xFF with old indicators is a colour code"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_FLOAT_EQ(f->GetTextWidth(c.text), c.width);
	}

	fontHandler.disableOldColorIndicators = true;
	const std::string withFF = std::string("\xFF", 1) + "AAA";
	// Read as a colour code, 0xFF would take the three letters with it and the text would have no
	// width, so a greater width proves that it is a glyph.
	EXPECT_GT(f->GetTextWidth_(withFF), f->GetTextWidth_("AAA")) << "0xFF is measured as a glyph";
	// fontHandler is global, so the flag would carry over into later tests. The check above does
	// not end the test when it fails, so this line is still reached.
	fontHandler.disableOldColorIndicators = false;
}

TEST_F(CglFontTest, SkipColorCodesReportsOnlyTheBytesPresent)
{
	const auto f = Sans();
	CTextWrap::ColorCodeText code;
	const std::string text("ab\x11\x10\x20", 5);
	// Three of the code's four bytes are there. Skipping stops at the end of the text, 2 + 3 = 5,
	// and the copy holds just those three.
	EXPECT_EQ(f->SkipColorCodes(text, 2, &code), 5u);
	EXPECT_EQ(code.length, 3u);
	EXPECT_EQ(std::string(code.bytes, code.length), text.substr(2));
}

TEST_F(CglFontTest, ConfiguredFontsLoadOrStopStartUp)
{
	ScopedConfig config(
	    "FontFile = fonts/DejaVuSans.ttf\nSmallFontFile = fonts/DejaVuSansMono.ttf\nMaxFontTries = 0\n");
	// The limit is taken from the configuration here, so this has to follow the ScopedConfig
	// above.
	CFontTexture::InitFonts();
	EXPECT_EQ(CFontTexture::maxFontTries, 1) << "at least the font's own face is tried";

	ASSERT_TRUE(CglFont::LoadConfigFonts());
	// The configuration above names files but no sizes, so 23 and 14 are the defaults.
	EXPECT_EQ(font->GetSize(), 23);
	EXPECT_EQ(smallFont->GetSize(), 14);
	EXPECT_EQ(smallFont->GetFilePath(), "fonts/DejaVuSansMono.ttf");

	// the console action: the small font takes the large font's size and outline
	ASSERT_TRUE(CglFont::LoadCustomFonts("fonts/DejaVuSans.ttf", "fonts/DejaVuSansMono.ttf"));
	// The first argument names the small font and the second the large one, so this call swaps the
	// two files.
	EXPECT_EQ(font->GetFilePath(), "fonts/DejaVuSansMono.ttf");
	EXPECT_EQ(smallFont->GetFilePath(), "fonts/DejaVuSans.ttf");
	EXPECT_EQ(smallFont->GetSize(), 23);
	// A successful change is also written back to the configuration.
	EXPECT_EQ(configHandler->GetString("FontFile"), "fonts/DejaVuSansMono.ttf");
	EXPECT_EQ(configHandler->GetString("SmallFontFile"), "fonts/DejaVuSans.ttf");

	const auto kept = font;
	// The call returns true even though neither file could be loaded.
	EXPECT_TRUE(CglFont::LoadCustomFonts("fonts/none.ttf", "fonts/none.ttf"));
	EXPECT_EQ(font, kept) << "a font that fails leaves its global as it was";

	font.reset();
	smallFont.reset();
	configHandler->SetString("FontFile", "fonts/missing.otf");
	try {
		// Unlike LoadCustomFonts, loading the configured fonts throws when a file is missing.
		CglFont::LoadConfigFonts();
		ADD_FAILURE() << "no error";
	} catch (const content_error& e) {
		EXPECT_STREQ(e.what(), "Failed to load FontFile \"fonts/missing.otf\", did you forget to run make install?");
	}
	// The first load may have set a global before the error, so both are emptied again.
	font.reset();
	smallFont.reset();
}

TEST_F(CglFontTest, SavedAtlasesComeBackUnchanged)
{
	const auto f = Sans();
	f->GetTextWidth(utf8::FromUnicode(0x416));
	f->UpdateGlyphAtlasTexture();
	const CBitmap& atlas = f->GetAtlas();
	// A copy is needed because ReallocAtlases(true) gives up the memory that GetRawMem points to.
	const std::vector<std::uint8_t> before(atlas.GetRawMem(), atlas.GetRawMem() + atlas.GetMemSize());
	f->ReallocAtlases(true);
	EXPECT_EQ(f->GetAtlas().GetRawMem(), nullptr) << "the bitmap's memory is given up";
	f->ReallocAtlases(false);
	ASSERT_EQ(f->GetAtlas().GetMemSize(), before.size());
	EXPECT_TRUE(std::equal(before.begin(), before.end(), f->GetAtlas().GetRawMem()));
}

TEST(CglFontSplit, SplitIntoLinesCarriesTheColourAcrossBreaks)
{
	const std::string code("\x11\x10\x20\x30", 4);
	// Two breaks make three lines, and the colour still in force is put before each, even before
	// the empty ones.
	const auto lines = CglFont::SplitIntoLines(code + "a\n\n");
	ASSERT_EQ(lines.size(), 3u);
	EXPECT_EQ(lines[0], code + "a");
	EXPECT_EQ(lines[1], code);
	EXPECT_EQ(lines[2], code);

	// a reset pops the code: the next line starts with the one below it, or nothing
	const std::string other("\x11\x40\x50\x60", 4);
	// Codes stack up: the reset after 'x' removes the second, so line two starts with the first.
	// The reset after 'y' removes that one, and 'z' gets no code.
	const auto popped = CglFont::SplitIntoLines(code + other + "x\x08\ny\x08\nz");
	ASSERT_EQ(popped.size(), 3u);
	EXPECT_EQ(popped[1], code + "y\x08");
	EXPECT_EQ(popped[2], "z");

	EXPECT_TRUE(CglFont::SplitIntoLines("").empty());
	EXPECT_EQ(CglFont::SplitIntoLines("a\r\nb\rc").size(), 3u);
	// a code cut short loses only its indicator
	EXPECT_EQ(CglFont::SplitIntoLines(std::string("a\x11\x41\x42", 4)).front(), "aAB");
}
