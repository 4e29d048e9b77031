/*
 * Connects parsed Lua texture names to the live renderer objects that own the textures. Install
 * puts these functions into two hook tables, and the name parser and LuaMatTexture then reach them
 * only through those tables. Parsing asks for a model texture set or an info texture and keeps the
 * result as the reference's data; later questions about id, target or size hand that data back.
 * Nothing is cached here: the global handlers are read again on every call, and most are tested
 * for null first because a reference can be asked about while its handler does not exist.
 */
#include "LuaUnsynced/LuaMatTextureEngine.h"

#include "LuaUnsynced/LuaMatTexture.h"
#include "LuaUnsynced/LuaObjectDrawer.h"
#include "LuaUnsynced/LuaOpenGL.h"
#include "Rendering/Map/QMF/QMFGroundDrawer.h"
#include "Map/ReadMap.h"
#include "Rendering/Env/CubeMapHandler.h"
#include "Rendering/Env/Decals/GroundDecalDrawer.h"
#include "Rendering/Env/Particles/ProjectileDrawer.h"
#include "Rendering/Fonts/glFont.h"
#include "Rendering/GL/GeometryBuffer.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/IconHandler.h"
#include "Rendering/Map/InfoTexture/IInfoTextureHandler.h"
#include "Rendering/Map/InfoTexture/InfoTexture.h"
#include "Rendering/Map/MapRenderer.h"
#include "Rendering/ShadowHandler.h"
#include "Rendering/Textures/3DOTextureHandler.h"
#include "Rendering/Textures/Q3OTextureHandler.h"
#include "Rendering/Textures/TextureAtlas.h"
#include "Rendering/Units/UnitDrawer.h"
#include "Rendering/Units/UnitDrawerData.h"
#include "Sim/Features/FeatureDef.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "System/InstalledHooks.h"

#include <memory>
#include <string>

