/*
 * Packs the 3DO unit textures and the palette colours into two atlases of equal layout and maps
 * each texture name to its rectangle there. LoadTexFiles yields a pair of bitmaps per name, Init
 * places both at the same position in their atlas and uploads the results, and Get3DOTexture
 * answers lookups by name. One rectangle therefore serves both atlases. Init and Kill create and
 * delete GL textures and need a current context, while Reset and SetTexture touch just the name
 * table.
 */
#include "Rendering/Textures/3DOTextureHandler.h"

#include "Rendering/GL/TextureDump.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Textures/Bitmap.h"
#include "Rendering/Textures/LegacyAtlasAlloc.h"
#include "Rendering/Textures/TextureAtlas.h"
#include "System/FileSystem/FileHandler.h"
#include "System/FileSystem/FileSystem.h"
#include "System/FileSystem/SimpleParser.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

C3DOTextureHandler textureHandler3DO;

// One atlas entry before packing. Both bitmaps must have the same size, because the space is
// reserved from bitmap1 alone; name becomes the lookup key.
struct C3DOTextureHandler::TexFile {
	CBitmap bitmap1;
	CBitmap bitmap2;
	std::string name;
};

namespace {
constexpr const char* TexDir = "unittextures/tatex/";
constexpr std::uint8_t TexAlpha = 30;

// Strips spaces, tabs and the carriage return that a Windows line ending leaves behind; a blank
// string gives an empty one.
std::string Trimmed(const std::string& s)
{
	const auto first = s.find_first_not_of(" \t\r");
	if (first == std::string::npos)
		return {};
	return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

/// The colour image with team-colour strength in alpha, and the second image.
C3DOTextureHandler::TexFile CreateTex(const std::string& path, const std::string& name, bool teamcol)
{
	C3DOTextureHandler::TexFile tex;
	tex.bitmap1.Load(path, float(TexAlpha) / 255.0f, 4, GL_UNSIGNED_BYTE, true);
	tex.name = name;
	tex.bitmap2.Alloc(tex.bitmap1.width, tex.bitmap1.height, 4, GL_UNSIGNED_BYTE);
	std::uint8_t* p1 = tex.bitmap1.GetRawMem();
	std::uint8_t* p2 = tex.bitmap2.GetRawMem();
	const std::size_t n = std::size_t(tex.bitmap1.width) * std::size_t(tex.bitmap1.height);
	for (std::size_t i = 0; i < n; ++i, p1 += 4, p2 += 4) {
		p2[0] = 0;
		// The source alpha moves to the second image's green channel. This must come before p1[3]
		// is cleared and reused for team colour.
		p2[1] = p1[3];
		p2[2] = 0;
		p2[3] = 255;
		p1[3] = 0;
		// Pixels with equal red and blue and no green mark team colour. (100, 0, 100) becomes
		// black with alpha 150, and from 170 upwards the alpha is capped at 255. Plain black
		// matches as well but keeps alpha 0.
		if (teamcol && p1[0] == p1[2] && p1[1] == 0) {
			const float a = std::min(float(p1[2]) * 1.5f, 255.0f);
			p1[0] = p1[1] = p1[2] = 0;
			p1[3] = static_cast<std::uint8_t>(a);
		}
	}
	return tex;
}

// exact bytes: the float colour constructor truncates 128 / 255 to 127
void FillBytes(CBitmap& bmp, std::array<std::uint8_t, 4> rgba)
{
	std::uint8_t* p = bmp.GetRawMem();
	for (std::size_t i = 0, n = std::size_t(bmp.width) * std::size_t(bmp.height); i < n; ++i, p += 4)
		std::copy(rgba.begin(), rgba.end(), p);
}

/// A texture of the atlas: a level chain for the colour image, or a single level.
GLuint UploadAtlas(const CBitmap& image, int numLevels, bool nearest, bool chainWhenOne)
{
	GLuint id = 0;
	glGenTextures(1, &id);
	GLint prev = 0;
	// The caller's 2D binding is remembered here and put back at the end.
	glGetIntegerv(GL_TEXTURE_BINDING_2D, &prev);
	glBindTexture(GL_TEXTURE_2D, id);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	const GLint minOne = nearest ? GL_NEAREST : GL_LINEAR;
	const GLint minChain = nearest ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_NEAREST;
	// A mipmap filter is chosen only when there is a chain to sample.
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, numLevels < 2 ? minOne : minChain);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	// Sampling stops at the last level the atlas layout allows for: with 3 levels, levels 0 to 2
	// are used.
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, numLevels - 1);
	// chainWhenOne sends a single-level image through the mipmap builder too; otherwise one level
	// is uploaded directly.
	if (numLevels > 1 || (chainWhenOne && numLevels > 0))
		QuenorBuildMipmaps(GL_TEXTURE_2D, GL_RGBA8, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE,
		                   image.GetRawMem(), 0);
	else
		glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
		             image.GetRawMem());
	glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(prev));
	return id;
}
} // namespace

