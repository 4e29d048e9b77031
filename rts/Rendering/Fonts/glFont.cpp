/*
 * Loads, shares and measures the engine's fonts. LoadFont first asks FindFont for a live font with
 * the same settings and creates one only when there is none; the registry holds weak references,
 * so the callers' shared pointers keep a font alive. Measuring goes through a cache whose
 * callbacks run the underscored functions, which load missing glyphs and then walk the text under
 * the font lock. Those walks and the glyph scan treat colour codes and line breaks alike, and must
 * stay in step with SkipColorCodes.
 */
#include "Rendering/Fonts/glFont.h"

#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Exceptions.h"
#include "System/FontHandler.h"
#include "System/Log/ILog.h"
#include "System/UTF8.h"

#include <cmath>
#include <mutex>

LOG_REGISTER_SECTION_GLOBAL("Font")
#define LOG_FONT(level, ...) LOG_SL("Font", level, __VA_ARGS__)

CONFIG(std::string, FontFile)
    .defaultValue("fonts/FreeSansBold.otf")
    .description("Sets the font of Tarnel engine text.");
CONFIG(std::string, SmallFontFile)
    .defaultValue("fonts/FreeSansBold.otf")
    .description("Sets the font of Tarnel engine small text.");
CONFIG(int, FontSize).defaultValue(23).description("Sets the font size (in pixels) of the MainMenu and more.");
CONFIG(int, SmallFontSize).defaultValue(14).description("Sets the font size (in pixels) of the engine GUIs and more.");
CONFIG(int, FontOutlineWidth)
    .defaultValue(2)
    .description("Sets the width of the black outline around Tarnel engine text, such as the title screen version "
                 "number, clock, and basic UI. Does not affect LuaUI elements.");
CONFIG(int, SmallFontOutlineWidth).defaultValue(2).description("see FontOutlineWidth");
CONFIG(float, FontOutlineWeight)
    .defaultValue(25.0f)
    .description("Sets the opacity of Tarnel engine text, such as the title screen version number, clock, and basic "
                 "UI. Does not affect LuaUI elements.");
CONFIG(float, SmallFontOutlineWeight).defaultValue(10.0f).description("see FontOutlineWeight");
CONFIG(bool, AllowColorFonts).defaultValue(false).description("Allow working with colored fonts (experimental).");

// These two own their fonts. Both may point to the same object when their settings are equal.
std::shared_ptr<CglFont> font;
std::shared_ptr<CglFont> smallFont;

namespace {
// Relative luminance with a plain 2.2 gamma; alpha is ignored. The weights add up to 1, so a grey
// of 0.05 gives 0.05 to the power 2.2, about 0.0014.
float Luminance(const float4& c)
{
	return 0.2126f * std::pow(c.x, 2.2f) + 0.7152f * std::pow(c.y, 2.2f) + 0.0722f * std::pow(c.z, 2.2f);
}
} // namespace

namespace FontColors {
const float4 white(1.0f, 1.0f, 1.0f, 0.95f);
const float4 darkOutline(0.05f, 0.05f, 0.05f, 0.95f);
const float4 lightOutline(0.95f, 0.95f, 0.95f, 0.8f);
// About 0.0514. It is computed from darkOutline at start-up, so it must stay below it in this
// file.
const float darkLuminosity = 0.05f + Luminance(darkOutline);
} // namespace FontColors

std::uint8_t PackColorChannel(float c)
{
	// NaN fails the comparison too; converting a negative or huge float to an
	// unsigned integer is undefined, so the low byte is taken from a clamped value
	if (!(c > 0.0f))
		return 0;
	// 0.5 gives 127 and 1.0 gives 255. Above 1 only the low byte is kept, so 2.0 gives 510 and
	// then 254.
	const float scaled = c * 255.0f;
	if (scaled >= 4294967295.0f)
		return 0xFF;
	return static_cast<std::uint8_t>(static_cast<std::uint32_t>(scaled) & 0xFF);
}

