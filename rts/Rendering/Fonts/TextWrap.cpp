/*
 * Splits a text into a list of words, wraps that list to a width and height and joins it back into
 * one string. WrapInPlace runs the steps in a fixed order: colour codes are lifted out first so
 * that they take no width, line breaks are then inserted and long words cut, a text with too many
 * lines gets an ellipsis, and the codes go back in last. Words and codes find each other again
 * through pos, which SplitTextInWords counts in bytes of ordinary text, leaving out spaces, breaks
 * and codes. Widths are in units of the font size throughout.
 */
#include "Rendering/Fonts/TextWrap.h"

#include "System/FontHandler.h"
#include "System/UTF8.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

namespace {
const std::string ellipsisUTF8 = utf8::FromUnicode(0x2026);

// Covers capitals up to Latin-1; 0xD7, the multiplication sign, is left out of the range. Capitals
// beyond it, such as Greek ones, return false and so get the last formula of BreakCost.
bool IsUpperCase(char32_t c)
{
	return (c >= 'A' && c <= 'Z') || c == 0x8A || c == 0x8C || c == 0x8E || c == 0x9F || (c >= 0xC0 && c <= 0xD6) ||
	       (c >= 0xD8 && c <= 0xDE);
}

// The lowest cost wins in SplitWord. Fewer bytes after the cut cost less, so late cuts are
// preferred, and the character before the cut sets the rate: with 8 bytes left, a lowercase letter
// costs 9, a digit 8.2, a capital 7 and anything else 4. The last formula is quadratic, so far
// from the end it loses again: with 20 bytes left it gives 25 against 21 for a lowercase letter.
float BreakCost(char32_t before, int bytesAfter, int textLength)
{
	const auto d = static_cast<float>(bytesAfter);
	// This equals the starting bestCost in SplitWord, which wants a strictly lower one, so such a
	// cut is not taken: in a 5-byte word, one that leaves 3 bytes.
	if (bytesAfter > textLength / 2 && bytesAfter < 4)
		return 1e9f;
	if (before >= 'a' && before <= 'z')
		return d + 1.0f;
	if (before >= '0' && before <= '9')
		return 0.9f * d + 1.0f;
	if (IsUpperCase(before))
		return 0.75f * d + 1.0f;
	return (0.25f * d) * (0.25f * d);
}

/// Lines a height holds; huge, infinite and NaN heights must not overflow the conversion.
unsigned int MaxLines(float maxHeight, float lineHeight)
{
	const float lines = std::max(maxHeight / lineHeight, 0.0f);
	// A NaN passes through std::max above because it is the first argument, and is caught here.
	if (!(lines >= 0.0f))
		return 0;
	if (lines >= static_cast<float>(UINT_MAX))
		return UINT_MAX;
	return static_cast<unsigned int>(lines);
}
} // namespace

CTextWrap::CTextWrap(const std::string& fontFile, int size, int outlineWidth, float outlineWeight)
    : CFontTexture(fontFile, size, outlineWidth, outlineWeight)
{
}

void CTextWrap::FinishWord(word& w)
{
	if (w.isSpace)
		w.width = static_cast<float>(w.numSpaces) * SpaceWidth();
	else if (!w.isLineBreak)
		w.width = GetTextWidth(w.text);
}

