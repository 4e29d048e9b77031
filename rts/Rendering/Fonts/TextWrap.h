// Word wrapping of UTF-8 text for a font: re-flows to a width and height with
// colour codes kept in place, cuts over-long words at a natural point, drops
// the spaces lines break at and ends a text that does not fit with an
// ellipsis. The layer between the glyph store and the font object; same
// threads as the font. Unsynced.
#pragma once

#include "Rendering/Fonts/FontTexture.h"

#include <cstdint>
#include <list>
#include <string>

class CTextWrap : public CFontTexture {
public:
	/// The raw bytes of one colour code (at most 9) and its length.
	struct ColorCodeText {
		char bytes[10] = {};
		std::uint8_t length = 0;
	};

	CTextWrap(const std::string& fontFile, int size, int outlineWidth, float outlineWeight);
	~CTextWrap() override = default;

	/// Sizes in pixels; a size of 0 or below uses the font's. Every break comes out as CR LF.
	int WrapInPlace(std::string& text, float fontSize, float maxWidth, float maxHeight = 1e9f);
	std::string Wrap(const std::string& text, float fontSize, float maxWidth, float maxHeight = 1e9f);

	virtual float GetTextWidth(const std::string& text) = 0;
	virtual void ScanForWantedGlyphs(const std::string& text) = 0;

	/// Past consecutive colour codes from pos; outCode gets the bytes present of the last one.
	unsigned int SkipColorCodes(const std::string& text, unsigned int pos, ColorCodeText* outCode = nullptr) const;
	/// Whether the byte starts a colour code (0xFE and 0xFF only while old indicators are enabled).
	static bool IsColorIndicator(unsigned char c);
	static bool IsColorCode4(unsigned char c);
	static bool IsColorCode9(unsigned char c);

private:
	struct word {
		float width = 0.0f;
		std::string text;
		bool isSpace = false;
		bool isLineBreak = false;
		std::uint32_t numSpaces = 0;
		std::uint32_t pos = 0;
	};
	using WordList = std::list<word>;
	struct line {
		WordList::iterator start;
		WordList::iterator end;
		float width = 0.0f;
		bool forceLineBreak = false;
	};
	struct ColorCode {
		std::string text;
		std::uint32_t pos = 0;
	};

	void SplitTextInWords(const std::string& text, WordList& words, std::list<ColorCode>& colorCodes);
	void WrapTextConsole(WordList& words, float maxWidth, float maxHeight);
	word SplitWord(word& w, float wantedWidth, bool smart = true);
	void AddEllipsis(std::list<line>& lines, WordList& words, float maxWidth);
	void RemergeColorCodes(WordList& words, std::list<ColorCode>& colorCodes) const;
	void FinishWord(word& w);
	float SpaceWidth() const { return GetGlyph(' ').advance; }
};
