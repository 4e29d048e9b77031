/*
 * Loads or creates the textures a QMF map is drawn with, and re-renders its shading and normals
 * whenever heights change. CreateTextures runs first: it reads the anisotropy settings, fills one
 * slot per texture kind from image files, the map file or 1x1 fallbacks, then builds the
 * framebuffer and program of the shading pass. After a height change UpdateHeightMapTexture has to
 * run before UpdateVisNormalsAndShadingTexture, because the pass samples the height texture.
 * Lookups go through Slot, and a texture set by Lua hides the map's own without replacing it.
 */
#include "Rendering/Map/QMF/QMFMapGL.h"

#include "Map/MapInfo.h"
#include "Map/QMF/QMFReadMap.h"
#include "Rendering/Env/MapRendering.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "Rendering/Textures/Bitmap.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"
#include "System/Threading/LoadLock.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <vector>

// Applies to the detail and shading textures. ReadAniso caps it at the driver's limit and turns
// values below 1 into 0, which means no anisotropic filtering.
CONFIG(float, QMFTexAniso).defaultValue(4.0f).minimumValue(0.0f);
// The same setting for the splat textures, read separately so the two groups can differ.
CONFIG(float, XQMFTexAniso).defaultValue(4.0f).minimumValue(0.0f);
CONFIG(bool, GroundNormalTextureHighPrecision).deprecated(true);

namespace {
constexpr const char* ShadingOwner = "[CQMFReadMap]";
constexpr const char* ShadingName = "ShadingShader";
constexpr int MinimapEdge = 1024;
// Levels 0 to 8, so the edges run from 1024 down to 1024 >> 8 = 4, the size of one DXT1 block.
constexpr int MinimapLevels = 9;

SColor Colour(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
	SColor c;
	c.r = r, c.g = g, c.b = b, c.a = a;
	return c;
}

/// An image file as a full-chain mipmapped texture; none when the file does not load.
bool LoadImageTexture(const std::string& name, float aniso, SMapTexture& out, uint32_t reuse = 0, int levels = 0)
{
	if (name.empty())
		return false;
	CBitmap bmp;
	if (!bmp.Load(name))
		return false;
	out.texID = bmp.CreateMipMapTexture(aniso, 0.0f, levels, reuse);
	out.texSize = int2(bmp.width, bmp.height);
	return out.texID != 0;
}

// Makes a 1x1 texture of one colour, so a shader that samples the slot reads that constant at
// every coordinate.
void MakeDummyTexture(const SColor& c, SMapTexture& out, float aniso = 0.0f)
{
	CBitmap bmp;
	bmp.AllocDummy(c);
	out.texID = bmp.CreateMipMapTexture(aniso);
	out.texSize = int2(1, 1);
}

// Allocates a single-level texture without initial data; its contents are undefined until the
// first upload or render. The texture stays bound on return, and callers rely on that to set
// anisotropy or a swizzle before they unbind it.
uint32_t MakeEmptyTexture(int w, int h, GLenum intFormat, GLenum format, GLenum type)
{
	GLuint tex = 0;
	glGenTextures(1, &tex);
	glBindTexture(GL_TEXTURE_2D, tex);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
	// With only level 0 in range the texture is complete without a mipmap chain.
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
	glTexImage2D(GL_TEXTURE_2D, 0, intFormat, w, h, 0, format, type, nullptr);
	return tex;
}

// Returns a usable anisotropy, or 0 for off. With a driver limit of 16 a setting of 4 stays 4,
// with a limit of 2 it becomes 2, and 0.5 becomes 0. Without globalRendering the limit is 0, so
// the result is 0 too.
float ReadAniso(const char* key)
{
	std::istringstream text(configHandler->GetString(key));
	float v = 0.0f;
	// Text that does not parse as a number counts as 0.
	if (!(text >> v))
		v = 0.0f;
	const float maxLvl = (globalRendering != nullptr) ? globalRendering->maxTexAnisoLvl : 0.0f;
	v = std::min(v, maxLvl);
	return (v < 1.0f) ? 0.0f : v;
}

/// The map info's texture names; none for a map read without its information.
const CMapInfo::qmf_t& Qmf()
{
	// Static, so the returned reference stays valid after the call. All names in it are empty,
	// which sends the loaders to their fallbacks.
	static const CMapInfo::qmf_t none{};
	return (mapInfo != nullptr) ? mapInfo->qmf : none;
}

float4 LightDir()
{
	// the sky's light stands in with the map's own sun until the sky owns it
	return (mapInfo != nullptr) ? mapInfo->light.sunDir : float4(0.0f, 1.0f, 0.0f, 1.0f);
}
} // namespace

