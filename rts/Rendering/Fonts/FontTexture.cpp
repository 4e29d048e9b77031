/*
 * Keeps a font's glyph atlas as bitmaps in memory and mirrors it into a GL texture. Glyph changes
 * advance curTextureUpdate; UpdateGlyphAtlasTexture then blurs the shadow bitmap and merges it
 * into the atlas, and UploadGlyphAtlasTextureImpl sends the result to GL, reached through the
 * font's renderer. The merge makes no GL calls, so Update can spread it over worker threads, then
 * upload font by font on its own thread. Fonts are tracked in allFonts through weak pointers, so
 * being listed does not keep a font alive.
 */
#include "Rendering/Fonts/FontTexture.h"

#include "LuaHosting/EventHandler.h"
#include "Rendering/Fonts/FontRenderer.h"
#include "Rendering/Fonts/FtLibraryHandler.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "System/Config/ConfigHandler.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"
#include "System/Threading/ThreadPool.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>

LOG_REGISTER_SECTION_GLOBAL("Font")
#define LOG_FONT(level, ...) LOG_SL("Font", level, __VA_ARGS__)

const GlyphInfo CFontTexture::dummyGlyph = {};

// Plain copies of both bitmaps, held between the two calls of ReallocAtlases. The channel count is
// not stored but derived again from hasColorGlyphs, so that flag must not change in between.
struct CFontTexture::SavedAtlas {
	std::vector<std::uint8_t> atlasMem;
	std::vector<std::uint8_t> atlasShadowMem;
	int2 atlasDim;
	int2 atlasUDim;
};

namespace {
bool HaveTextureGL()
{
	return GL::fn.GenTextures != nullptr;
}

// Falls back to 2048 when there is no global rendering state or it reports no limit.
int MaxAtlasSize()
{
	return (globalRendering != nullptr && globalRendering->maxTextureSize > 0) ? globalRendering->maxTextureSize : 2048;
}

// Assigning a new allocator also discards its size limit, which is why the limit is set again each
// time.
void ResetAllocator(CRowAtlasAlloc& alloc)
{
	alloc = CRowAtlasAlloc();
	const auto maxSize = static_cast<unsigned>(MaxAtlasSize());
	alloc.SetMaxSize(maxSize, maxSize);
}
} // namespace

CFontTexture::CFontTexture(const std::string& fontFile, int size, int outlineSize, float outlineWeight_)
    : outlineWidth(outlineSize), outlineWeight(outlineWeight_), fontSize(size)
{
	glyphBitmaps.reserve(1024);
	ResetAllocator(atlasAlloc);
	// Has to precede the normScale division and the face lookup, which both use the corrected
	// size.
	if (fontSize < 1)
		fontSize = 14;

	fontRenderer = CglFontRenderer::CreateInstance();

	// Both throws happen before CreateTexture. A constructor that throws never reaches its
	// destructor, so a texture generated earlier would leak.
	try {
		mainFace = GetRenderFontFace(fontFile, fontSize);
	} catch (const content_error& e) {
		LOG_FONT(L_ERROR, "[%s] %s (s=%d): %s", "CFontTexture", fontFile.c_str(), fontSize, e.what());
		throw;
	}
	if (mainFace == nullptr)
		throw content_error("Failed to load font file: " + fontFile);

	const FT_Face face = *mainFace;
	// FreeType gives scaled metrics in 1/64 pixel; this factor turns them into fractions of the
	// font size. At size 14 it is 1 / 896, so an advance of 448 units (7 pixels) becomes 0.5.
	normScale = 1.0f / (static_cast<float>(fontSize) * 64.0f);
	float strikeScale = 1.0f;
	if (!FT_IS_SCALABLE(face)) {
		if (face->num_fixed_sizes > 0) {
			strikeScale = std::floor(1.0f / (static_cast<float>(face->available_sizes[0].y_ppem) * normScale));
			strikeFace = true;
		} else {
			LOG_FONT(L_WARNING, "[%s] %s is not scalable and not reported sizes", "CFontTexture", fontFile.c_str());
			normScale = 1.0f;
		}
	}
	faceHasKerning = FT_HAS_KERNING(face);
	if (!faceHasKerning)
		LOG_FONT(L_INFO, "[%s] %s has no kerning data", "CFontTexture", fontFile.c_str());

	fontFamily = face->family_name != nullptr ? face->family_name : "";
	fontStyle = face->style_name != nullptr ? face->style_name : "";
	// FT_MulFix scales font units to 1/64 pixel. With 2048 units per em and size 14, a descender
	// of -512 gives -224, and normScale makes that -0.25.
	fontDescender = normScale * static_cast<float>(FT_MulFix(face->descender, face->size->metrics.y_scale));
	lineHeight = (face->units_per_EM != 0) ? static_cast<float>(face->height / face->units_per_EM) : 0.0f;
	if (lineHeight <= 0.0f)
		lineHeight = 1.25f * static_cast<float>(face->bbox.yMax - face->bbox.yMin);
	if (strikeFace) {
		lineHeight *= strikeScale;
		fontDescender = strikeScale / normScale * fontDescender;
	}

	CreateTexture(32, 32, true);
	PreloadGlyphs();
}

