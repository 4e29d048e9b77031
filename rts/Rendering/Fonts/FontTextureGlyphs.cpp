/*
 * Turns code points into glyph records and atlas pixels. LoadWantedGlyphs sorts a batch, asks the
 * main face first and then one replacement face after another, and hands each hit to LoadGlyph,
 * which fills the record and queues a bitmap with two atlas entries. FinishGlyphBatch then sizes
 * the atlas bitmaps and lets PlaceGlyph copy the queued pixels in. The queue (glyphBitmaps,
 * glyphBitmapIndex, atlasAlloc) lives for one batch, and all of it is touched under the lock that
 * LoadWantedGlyphs takes.
 */
#include "Rendering/Fonts/FontTexture.h"

#include "Rendering/Fonts/FtLibraryHandler.h"
#include "System/Log/ILog.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

#define LOG_FONT(level, ...) LOG_SL("Font", level, __VA_ARGS__)

bool CFontTexture::FaceHasColor(const FontFace& face) const
{
	return FT_HAS_COLOR(face.face);
}

void CFontTexture::LoadGlyph(std::shared_ptr<FontFace>& face, char32_t ch, std::uint32_t index)
{
	if (glyphs.find(ch) != glyphs.end())
		return;

	// two code points with one glyph of one face share its record (and its atlas place)
	const auto key = std::make_pair(static_cast<const void*>(face->face), index);
	if (const auto same = glyphOfFaceIndex.find(key); same != glyphOfFaceIndex.end()) {
		const GlyphInfo copy = glyphs.at(same->second);
		RememberAscii(ch, glyphs.emplace(ch, copy).first->second);
		return;
	}
	// Both maps gain their entry here, before any early return below, so the at() above finds its
	// record. Code that clears one map must clear the other.
	glyphOfFaceIndex.emplace(key, ch);

	GlyphInfo& glyph = glyphs[ch];
	RememberAscii(ch, glyph);
	glyph.face = face;
	glyph.index = index;
	glyph.letter = ch;

	const FT_Face ft = *face;
	const bool colorFace = FaceHasColor(*face);
	const FT_Int32 flags = (colorFace && allowColorFonts) ? FT_LOAD_COLOR : FT_LOAD_RENDER;
	if (FT_Load_Glyph(ft, index, flags) != 0)
		LOG_FONT(L_ERROR, "Couldn't load glyph %d", static_cast<int>(ch));

	const FT_GlyphSlot slot = ft->glyph;
	if (slot->bitmap.pixel_mode == FT_PIXEL_MODE_BGRA)
		hasColorGlyphs = true;

	const float bearingY = normScale * static_cast<float>(slot->metrics.horiBearingY);
	glyph.size.x = normScale * static_cast<float>(slot->metrics.horiBearingX);
	glyph.size.y = bearingY - fontDescender;
	glyph.size.w = normScale * static_cast<float>(slot->metrics.width);
	glyph.size.h = -normScale * static_cast<float>(slot->metrics.height);
	glyph.advance = normScale * static_cast<float>(slot->advance.x);
	glyph.height = normScale * static_cast<float>(slot->metrics.height);
	glyph.descender = bearingY - glyph.height;
	// Some glyphs report no advance although they have a width; with advance 0 and width 0.5 the
	// pen moves 0.5, so the next glyph does not land on top.
	if (glyph.advance == 0.0f && glyph.size.w > 0.0f)
		glyph.advance = glyph.size.w;

	int width = static_cast<int>(slot->bitmap.width);
	int rows = static_cast<int>(slot->bitmap.rows);
	// A glyph without pixels, such as a space, keeps its record and advance but gets no atlas
	// entry, so PlaceGlyph passes over it.
	if (width < 1 || rows < 1)
		return;

	int channels = 0;
	switch (slot->bitmap.pixel_mode) {
	case FT_PIXEL_MODE_BGRA:
		channels = 4;
		break;
	case FT_PIXEL_MODE_GRAY:
		channels = 1;
		break;
	default:
		LOG_FONT(L_ERROR, "invalid pixeldata mode %d %d", static_cast<int>(slot->bitmap.pixel_mode), colorFace ? 1 : 0);
		return;
	}
	// The bitmap is built from width, rows and channels with no row stride, so rows must be
	// packed: 10 BGRA pixels need a pitch of exactly 40. Padded or bottom-up rows are refused, and
	// the record stays without pixels.
	if (slot->bitmap.pitch != width * channels) {
		LOG_FONT(L_ERROR, "invalid pitch %d (width %d channels %d)", static_cast<int>(slot->bitmap.pitch), width,
		         channels);
		return;
	}

	if (!strikeFace) {
		glyphBitmaps.emplace_back(slot->bitmap.buffer, width, rows, channels);
	} else {
		// Brings a fixed-size strike to font-size units. If y_ppem times normScale were 8, s would
		// be 0.125 and a bitmap 136 pixels wide would become 17.
		const float s = 1.0f / (static_cast<float>(ft->available_sizes[0].y_ppem) * normScale);
		glyph.advance *= s;
		glyph.descender *= s;
		glyph.height *= s;
		glyph.size.x *= s;
		glyph.size.w *= s;
		glyph.size.h *= s;
		// Recomputed from bearingY rather than multiplied by s, because fontDescender is already
		// part of size.y and must not be scaled with it.
		glyph.size.y = bearingY * s - fontDescender;
		const int scaledW = static_cast<int>(std::floor(static_cast<float>(width) * s));
		const int scaledH = static_cast<int>(std::floor(static_cast<float>(rows) * s));
		const CBitmap raw(slot->bitmap.buffer, width, rows, channels);
		glyphBitmaps.push_back(raw.CreateRescaled(scaledW, scaledH));
		// The atlas entries must match the bitmap that will be copied, so its real size is read
		// back.
		width = glyphBitmaps.back().width;
		rows = glyphBitmaps.back().height;
	}

	// The name is the code point in decimal: 'A' gives "65" for the sharp glyph and "65sh" for the
	// outline copy. With outlineWidth 3, a 10 by 12 glyph reserves 16 by 18 for the copy.
	const std::string name = std::to_string(static_cast<int>(ch));
	atlasAlloc.AddEntry(name, int2(width, rows));
	atlasAlloc.AddEntry(name + "sh", int2(width + 2 * outlineWidth, rows + 2 * outlineWidth));
	// An index rather than a pointer, since glyphBitmaps may move its elements while the batch
	// grows.
	glyphBitmapIndex[name] = glyphBitmaps.size() - 1;
}