// Frees only a texture this slot owns. A shared slot just forgets the name, since the owning slot
// deletes it, and a Lua texture is not deleted either.
void SMapTexture::Release()
{
	if (texID != 0 && !shared)
		glDeleteTextures(1, &texID);
	texID = 0;
	texSize = {};
}

// Only decides which optional groups exist; no GL call is made here. The names come from mapInfo,
// so it has to be set before construction for the groups to be found.
CQMFMapGL::CQMFMapGL(CQMFReadMap& readMap) : map(readMap)
{
	const auto& qmf = Qmf();
	hasSpecular = !qmf.specularTex.empty();
	// Splat detail needs both files: the detail colours, and the distribution that weights them.
	hasSplatDetail = !qmf.splatDetailTex.empty() && !qmf.splatDistrTex.empty();
	// One named splat normal is enough; CreateSplatDetailTextures then fills the other slots with
	// a flat normal.
	hasSplatNormals = std::any_of(qmf.splatDetailNormalTex.begin(), qmf.splatDetailNormalTex.end(),
	                              [](const std::string& s) { return !s.empty(); });
}

// The framebuffer goes first, while the textures attached to it still exist. The program belongs
// to the shader handler and is released there by owner and name rather than deleted here.
CQMFMapGL::~CQMFMapGL()
{
	shadingTarget.Kill();
	if (shadingProgram != nullptr)
		CShaderHandler::GetInstance()->ReleaseProgramObject(ShadingOwner, ShadingName);
	shadingQuad.reset();
	heightMapTex.Release();
	for (SMapTexture& t : textures)
		t.Release();
	for (SMapTexture& t : splatNormalTextures)
		t.Release();
}

// The order matters. The anisotropy levels are read by the loaders, the grass texture may borrow
// the minimap's name, and the shading pass attaches the shading and normals textures, so each of
// these has to exist before the step that uses it.
void CQMFMapGL::CreateTextures()
{
	ConfigureTexAnisotropyLevels();
	const auto lock = CLoadLock::GetScopedLock();
	LoadMinimap();
	CreateSpecularTex();
	CreateSplatDetailTextures();
	CreateGrassTex();
	CreateDetailTex();
	CreateShadingTex();
	CreateNormalTex();
	CreateHeightMapTex();
	CreateShadingGL();
}

void CQMFMapGL::ConfigureTexAnisotropyLevels()
{
	// Without the extension both levels are 0, and the settings are not read.
	if (!GL::ext.EXT_texture_filter_anisotropic) {
		baseTexAniso = splatTexAniso = 0.0f;
		return;
	}
	baseTexAniso = ReadAniso("QMFTexAniso");
	splatTexAniso = ReadAniso("XQMFTexAniso");
}

// An image named by the map info wins; otherwise the minimap stored in the map file is used.
void CQMFMapGL::LoadMinimap()
{
	SMapTexture& mm = textures[QMFTex::Minimap];
	if (LoadImageTexture(Qmf().minimapTex, 0.0f, mm))
		return;

	// the map file's own minimap: nine precompressed DXT1 levels, uploaded as they are
	GLuint tex = 0;
	glGenTextures(1, &tex);
	glBindTexture(GL_TEXTURE_2D, tex);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
	// The chain stops at edge 4, without levels for 2 and 1. Capping the range at level 8 makes it
	// complete; otherwise the mipmapped filter would have an incomplete texture to sample.
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, MinimapLevels - 1);
	std::vector<uint8_t> level;
	for (int i = 0; i < MinimapLevels; ++i) {
		// The edge returned for each level has to halve from one level to the next, and
		// level.size() must match it: DXT1 takes half a byte per texel, so edge 1024 needs 524288
		// bytes.
		const int edge = CQMFReadMap::mapFile.ReadMinimap(level, unsigned(i));
		glCompressedTexImage2D(GL_TEXTURE_2D, i, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, edge, edge, 0, GLsizei(level.size()),
		                       level.data());
	}
	glBindTexture(GL_TEXTURE_2D, 0);
	mm.texID = tex;
	mm.texSize = int2(MinimapEdge, MinimapEdge);
}