CFontTexture::~CFontTexture()
{
	CglFontRenderer::DeleteInstance(fontRenderer);
	if (glyphAtlasTextureID != 0 && HaveTextureGL())
		glDeleteTextures(1, &glyphAtlasTextureID);
	glyphAtlasTextureID = 0;
	atlasUpdate = CBitmap();
	atlasUpdateShadow = CBitmap();
}

void CFontTexture::InitFonts()
{
	if (configHandler == nullptr) {
		// Defaults for running without a config handler, with colour fonts off.
		maxFontTries = 5;
		maxPinnedFonts = 10;
		allowColorFonts = false;
		return;
	}
	// at least one face (the font's own) is always tried; zero or less would never give up
	maxFontTries = std::max(1, configHandler->Get<int>("MaxFontTries"));
	maxPinnedFonts = configHandler->Get<int>("MaxPinnedFonts");
	allowColorFonts = configHandler->Get<bool>("AllowColorFonts");
}

void CFontTexture::KillFonts()
{
	// Drops weak pointers, so no font is destroyed here; fonts still in use merely stop being
	// visited by Update and ClearAllGlyphs.
	allFonts.clear();
}

bool CFontTexture::AddFallbackFont(const std::string& fontFile)
{
	return AddGameFallbackFont(fontFile);
}
void CFontTexture::ClearFallbackFonts()
{
	ClearGameFallbackFonts();
}

void CFontTexture::PinFont(const std::shared_ptr<FontFace>& face, const std::string& filename, int size)
{
	PinFontFace(face, filename, size);
}

std::shared_ptr<FontFace> CFontTexture::GetFontForCharacters(const std::vector<char32_t>& characters,
                                                             const std::vector<std::string>& checkedFaces)
{
	return FindFallbackFace(characters, *mainFace, fontSize, checkedFaces);
}

// With create set, makes the texture name and both bitmaps. Without it, gives the existing texture
// the format that hasColorGlyphs now asks for and ignores width and height. The texture storage is
// 1 x 1 either way; the real size arrives with the upload.
void CFontTexture::CreateTexture(int width, int height, bool create)
{
	if (HaveTextureGL()) {
		if (create)
			glGenTextures(1, &glyphAtlasTextureID);
		glBindTexture(GL_TEXTURE_2D, glyphAtlasTextureID);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
		// Plain fonts store coverage in alpha alone, and the swizzle repeats it in each channel so
		// that the shaders can read it from .r. Colour fonts keep their channels apart.
		const GLint alphaSwizzle[] = {GL_ALPHA, GL_ALPHA, GL_ALPHA, GL_ALPHA};
		const GLint identitySwizzle[] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
		glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, hasColorGlyphs ? identitySwizzle : alphaSwizzle);
		// A transparent border with clamping to it makes samples beyond the atlas edge contribute
		// nothing.
		const GLfloat border[] = {0.0f, 0.0f, 0.0f, 0.0f};
		glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
		if (hasColorGlyphs)
			glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
		else
			glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, 1, 1, 0, GL_ALPHA, GL_UNSIGNED_BYTE, nullptr);
		glBindTexture(GL_TEXTURE_2D, 0);
	}
	if (!create)
		return;
	textureSize = {width, height};
	atlasSize = {width, height};
	const int channels = hasColorGlyphs ? 4 : 1;
	atlasUpdate.Alloc(width, height, channels);
	atlasUpdateShadow.Alloc(width, height, channels);
}

