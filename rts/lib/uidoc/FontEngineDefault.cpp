// The library's own font engine: faces loaded through the file interface and
// read by FreeType; per face and pixel size, glyph metrics and an alpha atlas
// that grows as glyphs are first measured, handed to each render manager as a
// callback texture of white premultiplied pixels.
#include "lib/uidoc/Core.h"
#include "lib/uidoc/FileInterface.h"
#include "lib/uidoc/FontEngineInterface.h"
#include "lib/uidoc/Log.h"
#include "lib/uidoc/StringUtilities.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cstdlib>
#include <iterator>
#include <map>
#include <unordered_map>

namespace Rml {
FontEngineInterface::~FontEngineInterface() = default;

namespace {
constexpr int AtlasWidth = 512;
constexpr int MaxAtlasHeight = 4096;
constexpr int MaxFaces = 256;
/// Sizes rasterised per face; documents asking for more get the nearest one made.
constexpr size_t MaxSizesPerFace = 48;

// An atlas position of -1 marks a glyph without pixels to draw, such as a space; its advance still
// counts.
struct Glyph {
	unsigned index = 0;
	float advance = 0.0f;
	Vector2i size;
	Vector2i bearing;
	Vector2i atlas{-1, -1};
};

struct FaceData;

// One face at one pixel size. Its address is the font handle given to callers, so it lives on the
// heap and stays until its face is destroyed. `version` rises with each glyph placed in the atlas,
// which tells that textures and text made before are out of date.
struct FaceSize {
	FaceData* face = nullptr;
	int size = 0;
	FontMetrics metrics;
	std::unordered_map<Character, Glyph> glyphs;
	std::vector<byte> atlas;
	int atlasHeight = 0;
	Vector2i cursor;
	int rowHeight = 0;
	int version = 1;
	struct ManagerTexture {
		ObserverPtr<RenderManager> manager;
		CallbackTexture texture;
		int version = 0;
	};
	std::unordered_map<const RenderManager*, ManagerTexture> textures;
};

// FreeType reads the font from `bytes` for as long as `ft` is open, since a memory face does not
// copy its data. The buffer must not change or go earlier; as a member it outlives the destructor
// body that closes the face.
struct FaceData {
	String family;
	Style::FontStyle style = Style::FontStyle::Normal;
	int weight = 400;
	bool fallback = false;
	std::vector<byte> bytes;
	FT_Face ft = nullptr;
	std::map<int, std::unique_ptr<FaceSize>> sizes;
	~FaceData()
	{
		sizes.clear();
		if (ft)
			FT_Done_Face(ft);
	}
};

class FreeTypeFontEngine : public FontEngineInterface {
public:
	FreeTypeFontEngine()
	{
		if (FT_Init_FreeType(&library) != 0) {
			library = nullptr;
			Log::Message(Log::LT_ERROR, "Could not start the font rasteriser");
		}
	}
	~FreeTypeFontEngine() override
	{
		// Faces must close before the library does, because FT_Done_FreeType destroys faces still
		// open and a later FT_Done_Face would touch freed memory.
		faces.clear();
		if (library)
			FT_Done_FreeType(library);
	}

	bool LoadFontFace(const String& file_name, int face_index, bool fallback_face, Style::FontWeight weight) override
	{
		String data;
		FileInterface* files = GetFileInterface();
		if (!files || !files->LoadFile(file_name, data)) {
			Log::Message(Log::LT_ERROR, "Failed to load font face from '%s': the file could not be read", file_name.c_str());
			return false;
		}
		// The bytes are copied into the face by the other overload, so `data` may end with this
		// call. The empty family makes it take name and style from the font.
		const auto* p = reinterpret_cast<const byte*>(data.data());
		const bool ok = LoadFontFace(Span<const byte>(p, data.size()), face_index, String(), Style::FontStyle::Normal,
									 weight, fallback_face);
		if (!ok)
			Log::Message(Log::LT_ERROR, "Failed to load font face from '%s'", file_name.c_str());
		return ok;
	}