// The specular texture gates the whole group: without its name the sky reflection, detail normals,
// light emission and parallax textures are not loaded here either.
void CQMFMapGL::CreateSpecularTex()
{
	if (!hasSpecular)
		return;
	const auto& qmf = Qmf();
	if (!LoadImageTexture(qmf.specularTex, 0.0f, textures[QMFTex::Specular])) {
		LOG_L(L_WARNING, "[CQMFReadMap::%s] Invalid QMF specularTex %s. Creating fallback texture", "CreateSpecularTex",
		      qmf.specularTex.c_str());
		// White keeps the specular slot filled when its file is bad, so the render state still
		// sees a specular texture.
		MakeDummyTexture(Colour(255, 255, 255, 255), textures[QMFTex::Specular]);
	}
	// These four are optional. A failed load leaves the id at 0, which the render state reads as
	// the feature being off.
	LoadImageTexture(qmf.skyReflectModTex, 0.0f, textures[QMFTex::SkyReflection]);
	LoadImageTexture(qmf.detailNormalTex, 0.0f, textures[QMFTex::DetailNormals]);
	LoadImageTexture(qmf.lightEmissionTex, 0.0f, textures[QMFTex::LightEmission]);
	LoadImageTexture(qmf.parallaxHeightTex, 0.0f, textures[QMFTex::ParallaxHeight]);
}

// Runs when either splat group is present. A map with splat normals but no detail or distribution
// file still gets both of those as fallbacks, because splatting by normals needs a distribution
// too.
void CQMFMapGL::CreateSplatDetailTextures()
{
	if (!hasSplatDetail && !hasSplatNormals)
		return;
	const auto& qmf = Qmf();
	// The names are references into the map info, so this table must not outlive the function.
	const struct {
		const std::string& name;
		unsigned kind;
		SColor fallback;
		const char* key;
	} splats[] = {
	    {qmf.splatDetailTex, QMFTex::SplatDetail, Colour(127, 127, 127, 127), "splatDetailTex"},
	    {qmf.splatDistrTex, QMFTex::SplatDistribution, Colour(255, 0, 0, 0), "splatDistrTex"},
	};
	for (const auto& s : splats) {
		if (LoadImageTexture(s.name, splatTexAniso, textures[s.kind]))
			continue;
		// A name that is empty gets its fallback silently; only a named file that fails to load is
		// reported.
		if (!s.name.empty())
			LOG_L(L_WARNING, "[CQMFReadMap::%s] Invalid QMF %s %s. Creating fallback texture",
			      "CreateSplatDetailTextures", s.key, s.name.c_str());
		// The detail fallback is mid grey. The distribution fallback is full in red and zero
		// elsewhere, so all the weight falls on the first splat.
		MakeDummyTexture(s.fallback, textures[s.kind], splatTexAniso);
	}
	if (!hasSplatNormals)
		return;
	for (int i = 0; i < NumSplatNormals; ++i) {
		// The map may list fewer names than there are slots. With two names, slots 0 and 1 try
		// their files while 2 and 3 get an empty name and so the fallback; names past the fourth
		// are ignored.
		const std::string name = (size_t(i) < qmf.splatDetailNormalTex.size()) ? qmf.splatDetailNormalTex[i] : "";
		if (LoadImageTexture(name, splatTexAniso, splatNormalTextures[i]))
			continue;
		// a slot the map leaves empty is no fault; a file it names and lacks is
		if (!name.empty())
			LOG_L(L_WARNING, "[CQMFReadMap::%s] Invalid QMF splatDetailNormalTex%d %s. Creating fallback texture",
			      "CreateSplatDetailTextures", i + 1, name.c_str());
		// 127, 127, 255 encodes a normal pointing almost straight out of the surface, so an empty
		// slot adds next to no tilt.
		MakeDummyTexture(Colour(127, 127, 255, 127), splatNormalTextures[i], splatTexAniso);
	}
}

// Without a grass image the slot borrows the minimap. The shared mark keeps Release from deleting
// that texture twice and ReloadTextures from loading a grass image over it.
void CQMFMapGL::CreateGrassTex()
{
	SMapTexture& grass = textures[QMFTex::GrassShading];
	if (LoadImageTexture(Qmf().grassShadingTex, 0.0f, grass))
		return;
	grass.texID = textures[QMFTex::Minimap].texID;
	grass.texSize = int2(MinimapEdge, MinimapEdge);
	grass.shared = true;
}