// Does not load anything: a character without a glyph yields dummyGlyph. Codes below the size of
// asciiGlyphs take the array path and skip the hash lookup. ClearGlyphs empties the map, so a
// returned reference must not be kept across it.
const GlyphInfo& CFontTexture::GetGlyph(char32_t ch) const
{
	if (ch < asciiGlyphs.size()) {
		const GlyphInfo* glyph = asciiGlyphs[ch];
		return glyph != nullptr ? *glyph : dummyGlyph;
	}
	const auto it = glyphs.find(ch);
	return it == glyphs.end() ? dummyGlyph : it->second;
}

// Returns the whole distance from the left glyph to the right one, advance included, and not just
// the kerning correction.
float CFontTexture::GetKerning(const GlyphInfo& lgl, const GlyphInfo& rgl)
{
	if (!faceHasKerning)
		return lgl.advance;

	// the table holds only printable ASCII pairs and only once it was filled;
	// other keys below 16384 (a left code point 0, say) would read empty cells
	const auto inTable = [](char32_t c) { return c >= 32 && c < 127; };
	// 'A' (65) followed by 'V' (86) reads cell 65 * 128 + 86 = 8406.
	if (preloaded && inTable(lgl.letter) && inTable(rgl.letter))
		return kerningPrecached[lgl.letter * 128 + rgl.letter];

	// The left code point fills the upper 32 bits and the right one the lower 32, so no two pairs
	// share a key and the order counts.
	const std::uint64_t key = (static_cast<std::uint64_t>(lgl.letter) << 32) | static_cast<std::uint64_t>(rgl.letter);
	if (const auto it = kerningDynamic.find(key); it != kerningDynamic.end())
		return it->second;

	float kerning = lgl.advance;
	// Glyph indices have meaning only within their own face, so a pair from two different faces
	// gets the plain advance. That result is cached as well.
	if (lgl.face != nullptr && rgl.face != nullptr && lgl.face->face == rgl.face->face) {
		FT_Vector vec = {0, 0};
		FT_Get_Kerning(*lgl.face, lgl.index, rgl.index, FT_KERNING_DEFAULT, &vec);
		kerning += normScale * static_cast<float>(vec.x);
	}
	kerningDynamic.emplace(key, kerning);
	return kerning;
}

void CFontTexture::PreloadGlyphs()
{
	// A face without an 'a' gets no preloading. preloaded stays false, so GetKerning uses the
	// dynamic map instead of the unfilled table.
	if (FT_Get_Char_Index(*mainFace, 'a') == 0)
		return;
	LoadWantedGlyphs(32, 127);

	const FT_Face face = *mainFace;
	for (char32_t l = 32; l < 127; ++l) {
		const GlyphInfo& lgl = GetGlyph(l);
		for (char32_t r = 32; r < 127; ++r) {
			const GlyphInfo& rgl = GetGlyph(r);
			FT_Vector vec = {0, 0};
			if (faceHasKerning)
				FT_Get_Kerning(face, lgl.index, rgl.index, FT_KERNING_DEFAULT, &vec);
			// At size 14, an advance of 0.5 and a kerning of -64 units give 0.5 - 64 / 896, about
			// 0.429. Without kerning data vec stays zero and the cell holds the advance.
			kerningPrecached[l * 128 + r] = lgl.advance + normScale * static_cast<float>(vec.x);
		}
	}
	// Set last, so GetKerning does not read the table before it is filled.
	preloaded = true;
}

// Rebuilds the glyphs only if at least one is missing or came from another face, as those are the
// ones a change of fallback fonts can affect. When all belong to the main face, the atlas stays as
// it is and the result is false.
bool CFontTexture::ClearGlyphs()
{
	bool found = false;
	for (const auto& [ch, glyph] : glyphs) {
		if (glyph.index == 0 || glyph.face == nullptr || glyph.face->face != mainFace->face) {
			found = true;
			break;
		}
	}
	failedAttempts.clear();
	if (!found)
		return false;

	kerningPrecached.fill(0.0f);
	preloaded = false;
	glyphs.clear();
	// The array holds bare pointers, so it has to be emptied together with the glyph map.
	asciiGlyphs.fill(nullptr);
	glyphOfFaceIndex.clear();
	ClearAtlases(32, 32);
	PreloadGlyphs();
	// Makes the counters differ, without which UpdateGlyphAtlasTexture would return early.
	++curTextureUpdate;
	return true;
}

