/*
 * Sets up the GLSL programs the terrain is drawn with and switches GL state around each pass. Init
 * creates a program per stage (standard forward, advanced forward, advanced deferred), and Update
 * sets their flags, links them and uploads the lasting uniforms. For a pass, SetCurrentShader
 * picks the stage, Enable binds its textures and program, SetSquareTexGen selects each square, and
 * Disable undoes the bindings. With Lua shaders the stages use program ids supplied through
 * Update, and texture bindings are left to others. A separate bake program reuses the same
 * sources, flags and uniforms.
 */
#include "Rendering/Map/QMF/QMFRenderState.h"

#include "Map/MapInfo.h"
#include "Rendering/Map/QMF/QMFGroundDrawer.h"
#include "Rendering/Map/QMF/QMFMapTextureKinds.h"
#include "Rendering/Map/QMF/QMFSplatBake.h"
#include "Map/ReadMap.h"
#include "Map/TerrainView.h"
#include "Rendering/Env/MapRendering.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Map/InfoTexture/IInfoTextureHandler.h"
#include "Rendering/Map/QMF/QMFMapGL.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Shaders/ShaderHandler.h"

#include <cstdio>

namespace {
// The two kinds of state register under different class names, so releasing the programs of one
// leaves those of the other alone.
constexpr const char* VFSClass = "[QMFGroundDrawer::VFS]";
constexpr const char* LuaClass = "[QMFGroundDrawer::Lua]";

// The units of the terrain programs; the samplers carry these numbers.
constexpr int UnitDiffuse = 0;
constexpr int UnitHeightMap = 1;
constexpr int UnitDetail = 2;
constexpr int UnitShading = 3;
constexpr int UnitShadow = 4;
constexpr int UnitNormals = 5;
constexpr int UnitInfo = 14;
// The first of four consecutive units, 15 to 18, which is why the shadow colour starts at 19.
constexpr int UnitSplatNormals = 15;
constexpr int UnitShadowColor = 19;

// Units 5 to 13 in order: the advanced stages' map textures (9 is the sky cube).
struct SAdvancedUnit {
	int unit;
	const char* sampler;
	// A QMFTex kind, or -1 for a unit that takes a cube map instead of a map texture.
	int kind;
};
constexpr SAdvancedUnit AdvancedUnits[] = {
    {5, "normalsTex", QMFTex::Normals},
    {6, "specularTex", QMFTex::Specular},
    {7, "splatDetailTex", QMFTex::SplatDetail},
    {8, "splatDistrTex", QMFTex::SplatDistribution},
    {9, "skyReflectTex", -1},
    {10, "skyReflectModTex", QMFTex::SkyReflection},
    {11, "blendNormalsTex", QMFTex::DetailNormals},
    {12, "lightEmissionTex", QMFTex::LightEmission},
    {13, "parallaxHeightTex", QMFTex::ParallaxHeight},
};

// A state made without the map's textures binds none.
uint32_t MapTex(const CQMFMapGL* textures, unsigned kind, unsigned num = 0)
{
	return (textures != nullptr) ? textures->GetTexture(kind, num) : 0;
}

int2 MapTexSize(const CQMFMapGL* textures, unsigned kind)
{
	return (textures != nullptr) ? textures->GetTextureSize(kind, 0) : int2();
}

uint32_t HeightMapTex(const CQMFMapGL* textures)
{
	return (textures != nullptr) ? textures->GetHeightMapTexture() : 0;
}

// Leaves the given unit active, so a run of calls has to end by selecting unit 0 again.
void BindUnit(int unit, GLenum target, uint32_t tex)
{
	glActiveTexture(GL_TEXTURE0 + unit);
	glBindTexture(target, tex);
}

// True when at least one slot has a texture, whether the map's own or one set by Lua.
bool HasSplatNormal(const CQMFMapGL* textures)
{
	for (int i = 0; i < QMFRenderStateGLSL::NumSplatNormals; ++i)
		if (MapTex(textures, QMFTex::SplatNormals, i) != 0)
			return true;
	return false;
}
} // namespace