// The caches get the uncached measurers as callbacks, and these capture this, so the object must
// stay at its address while it lives. The second callbacks do nothing because the cached values
// own nothing that needs releasing.
CglFont::CglFont(const std::string& fontFile, int size, int outlineWidth, float outlineWeight)
    : CTextWrap(fontFile, size, outlineWidth, outlineWeight), fontPath(fontFile), textColor(FontColors::white),
      outlineColor(FontColors::darkOutline), baseTextColor(0.0f, 0.0f, 0.0f, 0.0f),
      baseOutlineColor(0.0f, 0.0f, 0.0f, 0.0f),
      widthCache(
          4096, [this](const std::string& text) { return GetTextWidth_(text); },
          [](const std::string&, const float&) {}),
      heightCache(
          1024,
          [this](const std::string& text) {
	          HeightCache hc;
	          hc.height = GetTextHeight_(text, &hc.descender, &hc.numLines);
	          return hc;
          },
          [](const std::string&, const HeightCache&) {})
{
}

CglFont::~CglFont() = default;

// LoadFont reports failure as a null pointer; here that becomes an exception, so a return means
// that both fonts exist.
bool CglFont::LoadConfigFonts()
{
	font = LoadFont("", false);
	smallFont = LoadFont("", true);
	// Used for the error text only: it names the configured file, or the built-in one when there
	// is no config handler.
	const auto configured = [](const char* key) {
		return configHandler != nullptr ? configHandler->GetString(key) : std::string("fonts/FreeSansBold.otf");
	};
	if (font == nullptr)
		throw content_error("Failed to load FontFile \"" + configured("FontFile") +
		                    "\", did you forget to run make install?");
	if (smallFont == nullptr)
		throw content_error("Failed to load SmallFontFile \"" + configured("SmallFontFile") +
		                    "\", did you forget to run make install?");
	return true;
}

// Only the file name can be given; size and outline come from the settings of the chosen kind. An
// empty name takes the configured file as well.
std::shared_ptr<CglFont> CglFont::LoadFont(const std::string& fontFile, bool small)
{
	// Used when there is no config handler. These values repeat the defaults of the CONFIG entries
	// above, so change both together.
	std::string file = small ? "fonts/FreeSansBold.otf" : "fonts/FreeSansBold.otf";
	int size = small ? 14 : 23;
	int outlineWidth = 2;
	float outlineWeight = small ? 10.0f : 25.0f;
	if (configHandler != nullptr) {
		file = configHandler->GetString(small ? "SmallFontFile" : "FontFile");
		size = configHandler->Get<int>(small ? "SmallFontSize" : "FontSize");
		outlineWidth = configHandler->Get<int>(small ? "SmallFontOutlineWidth" : "FontOutlineWidth");
		outlineWeight = configHandler->Get<float>(small ? "SmallFontOutlineWeight" : "FontOutlineWeight");
	}
	return LoadFont(fontFile.empty() ? file : fontFile, size, outlineWidth, outlineWeight);
}

std::shared_ptr<CglFont> CglFont::LoadFont(const std::string& fontFile, int size, int outlineWidth, float outlineWeight)
{
	if (auto found = FindFont(fontFile, size, outlineWidth, outlineWeight); found != nullptr)
		return found;
	try {
		auto created = std::make_shared<CglFont>(fontFile, size, outlineWidth, outlineWeight);
		// The registry entry is weak: if the caller drops the returned pointer, the font is
		// destroyed and a later FindFont removes the entry.
		allFonts.emplace_back(created);
		return std::static_pointer_cast<CglFont>(allFonts.back().lock());
	} catch (const content_error& e) {
		LOG_FONT(L_ERROR, "Failed creating font: %s", e.what());
		return nullptr;
	}
}

