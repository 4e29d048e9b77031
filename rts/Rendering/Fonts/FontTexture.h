// The glyph store of one font: its own face, a record per code point asked
// for, the kerning tables and the glyph atlas (every glyph sharp and once more
// as a blurred outline copy) with its GL texture. Fonts are owned by shared
// pointers of the font objects; allFonts only watches them. Glyph loading,
// face opening and the per-frame update hold the font lock `sync`; GL work
// runs on the thread that holds the context. Unsynced.
#pragma once

#include "Rendering/Textures/Bitmap.h"
#include "Rendering/Textures/RowAtlasAlloc.h"
#include "System/Threading/WrappedSync.h"
#include "System/type2.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class CglFontRenderer;
struct FontFace;

struct GlyphRect {
	float x = 0.0f;
	float y = 0.0f;
	float w = 0.0f;
	float h = 0.0f;
};

struct GlyphInfo {
	/// Quad relative to the pen, font-size units: (bearing x, bearing y - descender, width, -height).
	GlyphRect size;
	/// Atlas pixels: the sharp glyph and its outline copy (larger by the outline width on every side).
	GlyphRect texCoords;
	GlyphRect shadowTexCoords;
	float advance = 0.0f;
	float height = 0.0f;
	float descender = 0.0f;
	/// 0 is the face's missing-glyph symbol.
	std::uint32_t index = 0;
	char32_t letter = 0;
	std::shared_ptr<FontFace> face;
};

class CFontTexture {
public:
	using SyncType = tarnel::WrappedSync<std::recursive_mutex>;

	/// Opens the face (through the VFS) and preloads printable ASCII; throws content_error.
	/// A size below 1 makes a 14-pixel font.
	CFontTexture(const std::string& fontFile, int size, int outlineSize, float outlineWeight);
	virtual ~CFontTexture();
	CFontTexture(const CFontTexture&) = delete;
	CFontTexture& operator=(const CFontTexture&) = delete;

	/// Reads MaxFontTries, MaxPinnedFonts and AllowColorFonts (defaults without settings).
	static void InitFonts();
	static void KillFonts();
	/// Once per drawn frame, on the GL thread: atlas updates and uploads of every font.
	static void Update();

	/// The record of the code point, or the all-zero dummy; never loads.
	const GlyphInfo& GetGlyph(char32_t ch) const;
	/// The left glyph's advance plus the pair's kerning, font-size units.
	float GetKerning(const GlyphInfo& lgl, const GlyphInfo& rgl);
	/// Gives every code point a record (existing ones stay) and places the batch in the atlas.
	void LoadWantedGlyphs(const std::vector<char32_t>& wanted);
	void LoadWantedGlyphs(char32_t begin, char32_t end);

	/// True when glyphs from other faces or missing-glyph symbols were dropped.
	bool ClearGlyphs();
	static bool ClearAllGlyphs();

	void UpdateGlyphAtlasTexture();
	void UploadGlyphAtlasTexture();
	/// GL upload of the atlas bitmap when one is pending; GL thread only.
	void UploadGlyphAtlasTextureImpl();
	bool GlyphAtlasTextureNeedsUpdate() const { return curTextureUpdate != lastTextureUpdate; }
	bool GlyphAtlasTextureNeedsUpload() const { return needsTextureUpload; }
	void ReallocAtlases(bool pre);

	/// A game-supplied font searched before the system fonts; false when it cannot be used.
	static bool AddFallbackFont(const std::string& fontFile);
	static void ClearFallbackFonts();
	/// Whether a code point is given no glyph search (controls, formats, unassigned, surrogates ...).
	static bool IsNonPrintable(char32_t ch);