// The caller owns the returned object. When noop is set, the other two arguments are ignored.
IQMFRenderState* IQMFRenderState::GetInstance(bool luaShaders, bool noop, const CQMFMapGL* textures)
{
	if (noop)
		return new QMFRenderStateNOOP();
	return new QMFRenderStateGLSL(luaShaders, textures);
}

std::string QMFRenderStateGLSL::GetDefinitions()
{
	// %f prints six decimals, so the values become 1024.000000 and 0.823486. Both lines take 75
	// characters plus the terminator, well within the buffer; a longer define would need the size
	// checked again.
	char text[128];
	std::snprintf(text, sizeof(text), "#define QMF_TEXSQUARE_SIZE %f\n#define QMF_INTENSITY_MULT %f\n", 1024.0f,
	              0.823486328125f);
	return text;
}

// Creates the programs without linking them. Update has to follow, as the flags and uniforms are
// only set there.
bool QMFRenderStateGLSL::Init(const CQMFGroundDrawer* drawer)
{
	CShaderHandler* sh = CShaderHandler::GetInstance();
	if (useLuaShaders) {
		// The Lua state draws with programs Lua made; its stages only name them.
		for (int s = STAGE_FORWARD_ADV; s < STAGE_COUNT; ++s)
			shaders[s] = sh->CreateProgramObject(LuaClass, std::string(StageNames[s]) + "-Lua");
	} else {
		const std::string defs = GetDefinitions();
		for (int s = 0; s < STAGE_COUNT; ++s) {
			shaders[s] = sh->CreateProgramObject(VFSClass, StageNames[s]);
			shaders[s]->AttachShaderObject(
			    CShaderHandler::CreateShaderObject("GLSL/QMFVertProg.glsl", defs, GL_VERTEX_SHADER));
			shaders[s]->AttachShaderObject(
			    CShaderHandler::CreateShaderObject("GLSL/QMFFragProg.glsl", defs, GL_FRAGMENT_SHADER));
			// Fixed before the link in Update, so every stage reads its positions from attribute
			// 0.
			shaders[s]->BindAttribLocation("vertexPos", 0);
		}
	}
	// A first choice only; Update chooses again once the programs are linked.
	SetCurrentShader(drawer, DrawPass::Normal);
	return true;
}

// Releases all programs of this state's class at once. The handler owned them, so the pointers are
// cleared, and the null checks elsewhere then turn later calls into no-ops.
void QMFRenderStateGLSL::Kill()
{
	CShaderHandler* sh = CShaderHandler::GetInstance();
	if (useLuaShaders) {
		luaPrograms = {0, 0, 0};
		sh->ReleaseProgramObjects(LuaClass);
	} else {
		sh->ReleaseProgramObjects(VFSClass);
	}
	shaders = {nullptr, nullptr, nullptr};
	currentShader = nullptr;
}

// In Lua mode the handler's object is just a name, so a stage counts as valid only when Lua has
// also supplied a program id for it.
bool QMFRenderStateGLSL::IsStageValid(int stage) const
{
	if (useLuaShaders)
		return shaders[stage] != nullptr && luaPrograms[stage] != 0;
	return shaders[stage] != nullptr && shaders[stage]->IsValid();
}

// The deferred pass is judged by its own stage, whatever stage is current. Any other pass is
// judged by the stage SetCurrentShader last chose.
bool QMFRenderStateGLSL::HasValidShader(const DrawPass::e& drawPass) const
{
	if (drawPass == DrawPass::TerrainDeferred)
		return IsStageValid(STAGE_DEFERRED_ADV);
	return currentShader != nullptr && IsStageValid(currentStage);
}

// Needs both the drawer's setting and a working program, so a failed advanced program acts like
// advanced shading switched off.
bool QMFRenderStateGLSL::CanUseAdvShading(const CQMFGroundDrawer* drawer, ShaderStage stage) const
{
	return drawer->UseAdvShading() && IsStageValid(stage);
}

bool QMFRenderStateGLSL::UseAdvancedFor(const CQMFGroundDrawer* drawer, const DrawPass::e& drawPass) const
{
	return CanUseAdvShading(drawer, drawPass == DrawPass::TerrainDeferred ? STAGE_DEFERRED_ADV : STAGE_FORWARD_ADV);
}