// Cuts the head off w and returns it, leaving the rest in w; the caller inserts the head before w.
// A result of width 0 tells the caller that nothing was cut.
CTextWrap::word CTextWrap::SplitWord(word& w, float wantedWidth, bool smart)
{
	word part;
	part.pos = w.pos;
	if (w.isLineBreak) {
		part = w;
		w = word();
		w.isSpace = true;
		return part;
	}
	const float spaceWidth = SpaceWidth();
	if (w.isSpace) {
		const auto n =
		    spaceWidth > 0.0f ? static_cast<std::uint32_t>(std::max(std::floor(wantedWidth / spaceWidth), 0.0f)) : 0u;
		const std::uint32_t taken = std::min(n, w.numSpaces);
		part.isSpace = true;
		part.numSpaces = taken;
		part.width = static_cast<float>(taken) * spaceWidth;
		w.numSpaces -= taken;
		w.width = static_cast<float>(w.numSpaces) * spaceWidth;
		w.pos += taken;
		return part;
	}
	// With less room than eight spaces a smart cut is not tried. The empty space word has width 0,
	// which makes WrapTextConsole ask again with smart off.
	if (smart && (8.0f * spaceWidth > wantedWidth || w.text.empty())) {
		part.isSpace = true;
		return part;
	}

	const int length = static_cast<int>(w.text.size());
	int breakPos = 0;
	float bestCost = 1e9f;
	float sum = 0.0f;
	int pos = 0;
	char32_t prevChar = utf8::GetNextChar(w.text, pos, true);
	while (true) {
		const int candidate = pos;
		if (candidate >= length)
			break;
		int next = pos;
		const char32_t c = utf8::GetNextChar(w.text, next, true);
		// The same running total as in GetTextWidth_: one GetKerning step for each pair, without
		// the advance of the last character.
		sum += GetKerning(GetGlyph(prevChar), GetGlyph(c));
		if (sum > wantedWidth)
			break;
		if (!smart) {
			// a cut leaves at least one character: an empty remainder would
			// become a line of its own
			if (next >= length)
				break;
			breakPos = next;
		} else if (const float cost = BreakCost(prevChar, length - candidate, length); cost < bestCost) {
			bestCost = cost;
			breakPos = candidate;
		}
		prevChar = c;
		pos = next;
	}
	// No cut was found: w is untouched and the part has no text and no width.
	if (breakPos == 0)
		return part;
	part.text = w.text.substr(0, std::min(length, breakPos));
	part.width = GetTextWidth(part.text);
	w.text.erase(0, static_cast<std::size_t>(breakPos));
	w.width = GetTextWidth(w.text);
	// Keeps the remainder's pos in step with the bytes removed, so that colour codes still find
	// their place in it.
	w.pos += static_cast<std::uint32_t>(breakPos);
	return part;
}

// The list starts with an empty ordinary word, so it is never empty and words.back() is valid from
// the first byte. The text's glyphs are loaded up front because SplitWord later reads them
// directly.
void CTextWrap::SplitTextInWords(const std::string& text, WordList& words, std::list<ColorCode>& colorCodes)
{
	const float spaceWidth = SpaceWidth();
	ScanForWantedGlyphs(text);

	words.emplace_back();
	std::uint32_t counter = 0;
	const auto size = static_cast<unsigned int>(text.size());
	for (unsigned int pos = 0; pos < size;) {
		const auto c = static_cast<unsigned char>(text[pos]);
		word& cur = words.back();
		if (c == 0x08 || IsColorCode4(c) || IsColorCode9(c)) {
			ColorCode code;
			code.pos = counter;
			ColorCodeText bytes;
			// Consecutive codes are skipped together and only the last one is kept. A code does
			// not end the word: "ab", a code and "cd" give the single word "abcd" and a code at
			// pos 2.
			pos = SkipColorCodes(text, pos, &bytes);
			code.text.assign(bytes.bytes, bytes.length);
			colorCodes.push_back(std::move(code));
			continue;
		}
		if (c == 0xFE || c == 0xFF) {
			// with old indicators disabled these bytes are dropped from wrapped text
			++pos;
			continue;
		}
		if (c == ' ') {
			if (cur.isSpace) {
				cur.numSpaces += 1;
				cur.width = static_cast<float>(cur.numSpaces) * spaceWidth;
			} else {
				FinishWord(cur);
				word w;
				w.isSpace = true;
				w.numSpaces = 1;
				w.width = spaceWidth;
				w.pos = counter;
				words.push_back(std::move(w));
			}
			++pos;
			continue;
		}
		if (c == '\r' || c == '\n') {
			// CR LF counts as one break, a lone CR or LF as one each.
			pos += (c == '\r' && pos + 1 < size && text[pos + 1] == '\n') ? 2 : 1;
			FinishWord(cur);
			word w;
			w.isLineBreak = true;
			w.pos = counter;
			words.push_back(std::move(w));
			continue;
		}
		if (cur.isSpace || cur.isLineBreak) {
			FinishWord(cur);
			word w;
			w.pos = counter;
			words.push_back(std::move(w));
		}
		words.back().text += text[pos];
		++counter;
		++pos;
	}
	FinishWord(words.back());
}