	int GetSize() const { return fontSize; }
	int GetOutlineWidth() const { return outlineWidth; }
	float GetOutlineWeight() const { return outlineWeight; }
	float GetLineHeight() const { return lineHeight; }
	float GetDescender() const { return fontDescender; }
	const std::string& GetFamily() const { return fontFamily; }
	const std::string& GetStyle() const { return fontStyle; }
	int2 GetTextureSize() const { return textureSize; }
	int2 GetAtlasSize() const { return atlasSize; }
	unsigned int GetTexture() const { return glyphAtlasTextureID; }
	bool HasColorGlyphs() const { return hasColorGlyphs; }
	CglFontRenderer& GetRenderer() { return *fontRenderer; }
	const CBitmap& GetAtlas() const { return atlasUpdate; }
	std::size_t NumFailedAttempts() const { return failedAttempts.size(); }

	static inline std::vector<std::weak_ptr<CFontTexture>> allFonts;
	static inline SyncType sync;
	static const GlyphInfo dummyGlyph;
	static inline bool needsClearGlyphs = false;
	static inline int maxFontTries = 5;
	static inline int maxPinnedFonts = 10;
	static inline bool allowColorFonts = false;
	/// 322 inclusive ranges (first, last), ascending.
	static const std::array<char32_t, 644> nonPrintableRanges;

protected:
	void LoadGlyph(std::shared_ptr<FontFace>& face, char32_t ch, std::uint32_t index);
	void CreateTexture(int width, int height, bool create);
	void ClearAtlases(int width, int height);
	void PreloadGlyphs();

	std::array<float, 128 * 128> kerningPrecached = {};
	int outlineWidth = 0;
	float outlineWeight = 0.0f;
	float lineHeight = 0.0f;
	float fontDescender = 0.0f;
	float normScale = 0.0f;
	int fontSize = 0;
	std::string fontFamily = "unknown";
	std::string fontStyle = "unknown";
	int2 textureSize = {0, 0};
	int2 atlasSize = {0, 0};
	bool hasColorGlyphs = false;
	bool colorTextureReady = false;
	unsigned int glyphAtlasTextureID = 0;
	std::unique_ptr<CglFontRenderer> fontRenderer;

private:
	struct SavedAtlas;

	void FinishGlyphBatch(const std::vector<char32_t>& batch);
	void ConvertAtlasToColor();
	void PlaceGlyph(char32_t ch);
	void RememberAscii(char32_t ch, const GlyphInfo& glyph);
	void BlurShadowRects();
	std::shared_ptr<FontFace> GetFontForCharacters(const std::vector<char32_t>& characters,
	                                               const std::vector<std::string>& checkedFaces);
	static void PinFont(const std::shared_ptr<FontFace>& face, const std::string& filename, int size);
	/// Whether the face's glyphs carry their own colours.
	bool FaceHasColor(const FontFace& face) const;

	std::uint32_t curTextureUpdate = 0;
	std::uint32_t lastTextureUpdate = 0;
	bool needsTextureUpload = true;
	bool strikeFace = false;
	bool faceHasKerning = false;
	bool preloaded = false;
	std::shared_ptr<FontFace> mainFace;
	std::unordered_map<char32_t, int> failedAttempts;
	std::unordered_map<char32_t, GlyphInfo> glyphs;
	/// The records of code points below 128 (stable: the map's nodes never move), for measuring without hashing.
	std::array<const GlyphInfo*, 128> asciiGlyphs = {};
	/// The first code point rendered from each (face, glyph index), so that others copy its record.
	std::map<std::pair<const void*, std::uint32_t>, char32_t> glyphOfFaceIndex;
	std::unordered_map<std::uint64_t, float> kerningDynamic;
	std::vector<CBitmap> glyphBitmaps;
	std::vector<std::array<int, 4>> shadowRects;
	CRowAtlasAlloc atlasAlloc;
	std::unordered_map<std::string, std::size_t> glyphBitmapIndex;
	CBitmap atlasUpdate;
	CBitmap atlasUpdateShadow;
	std::unique_ptr<SavedAtlas> savedAtlas;
};