// Forward passes fall back to the standard stage, but the deferred pass has no substitute: its
// stage is chosen even when invalid, so HasValidShader should be asked first. The pass given here
// must match the one given to Enable.
void QMFRenderStateGLSL::SetCurrentShader(const CQMFGroundDrawer* drawer, const DrawPass::e& drawPass)
{
	if (drawPass == DrawPass::TerrainDeferred)
		currentStage = STAGE_DEFERRED_ADV;
	else if (CanUseAdvShading(drawer, STAGE_FORWARD_ADV))
		currentStage = STAGE_FORWARD_ADV;
	else
		currentStage = STAGE_FORWARD_STD;
	currentShader = shaders[currentStage];
}

// Chooses the shader features from the textures and settings present now. The flags are compiled
// in, so they have to be set before Link. A texture Lua installed counts as present, and its
// feature turns on at the next Update.
void QMFRenderStateGLSL::SetStageFlags(Shader::IProgramObject* po, ShaderStage stage)
{
	Shader::ShaderFlags& flags = po->GetFlags();
	// Both start off; Enable sets them according to the state at drawing time.
	flags.Set("HAVE_SHADOWS", false);
	flags.Set("HAVE_INFOTEX", false);
	if (stage == STAGE_FORWARD_STD)
		return;
	// The distribution holds the splat weights, so without it all three splat features stay off
	// even when detail or normal textures exist.
	const bool haveDistr = MapTex(textures, QMFTex::SplatDistribution) != 0;
	flags.Set("QMF_ADV_SHADING", true);
	flags.Set("QMF_VOID_WATER", mapRenderingInst->voidWater);
	flags.Set("QMF_VOID_GROUND", mapRenderingInst->voidGround);
	flags.Set("QMF_SPECULAR_LIGHTING", MapTex(textures, QMFTex::Specular) != 0);
	flags.Set("QMF_DETAIL_TEXTURE_SPLATTING", haveDistr && MapTex(textures, QMFTex::SplatDetail) != 0);
	flags.Set("QMF_DETAIL_NORMAL_TEXTURE_SPLATTING", haveDistr && HasSplatNormal(textures));
	flags.Set("QMF_DETAIL_NORMAL_DIFFUSE_ALPHA", mapRenderingInst->splatDetailNormalDiffuseAlpha);
	flags.Set("QMF_WATER_ABSORPTION", readMap != nullptr && readMap->HasVisibleWater());
	flags.Set("QMF_SKY_REFLECTIONS", MapTex(textures, QMFTex::SkyReflection) != 0);
	flags.Set("QMF_BLEND_NORMALS", MapTex(textures, QMFTex::DetailNormals) != 0);
	flags.Set("QMF_LIGHT_EMISSION", MapTex(textures, QMFTex::LightEmission) != 0);
	flags.Set("QMF_PARALLAX_MAPPING", MapTex(textures, QMFTex::ParallaxHeight) != 0);
	flags.Set("QMF_BAKED_SPLATS", bakedSplats && haveDistr && HasSplatNormal(textures));
	if (stage != STAGE_DEFERRED_ADV)
		return;
	flags.Set("DEFERRED_MODE", true);
	// Each output of the deferred pass gets an index of its own, from 0 to 5.
	flags.Set("GBUFFER_NORMTEX_IDX", 0);
	flags.Set("GBUFFER_DIFFTEX_IDX", 1);
	flags.Set("GBUFFER_SPECTEX_IDX", 2);
	flags.Set("GBUFFER_EMITTEX_IDX", 3);
	flags.Set("GBUFFER_MISCTEX_IDX", 4);
	flags.Set("GBUFFER_ZVALTEX_IDX", 5);
}