// A font matches when size, outline width, outline weight and path are all equal, the weight by
// exact float comparison and the path as the text it was loaded with.
std::shared_ptr<CglFont> CglFont::FindFont(const std::string& fontFile, int size, int outlineWidth, float outlineWeight)
{
	std::shared_ptr<CglFont> match;
	for (std::size_t i = 0; i < allFonts.size();) {
		const auto entry = allFonts[i].lock();
		if (entry == nullptr) {
			// The last entry takes the place of the expired one and i stays put, so that the moved
			// entry is looked at too.
			allFonts[i] = std::move(allFonts.back());
			allFonts.pop_back();
			continue;
		}
		++i;
		// The walk goes on after a match so that the remaining expired entries are removed as
		// well.
		if (match != nullptr)
			continue;
		// every font in the registry is a CglFont: LoadFont is the only way in
		auto candidate = std::static_pointer_cast<CglFont>(entry);
		if (candidate->GetSize() == size && candidate->GetOutlineWidth() == outlineWidth &&
		    candidate->GetOutlineWeight() == outlineWeight && candidate->fontPath == fontFile)
			match = std::move(candidate);
	}
	return match;
}

// The two fonts are replaced independently: one that fails to load leaves the current font and its
// config entry as they were. The result is true either way.
bool CglFont::LoadCustomFonts(const std::string& smallFontFile, const std::string& largeFontFile)
{
	if (auto large = LoadFont(largeFontFile, false); large != nullptr) {
		font = large;
		LOG_FONT(L_NOTICE, "[%s] loaded large font \"%s\"", "LoadCustomFonts", font->fontPath.c_str());
		if (configHandler != nullptr)
			configHandler->SetString("FontFile", font->fontPath);
	}
	if (auto small = LoadFont(smallFontFile, false); small != nullptr) {
		smallFont = small;
		LOG_FONT(L_NOTICE, "[%s] loaded small font \"%s\"", "LoadCustomFonts", smallFont->fontPath.c_str());
		if (configHandler != nullptr)
			configHandler->SetString("SmallFontFile", smallFont->fontPath);
	}
	return true;
}

void CglFont::ReallocSystemFontAtlases(bool pre)
{
	if (font != nullptr)
		font->ReallocAtlases(pre);
	// When both names share one font, its atlases are handled only once per call.
	if (smallFont != nullptr && smallFont != font)
		smallFont->ReallocAtlases(pre);
}

// On a miss the cache calls GetTextWidth_, which takes sync again, as does the glyph scan inside
// it, so sync has to be a recursive lock.
float CglFont::GetTextWidth(const std::string& text)
{
	// the game-load thread measures too; the cache itself has no lock
	std::scoped_lock lock(sync);
	return widthCache.AccessClock2Hand(text, nullptr, false);
}

float CglFont::GetTextHeight(const std::string& text, float* descender, int* numLines)
{
	std::scoped_lock lock(sync);
	// Copied out while the lock is held; height, descender and line count come from one cache
	// entry.
	const HeightCache hc = heightCache.AccessClock2Hand(text, nullptr, false);
	if (descender != nullptr)
		*descender = hc.descender;
	if (numLines != nullptr)
		*numLines = hc.numLines;
	return hc.height;
}

// Empty text has 0 lines, text without a break 1, and a trailing break adds one more.
int CglFont::GetTextNumLines(const std::string& text)
{
	int lines = 0;
	GetTextHeight(text, nullptr, &lines);
	return lines;
}