void CQMFMapGL::CreateDetailTex()
{
	const std::string& name = Qmf().detailTex;
	if (LoadImageTexture(name, baseTexAniso, textures[QMFTex::Detail]))
		return;
	// Every map is expected to have a detail texture, so an empty name is reported as well.
	LOG_L(L_WARNING, "[CQMFReadMap::%s] Invalid QMF detailTex %s. Creating fallback texture", "CreateDetailTex",
	      name.c_str());
	MakeDummyTexture(Colour(127, 127, 127, 0), textures[QMFTex::Detail], baseTexAniso);
}

// One texel per height-map corner, so a map of 512 by 512 squares gets 513 by 513. The contents
// come from the shading pass.
void CQMFMapGL::CreateShadingTex()
{
	SMapTexture& t = textures[QMFTex::Shading];
	t.texSize = int2(mapDims.mapxp1, mapDims.mapyp1);
	t.texID = MakeEmptyTexture(t.texSize.x, t.texSize.y, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
	if (baseTexAniso != 0.0f)
		glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, baseTexAniso);
	glBindTexture(GL_TEXTURE_2D, 0);
}

void CQMFMapGL::CreateNormalTex()
{
	SMapTexture& t = textures[QMFTex::Normals];
	t.texSize = int2(mapDims.mapxp1, mapDims.mapyp1);
	t.texID = MakeEmptyTexture(t.texSize.x, t.texSize.y, GL_RG16F, GL_RG, GL_FLOAT);
	// Only two components are stored. A sample reads as (R, G, G, G), so a shader finds the pair
	// in .rg as well as in .ra.
	const GLint swizzle[4] = {GL_RED, GL_GREEN, GL_GREEN, GL_GREEN};
	glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
	glBindTexture(GL_TEXTURE_2D, 0);
}

void CQMFMapGL::CreateHeightMapTex()
{
	heightMapTex.texSize = int2(mapDims.mapxp1, mapDims.mapyp1);
	heightMapTex.texID = MakeEmptyTexture(mapDims.mapxp1, mapDims.mapyp1, GL_R32F, GL_RED, GL_FLOAT);
	// The single height is repeated in all four channels, so a shader may read any of them.
	const GLint swizzle[4] = {GL_RED, GL_RED, GL_RED, GL_RED};
	glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
	glBindTexture(GL_TEXTURE_2D, 0);
}