// The program must be enabled. These uniforms are kept apart from the others so that
// UpdateShaderSkyUniforms can refresh them without a relink.
void QMFRenderStateGLSL::SetSkyUniforms(Shader::IProgramObject* po) const
{
	// the sky's light stands in with the map's own sun until the sky owns it
	const float4 lightDir = (mapInfo != nullptr) ? mapInfo->light.sunDir : float4(0.0f, 1.0f, 0.0f, 1.0f);
	po->SetUniform("lightDir", lightDir.x, lightDir.y, lightDir.z, lightDir.w);
	po->SetUniform("groundShadowDensity", sunLightingInst->groundShadowDensity);
	const float4& a = sunLightingInst->groundAmbientColor;
	const float4& d = sunLightingInst->groundDiffuseColor;
	const float4& s = sunLightingInst->groundSpecularColor;
	po->SetUniform("groundAmbientColor", a.x, a.y, a.z);
	po->SetUniform("groundDiffuseColor", d.x, d.y, d.z);
	po->SetUniform("groundSpecularColor", s.x, s.y, s.z);
}

// Uploads what stays the same between passes. The program has to be linked and enabled, because
// linking resets uniforms to their defaults. The standard stage takes the precomputed shading
// texture, while the others get the inputs to light the ground themselves.
void QMFRenderStateGLSL::SetStageUniforms(Shader::IProgramObject* po, ShaderStage stage, int2 normalsSize)
{
	po->SetUniform("diffuseTex", UnitDiffuse);
	po->SetUniform("heightMapTex", UnitHeightMap);
	po->SetUniform("detailTex", UnitDetail);
	po->SetUniform("infoTex", UnitInfo);
	if (stage == STAGE_FORWARD_STD) {
		po->SetUniform("shadingTex", UnitShading);
	} else {
		po->SetUniform("shadowTex", UnitShadow);
		for (const SAdvancedUnit& u : AdvancedUnits)
			po->SetUniform(u.sampler, u.unit);
		for (int i = 0; i < NumSplatNormals; ++i) {
			// Sampler names count from 1 and slots from 0: slot 0 is splatDetailNormalTex1 on unit
			// 15, slot 3 is splatDetailNormalTex4 on unit 18.
			const std::string name = "splatDetailNormalTex" + std::to_string(i + 1);
			po->SetUniform(name.c_str(), UnitSplatNormals + i);
		}
		po->SetUniform("shadowColorTex", UnitShadowColor);
		po->SetUniform("splatBendTex", CQMFSplatBake::UnitBend);

		SetSkyUniforms(po);
		const std::optional<STerrainView> cam = ActiveTerrainView();
		// Without an active view the origin stands in; Enable uploads the real position for
		// advanced passes.
		const float3 camPos = cam.has_value() ? cam->pos : float3();
		po->SetUniform("cameraPos", camPos.x, camPos.y, camPos.z);
		po->SetUniform("groundSpecularExponent", sunLightingInst->specularExponent);
		// A default matrix fills the uniform, as no shadows are drawn while HAVE_SHADOWS is false.
		const CMatrix44f shadowMat;
		po->SetUniformMatrix4x4("shadowMat", false, shadowMat.m);
		const float3& wmin = waterRenderingInst->minColor;
		const float3& wbase = waterRenderingInst->baseColor;
		const float3& wabs = waterRenderingInst->absorb;
		po->SetUniform("waterMinColor", wmin.x, wmin.y, wmin.z);
		po->SetUniform("waterBaseColor", wbase.x, wbase.y, wbase.z);
		po->SetUniform("waterAbsorbColor", wabs.x, wabs.y, wabs.z);
		const float4& ts = mapRenderingInst->splatTexScales;
		const float4& tm = mapRenderingInst->splatTexMults;
		po->SetUniform("splatTexScales", ts.x, ts.y, ts.z, ts.w);
		po->SetUniform("splatTexMults", tm.x, tm.y, tm.z, tm.w);
		// a texture under two texels wide has no spacing to divide by
		const float nx = (normalsSize.x > 1) ? 1.0f / (float(normalsSize.x - 1) * 8.0f) : 0.0f;
		// Turns world units into texture coordinates. A normals texture 513 texels wide has 512
		// steps of 8 units, giving 1 / 4096.
		const float ny = (normalsSize.y > 1) ? 1.0f / (float(normalsSize.y - 1) * 8.0f) : 0.0f;
		po->SetUniform("normalTexGen", nx, ny);
	}
	// The info texture is scaled by the power-of-two map size, the specular one by the true size.
	// With mapx = 768 and pwr2mapx = 1024 the factors are 1 / 8192 and 1 / 6144.
	po->SetUniform("infoTexGen", 1.0f / float(mapDims.pwr2mapx * 8), 1.0f / float(mapDims.pwr2mapy * 8));
	po->SetUniform("infoTexIntensityMul", 1.0f);
	po->SetUniform("specularTexGen", 1.0f / float(mapDims.mapx * 8), 1.0f / float(mapDims.mapy * 8));
}