// The width of the widest line. Each pair of glyphs adds one GetKerning step, and the last glyph
// of a line adds its own advance: "ab", a break and "c" give the larger of the step from a to b
// plus b's advance, and c's advance.
float CglFont::GetTextWidth_(const std::string& text)
{
	if (text.empty())
		return 0.0f;
	std::scoped_lock lock(sync);
	ScanForWantedGlyphs(text);

	float lineWidth = 0.0f;
	float maxWidth = 0.0f;
	const GlyphInfo* prev = nullptr;
	for (int pos = 0; pos < static_cast<int>(text.size());) {
		const int at = pos;
		const char32_t c = utf8::GetNextChar(text, pos, true);
		switch (c) {
		// prev is left alone here and after colour codes, so a code between two letters does not
		// change the distance between them.
		case 0x08:
			continue;
		case '\r':
			if (pos < static_cast<int>(text.size()) && text[pos] == '\n')
				++pos;
			[[fallthrough]];
		case '\n':
			if (prev != nullptr)
				lineWidth += prev->advance;
			maxWidth = std::max(maxWidth, lineWidth);
			lineWidth = 0.0f;
			prev = nullptr;
			continue;
		default:
			break;
		}
		// The raw byte is compared too because U+00FF decodes to 0xFF, yet its UTF-8 form starts
		// with 0xC3: it is a letter, not a colour code.
		if (c < 0x100 && IsColorIndicator(static_cast<unsigned char>(c)) && c == static_cast<unsigned char>(text[at])) {
			// The whole code is skipped by length, since its colour bytes may hold any value, even
			// that of a line break.
			pos = static_cast<int>(SkipColorCodes(text, static_cast<unsigned>(at)));
			continue;
		}
		const GlyphInfo& g = GetGlyph(c);
		if (prev != nullptr)
			lineWidth += GetKerning(*prev, g);
		prev = &g;
	}
	if (prev != nullptr)
		lineWidth += prev->advance;
	return std::max(lineWidth, maxWidth);
}

// The height is that of the tallest glyph on the first line; the descender is the lowest point of
// the last line, measured from the first baseline.
float CglFont::GetTextHeight_(const std::string& text, float* descender, int* numLines)
{
	if (text.empty()) {
		if (descender != nullptr)
			*descender = 0.0f;
		if (numLines != nullptr)
			*numLines = 0;
		return 0.0f;
	}
	std::scoped_lock lock(sync);
	ScanForWantedGlyphs(text);

	float height = 0.0f;
	float desc = lineHeight + fontDescender;
	int lines = 1;
	for (int pos = 0; pos < static_cast<int>(text.size());) {
		const int at = pos;
		const char32_t c = utf8::GetNextChar(text, pos, true);
		switch (c) {
		case 0x08:
			continue;
		case '\r':
			if (pos < static_cast<int>(text.size()) && text[pos] == '\n')
				++pos;
			[[fallthrough]];
		case '\n':
			++lines;
			// Starting over at each break leaves only the last line's glyphs to decide the
			// descender.
			desc = lineHeight + fontDescender;
			continue;
		default:
			break;
		}
		if (c < 0x100 && IsColorIndicator(static_cast<unsigned char>(c)) && c == static_cast<unsigned char>(text[at])) {
			pos = static_cast<int>(SkipColorCodes(text, static_cast<unsigned>(at)));
			continue;
		}
		const GlyphInfo& g = GetGlyph(c);
		desc = std::min(desc, g.descender);
		if (lines == 1)
			height = std::max(height, g.height);
	}
	if (lines > 1)
		desc -= static_cast<float>(lines - 1) * lineHeight;
	if (descender != nullptr)
		*descender = desc;
	if (numLines != nullptr)
		*numLines = lines;
	return height;
}

void CglFont::ScanForWantedGlyphs(const std::string& text)
{
	// One buffer serves every call and keeps its capacity, so it may be touched only after sync is
	// taken.
	static std::vector<char32_t> missingGlyphs;
	std::scoped_lock lock(sync);
	missingGlyphs.clear();
	for (int pos = 0; pos < static_cast<int>(text.size());) {
		const int at = pos;
		const char32_t c = utf8::GetNextChar(text, pos, true);
		if (c == 0x08 || c == '\n')
			continue;
		if (c == '\r') {
			if (pos < static_cast<int>(text.size()) && text[pos] == '\n')
				++pos;
			continue;
		}
		if (c < 0x100 && IsColorIndicator(static_cast<unsigned char>(c)) && c == static_cast<unsigned char>(text[at])) {
			pos = static_cast<int>(SkipColorCodes(text, static_cast<unsigned>(at)));
			continue;
		}
		// GetGlyph returns dummyGlyph for a character that has not been loaded, so the address
		// tells. A character that occurs twice is listed twice.
		if (&GetGlyph(c) == &dummyGlyph)
			missingGlyphs.push_back(c);
	}
	LoadWantedGlyphs(missingGlyphs);
}