// Needs the shading and normals textures, plus the sun and water settings, which are read without
// a null check. An existing framebuffer is dropped first.
void CQMFMapGL::CreateShadingGL()
{
	shadingTarget.Kill();
	shadingTarget.Init(false);
	shadingTarget.Bind();
	// The attachments keep the ids of this moment. A Lua texture put on either slot later is
	// displayed, but the pass goes on drawing into the map's own texture.
	shadingTarget.AttachTexture(textures[QMFTex::Shading].GetID(), GL_TEXTURE_2D, GL_COLOR_ATTACHMENT0);
	shadingTarget.AttachTexture(textures[QMFTex::Normals].GetID(), GL_TEXTURE_2D, GL_COLOR_ATTACHMENT1);
	const GLenum drawBuffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
	glDrawBuffers(2, drawBuffers);
	shadingTarget.CheckStatus("QMF-SHADING");
	FBO::Unbind();

	// Room for one quad: four corners and two triangles of three indices.
	shadingQuad = std::make_unique<TypedRenderBuffer<VA_TYPE_2D0>>(4, 6);

	CShaderHandler* sh = CShaderHandler::GetInstance();
	shadingProgram = sh->CreateProgramObject(ShadingOwner, ShadingName);
	shadingProgram->AttachShaderObject(
	    CShaderHandler::CreateShaderObject("GLSL/QMFShadingTextureVertProg.glsl", "", GL_VERTEX_SHADER));
	shadingProgram->AttachShaderObject(
	    CShaderHandler::CreateShaderObject("GLSL/QMFShadingTextureFragProg.glsl", "", GL_FRAGMENT_SHADER));
	// Attribute and output locations take effect at link time, so they have to be bound before
	// Link.
	for (const AttributeDef& d : VA_TYPE_2D0::attributeDefs)
		shadingProgram->BindAttribLocation(d.name, d.index);
	// Outputs 0 and 1 follow the draw buffers set above: shading goes to attachment 0, normals to
	// attachment 1.
	shadingProgram->BindOutputLocation("shadingVal", 0);
	shadingProgram->BindOutputLocation("normalXZ", 1);
	shadingProgram->Link();

	const float w = float(mapDims.mapxp1);
	const float h = float(mapDims.mapyp1);
	shadingProgram->Enable();
	// The size and its reciprocal are fixed for the map, so the update pass does not set them
	// again.
	shadingProgram->SetUniform("mapSizeP1", w, h, 1.0f / w, 1.0f / h);
	shadingProgram->SetUniform("heightMapTex", 0);
	const float4& a = sunLightingInst->groundAmbientColor;
	const float4& d = sunLightingInst->groundDiffuseColor;
	shadingProgram->SetUniform("groundAmbientColor", a.x, a.y, a.z, a.w);
	shadingProgram->SetUniform("groundDiffuseColor", d.x, d.y, d.z, d.w);
	// A placeholder; each run of the pass uploads the real sun direction.
	shadingProgram->SetUniform("lightDir", 0.0f, 0.0f, 0.0f, 0.0f);
	const float3& wb = waterRenderingInst->baseColor;
	const float3& wa = waterRenderingInst->absorb;
	const float3& wm = waterRenderingInst->minColor;
	shadingProgram->SetUniform("waterBaseColor", wb.x, wb.y, wb.z);
	shadingProgram->SetUniform("waterAbsorb", wa.x, wa.y, wa.z);
	shadingProgram->SetUniform("waterMinColor", wm.x, wm.y, wm.z);
	shadingProgram->SetUniform("waterLevel", 0.0f);
	shadingProgram->Disable();
	shadingProgram->Validate();
}

// Splat normals live in an array of their own, where a num past the end picks the last one, for
// example 7 picks slot 3. For other kinds num is ignored, and a type of Count or above gives null.
const SMapTexture* CQMFMapGL::Slot(unsigned type, unsigned num) const
{
	if (type == QMFTex::SplatNormals)
		return &splatNormalTextures[std::min(num, unsigned(NumSplatNormals - 1))];
	if (type >= QMFTex::Count)
		return nullptr;
	return &textures[type];
}

SMapTexture* CQMFMapGL::Slot(unsigned type, unsigned num)
{
	// The cast only takes off the const added on this line; the object itself is not const here.
	return const_cast<SMapTexture*>(static_cast<const CQMFMapGL*>(this)->Slot(type, num));
}

uint32_t CQMFMapGL::GetTexture(unsigned type, unsigned num) const
{
	const SMapTexture* slot = Slot(type, num);
	return slot != nullptr ? slot->GetID() : 0;
}

int2 CQMFMapGL::GetTextureSize(unsigned type, unsigned num) const
{
	const SMapTexture* slot = Slot(type, num);
	return slot != nullptr ? slot->texSize : int2();
}

// Data with id 0 removes the override, since GetID then falls back to the map's own texture.
// Returns false for an unknown type.
bool CQMFMapGL::SetLuaTexture(const MapTextureData& data)
{
	// a num that reads as negative picks the first splat normal
	const unsigned num = (int32_t(data.num) < 0) ? 0u : data.num;
	// The sign test above matters because Slot takes an unsigned value: 0xFFFFFFFF would otherwise
	// be clamped to the last slot instead of the first.
	SMapTexture* slot = Slot(data.type, num);
	if (slot == nullptr)
		return false;
	slot->luaTexID = data.id;
	slot->luaTexSize = data.size;
	return true;
}