namespace {
using T = LuaMatTexture;

// Returns true even for id 0, so callers can end with it. The difference matters: after true with
// id 0 the caller still sees this target and size, while after false LuaMatTexture drops the
// answer and picks a fallback target by type.
bool Answer(SLuaEngineTexture* out, std::uint32_t id, std::uint32_t target, int x, int y, int z = 0)
{
	*out = {id, target, {x, y, z}};
	return true;
}

bool Atlas(const CTextureAtlas* atlas, SLuaEngineTexture* out)
{
	if (atlas == nullptr)
		return false;
	const int2 size = atlas->GetSize();
	return Answer(out, atlas->GetTexID(), atlas->GetTexTarget(), size.x, size.y);
}

bool GeometryBufferTexture(const GL::GeometryBuffer* buffer, unsigned slot, bool deferred, SLuaEngineTexture* out)
{
	if (buffer == nullptr)
		return false;
	// The size comes from a class-wide function and the deferred flag, not from the buffer passed
	// in.
	const int2 size = GL::GeometryBuffer::GetWantedSize(deferred);
	return Answer(out, buffer->GetBufferTexture(slot),
	              buffer->IsMultisampled() ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D, size.x, size.y);
}

// Index 0 stands for "no set", matching the 0 that ModelTextureSetOf returns, so it is refused
// even though the handler's count would admit it.
const CQ3OTextureHandler::Q3OTexMat* ModelTextureSet(std::uintptr_t index)
{
	if (index == 0 || index >= textureHandlerQ3O.GetNumMaterials())
		return nullptr;
	return textureHandlerQ3O.GetTexture(static_cast<int>(index));
}

// kind is the distance of the type from LUATEX_QMF_GRASS in the enum, and index picks one of
// several textures of that kind. Without a loaded map the answer is false; with a map but no
// renderer it is true with id 0 and size 0.
bool MapTexture(unsigned kind, unsigned index, SLuaEngineTexture* out)
{
	if (readMap == nullptr)
		return false;
	const CMapRenderer* renderer = CMapRenderer::Get();
	// a map nothing draws has no textures
	if (renderer == nullptr)
		return Answer(out, 0, GL_TEXTURE_2D, 0, 0);
	const int2 size = renderer->GetTextureSize(kind, index);
	return Answer(out, renderer->GetTexture(kind, index), GL_TEXTURE_2D, size.x, size.y);
}

// Installed as the texture hook. data means something different per type: a texture set index, a
// 3DO atlas number, a unit definition id or a splat normals index; the remaining types ignore it.
bool EngineTexture(T::Type type, std::uintptr_t data, SLuaEngineTexture* out)
{
	switch (type) {
	case T::LUATEX_UNITTEXTURE1:
	case T::LUATEX_UNITTEXTURE2: {
		const CQ3OTextureHandler::Q3OTexMat* set = ModelTextureSet(data);
		if (set == nullptr)
			return false;
		if (type == T::LUATEX_UNITTEXTURE1)
			return Answer(out, set->tex1, GL_TEXTURE_2D, set->tex1SizeX, set->tex1SizeY);
		return Answer(out, set->tex2, GL_TEXTURE_2D, set->tex2SizeX, set->tex2SizeY);
	}
	case T::LUATEX_3DOTEXTURE:
		// a killed atlas keeps its last size
		if (textureHandler3DO.GetAtlasTex1() == 0)
			return false;
		// The parser gives 1 for "$units" and "$units1" and 2 for "$units2"; any value but 1
		// selects the second atlas. Both share one size.
		return Answer(out, data == 1 ? textureHandler3DO.GetAtlasTex1() : textureHandler3DO.GetAtlasTex2(),
		              GL_TEXTURE_2D, textureHandler3DO.GetAtlasSizeX(), textureHandler3DO.GetAtlasSizeY());
	case T::LUATEX_UNITBUILDPIC: {
		CUnitDrawerData* drawerData = CUnitDrawer::GetDrawerData();
		const UnitDef* def =
		    unitDefHandler != nullptr ? unitDefHandler->GetUnitDefByID(static_cast<int>(data)) : nullptr;
		if (drawerData == nullptr || def == nullptr)
			return false;
		const unsigned int id = drawerData->GetUnitDefImage(def);
		const CUnitDrawerData::SUnitDefImage* image = drawerData->GetUnitDefImageRecord(def);
		// Without an image record the id is still answered, with size 0 by 0.
		return Answer(out, id, GL_TEXTURE_2D, image != nullptr ? image->imageSizeX : 0,
		              image != nullptr ? image->imageSizeY : 0);
	}
	case T::LUATEX_MAP_REFLECTION:
		return Answer(out, cubeMapHandler.GetEnvReflectionTextureID(), GL_TEXTURE_CUBE_MAP,
		              int(cubeMapHandler.GetReflectionTextureSize()), int(cubeMapHandler.GetReflectionTextureSize()));
	case T::LUATEX_SKY_REFLECTION:
		return Answer(out, cubeMapHandler.GetSkyReflectionTextureID(), GL_TEXTURE_CUBE_MAP,
		              int(cubeMapHandler.GetReflectionTextureSize()), int(cubeMapHandler.GetReflectionTextureSize()));
	case T::LUATEX_SPECULAR:
		return Answer(out, cubeMapHandler.GetSpecularTextureID(), GL_TEXTURE_CUBE_MAP,
		              int(cubeMapHandler.GetSpecularTextureSize()), int(cubeMapHandler.GetSpecularTextureSize()));
	case T::LUATEX_SHADOWMAP:
		return Answer(out, shadowHandler.depthTexture, GL_TEXTURE_2D, shadowHandler.textureSize,
		              shadowHandler.textureSize);
	case T::LUATEX_SHADOWCOLOR:
		return Answer(out, shadowHandler.colorTexture, GL_TEXTURE_2D, shadowHandler.textureSize,
		              shadowHandler.textureSize);
	case T::LUATEX_HEIGHTMAP:
		// A false here also decides parsing: the parser asks this question for "$heightmap" and
		// rejects the name when the id is 0.
		if (CMapRenderer::Get() == nullptr || CMapRenderer::Get()->GetHeightMapTexture() == 0)
			return false;
		return Answer(out, CMapRenderer::Get()->GetHeightMapTexture(), GL_TEXTURE_2D, mapDims.mapxp1, mapDims.mapyp1);
	case T::LUATEX_XQMF_SNORMALS:
		// 9 is LUATEX_XQMF_SNORMALS minus LUATEX_QMF_GRASS, the same kind the default branch would
		// compute. The case stands apart because it passes data on as the index, so
		// "$xqmf_splat_normals:2" asks for kind 9, index 2. Moving enumerators in that range
		// changes this number.
		return MapTexture(9, static_cast<unsigned>(data), out);
	case T::LUATEX_MAP_GBUFFER_NORM:
	case T::LUATEX_MAP_GBUFFER_DIFF:
	case T::LUATEX_MAP_GBUFFER_SPEC:
	case T::LUATEX_MAP_GBUFFER_EMIT:
	case T::LUATEX_MAP_GBUFFER_MISC:
	case T::LUATEX_MAP_GBUFFER_ZVAL: {
		const CQMFGroundDrawer* ground =
		    CMapRenderer::Get() != nullptr ? CMapRenderer::Get()->GetGroundDrawer() : nullptr;
		if (ground == nullptr)
			return false;
		// The slot is the offset from the NORM enumerator, for example 2 for SPEC, so the enum
		// order must match the buffer's attachment order.
		return GeometryBufferTexture(ground->GetGeometryBuffer(), unsigned(type - T::LUATEX_MAP_GBUFFER_NORM),
		                             ground->DrawDeferred(), out);
	}
	case T::LUATEX_MODEL_GBUFFER_NORM:
	case T::LUATEX_MODEL_GBUFFER_DIFF:
	case T::LUATEX_MODEL_GBUFFER_SPEC:
	case T::LUATEX_MODEL_GBUFFER_EMIT:
	case T::LUATEX_MODEL_GBUFFER_MISC:
	case T::LUATEX_MODEL_GBUFFER_ZVAL:
		if (CUnitDrawer::GetDrawer() == nullptr)
			return false;
		return GeometryBufferTexture(LuaObjectDrawer::GetGeometryBuffer(),
		                             unsigned(type - T::LUATEX_MODEL_GBUFFER_NORM), CUnitDrawer::drawDeferred, out);
	case T::LUATEX_FONT:
	case T::LUATEX_FONTSMALL: {
		const CglFont* f = (type == T::LUATEX_FONT ? font : smallFont).get();
		if (f == nullptr)
			return false;
		return Answer(out, f->GetTexture(), GL_TEXTURE_2D, f->GetTextureSize().x, f->GetTextureSize().y);
	}
	case T::LUATEX_EXPLOSIONS_ATLAS:
		return projectileDrawer != nullptr && Atlas(projectileDrawer->textures.textureAtlas.get(), out);
	case T::LUATEX_GROUNDFX_ATLAS:
		return projectileDrawer != nullptr && Atlas(projectileDrawer->textures.groundFXAtlas.get(), out);
	case T::LUATEX_DECALS_ATLAS: {
		// LuaMatTexture applies no fallback target for decals, so a false here leaves the target
		// at 0.
		if (groundDecals == nullptr)
			return false;
		const int2 size = groundDecals->GetTexSize();
		return Answer(out, groundDecals->GetTexID(), groundDecals->GetTexTarget(), size.x, size.y);
	}
	case T::LUATEX_ICONS_ATLAS0:
	case T::LUATEX_ICONS_ATLAS1: {
		const std::uint32_t atlas = type == T::LUATEX_ICONS_ATLAS0 ? 0 : 1;
		const int2 size = icon::iconHandler.GetIconAtlasSize(atlas);
		return Answer(out, icon::iconHandler.GetIconAtlasTextureID(atlas), GL_TEXTURE_2D, size.x, size.y);
	}
	default:
		// the map textures of the QMF rows, by their kind
		if (type >= T::LUATEX_QMF_GRASS && type <= T::LUATEX_XQMF_PARALLAX)
			return MapTexture(unsigned(type - T::LUATEX_QMF_GRASS), 0, out);
		return false;
	}
}

// The sign chooses the table: 7 is unit definition 7, -7 is feature definition 7. An id of 0, an
// unknown definition, a missing model or a texture type outside 1 to count - 1 all give 0.
int ModelTextureSetOf(long objectDefId)
{
	const SolidObjectDef* def = nullptr;
	if (objectDefId > 0 && unitDefHandler != nullptr)
		def = unitDefHandler->GetUnitDefByID(static_cast<int>(objectDefId));
	else if (objectDefId < 0 && featureDefHandler != nullptr)
		def = featureDefHandler->GetFeatureDefByID(static_cast<int>(-objectDefId));
	const S3DModel* model = def != nullptr ? def->LoadModel() : nullptr;
	if (model == nullptr || model->textureType <= 0 ||
	    static_cast<std::size_t>(model->textureType) >= textureHandlerQ3O.GetNumMaterials())
		return 0;
	return model->textureType;
}

// The atlas stays owned by the projectile drawer; callers only borrow the pointer.
CTextureAtlas* EffectAtlas(bool groundFX)
{
	if (projectileDrawer == nullptr)
		return nullptr;
	return (groundFX ? projectileDrawer->textures.groundFXAtlas : projectileDrawer->textures.textureAtlas).get();
}

// Turns the handler's dummy texture into null, so the parser rejects an unknown "$info" suffix
// instead of caching it.
const CInfoTexture* RealInfoTexture(const CInfoTexture* info)
{
	return (info == nullptr || dynamic_cast<const CDummyInfoTexture*>(info) != nullptr) ? nullptr : info;
}
} // namespace