// Opaque black is what remains when no palette file can be read.
CTAPalette::CTAPalette()
{
	colors.fill(SColor(0.0f, 0.0f, 0.0f, 1.0f));
}

void CTAPalette::Init(CFileHandler& file)
{
	if (file.FileSize() < 0)
		return;
	for (SColor& c : colors) {
		// Entries are four bytes each. The buffer starts with the current colour, so bytes that a
		// short read does not fill keep their value; the fourth byte is consumed but replaced by
		// full opacity.
		std::uint8_t rgba[4] = {c.r, c.g, c.b, c.a};
		file.Read(rgba, 4);
		c.r = rgba[0];
		c.g = rgba[1];
		c.b = rgba[2];
		c.a = 255;
	}
}

// The whole-atlas entry is registered at once, so DummyName can be looked up before Init has run.
C3DOTextureHandler::C3DOTextureHandler()
{
	Reset();
}

std::vector<C3DOTextureHandler::TexFile> C3DOTextureHandler::LoadTexFiles()
{
	CFileHandler teamTexFile("unittextures/tatex/teamtex.txt", "rMmeb");
	CFileHandler paletteFile("unittextures/tatex/palette.pal", "rMmeb");

	std::set<std::string> teamTexes;
	CSimpleParser parser(teamTexFile);
	// Reading ends at the first empty line the parser returns. Names are lowered here and for the
	// files below, so the two compare regardless of case.
	for (std::string line = parser.GetCleanLine(); !line.empty(); line = parser.GetCleanLine())
		teamTexes.insert(StringToLower(Trimmed(line)));

	std::vector<std::string> files = CFileHandler::FindFiles(TexDir, "*.tga");
	const std::vector<std::string> bmps = CFileHandler::FindFiles(TexDir, "*.bmp");
	// TGA files must stay in front of the BMP files, since the duplicate check below keeps the
	// first of a name.
	files.insert(files.end(), bmps.begin(), bmps.end());

	std::vector<TexFile> texFiles;
	texFiles.reserve(files.size() + CTAPalette::NumColors);
	std::set<std::string> taken;
	for (const std::string& file : files) {
		// the first file of a base name wins: a TGA file over a BMP file
		const std::string name = StringToLower(FileSystem::GetBasename(file));
		if (!taken.insert(name).second)
			continue;
		texFiles.push_back(CreateTex(file, name, teamTexes.count(name) > 0));
	}

	// The palette has to be filled before the loop turns its colours into textures.
	palette.Init(paletteFile);
	for (int i = 0; i < CTAPalette::NumColors; ++i) {
		TexFile& tex = texFiles.emplace_back();
		const SColor& c = palette[i];
		tex.bitmap1.Alloc(1, 1, 4, GL_UNSIGNED_BYTE);
		FillBytes(tex.bitmap1, {c.r, c.g, c.b, 0});
		tex.bitmap2.Alloc(1, 1, 4, GL_UNSIGNED_BYTE);
		// Palette colours carry no team colour, and their green value matches the alpha passed
		// when image files are loaded.
		FillBytes(tex.bitmap2, {0, TexAlpha, 0, 255});
		tex.name = fmt::format("ta_color{}", i);
	}
	return texFiles;
}