// Loads the images again from the names in the map info. A slot whose name is empty or whose file
// fails keeps its present texture. Textures that are computed, such as shading and normals, are
// not touched.
void CQMFMapGL::ReloadTextures()
{
	const auto& qmf = Qmf();
	const auto reload = [](const std::string& name, SMapTexture& slot, float aniso, int levels) {
		SMapTexture fresh;
		if (slot.shared) {
			// a shared texture belongs to the other slot: the reload gets its own
			if (LoadImageTexture(name, aniso, fresh, 0, levels)) {
				slot.texID = fresh.texID;
				slot.texSize = fresh.texSize;
				slot.shared = false;
			}
			return;
		}
		// The current name is offered for reuse. For the minimap this matters beyond its own slot,
		// because a grass slot that shares it holds a copy of the same id.
		if (LoadImageTexture(name, aniso, fresh, slot.texID, levels)) {
			slot.texID = fresh.texID;
			slot.texSize = fresh.texSize;
		}
	};
	reload(qmf.grassShadingTex, textures[QMFTex::GrassShading], 0.0f, 0);
	reload(qmf.detailTex, textures[QMFTex::Detail], baseTexAniso, 0);
	reload(qmf.minimapTex, textures[QMFTex::Minimap], 0.0f, 1);
	reload(qmf.specularTex, textures[QMFTex::Specular], 0.0f, 1);
	reload(qmf.detailNormalTex, textures[QMFTex::DetailNormals], 0.0f, 1);
	reload(qmf.splatDistrTex, textures[QMFTex::SplatDistribution], splatTexAniso, 0);
	reload(qmf.splatDetailTex, textures[QMFTex::SplatDetail], splatTexAniso, 0);
	reload(qmf.skyReflectModTex, textures[QMFTex::SkyReflection], 0.0f, 1);
	reload(qmf.lightEmissionTex, textures[QMFTex::LightEmission], 0.0f, 1);
	reload(qmf.parallaxHeightTex, textures[QMFTex::ParallaxHeight], 0.0f, 1);
	// The list may be shorter or longer than the four slots, so the smaller count bounds the loop.
	for (size_t i = 0; i < std::min(qmf.splatDetailNormalTex.size(), size_t(NumSplatNormals)); ++i)
		reload(qmf.splatDetailNormalTex[i], splatNormalTextures[i], splatTexAniso, 0);
}

// Kind 2 is the minimap and kind 3 the shading texture. Unit 0 comes last so that it is the active
// unit on return.
void CQMFMapGL::BindMiniMapTextures() const
{
	glActiveTexture(GL_TEXTURE1);
	glBindTexture(GL_TEXTURE_2D, GetTexture(2, 0));
	// the info texture takes unit 2 once the info textures exist
	glActiveTexture(GL_TEXTURE2);
	glBindTexture(GL_TEXTURE_2D, GetTexture(3, 0));
	glActiveTexture(GL_TEXTURE0);
	glBindTexture(GL_TEXTURE_2D, GetTexture(3, 0));
}

// The rectangle is in corners with both ends included, hence w + 1 columns and h + 1 rows. It must
// lie inside the map.
void CQMFMapGL::UpdateHeightMapTexture(const SRectangle& rect)
{
	const int w = rect.x2 - rect.x1;
	const int h = rect.y2 - rect.y1;
	// the view's copy, just updated over rect
	const float* heights = readMap->GetCornerHeightMap(false);
	glBindTexture(GL_TEXTURE_2D, heightMapTex.texID);
	// From half the map's area on, one upload of the whole array replaces the copy by rows. On a
	// 512 by 512 map the limit is 131072, which a 256 by 512 rectangle just reaches. The 64-bit
	// product avoids overflow.
	if (int64_t(w) * h >= int64_t(mapDims.mapx) * mapDims.mapy / 2) {
		glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, mapDims.mapxp1, mapDims.mapyp1, GL_RED, GL_FLOAT, heights);
		glBindTexture(GL_TEXTURE_2D, 0);
		return;
	}
	// For w = 10 and h = 4 this is 11 * 5 * 4 = 220 bytes.
	const GLsizeiptr bytes = GLsizeiptr(w + 1) * (h + 1) * GLsizeiptr(sizeof(float));
	GLuint pbo = 0;
	glGenBuffers(1, &pbo);
	glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pbo);
	glBufferData(GL_PIXEL_UNPACK_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
	auto* dst = static_cast<float*>(
	    glMapBufferRange(GL_PIXEL_UNPACK_BUFFER, 0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT));
	if (dst != nullptr) {
		for (int z = rect.y1; z <= rect.y2; ++z) {
			// Source rows are mapxp1 floats apart while the buffer is packed tightly. With mapxp1
			// = 513, z = 2 and x1 = 3 the row starts at float 1029.
			const float* src = heights + size_t(z) * mapDims.mapxp1 + rect.x1;
			std::memcpy(dst + size_t(z - rect.y1) * (w + 1), src, size_t(w + 1) * sizeof(float));
		}
		glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
		// With an unpack buffer bound, the null pointer means offset 0 in that buffer. The buffer
		// has to be unmapped before GL may read from it.
		glTexSubImage2D(GL_TEXTURE_2D, 0, rect.x1, rect.y1, w + 1, h + 1, GL_RED, GL_FLOAT, nullptr);
	}
	glInvalidateBufferData(pbo);
	glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
	glDeleteBuffers(1, &pbo);
	glBindTexture(GL_TEXTURE_2D, 0);
}