	bool LoadFontFace(Span<const byte> data, int face_index, const String& family, Style::FontStyle style,
					  Style::FontWeight weight, bool fallback_face) override
	{
		if (!library || data.empty() || face_index < 0 || faces.size() >= MaxFaces)
			return false;
		auto face = std::make_unique<FaceData>();
		face->bytes.assign(data.begin(), data.end());
		if (FT_New_Memory_Face(library, face->bytes.data(), static_cast<FT_Long>(face->bytes.size()), face_index,
							   &face->ft) != 0) {
			face->ft = nullptr;
			return false;
		}
		if (!FT_IS_SCALABLE(face->ft))
			return false;
		const char* ownName = face->ft->family_name ? face->ft->family_name : "";
		face->family = StringUtilities::ToLower(family.empty() ? String(ownName) : family);
		face->style = family.empty() ? ((face->ft->style_flags & FT_STYLE_FLAG_ITALIC) ? Style::FontStyle::Italic
																					 : Style::FontStyle::Normal)
									 : style;
		face->weight = static_cast<int>(weight);
		// Auto prefers the weight class in the OS/2 table; when the table is missing or gives 0,
		// the bold flag decides between 700 and 400.
		if (weight == Style::FontWeight::Auto) {
			const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face->ft, FT_SFNT_OS2));
			face->weight = os2 && os2->usWeightClass ? os2->usWeightClass
												   : (face->ft->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
		}
		face->fallback = fallback_face;
		faces.push_back(std::move(face));
		return true;
	}

	FontFaceHandle GetFontFaceHandle(const String& family, Style::FontStyle style, Style::FontWeight weight,
									 int size) override
	{
		if (size <= 0 || faces.empty())
			return 0;
		size = std::min(size, 512);
		FaceData* face = SelectFace(StringUtilities::ToLower(family), style, weight);
		if (!face)
			return 0;
		// Once 48 sizes exist, a new one is answered with the nearest. Between 12 and 20, a
		// request for 15 gets 12, being 3 away against 5, while 16 is a tie and gets the larger,
		// 20.
		if (!face->sizes.count(size) && face->sizes.size() >= MaxSizesPerFace) {
			auto nearest = face->sizes.lower_bound(size);
			if (nearest == face->sizes.end() || (nearest != face->sizes.begin() && size - std::prev(nearest)->first < nearest->first - size))
				nearest = std::prev(nearest);
			return reinterpret_cast<FontFaceHandle>(nearest->second.get());
		}
		std::unique_ptr<FaceSize>& slot = face->sizes[size];
		if (!slot)
			slot = MakeSize(face, size);
		return reinterpret_cast<FontFaceHandle>(slot.get());
	}

	const FontMetrics& GetFontMetrics(FontFaceHandle handle) override
	{
		static const FontMetrics none;
		return handle ? FromHandle(handle)->metrics : none;
	}

	// `prior_character` adds only its kerning against the first glyph, not its own advance, so
	// text measured in pieces can add up to the whole.
	float GetStringWidth(FontFaceHandle handle, const String& text, Character prior_character) override
	{
		if (!handle)
			return 0.0f;
		FaceSize* fs = FromHandle(handle);
		float width = 0.0f;
		unsigned previous = prior_character ? GetGlyph(*fs, prior_character).index : 0;
		for (size_t pos = 0; pos < text.size();) {
			// Decoding moves `pos` forward. The glyph reference stays valid while others are
			// added, as unordered_map does not move its elements.
			const Glyph& g = GetGlyph(*fs, StringUtilities::DecodeUtf8(text, pos));
			width += Kerning(*fs, previous, g.index) + g.advance;
			previous = g.index;
		}
		return width;
	}

	void GenerateString(RenderManager& render_manager, FontFaceHandle handle, const String& text, Vector2f position,
						ColourbPremultiplied colour, TexturedMeshList& out) override
	{
		if (!handle)
			return;
		FaceSize* fs = FromHandle(handle);
		TexturedMesh tm;
		unsigned previous = 0;
		float x = position.x;
		for (size_t pos = 0; pos < text.size();) {
			const Glyph& g = GetGlyph(*fs, StringUtilities::DecodeUtf8(text, pos));
			x += Kerning(*fs, previous, g.index);
			previous = g.index;
			if (g.atlas.x >= 0 && g.size.x > 0 && g.size.y > 0) {
				// The vertical bearing is the height of the bitmap's top above the baseline and y
				// grows downwards, so a baseline at 100 and a bearing of 12 put the top at 88.
				const Vector2f origin(x + float(g.bearing.x), position.y - float(g.bearing.y));
				const Vector2f uv0(float(g.atlas.x) / AtlasWidth, float(g.atlas.y) / float(fs->atlasHeight));
				const Vector2f uv1(float(g.atlas.x + g.size.x) / AtlasWidth, float(g.atlas.y + g.size.y) / float(fs->atlasHeight));
				MeshUtilitiesQuad(tm.mesh, origin, Vector2f(float(g.size.x), float(g.size.y)), colour, uv0, uv1);
			}
			x += g.advance;
		}
		if (tm.mesh.indices.empty())
			return;
		// The texture is fetched after the loop, because the loop may have added glyphs and raised
		// the version. One atlas per face size lets the whole string share one mesh.
		tm.texture = TextureFor(*fs, render_manager);
		out.push_back(std::move(tm));
	}