// Walks the words once, adding widths to the current line; line.end is the last word of the line,
// not one past it. New breaks and cut-off heads are inserted before wi, which is possible because
// list iterators survive insertion.
void CTextWrap::WrapTextConsole(WordList& words, float maxWidth, float maxHeight)
{
	if (words.empty() || lineHeight <= 0.0f)
		return;
	const unsigned int maxLines = MaxLines(maxHeight, lineHeight);

	std::list<line> lines;
	auto wi = words.begin();
	lines.push_back({wi, wi, 0.0f, false});
	bool lastWasBreak = false;
	bool tooManyLines = false;
	while (true) {
		line& cur = lines.back();
		if (wi->isLineBreak) {
			cur.end = wi;
			cur.forceLineBreak = true;
			++wi;
			lines.push_back({wi, wi, 0.0f, false});
			lastWasBreak = true;
		} else {
			cur.end = wi;
			cur.width += wi->width;
			if (cur.width <= maxWidth) {
				lastWasBreak = false;
				++wi;
			} else {
				lastWasBreak = true;
				cur.width -= wi->width;
				bool placed = false;
				// Only a word wider than half a line is cut; a shorter one moves down whole. With
				// a width of 10 and 7 already used, a word of 4 starts the next line, while one of
				// 6 is cut to fill the 3 left.
				if (wi->width > 0.5f * maxWidth) {
					word part = SplitWord(*wi, maxWidth - cur.width, true);
					if (part.width == 0.0f)
						part = SplitWord(*wi, maxWidth - cur.width, false);
					if (part.width == 0.0f && cur.start == wi) {
						// not even one character fits an empty line: keep the word whole
						// on it rather than break before it for ever
						cur.width += wi->width;
						lastWasBreak = false;
						++wi;
						placed = true;
					} else {
						cur.width += part.width;
						const auto pi = words.insert(wi, std::move(part));
						if (cur.start == wi)
							cur.start = pi;
					}
				}
				if (!placed) {
					word br;
					br.isLineBreak = true;
					br.pos = wi->pos;
					cur.end = words.insert(wi, std::move(br));
					// Spaces at the break are dropped, or the next line would start indented.
					while (wi != words.end() && wi->isSpace)
						wi = words.erase(wi);
					lines.push_back({wi, wi, 0.0f, false});
				}
			}
		}
		if (wi == words.end())
			break;
		// With room for 2 lines, opening the third one while words remain stops the loop; that
		// third line is empty and is popped below.
		if (lines.size() > maxLines) {
			tooManyLines = true;
			break;
		}
	}

	if (lastWasBreak || (lines.back().start == words.end() && !lines.back().forceLineBreak))
		lines.pop_back();
	if (lines.empty())
		return;
	// Must come before the erase: AddEllipsis may still take the head of a word beyond the last
	// line, and it moves the line's end.
	if (tooManyLines)
		AddEllipsis(lines, words, maxWidth);
	words.erase(std::next(lines.back().end), words.end());
}

void CTextWrap::AddEllipsis(std::list<line>& lines, WordList& words, float maxWidth)
{
	const float ellipsisWidth = GetGlyph(0x2026).advance;
	const float spaceWidth = SpaceWidth();
	if (ellipsisWidth > maxWidth)
		return;

	line& l = lines.back();
	auto w = l.end;
	// The ellipsis has to stand on this line, so the break goes. If the break is the line's only
	// word, it becomes an empty space in place, which keeps l.start valid.
	if (w->isLineBreak) {
		if (w == l.start || w == words.begin()) {
			word space;
			space.isSpace = true;
			space.pos = w->pos;
			*w = std::move(space);
		} else {
			const auto before = std::prev(w);
			words.erase(w);
			l.end = before;
			w = before;
		}
	}
	// Drops words from the end until the ellipsis fits, but stops at one wide enough to be cut
	// instead. With a width of 10, an ellipsis of 1 and a line of 9.8 ending in a word of 3, that
	// word stays and is later cut to the 2.2 that remain.
	while (w != l.start) {
		if (ellipsisWidth + l.width < maxWidth)
			break;
		if (maxWidth > ellipsisWidth + l.width - w->width && ellipsisWidth < w->width)
			break;
		l.width -= w->width;
		--w;
		l.end = w;
	}
	if (ellipsisWidth + l.width - w->width > maxWidth)
		return;

	if (!l.forceLineBreak) {
		// The line was ended by wrapping, so the word that moved down may lend its first
		// characters to fill the space left before the ellipsis.
		const auto next = std::next(w);
		if ((w->isSpace || w->isLineBreak) && next != words.end() && !next->isSpace && !next->isLineBreak &&
		    ellipsisWidth + l.width < maxWidth) {
			word part = SplitWord(*next, maxWidth - (ellipsisWidth + l.width), false);
			l.width += part.width;
			l.end = words.insert(next, std::move(part));
			w = l.end;
		}
		if (ellipsisWidth + l.width > maxWidth) {
			l.width -= w->width;
			word part = SplitWord(*w, maxWidth - (l.width + ellipsisWidth), false);
			l.width += part.width;
			l.end = words.insert(w, std::move(part));
			w = l.end;
		}
	} else if (!l.end->isSpace && ellipsisWidth + l.width + spaceWidth <= maxWidth) {
		// The text itself broke here, so a space sets the ellipsis apart: "abc", a break and "def"
		// in one line give "abc", a space and the ellipsis.
		word space;
		space.isSpace = true;
		space.numSpaces = 1;
		space.width = spaceWidth;
		space.pos = l.end->pos;
		l.end = words.insert(std::next(l.end), std::move(space));
		l.width += spaceWidth;
	}

	word ellipsis;
	ellipsis.text = ellipsisUTF8;
	ellipsis.width = ellipsisWidth;
	const auto after = std::next(l.end);
	// Keeps pos ascending along the list, which the forward search in RemergeColorCodes relies on.
	ellipsis.pos =
	    (after != words.end()) ? after->pos : l.end->pos + static_cast<std::uint32_t>(l.end->text.size()) + 1;
	l.end = words.insert(after, std::move(ellipsis));
	l.width += ellipsisWidth;
}