void LuaMatTextureEngine::Install()
{
	// The initialisers are positional and must follow the member order of SLuaEngineTextureHooks.
	InstallHooks(SLuaEngineTextureHooks{EngineTexture, ModelTextureSetOf, EffectAtlas});

	// Starts from a copy of the installed table, so the hooks not assigned below keep their
	// current values when it is installed again.
	SLuaOpenGLWorldHooks world = InstalledHooks<SLuaOpenGLWorldHooks>();
	world.infoTexture = [](const char* name) -> const void* {
		return infoTextureHandler != nullptr ? RealInfoTexture(infoTextureHandler->GetInfoTextureConst(name)) : nullptr;
	};
	// the handler's current texture is the combined view the ground shows
	world.activeInfoTexture = []() -> const void* {
		return infoTextureHandler != nullptr ? RealInfoTexture(infoTextureHandler->GetInfoTextureConst("info"))
		                                     : nullptr;
	};
	// handle began as a const CInfoTexture* turned into void*, so it must be cast back to exactly
	// that type.
	world.infoTextureInfo = [](const void* handle, std::uint32_t* id, int* x, int* y) {
		// a name parsed against a handler that is gone is answered by nothing
		if (infoTextureHandler == nullptr)
			return false;
		// GetTexture is not const: the handler owns the texture and lends it out
		auto* info = const_cast<CInfoTexture*>(static_cast<const CInfoTexture*>(handle));
		*id = info->GetTexture();
		*x = info->GetTexSize().x;
		*y = info->GetTexSize().y;
		return *id != 0;
	};
	// Installed as an address, so the parser reads the current count at each "$" name and empties
	// its cache once the count differs.
	world.infoTextureGeneration = &infoTextureHandlerGeneration;
	InstallHooks(world);
}

// Restores the default engine-texture hooks, which report no textures. The world hooks stay
// installed and test infoTextureHandler on each call.
void LuaMatTextureEngine::Uninstall()
{
	InstallHooks(SLuaEngineTextureHooks{});
}
