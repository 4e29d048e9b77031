// The font object every engine and Lua text is measured and drawn with: one
// per (file, size, outline width, outline weight), shared through shared
// pointers and watched by CFontTexture::allFonts; the two global fonts `font`
// and `smallFont`. Text carries inline colour codes; metrics are in units of
// the font size. Measuring and printing hold the font lock; drawing needs the
// GL thread. Unsynced.
#pragma once

#include "Rendering/Fonts/TextWrap.h"
#include "System/Matrix44f.h"
#include "System/Misc/LRUClockCache.h"
#include "System/float3.h"
#include "System/float4.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

inline constexpr int FONT_LEFT = 1 << 0;
inline constexpr int FONT_RIGHT = 1 << 1;
inline constexpr int FONT_CENTER = 1 << 2;
inline constexpr int FONT_BASELINE = 1 << 3;
inline constexpr int FONT_VCENTER = 1 << 4;
inline constexpr int FONT_TOP = 1 << 5;
inline constexpr int FONT_BOTTOM = 1 << 6;
inline constexpr int FONT_ASCENDER = 1 << 7;
inline constexpr int FONT_DESCENDER = 1 << 8;
inline constexpr int FONT_OUTLINE = 1 << 9;
inline constexpr int FONT_SHADOW = 1 << 10;
inline constexpr int FONT_NORM = 1 << 11;
inline constexpr int FONT_SCALE = 1 << 12;
inline constexpr int FONT_NEAREST = 1 << 13;
inline constexpr int FONT_BUFFERED = 1 << 14;

/// A colour channel in 0..1 as a byte; negative and NaN give 0 (shared with Lua's text colours).
std::uint8_t PackColorChannel(float c);

class CglFont : public CTextWrap {
public:
	struct HeightCache {
		float height = 0.0f;
		float descender = 0.0f;
		int numLines = 0;
	};

	static bool LoadConfigFonts();
	/// Empty on failure (logged).
	static std::shared_ptr<CglFont> LoadFont(const std::string& fontFile, bool small);
	static std::shared_ptr<CglFont> LoadFont(const std::string& fontFile, int size, int outlineWidth,
	                                         float outlineWeight);
	static std::shared_ptr<CglFont> FindFont(const std::string& fontFile, int size, int outlineWidth,
	                                         float outlineWeight);
	static bool LoadCustomFonts(const std::string& smallFontFile, const std::string& largeFontFile);
	static void ReallocSystemFontAtlases(bool pre);

	/// Throws content_error when the face cannot be opened.
	CglFont(const std::string& fontFile, int size, int outlineWidth, float outlineWeight);
	~CglFont() override;

	float GetTextWidth(const std::string& text) override;
	float GetTextWidth_(const std::string& text);
	float GetTextHeight(const std::string& text, float* descender = nullptr, int* numLines = nullptr);
	float GetTextHeight_(const std::string& text, float* descender = nullptr, int* numLines = nullptr);
	int GetTextNumLines(const std::string& text);
	float GetCharacterWidth(char32_t c) const { return GetGlyph(c).advance; }
	void ScanForWantedGlyphs(const std::string& text) override;
	static std::deque<std::string> SplitIntoLines(const std::string& text);

	void SetTextColor(const float4* color = nullptr);
	void SetOutlineColor(const float4* color = nullptr);
	void SetColors(const float4* textColor, const float4* outlineColor);
	void SetAutoOutlineColor(bool enable);
	static const float4& ChooseOutlineColor(const float4& textColor);

	void Begin(bool userDefinedBlending = false);
	void End();
	void glPrint(float x, float y, float size, int options, const std::string& text);
	void glWorldPrint(const float3& pos, float size, const std::string& text,
	                  int options = FONT_DESCENDER | FONT_CENTER | FONT_OUTLINE);
	void glPrintTable(float x, float y, float size, int options, const std::string& text);
	void DrawBuffered(bool userDefinedBlending = false);
	void DrawWorldBuffered(bool userDefinedBlending = false);
	void GetStats(std::array<std::uint64_t, 8>& stats) const;

	static CMatrix44f DefViewMatrix();
	static CMatrix44f DefProjMatrix();

	const std::string& GetFilePath() const { return fontPath; }
	const float4& GetTextColor() const { return textColor; }
	const float4& GetOutlineColor() const { return outlineColor; }
	bool IsInBeginEnd() const { return inBeginEnd; }

	/// The active camera's billboard matrix, installed by the camera handler; unset means the identity.
	static inline std::function<CMatrix44f()> billboardMatrix;

private:
	enum class CodeStop { Printable, End };
	CodeStop SkipColorCodesAndNewLines(const std::string& text, int& pos, int& lines);
	void RenderString(float x, float y, float sx, float sy, const std::string& text, int style);
	void EmitGlyphQuad(float penX, float y, float sx, float sy, const GlyphInfo& g);
	void EmitOutlineQuad(float penX, float y, float sx, float sy, const GlyphInfo& g, float shift);
	static CMatrix44f BillboardMatrix();

	std::string fontPath;
	bool inBeginEnd = false;
	bool autoOutlineColor = false;
	float4 textColor;
	float4 outlineColor;
	float4 baseTextColor;
	float4 baseOutlineColor;
	std::array<float, 2> textDepth = {0.0f, 0.0f};
	tarnel::LRUClockCache<std::string, float> widthCache;
	tarnel::LRUClockCache<std::string, HeightCache> heightCache;
};

extern std::shared_ptr<CglFont> font;
extern std::shared_ptr<CglFont> smallFont;

namespace FontColors {
extern const float4 white;
extern const float4 darkOutline;
extern const float4 lightOutline;
/// 0.05 plus the relative luminance of darkOutline.
extern const float darkLuminosity;
} // namespace FontColors