bool CFontTexture::ClearAllGlyphs()
{
	bool changed = false;
	for (const auto& weak : allFonts) {
		// The |= operator does not short-circuit, so each live font is cleared even after one has
		// reported a change.
		if (const auto font = weak.lock(); font != nullptr)
			changed |= font->ClearGlyphs();
	}
	needsClearGlyphs = false;
	return changed;
}

// Discards pending glyph bitmaps and blur rectangles along with the pixels, since their positions
// refer to the old layout. textureSize is left alone until UpdateGlyphAtlasTexture copies
// atlasSize into it.
void CFontTexture::ClearAtlases(int width, int height)
{
	ResetAllocator(atlasAlloc);
	atlasSize = {width, height};
	// Keeps the current channel count; a released bitmap may report 0, which std::max raises to 1.
	atlasUpdate.Alloc(width, height, std::max(atlasUpdate.channels, 1));
	atlasUpdateShadow = CBitmap();
	if (!glyphBitmaps.empty())
		LOG_FONT(L_WARNING, "[FontTexture::%s] discarding %u glyph bitmaps", "ClearAtlases",
		         static_cast<unsigned>(glyphBitmaps.size()));
	glyphBitmaps.clear();
	glyphBitmapIndex.clear();
	shadowRects.clear();
}

// Works in two steps: with pre set, both bitmaps are copied aside and released; the second call
// rebuilds them from the copies. A second call without a first does nothing.
void CFontTexture::ReallocAtlases(bool pre)
{
	if (pre) {
		savedAtlas = std::make_unique<SavedAtlas>();
		savedAtlas->atlasDim = {atlasUpdate.width, atlasUpdate.height};
		savedAtlas->atlasUDim = {atlasUpdateShadow.width, atlasUpdateShadow.height};
		const std::uint8_t* mem = atlasUpdate.GetRawMem();
		savedAtlas->atlasMem.assign(mem, mem + atlasUpdate.GetMemSize());
		const std::uint8_t* shadow = atlasUpdateShadow.GetRawMem();
		savedAtlas->atlasShadowMem.assign(shadow, shadow + atlasUpdateShadow.GetMemSize());
		atlasUpdate = CBitmap();
		atlasUpdateShadow = CBitmap();
		return;
	}
	if (savedAtlas == nullptr)
		return;
	const int channels = hasColorGlyphs ? 4 : 1;
	atlasUpdate = CBitmap(savedAtlas->atlasMem.data(), savedAtlas->atlasDim.x, savedAtlas->atlasDim.y, channels);
	atlasUpdateShadow =
	    CBitmap(savedAtlas->atlasShadowMem.data(), savedAtlas->atlasUDim.x, savedAtlas->atlasUDim.y, channels);
	if (!glyphBitmaps.empty())
		LOG_FONT(L_WARNING, "[FontTexture::%s] discarding %u glyph bitmaps", "ReallocAtlases",
		         static_cast<unsigned>(glyphBitmaps.size()));
	glyphBitmaps.clear();
	glyphBitmapIndex.clear();
	savedAtlas.reset();
}

void CFontTexture::BlurShadowRects()
{
	ThreadPool::detail::ScopedSection section;
	const auto blurOne = [this](int i) {
		// Rectangles are stored as two corners while Blur takes a position and a size: (10, 20,
		// 42, 60) becomes 32 x 40 at (10, 20). Workers write to the same bitmap, so the rectangles
		// must not overlap.
		const auto& r = shadowRects[static_cast<std::size_t>(i)];
		atlasUpdateShadow.Blur(outlineWidth, outlineWeight, r[0], r[1], r[2] - r[0], r[3] - r[1]);
	};
	const int count = static_cast<int>(shadowRects.size());
	if (count > 0 && ThreadPool::GetNumThreads() > 1)
		for_mt(0, count, blurOne);
	else
		for (int i = 0; i < count; ++i)
			blurOne(i);
}