// Loads, packs and uploads everything. The rectangles are known only after Allocate, so entries
// are added first and copied into the atlas images afterwards.
void C3DOTextureHandler::Init()
{
	std::vector<TexFile> texFiles = LoadTexFiles();
	CLegacyAtlasAlloc alloc;
	// The side is the driver's limit but at most 4096: a limit of 16384 gives 4096, one of 2048
	// stays 2048. Without a known limit 4096 is used.
	const unsigned maxSide = std::min(globalRendering != nullptr && globalRendering->maxTextureSize > 0
	                                      ? unsigned(globalRendering->maxTextureSize)
	                                      : 4096u,
	                                  4096u);
	alloc.SetMaxSize(maxSide, maxSide);
	alloc.SetMaxTexLevel(4);
	// Registered before the allocation, so DummyName still resolves when that fails and Init
	// returns early.
	textures[DummyName] = model_textures::WholeAtlas;

	for (const TexFile& tex : texFiles)
		alloc.AddEntry(tex.name, {tex.bitmap1.width, tex.bitmap1.height});
	if (!alloc.Allocate()) {
		LOG_L(L_WARNING, "[%s] failed to allocate 3DO texture-atlas memory (size=%ux%u max=%ux%u)", "Init",
		      unsigned(alloc.GetAtlasSize().x), unsigned(alloc.GetAtlasSize().y), maxSide, maxSide);
		return;
	}

	atlasSizeX = alloc.GetAtlasSize().x;
	atlasSizeY = alloc.GetAtlasSize().y;
	CBitmap image1(nullptr, atlasSizeX, atlasSizeY, 4);
	CBitmap image2(nullptr, atlasSizeX, atlasSizeY, 4);
	// Background for the areas no texture covers: mid grey without team colour, and half green in
	// the second image.
	FillBytes(image1, {128, 128, 128, 0});
	FillBytes(image2, {0, 128, 0, 255});
	for (const TexFile& tex : texFiles) {
		// GetEntry supplies the pixel position for the copy, GetTexCoordsCntr the texture
		// coordinates that are stored for lookups.
		const AtlasedTexture& placed = alloc.GetEntry(tex.name);
		image1.CopySubImage(tex.bitmap1, int(placed.x), int(placed.y));
		image2.CopySubImage(tex.bitmap2, int(placed.x), int(placed.y));
		const AtlasedTexture c = alloc.GetTexCoordsCntr(tex.name);
		textures[tex.name] = float4(c.x, c.y, c.z, c.w);
	}

	numLevels = alloc.GetNumTexLevels();
	// The colour atlas is minified with linear filtering, the second with nearest. The second also
	// takes the mipmap path when there is a single level.
	atlasTex1 = UploadAtlas(image1, numLevels, false, false);
	atlasTex2 = UploadAtlas(image2, numLevels, true, true);

	if (CTextureAtlas::debug) {
		const std::string size = fmt::format("{}x{}", atlasSizeX, atlasSizeY);
		image1.Save("3DOModelTextureAtlas-1-" + size + ".png", true, false, 80);
		image2.Save("3DOModelTextureAtlas-2-" + size + ".png", true, false, 80);
	}
}

void C3DOTextureHandler::Kill()
{
	if (atlasTex1 != 0)
		glDeleteTextures(1, &atlasTex1);
	if (atlasTex2 != 0)
		glDeleteTextures(1, &atlasTex2);
	// Zeroed names keep a second Kill from deleting again and make DumpAtlasTextures skip them.
	// Clearing the table invalidates pointers that Get3DOTexture returned, and DummyName is gone
	// too until Init or Reset.
	atlasTex1 = 0;
	atlasTex2 = 0;
	textures.clear();
}

void C3DOTextureHandler::DumpAtlasTextures(const std::string& ext) const
{
	const std::pair<std::uint32_t, const char*> atlases[] = {{atlasTex1, "3DOAtlas1-{}.{}"},
	                                                         {atlasTex2, "3DOAtlas2-{}.{}"}};
	for (const auto& [tex, pattern] : atlases) {
		if (tex == 0)
			continue;
		// One image per mipmap level, with level and extension put into the pattern: level 0 with
		// "png" gives 3DOAtlas1-0.png.
		for (int level = 0; level < numLevels; ++level)
			glSaveTexture(tex, fmt::vformat(pattern, fmt::make_format_args(level, ext)), level);
	}
}

// Null for an unknown name. File textures are stored under lower-case names and the name is not
// lowered here, so callers must pass it that way.
const float4* C3DOTextureHandler::Get3DOTexture(const std::string& name) const
{
	const auto it = textures.find(name);
	return (it == textures.end()) ? nullptr : &it->second;
}

// Adds the name or overwrites its rectangle; no pixels are changed.
void C3DOTextureHandler::SetTexture(const std::string& name, const float4& rect)
{
	textures[name] = rect;
}

// Returns the table to its state after construction; the atlas textures stay allocated, as only
// Kill deletes them.
void C3DOTextureHandler::Reset()
{
	textures.clear();
	textures[DummyName] = model_textures::WholeAtlas;
}