// Each line starts with the colour code in force at its break, so it can be printed on its own: a
// code, "a", a break and "b" give two lines that both begin with that code. Working on single
// bytes is enough, since valid UTF-8 uses none of the indicator or break bytes inside a character.
std::deque<std::string> CglFont::SplitIntoLines(const std::string& text)
{
	std::deque<std::string> lines;
	if (text.empty())
		return lines;
	lines.emplace_back();
	std::vector<std::string> colorCodeStack;
	const std::size_t n = text.size();
	for (std::size_t pos = 0; pos < n; ++pos) {
		const auto c = static_cast<unsigned char>(text[pos]);
		const std::size_t codeLen = IsColorCode9(c) ? 9 : (IsColorCode4(c) ? 4 : 0);
		if (codeLen != 0) {
			// a code cut short loses its indicator; the rest is text
			if (n - pos - 1 >= codeLen) {
				colorCodeStack.push_back(text.substr(pos, codeLen));
				lines.back() += colorCodeStack.back();
				pos += codeLen - 1;
			}
			continue;
		}
		switch (c) {
		case 0x08:
			// Back to the code before this one, which later lines will then start with; the reset
			// byte itself stays in the line.
			if (!colorCodeStack.empty())
				colorCodeStack.pop_back();
			lines.back() += text[pos];
			break;
		case '\r':
			if (pos + 1 < n && text[pos + 1] == '\n')
				++pos;
			[[fallthrough]];
		case '\n':
			lines.emplace_back(colorCodeStack.empty() ? std::string() : colorCodeStack.back());
			break;
		default:
			lines.back() += text[pos];
			break;
		}
	}
	return lines;
}

// Colour codes: which bytes introduce them follows the font handler's switch.
bool CTextWrap::IsColorCode4(unsigned char c)
{
	// The 4 and the 9 in these names are full lengths in bytes, including the indicator.
	return c == 0x11 || (c == 0xFF && !fontHandler.disableOldColorIndicators);
}

bool CTextWrap::IsColorCode9(unsigned char c)
{
	return c == 0x12 || (c == 0xFE && !fontHandler.disableOldColorIndicators);
}

bool CTextWrap::IsColorIndicator(unsigned char c)
{
	return c == 0x08 || IsColorCode4(c) || IsColorCode9(c);
}

// Steps over a run of codes and returns the first position after it. outCode is rewritten for each
// code, so the last one remains; when no code starts at pos it is left unchanged.
unsigned int CTextWrap::SkipColorCodes(const std::string& text, unsigned int pos, ColorCodeText* outCode) const
{
	const auto size = static_cast<unsigned int>(text.size());
	while (pos < size) {
		const auto c = static_cast<unsigned char>(text[pos]);
		unsigned int length = 0;
		if (c == 0x08)
			length = 1;
		else if (IsColorCode9(c))
			length = 9;
		else if (IsColorCode4(c))
			length = 4;
		else
			break;
		if (outCode != nullptr) {
			// a code cut short by the end of the text reports only the bytes present
			const unsigned int present = std::min(length, size - pos);
			std::fill(std::begin(outCode->bytes), std::end(outCode->bytes), '\0');
			text.copy(outCode->bytes, present, pos);
			// The length is needed because a colour byte may be zero, so the bytes cannot be read
			// as a terminated string.
			outCode->length = static_cast<std::uint8_t>(present);
		}
		pos += length;
	}
	// A cut-off code can carry pos past the end: with 10 bytes and a 4-byte code at 8, pos reaches
	// 12, 2 bytes are reported and 10 is returned.
	return std::min(pos, size);
}