// The end is exclusive: 32 to 127 asks for 95 code points. The static buffer is guarded by the
// lock, which is recursive, so the nested call can take it again.
void CFontTexture::LoadWantedGlyphs(char32_t begin, char32_t end)
{
	static std::vector<char32_t> wanted;
	std::scoped_lock lock(sync);
	wanted.clear();
	for (char32_t c = begin; c < end; ++c)
		wanted.push_back(c);
	LoadWantedGlyphs(wanted);
}

void CFontTexture::RememberAscii(char32_t ch, const GlyphInfo& glyph)
{
	if (ch < asciiGlyphs.size())
		asciiGlyphs[ch] = &glyph;
}

void CFontTexture::LoadWantedGlyphs(const std::vector<char32_t>& wantedInput)
{
	// every measured text asks; most ask for nothing new
	if (wantedInput.empty())
		return;
	// Sorting and removing duplicates works on a private copy, so it needs no lock.
	std::vector<char32_t> batch = wantedInput;
	std::sort(batch.begin(), batch.end());
	batch.erase(std::unique(batch.begin(), batch.end()), batch.end());

	std::scoped_lock lock(sync);
	static std::vector<char32_t> map;
	static std::vector<std::string> alreadyCheckedFonts;
	map.clear();

	// the atlas step runs whenever this batch made bitmaps, also for non-printable code points
	const std::size_t bitmapsBefore = glyphBitmaps.size();
	for (const char32_t c : batch) {
		const auto it = failedAttempts.find(c);
		if (it != failedAttempts.end() && it->second >= maxFontTries)
			continue;
		if (IsNonPrintable(c)) {
			LoadGlyph(mainFace, c, 0);
			// Recording the full number of tries makes the check above skip this code point in
			// later batches.
			failedAttempts.emplace(c, maxFontTries);
			continue;
		}
		map.push_back(c);
	}
	if (map.empty()) {
		if (glyphBitmaps.size() != bitmapsBefore)
			FinishGlyphBatch(batch);
		return;
	}

	alreadyCheckedFonts.clear();
	std::shared_ptr<FontFace> face = mainFace;
	while (true) {
		// The face is listed before it is asked, and FindFallbackFace rejects listed faces, so no
		// round gets the same face again.
		alreadyCheckedFonts.push_back(GetFaceKey(*face));
		for (std::size_t pos = 0; pos < map.size();) {
			const char32_t c = map[pos];
			const auto failed = failedAttempts.find(c);
			bool done = false;
			// Each face that lacks the code point costs one try. With maxFontTries 5, five faces
			// are asked; if a sixth is found, it is not asked and the main face's missing-glyph
			// symbol is used.
			if (failed != failedAttempts.end() && failed->second >= maxFontTries) {
				LoadGlyph(mainFace, c, 0);
				LOG_FONT(L_WARNING, "[CFontTexture::%s] Failed to load glyph %u after %d font replacement attempts",
				         "LoadWantedGlyphs", static_cast<unsigned>(c), failed->second);
				done = true;
			} else if (const FT_UInt index = FT_Get_Char_Index(*face, c); index != 0) {
				LoadGlyph(face, c, index);
				done = true;
			} else {
				++failedAttempts[c];
			}
			if (!done) {
				++pos;
				continue;
			}
			// The last element fills the gap and pos stays, so the moved one is examined next:
			// removing a from [a, b, c] leaves [c, b]. The order in map carries no meaning.
			map[pos] = map.back();
			map.pop_back();
		}
		if (map.empty())
			break;
		face = GetFontForCharacters(map, alreadyCheckedFonts);
		if (face == nullptr) {
			for (const char32_t c : map) {
				LoadGlyph(mainFace, c, 0);
				LOG_FONT(L_WARNING, "[CFontTexture::%s] Failed to load glyph %u after %d font replacement attempts",
				         "LoadWantedGlyphs", static_cast<unsigned>(c), failedAttempts[c]);
			}
			map.clear();
			break;
		}
	}
	FinishGlyphBatch(batch);
}