	int GetVersion(FontFaceHandle handle) override { return handle ? FromHandle(handle)->version : 0; }

	// Only textures go; glyphs and atlas pixels stay, so handles remain valid and the next text
	// drawn makes its texture anew.
	void ReleaseFontResources() override
	{
		for (auto& face : faces)
			for (auto& [size, fs] : face->sizes)
				fs->textures.clear();
	}

private:
	FT_Library library = nullptr;
	std::vector<std::unique_ptr<FaceData>> faces;

	static FaceSize* FromHandle(FontFaceHandle h) { return reinterpret_cast<FaceSize*>(h); }

	static void MeshUtilitiesQuad(Mesh& mesh, Vector2f origin, Vector2f size, ColourbPremultiplied colour, Vector2f uv0,
								  Vector2f uv1)
	{
		const int base = static_cast<int>(mesh.vertices.size());
		mesh.vertices.push_back({origin, colour, uv0});
		mesh.vertices.push_back({{origin.x + size.x, origin.y}, colour, {uv1.x, uv0.y}});
		mesh.vertices.push_back({origin + size, colour, uv1});
		mesh.vertices.push_back({{origin.x, origin.y + size.y}, colour, {uv0.x, uv1.y}});
		for (int i : {0, 1, 2, 0, 2, 3})
			mesh.indices.push_back(base + i);
	}

	FaceData* SelectFace(const String& family, Style::FontStyle style, Style::FontWeight weight)
	{
		const int wanted = weight == Style::FontWeight::Auto ? 400 : static_cast<int>(weight);
		FaceData* best = nullptr;
		int bestScore = 0;
		// Pass 0: the family; 1: the fallback faces; 2: any face at all.
		for (int pass = 0; pass < 3 && !best; ++pass) {
			for (auto& f : faces) {
				const bool candidate = pass == 0 ? (!family.empty() && f->family == family) : pass == 1 ? f->fallback : true;
				if (!candidate)
					continue;
				// A style mismatch outweighs the usual weight gaps. Asked for italic 700, an
				// italic 400 face scores 300 and an upright 700 scores 10000, so the italic wins.
				// On a tie the face loaded first stays.
				const int score = (f->style == style ? 0 : 10000) + std::abs(f->weight - wanted);
				if (!best || score < bestScore) {
					best = f.get();
					bestScore = score;
				}
			}
		}
		return best;
	}

	std::unique_ptr<FaceSize> MakeSize(FaceData* face, int size)
	{
		auto fs = std::make_unique<FaceSize>();
		fs->face = face;
		fs->size = size;
		FT_Set_Pixel_Sizes(face->ft, 0, static_cast<FT_UInt>(size));
		// FreeType gives these metrics in 1/64 pixel, so a shift by 6 leaves whole pixels. The
		// descender is negative below the baseline: -250 becomes -4 and is stored as 4.
		const FT_Size_Metrics& m = face->ft->size->metrics;
		fs->metrics.size = float(size);
		fs->metrics.ascent = float(m.ascender >> 6);
		fs->metrics.descent = float(-(m.descender >> 6));
		fs->metrics.lineSpacing = float(m.height >> 6);
		fs->metrics.xHeight = float(size) * 0.5f;
		fs->atlasHeight = 64;
		fs->atlas.assign(size_t(AtlasWidth) * size_t(fs->atlasHeight), 0);
		if (FT_Load_Char(face->ft, 'x', FT_LOAD_DEFAULT) == 0)
			fs->metrics.xHeight = float(face->ft->glyph->metrics.height >> 6);
		return fs;
	}