// Has to run again when a texture appears or disappears or a setting behind a flag changes, since
// flags and lasting uniforms are refreshed here. In Lua mode it only takes over the program ids.
void QMFRenderStateGLSL::Update(const CQMFGroundDrawer* drawer, const LuaMapShaderData* luaData)
{
	if (useLuaShaders) {
		// Lua supplies a forward and a deferred program but no standard one. Without luaData all
		// three ids are 0 and no stage is valid.
		luaPrograms[STAGE_FORWARD_STD] = 0;
		luaPrograms[STAGE_FORWARD_ADV] = (luaData != nullptr) ? luaData->shaderIDs[0] : 0;
		luaPrograms[STAGE_DEFERRED_ADV] = (luaData != nullptr) ? luaData->shaderIDs[1] : 0;
		// a name Lua already deleted is no program to draw with
		for (unsigned int& p : luaPrograms)
			if (p != 0 && glIsProgram(p) == GL_FALSE)
				p = 0;
		SetCurrentShader(drawer, DrawPass::Normal);
		return;
	}
	const int2 normalsSize = MapTexSize(textures, QMFTex::Normals);
	for (int s = 0; s < STAGE_COUNT; ++s) {
		if (shaders[s] == nullptr)
			continue;
		// The order is fixed: flags shape the source that Link builds, and uniforms need a linked,
		// enabled program. Validation comes last, because samplers of different types that still
		// share unit 0 would make it fail.
		SetStageFlags(shaders[s], ShaderStage(s));
		shaders[s]->Link();
		shaders[s]->Enable();
		SetStageUniforms(shaders[s], ShaderStage(s), normalsSize);
		shaders[s]->Disable();
		shaders[s]->Validate();
	}
	// Linking can change which stages are valid, so the choice is made anew.
	SetCurrentShader(drawer, DrawPass::Normal);
}

// Builds a program that computes the splats for baking, or returns null when there is nothing to
// bake, Lua shaders are in use or the link fails. On success it stays registered under className,
// which the caller uses to release it.
Shader::IProgramObject* QMFRenderStateGLSL::CreateBakeProgram(const char* className)
{
	if (useLuaShaders || readMap == nullptr || MapTex(textures, QMFTex::SplatDistribution) == 0 ||
	    !HasSplatNormal(textures))
		return nullptr;
	CShaderHandler* sh = CShaderHandler::GetInstance();
	Shader::IProgramObject* po = sh->CreateProgramObject(className, "SplatBake");
	const std::string defs = GetDefinitions();
	po->AttachShaderObject(CShaderHandler::CreateShaderObject("GLSL/QMFVertProg.glsl", defs, GL_VERTEX_SHADER));
	po->AttachShaderObject(CShaderHandler::CreateShaderObject("GLSL/QMFFragProg.glsl", defs, GL_FRAGMENT_SHADER));
	po->BindAttribLocation("vertexPos", 0);
	const bool baked = bakedSplats;
	// Switched off for this one call, so the bake program computes the splats instead of reading
	// baked ones. The old value is put back right after.
	bakedSplats = false;
	SetStageFlags(po, STAGE_FORWARD_ADV);
	bakedSplats = baked;
	// the grain and the tilt alone, without the passes' clipping and alpha test
	po->GetFlags().Set("QMF_SPLAT_BAKE", true);
	// These override what SetStageFlags has just set, so they must stay after it and before Link.
	po->GetFlags().Set("QMF_VOID_WATER", false);
	po->GetFlags().Set("QMF_VOID_GROUND", false);
	po->Link();
	if (!po->IsValid()) {
		// Releases everything registered under className, so the name should not be shared with
		// programs that must survive.
		sh->ReleaseProgramObjects(className);
		return nullptr;
	}
	po->Enable();
	const int2 normalsSize = MapTexSize(textures, QMFTex::Normals);
	SetStageUniforms(po, STAGE_FORWARD_ADV, normalsSize);
	po->Disable();
	return po;
}

