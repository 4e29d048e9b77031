/*
 * Checks how CglFont breaks a text into lines for a given width and height in pixels. Expected
 * widths are measured with the same font, so the cases sit just above or below the point where a
 * word or space still fits. Covered are breaks in the source text, spaces at a break, words longer
 * than a line, colour codes inside a cut word, and the ellipsis that ends a text with too many
 * lines.
 */
#include "Rendering/Fonts/glFont.h"

#include "FontTestEnv.h"
#include "System/UTF8.h"

#include <gtest/gtest.h>

namespace {
class TextWrapTest : public FontTestBase {
protected:
	std::shared_ptr<CglFont> f = CglFont::LoadFont("fonts/DejaVuSans.ttf", 23, 2, 25.0f);
	/// A width in pixels for a text of the font at 23 pixels.
	float Px(const std::string& text) { return 23.0f * f->GetTextWidth(text); }
	float SpacePx() { return 23.0f * f->GetGlyph(' ').advance; }

	static std::string WithoutBreaks(std::string s)
	{
		// Each pass shortens the string by two bytes, so searching again from the start comes to
		// an end.
		for (std::size_t at; (at = s.find("\r\n")) != std::string::npos;)
			s.erase(at, 2);
		return s;
	}
};
} // namespace

TEST_F(TextWrapTest, BreaksAndSpacesAtTheEdge)
{
	// Both widths are in pixels at size 23, the size each case is wrapped at.
	const float aaa = Px("AAA");
	const float space = SpacePx();
	const struct {
		std::string text;
		float width;
		std::string wrapped;
		int lines;
		const char* why;
	} cases[] = {
	    {"", 100.0f, "", 1, "the empty text stays empty and counts one line"},
	    {"a\nb", 500.0f, "a\r\nb", 2, "source breaks come out as CR LF"},
	    {"a\r\n", 500.0f, "a\r\n", 2, "a trailing break is kept"},
	    {"a   b", 500.0f, "a   b", 1, "runs of spaces keep their count"},
	    {"AAA BBB", aaa + space + 1.0f, "AAA \r\nBBB", 2, "the space before the break stays when it fits"},
	    {"AAA BBB", aaa + 0.5f * space, "AAA\r\nBBB", 2, "else it goes"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		std::string text = c.text;
		// A height of 1e6 pixels leaves room for every line, so the width alone decides the
		// result.
		EXPECT_EQ(f->WrapInPlace(text, 23.0f, c.width, 1e6f), c.lines);
		EXPECT_EQ(text, c.wrapped);
	}
}

TEST_F(TextWrapTest, NarrowWidthsActAsTenPixels)
{
	const std::string text = "word another thing";
	EXPECT_EQ(f->Wrap(text, 23.0f, 1.0f), f->Wrap(text, 23.0f, 10.0f));
	EXPECT_EQ(f->Wrap(text, 23.0f, -5.0f), f->Wrap(text, 23.0f, 10.0f));
}

TEST_F(TextWrapTest, TooManyLinesEndWithAnEllipsis)
{
	// The height is 34.5 pixels, one and a half lines of 23, which leaves room for a single line.
	const std::string wrapped = f->Wrap("aaa bbb ccc ddd", 23.0f, Px("aaa bbb"), 23.0f * 1.5f);
	EXPECT_FLOAT_EQ(f->GetGlyph(0x2026).advance, 1.0f) << "E, loaded before it was read";
	// 7 pixels of advance over a font size of 23 give 0.304348.
	EXPECT_NEAR(f->GetGlyph(' ').advance, 0.304348f, 1e-5f);
	const std::string ellipsis = utf8::FromUnicode(0x2026);
	ASSERT_GE(wrapped.size(), ellipsis.size());
	EXPECT_EQ(wrapped.substr(wrapped.size() - ellipsis.size()), ellipsis) << wrapped;
	EXPECT_EQ(wrapped.find("ddd"), std::string::npos) << "the words after the last line are gone";
	EXPECT_EQ(wrapped.find('\n'), std::string::npos) << "one line";

	// a height that saturates the line count wraps without cutting
	const std::string tall = f->Wrap("aaa bbb", 23.0f, Px("aaa"), 1e30f);
	// The space is gone too: the width is that of "aaa" alone, so it did not fit before the break.
	EXPECT_EQ(WithoutBreaks(tall), "aaabbb");
	EXPECT_NE(tall.substr(tall.size() - 2), "\r\n") << "a cut word leaves no empty line behind";
}

TEST_F(TextWrapTest, LongWordsAreCutAndColourCodesKeepTheirPlace)
{
	const std::string code("\x11\xFF\x10\x10", 4);
	const std::string text = "abcdefgh" + code + "ijklmnopqrstuvwxyz";
	const std::string wrapped = f->Wrap(text, 23.0f, Px("abcdefghij"));
	EXPECT_NE(wrapped.find("\r\n"), std::string::npos) << "the word was cut";
	// Comparing the whole text shows that the breaks are the sole bytes added and that none were
	// lost.
	EXPECT_EQ(WithoutBreaks(wrapped), text) << "no hyphen, and the code stays after the 'h'";

	// a character wider than the whole line still ends, one per line
	std::string wide = f->Wrap("WWW", 23.0f, 10.0f);
	EXPECT_EQ(WithoutBreaks(wide), "WWW");
}