void CFontTexture::UpdateGlyphAtlasTexture()
{
	if (curTextureUpdate == lastTextureUpdate)
		return;
	// Set before the size test below, so that a font which has turned to colour gets its new
	// texture format even when there is no shadow to merge.
	if (hasColorGlyphs && !colorTextureReady)
		needsTextureUpload = true;
	lastTextureUpdate = curTextureUpdate;
	textureSize = atlasSize;

	// A shadow already merged has been released and no longer matches in size, so there is nothing
	// to add.
	if (atlasUpdateShadow.width != atlasUpdate.width || atlasUpdateShadow.height != atlasUpdate.height)
		return;

	BlurShadowRects();
	shadowRects.clear();

	// the outline copies sit in rectangles of their own, so OR only adds them
	const std::size_t bytes = std::min(atlasUpdate.GetMemSize(), atlasUpdateShadow.GetMemSize());
	std::uint8_t* dst = atlasUpdate.GetRawMem();
	const std::uint8_t* src = atlasUpdateShadow.GetRawMem();
	for (std::size_t i = 0; i + 4 <= bytes; i += 4) {
		std::uint32_t a;
		std::uint32_t b;
		// memcpy reads four bytes at a time without alignment or aliasing trouble.
		std::memcpy(&a, dst + i, 4);
		std::memcpy(&b, src + i, 4);
		a |= b;
		std::memcpy(dst + i, &a, 4);
	}
	// Prevents a second merge: the sizes now differ until a new shadow of the atlas size exists.
	atlasUpdateShadow = CBitmap();
	needsTextureUpload = true;
}

// Goes through the renderer, which may postpone the upload during list compilation and, in the
// fixed-function case, also refreshes its texture scale.
void CFontTexture::UploadGlyphAtlasTexture()
{
	fontRenderer->HandleTextureUpdate(*this, true);
}

void CFontTexture::UploadGlyphAtlasTextureImpl()
{
	if (!needsTextureUpload)
		return;
	// The first upload after a font turns to colour changes the texture's format and swizzle; the
	// 32 x 32 arguments have no effect when create is false.
	if (hasColorGlyphs && !colorTextureReady) {
		CreateTexture(32, 32, false);
		colorTextureReady = true;
	}
	if (HaveTextureGL()) {
		glBindTexture(GL_TEXTURE_2D, glyphAtlasTextureID);
		if (hasColorGlyphs)
			glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, textureSize.x, textureSize.y, 0, GL_BGRA, GL_UNSIGNED_BYTE,
			             atlasUpdate.GetRawMem());
		else
			glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, textureSize.x, textureSize.y, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
			             atlasUpdate.GetRawMem());
		glBindTexture(GL_TEXTURE_2D, 0);
	}
	// Cleared without GL too, so a headless run does not repeat the request on each pass.
	needsTextureUpload = false;
}

void CFontTexture::Update()
{
	std::scoped_lock lock(sync);

	allFonts.erase(std::remove_if(allFonts.begin(), allFonts.end(), [](const auto& w) { return w.expired(); }),
	               allFonts.end());
	bool changed = needsClearGlyphs ? ClearAllGlyphs() : false;

	// Being static, the vector keeps its capacity between calls and can be used by the captureless
	// lambda. Its shared pointers keep the fonts alive while workers use them.
	static std::vector<std::shared_ptr<CFontTexture>> fontsToUpdate;
	for (const auto& weak : allFonts) {
		if (auto font = weak.lock(); font != nullptr && font->GlyphAtlasTextureNeedsUpdate())
			fontsToUpdate.push_back(std::move(font));
	}
	{
		ThreadPool::detail::ScopedSection section;
		const int count = static_cast<int>(fontsToUpdate.size());
		if (count > 0 && ThreadPool::GetNumThreads() > 1)
			for_mt(0, count, [](int i) { fontsToUpdate[static_cast<std::size_t>(i)]->UpdateGlyphAtlasTexture(); });
		else
			for (auto& font : fontsToUpdate)
				font->UpdateGlyphAtlasTexture();
	}
	// Gives up that ownership, which the static vector would otherwise hold until the next call. A
	// font whose last owner this was is destroyed here, not on a worker.
	fontsToUpdate.clear();

	for (const auto& weak : allFonts) {
		const auto font = weak.lock();
		if (font == nullptr)
			continue;
		// Must be read before the upload, which sets colorTextureReady.
		if (font->hasColorGlyphs && !font->colorTextureReady)
			changed = true;
		if (font->needsTextureUpload)
			font->fontRenderer->HandleTextureUpdate(*font, true);
	}
	// Raised at most once per pass, however many fonts changed, and with sync still held.
	if (changed)
		eventHandler.FontsChanged();
}