// Binds the same units as an advanced Enable, apart from the info texture and the sky cube,
// because the bake program has the same sampler numbers. Missing textures are bound as 0.
void QMFRenderStateGLSL::BindBakeTextures() const
{
	BindUnit(UnitHeightMap, GL_TEXTURE_2D, HeightMapTex(textures));
	BindUnit(UnitDetail, GL_TEXTURE_2D, MapTex(textures, QMFTex::Detail));
	for (const SAdvancedUnit& u : AdvancedUnits)
		if (u.kind >= 0)
			BindUnit(u.unit, GL_TEXTURE_2D, MapTex(textures, unsigned(u.kind)));
	for (int i = 0; i < NumSplatNormals; ++i)
		BindUnit(UnitSplatNormals + i, GL_TEXTURE_2D, MapTex(textures, QMFTex::SplatNormals, i));
	glActiveTexture(GL_TEXTURE0);
}

// Clears exactly the units BindBakeTextures set; the two must be changed together.
void QMFRenderStateGLSL::UnbindBakeTextures() const
{
	BindUnit(UnitHeightMap, GL_TEXTURE_2D, 0);
	BindUnit(UnitDetail, GL_TEXTURE_2D, 0);
	for (const SAdvancedUnit& u : AdvancedUnits)
		if (u.kind >= 0)
			BindUnit(u.unit, GL_TEXTURE_2D, 0);
	for (int i = 0; i < NumSplatNormals; ++i)
		BindUnit(UnitSplatNormals + i, GL_TEXTURE_2D, 0);
	glActiveTexture(GL_TEXTURE0);
}

// Call SetCurrentShader with the same pass first: the program is the one chosen there, while the
// set of textures follows drawPass. A loaded map is required, as readMap is used without a check.
void QMFRenderStateGLSL::Enable(const CQMFGroundDrawer* drawer, const DrawPass::e& drawPass)
{
	if (useLuaShaders) {
		// Id 0 is possible here and means no program. No textures are bound for Lua programs.
		glUseProgram(luaPrograms[currentStage]);
		glActiveTexture(GL_TEXTURE0);
		return;
	}
	if (currentShader == nullptr)
		return;
	const bool advanced = UseAdvancedFor(drawer, drawPass);
	const std::optional<STerrainView> cam = ActiveTerrainView();
	if (cam.has_value()) {
		// Loads the view into the fixed-function matrix stack. Without an active view the matrix
		// already there is kept.
		glMatrixMode(GL_MODELVIEW);
		glLoadIdentity();
		glMultMatrixf(cam->viewMatrix.m);
	}
	// shadows come with the shadow handler; until it exists none are loaded
	const bool haveShadows = false;

	BindUnit(UnitHeightMap, GL_TEXTURE_2D, HeightMapTex(textures));
	BindUnit(UnitDetail, GL_TEXTURE_2D, MapTex(textures, QMFTex::Detail));
	const IInfoTextureHandler* info = infoTextureHandler.get();
	BindUnit(UnitInfo, GL_TEXTURE_2D, (info != nullptr) ? info->GetCurrentInfoTexture() : 0);
	// Remembered for Disable, which has to clear the same units even if the setting or a program's
	// validity changes in between.
	enabledAdvanced = advanced;
	boundSplatNormals = {false, false, false, false};
	if (!advanced) {
		// Kind 3 is the shading texture, which only the standard stage samples.
		BindUnit(UnitShading, GL_TEXTURE_2D, MapTex(textures, 3));
	} else {
		for (const SAdvancedUnit& u : AdvancedUnits) {
			if (u.kind < 0)
				BindUnit(u.unit, GL_TEXTURE_CUBE_MAP, 0);
			else
				BindUnit(u.unit, GL_TEXTURE_2D, MapTex(textures, unsigned(u.kind)));
		}
		for (int i = 0; i < NumSplatNormals; ++i) {
			const uint32_t tex = MapTex(textures, QMFTex::SplatNormals, i);
			// An empty slot leaves its unit alone, and its mark stays false so that Disable leaves
			// the unit alone too.
			if (tex == 0)
				continue;
			BindUnit(UnitSplatNormals + i, GL_TEXTURE_2D, tex);
			boundSplatNormals[i] = true;
		}
		currentShader->GetFlags().Set("HAVE_SHADOWS", haveShadows);
	}
	glActiveTexture(GL_TEXTURE0);
	// a change of the flag rebuilds the program once, at this Enable
	currentShader->GetFlags().Set("HAVE_INFOTEX", info != nullptr && info->IsEnabled());
	currentShader->Enable();

	// Heights, info contrast and camera can change from frame to frame, so they are set here and
	// not in Update. They need the program enabled on the line above.
	currentShader->SetUniform("mapHeights", readMap->GetCurrMinHeight(), readMap->GetCurrMaxHeight());
	// the metal view's contrast is doubled while drawing
	currentShader->SetUniform("infoTexIntensityMul", (info != nullptr && info->InMetalMode()) ? 2.0f : 1.0f);
	if (advanced && cam.has_value())
		currentShader->SetUniform("cameraPos", cam->pos.x, cam->pos.y, cam->pos.z);
}