// Draws one quad over the changed area into both textures at once. The height texture has to be
// current already. Does nothing until CreateShadingGL has run.
void CQMFMapGL::UpdateVisNormalsAndShadingTexture(const SRectangle& rect)
{
	if (shadingProgram == nullptr || shadingQuad == nullptr)
		return;
	const GLboolean depthWas = glIsEnabled(GL_DEPTH_TEST);
	const GLboolean blendWas = glIsEnabled(GL_BLEND);
	glDisable(GL_DEPTH_TEST);
	// Blending would mix the new values with those already in the textures.
	glDisable(GL_BLEND);

	// The area grows by one corner on each side, because a normal depends on neighbouring heights,
	// and is clamped to the map. For x from 10 to 30 on a map with mapxp1 = 65 it becomes 9 to 31.
	const float x0 = float(std::max(rect.x1 - 1, 0));
	const float xe = float(std::min(rect.x2 + 1, mapDims.mapxp1));
	const float z0 = float(std::max(rect.y1 - 1, 0));
	const float ze = float(std::min(rect.y2 + 1, mapDims.mapyp1));
	shadingQuad->AddVertices({VA_TYPE_2D0{x0, z0}, VA_TYPE_2D0{xe, z0}, VA_TYPE_2D0{xe, ze}, VA_TYPE_2D0{x0, ze}});
	// Two triangles that share the diagonal from corner 3 to corner 1.
	shadingQuad->AddIndices({3, 0, 1, 3, 1, 2});

	GLint viewport[4] = {0, 0, 0, 0};
	glGetIntegerv(GL_VIEWPORT, viewport);
	shadingTarget.Bind();
	// The viewport covers the whole texture even for a small rectangle; the quad alone limits what
	// is written.
	glViewport(0, 0, mapDims.mapxp1, mapDims.mapyp1);
	glActiveTexture(GL_TEXTURE0);
	glBindTexture(GL_TEXTURE_2D, heightMapTex.GetID());

	shadingProgram->Enable();
	// Sun and water settings can change during the game, so they are uploaded on every run.
	const float4& a = sunLightingInst->groundAmbientColor;
	const float4& d = sunLightingInst->groundDiffuseColor;
	const float4 l = LightDir();
	const float3& wb = waterRenderingInst->baseColor;
	const float3& wa = waterRenderingInst->absorb;
	const float3& wm = waterRenderingInst->minColor;
	shadingProgram->SetUniform("groundAmbientColor", a.x, a.y, a.z, a.w);
	shadingProgram->SetUniform("groundDiffuseColor", d.x, d.y, d.z, d.w);
	shadingProgram->SetUniform("lightDir", l.x, l.y, l.z, l.w);
	shadingProgram->SetUniform("waterBaseColor", wb.x, wb.y, wb.z);
	shadingProgram->SetUniform("waterAbsorb", wa.x, wa.y, wa.z);
	shadingProgram->SetUniform("waterMinColor", wm.x, wm.y, wm.z);
	shadingProgram->SetUniform("waterLevel", 0.0f);
	shadingQuad->DrawElements(GL_TRIANGLES);
	shadingProgram->Disable();

	FBO::Unbind();
	// The saved viewport is only needed when there is no globalRendering to restore its own.
	if (globalRendering != nullptr)
		globalRendering->LoadViewport();
	else
		glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
	glBindTexture(GL_TEXTURE_2D, 0);
	shadingQuad->SwapBuffer();

	if (depthWas)
		glEnable(GL_DEPTH_TEST);
	if (blendWas)
		glEnable(GL_BLEND);
}

// Redraws the whole map, which is needed when lighting or water colours change without a change in
// height.
void CQMFMapGL::UpdateShadingTexture()
{
	UpdateVisNormalsAndShadingTexture(SRectangle(0, 0, mapDims.mapx, mapDims.mapy));
}