// Both copies are made at atlasSize, so the sharp bitmap must have been resized to it first. A
// missing shadow bitmap stays missing here; FinishGlyphBatch then allocates it with four channels.
void CFontTexture::ConvertAtlasToColor()
{
	const auto toColor = [this](const CBitmap& gray) {
		CBitmap color;
		color.Alloc(atlasSize.x, atlasSize.y, 4);
		if (gray.GetRawMem() != nullptr)
			color.CopySubImage(gray, 0, 0);
		return color;
	};
	atlasUpdate = toColor(atlasUpdate);
	if (atlasUpdateShadow.GetRawMem() != nullptr)
		atlasUpdateShadow = toColor(atlasUpdateShadow);
}

void CFontTexture::FinishGlyphBatch(const std::vector<char32_t>& batch)
{
	if (!atlasAlloc.Allocate())
		LOG_FONT(L_WARNING,
		         "[CFontTexture::%s] Texture limit reached! (try to reduce the font size and/or outlinewidth)",
		         "LoadWantedGlyphs");

	// the row allocator reports only the rows' height, which can be below what
	// the atlas already holds; the atlas never shrinks
	const int2 allocSize = atlasAlloc.GetAtlasSize();
	// Each side is taken separately: a 256 by 128 atlas and an allocator result of 256 by 64 stay
	// at 256 by 128.
	atlasSize = {std::max(atlasSize.x, allocSize.x), std::max(atlasSize.y, allocSize.y)};
	if (atlasUpdate.width != atlasSize.x || atlasUpdate.height != atlasSize.y)
		atlasUpdate = atlasUpdate.CanvasResize(atlasSize.x, atlasSize.y, false);

	if (hasColorGlyphs && !colorTextureReady && atlasUpdate.channels != 4)
		ConvertAtlasToColor();
	if (atlasUpdateShadow.GetRawMem() == nullptr)
		atlasUpdateShadow.Alloc(atlasSize.x, atlasSize.y, hasColorGlyphs ? 4 : 1);
	if (atlasUpdateShadow.width != atlasSize.x || atlasUpdateShadow.height != atlasSize.y)
		atlasUpdateShadow = atlasUpdateShadow.CanvasResize(atlasSize.x, atlasSize.y, false);

	for (const char32_t c : batch)
		PlaceGlyph(c);

	// The queue is dropped only after every glyph was placed, because PlaceGlyph looks up entries
	// and bitmaps in it.
	atlasAlloc.clear();
	glyphBitmapIndex.clear();
	glyphBitmaps.clear();
	// Makes GlyphAtlasTextureNeedsUpdate true until lastTextureUpdate catches up.
	++curTextureUpdate;
}

void CFontTexture::PlaceGlyph(char32_t ch)
{
	const std::string name = std::to_string(static_cast<int>(ch));
	const auto bitmapIt = glyphBitmapIndex.find(name);
	if (!atlasAlloc.contains(name) || bitmapIt == glyphBitmapIndex.end())
		return;
	const AtlasedTexture sharp = atlasAlloc.GetEntry(name);
	const AtlasedTexture shadow = atlasAlloc.GetEntry(name + "sh");

	GlyphInfo& glyph = glyphs[ch];
	// The allocator returns corners, the record stores an extent: x 10 and z 26 become a width of
	// 16.
	glyph.texCoords = {sharp.x, sharp.y, sharp.z - sharp.x, sharp.w - sharp.y};
	glyph.shadowTexCoords = {shadow.x, shadow.y, shadow.z - shadow.x, shadow.w - shadow.y};

	const CBitmap& bitmap = glyphBitmaps[bitmapIt->second];
	if (sharp.z != 0.0f)
		atlasUpdate.CopySubImage(bitmap, static_cast<int>(sharp.x), static_cast<int>(sharp.y));
	if (shadow.z == 0.0f)
		return;
	const int sx1 = static_cast<int>(shadow.x);
	const int sy1 = static_cast<int>(shadow.y);
	// The rectangle covers the glyph plus the outline margin on both sides, clipped to the atlas
	// so that later work on it stays inside the bitmap.
	shadowRects.push_back({std::max(0, sx1), std::max(0, sy1),
	                       std::min(sx1 + 2 * outlineWidth + bitmap.width, atlasSize.x),
	                       std::min(sy1 + 2 * outlineWidth + bitmap.height, atlasSize.y)});
	// The glyph goes in by the outline width: with sx1 40 and outlineWidth 3 it starts at 43,
	// leaving three free pixels around it for the outline.
	atlasUpdateShadow.CopySubImage(bitmap, sx1 + outlineWidth, sy1 + outlineWidth);
}