// Ignores its arguments and works from what Enable recorded.
void QMFRenderStateGLSL::Disable(const CQMFGroundDrawer*, const DrawPass::e&)
{
	if (useLuaShaders) {
		glActiveTexture(GL_TEXTURE0);
		glUseProgram(0);
		return;
	}
	if (currentShader == nullptr)
		return;
	currentShader->Disable();
	// what Enable bound, also when a rebuild in between made the stage invalid
	BindUnit(UnitHeightMap, GL_TEXTURE_2D, 0);
	BindUnit(UnitDetail, GL_TEXTURE_2D, 0);
	BindUnit(UnitInfo, GL_TEXTURE_2D, 0);
	if (enabledAdvanced) {
		for (const SAdvancedUnit& u : AdvancedUnits)
			BindUnit(u.unit, u.kind < 0 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, 0);
		for (int i = 0; i < NumSplatNormals; ++i)
			if (boundSplatNormals[i])
				BindUnit(UnitSplatNormals + i, GL_TEXTURE_2D, 0);
		// Enable does not bind this unit itself; it is cleared here so that the bend texture does
		// not stay bound after the pass.
		if (bakedSplats)
			BindUnit(CQMFSplatBake::UnitBend, GL_TEXTURE_2D, 0);
	} else {
		BindUnit(UnitShading, GL_TEXTURE_2D, 0);
	}
	boundSplatNormals = {false, false, false, false};
	glActiveTexture(GL_TEXTURE0);
}

// Call it between Enable and Disable, since a uniform goes to the program in use.
void QMFRenderStateGLSL::SetSquareTexGen(int sqx, int sqy) const
{
	if (useLuaShaders) {
		// Looked up on each call because Lua can swap its programs. A program without texSquare
		// gives -1 and is skipped.
		const GLint loc = glGetUniformLocation(luaPrograms[currentStage], "texSquare");
		if (loc >= 0)
			glUniform2i(loc, sqx, sqy);
		return;
	}
	if (currentShader != nullptr)
		currentShader->SetUniform("texSquare", sqx, sqy);
}

// Refreshes sun direction and ground colours without relinking. The loop starts past the standard
// stage, which has no such uniforms. It must not run between Enable and Disable, as it replaces
// the program in use.
void QMFRenderStateGLSL::UpdateShaderSkyUniforms()
{
	for (int s = STAGE_FORWARD_ADV; s < STAGE_COUNT; ++s) {
		if (shaders[s] == nullptr || !shaders[s]->IsValid() || useLuaShaders)
			continue;
		shaders[s]->Enable();
		SetSkyUniforms(shaders[s]);
		shaders[s]->Disable();
	}
}