	const Glyph& GetGlyph(FaceSize& fs, Character c)
	{
		const auto it = fs.glyphs.find(c);
		if (it != fs.glyphs.end())
			return it->second;
		Glyph g;
		FT_Face ft = fs.face->ft;
		// All sizes of a face share one FT_Face, which keeps the last pixel size set, so it must
		// be set again before each load.
		FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(fs.size));
		// A character the face lacks gets index 0, the font's missing-glyph shape, which takes no
		// part in kerning.
		g.index = FT_Get_Char_Index(ft, c);
		if (FT_Load_Glyph(ft, g.index, FT_LOAD_DEFAULT) == 0) {
			g.advance = float(ft->glyph->advance.x >> 6);
			if (c != ' ' && c != '\t' && c != '\n' && FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_NORMAL) == 0)
				PlaceInAtlas(fs, ft->glyph, g);
		}
		return fs.glyphs.emplace(c, g).first->second;
	}

	static void PlaceInAtlas(FaceSize& fs, FT_GlyphSlot slot, Glyph& g)
	{
		const FT_Bitmap& bm = slot->bitmap;
		const int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
		g.size = {w, h};
		g.bearing = {slot->bitmap_left, slot->bitmap_top};
		if (w <= 0 || h <= 0 || w + 2 > AtlasWidth || bm.pixel_mode != FT_PIXEL_MODE_GRAY)
			return;
		// Glyphs fill rows from left to right with a free pixel between neighbours. A 10 by 12
		// glyph at the origin moves the cursor to x 11, and if 12 is the row's greatest height the
		// next row starts at y 13.
		if (fs.cursor.x + w + 1 > AtlasWidth) {
			fs.cursor = {0, fs.cursor.y + fs.rowHeight + 1};
			fs.rowHeight = 0;
		}
		while (fs.cursor.y + h + 1 > fs.atlasHeight) {
			// A glyph that would need more than 4096 rows keeps its atlas position of -1, so it is
			// measured but not drawn.
			if (fs.atlasHeight * 2 > MaxAtlasHeight)
				return;
			fs.atlasHeight *= 2;
			// The width never changes, so rows keep their offsets and the pixel positions of
			// earlier glyphs stay right as the height doubles.
			fs.atlas.resize(size_t(AtlasWidth) * size_t(fs.atlasHeight), 0);
		}
		for (int row = 0; row < h; ++row) {
			const unsigned char* src = bm.buffer + row * bm.pitch;
			byte* dst = &fs.atlas[size_t(fs.cursor.y + row) * AtlasWidth + size_t(fs.cursor.x)];
			std::copy(src, src + w, dst);
		}
		g.atlas = fs.cursor;
		fs.cursor.x += w + 1;
		fs.rowHeight = std::max(fs.rowHeight, h);
		++fs.version;
	}

	float Kerning(FaceSize& fs, unsigned previous, unsigned index)
	{
		FT_Face ft = fs.face->ft;
		if (!previous || !index || !FT_HAS_KERNING(ft))
			return 0.0f;
		FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(fs.size));
		FT_Vector delta;
		if (FT_Get_Kerning(ft, previous, index, FT_KERNING_DEFAULT, &delta) != 0)
			return 0.0f;
		return float(delta.x >> 6);
	}

	static Texture TextureFor(FaceSize& fs, RenderManager& manager)
	{
		FaceSize::ManagerTexture& entry = fs.textures[&manager];
		// A texture is made again when glyphs have been added since. The map key is a bare
		// address, so the observer must also still refer to this manager.
		if (entry.manager.get() != &manager || entry.version != fs.version || !entry.texture) {
			entry.manager = manager.GetObserverPtr();
			entry.version = fs.version;
			// The callback holds a bare pointer and reads the atlas when it runs, not here, so the
			// face size must still exist then.
			FaceSize* source = &fs;
			entry.texture = manager.MakeCallbackTexture([source](const CallbackTextureInterface& ti) {
				std::vector<byte> rgba(source->atlas.size() * 4);
				for (size_t i = 0; i < source->atlas.size(); ++i)
					rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = rgba[4 * i + 3] = source->atlas[i];
				return ti.GenerateTexture(rgba, {AtlasWidth, source->atlasHeight});
			});
		}
		return entry.texture;
	}
};
} // namespace

UniquePtr<FontEngineInterface> CreateDefaultFontEngine()
{
	return std::make_unique<FreeTypeFontEngine>();
}
} // namespace Rml