// Both lists ascend in pos, so one forward pass is enough.
void CTextWrap::RemergeColorCodes(WordList& words, std::list<ColorCode>& colorCodes) const
{
	auto cur = words.begin();
	for (const ColorCode& code : colorCodes) {
		// the last word whose pos is not past the code, searching on from the previous one
		while (std::next(cur) != words.end() && std::next(cur)->pos <= code.pos)
			++cur;
		word cw;
		cw.text = code.text;
		cw.pos = code.pos;
		if (cur->isSpace || cur->isLineBreak) {
			// A code moves past spaces and breaks to the next word with text; with none left, it
			// and the later codes have nothing to colour and are dropped.
			auto ordinary = std::next(cur);
			while (ordinary != words.end() && (ordinary->isSpace || ordinary->isLineBreak))
				++ordinary;
			if (ordinary == words.end())
				return;
			cur = words.insert(ordinary, std::move(cw));
			continue;
		}
		const auto textLength = static_cast<std::uint32_t>(cur->text.size());
		// Codes at or beyond the end of the last word are dropped, which also discards those of
		// text cut away by the height limit.
		if (std::next(cur) == words.end() && cur->pos + textLength < code.pos + 1)
			return;
		const std::uint32_t offset = code.pos - std::min(code.pos, cur->pos);
		// The code falls inside the word: "abcd" with a code at 2 becomes "ab", the code and "cd",
		// whose pos is now 2, so a later code in the same word is measured from there.
		if (offset > 0 && offset < textLength) {
			word head;
			head.text = cur->text.substr(0, offset);
			head.pos = cur->pos;
			words.insert(cur, std::move(head));
			words.insert(cur, std::move(cw));
			cur->text.erase(0, offset);
			cur->pos += offset;
		} else {
			cur = words.insert(cur, std::move(cw));
		}
	}
}

int CTextWrap::WrapInPlace(std::string& text, float size, float maxWidth, float maxHeight)
{
	if (size <= 0.0f)
		size = static_cast<float>(fontSize);

	// the space and the ellipsis are measured below: load them first
	ScanForWantedGlyphs(" " + ellipsisUTF8);

	WordList words;
	std::list<ColorCode> colorCodes;
	SplitTextInWords(text, words, colorCodes);
	// Pixels are turned into font-size units here: 200 pixels at size 20 are a width of 10. A
	// width below 10 pixels is raised to 10.
	WrapTextConsole(words, std::max(maxWidth, 10.0f) / size, maxHeight / size);
	RemergeColorCodes(words, colorCodes);

	static const std::array<std::string, 11> spaceStringTable = [] {
		std::array<std::string, 11> t;
		for (std::size_t i = 0; i < t.size(); ++i)
			t[i] = std::string(i, ' ');
		return t;
	}();
	int numLines = 1;
	text.clear();
	for (const word& w : words) {
		if (w.isSpace) {
			// Spaces are added in runs of at most 10: 23 come out as 10, 10 and 3.
			for (std::uint32_t left = w.numSpaces; left > 0;) {
				const std::uint32_t chunk = std::min<std::uint32_t>(left, 10);
				text += spaceStringTable[chunk];
				left -= chunk;
			}
		} else if (w.isLineBreak) {
			text += "\r\n";
			// The result is the number of breaks plus one, so a text that ends in a break counts
			// the empty line after it.
			++numLines;
		} else {
			text += w.text;
		}
	}
	return numLines;
}

std::string CTextWrap::Wrap(const std::string& text, float size, float maxWidth, float maxHeight)
{
	std::string out = text;
	WrapInPlace(out, size, maxWidth, maxHeight);
	return out;
}
