/*
 * Runs the terrain's draw passes, with a mesh drawer supplying geometry and a render state
 * supplying the programs. Draw fills the geometry buffer first, then draws the forward pass and,
 * for the normal pass, the map's edges; DrawShadowPass uses the shadow handler's program instead.
 * The mesh drawer calls back SetupBigSquare for the squares it draws, which acts on whatever state
 * and program are then current. The selected slot of renderStates therefore carries information
 * between methods: it points at one of the other three states and owns nothing.
 */
#include "Rendering/Map/QMF/QMFGroundDrawer.h"

#include "LuaHosting/EventHandler.h"
#include "Map/MapInfo.h"
#include "Rendering/Map/QMF/Basic/BasicMeshDrawer.h"
#include "Rendering/Map/QMF/QMFGroundTextures.h"
#include "Rendering/Map/QMF/QMFMapGL.h"
#include "Map/QMF/QMFReadMap.h"
#include "Rendering/Map/QMF/QMFRenderState.h"
#include "Rendering/Map/QMF/ROAM/RoamMeshDrawer.h"
#include "Rendering/Env/MapRendering.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "Rendering/ShadowHandler.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Log/ILog.h"

#include <algorithm>

CONFIG(int, GroundDetail)
    .contentWritable(true)
    .defaultValue(60)
    .headlessValue(0)
    .minimumValue(4)
    .maximumValue(200)
    .description("Controls how detailed the map geometry will be. On lowered settings, cliffs may appear to be jagged "
                 "or \"melting\".");
CONFIG(bool, MapBorder).defaultValue(true).description("Draws a solid border at the edges of the map.");
CONFIG(int, MaxDynamicMapLights)
    .defaultValue(1)
    .minimumValue(0)
    .description("Maximum number of map-global dynamic lights that will be rendered at once. High numbers of lights "
                 "cost performance, as they affect every map fragment.");
CONFIG(bool, AdvMapShading)
    .defaultValue(true)
    .safemodeValue(false)
    .description("Enable shaders for terrain rendering.");
CONFIG(bool, AllowDeferredMapRendering)
    .defaultValue(false)
    .safemodeValue(false)
    .description("Enable rendering the map to the map deferred buffers.");
CONFIG(bool, AllowDrawMapPostDeferredEvents)
    .defaultValue(false)
    .description("Enable DrawGroundPostDeferred Lua callin.");
CONFIG(bool, AllowDrawMapDeferredEvents).defaultValue(false).description("Enable DrawGroundDeferred Lua callin.");
CONFIG(int, ROAM).defaultValue(1).minimumValue(0).maximumValue(1).description(
    "Use ROAM for terrain mesh rendering: 0 to disable, 1=VBO mode to enable.");
CONFIG(bool, AlwaysSendDrawGroundEvents)
    .defaultValue(false)
    .description("Always send DrawGround{Pre,Post}{Forward,Deferred} events");

namespace {
constexpr const char* BorderClass = "[QMFGroundDrawer]";

bool DrawGround()
{
	return globalRendering == nullptr || globalRendering->drawGround;
}

// Gives the depth the skirts reach: -500, or deeper where the map started lower. An initial
// minimum of 100 gives -500, one of -800 gives -800.
float BorderMinHeight()
{
	return std::min(-500.0f, readMap->GetInitMinHeight());
}

} // namespace

CQMFGroundDrawer::CQMFGroundDrawer(CQMFReadMap* map, const CQMFMapGL* textures)
    : qmfMap(map), textures(textures), geomBuffer("GROUNDDRAWER-GBUFFER")
{
	alwaysSendDrawGroundEvents = configHandler->Get<bool>("AlwaysSendDrawGroundEvents");
	// Mode 2 is ROAM, mode 1 the basic mesh.
	drawerMode = (configHandler->Get<int>("ROAM") != 0) ? 2 : 1;
	groundDetail = configHandler->Get<int>("GroundDetail");

	groundTextures = new CQMFGroundTextures(map);
	meshDrawer = SwitchMeshDrawer(drawerMode);

	renderStates[RENDER_STATE_SSP] = IQMFRenderState::GetInstance(false, false, textures);
	renderStates[RENDER_STATE_LUA] = IQMFRenderState::GetInstance(true, false, textures);
	renderStates[RENDER_STATE_NOP] = IQMFRenderState::GetInstance(false, true, textures);

	borderShader = CShaderHandler::GetInstance()->CreateProgramObject(BorderClass, "Border");
	borderShader->AttachShaderObject(
	    CShaderHandler::CreateShaderObject("GLSL/QMFBorderVertProg.glsl", "", GL_VERTEX_SHADER));
	borderShader->AttachShaderObject(
	    CShaderHandler::CreateShaderObject("GLSL/QMFBorderFragProg.glsl", "", GL_FRAGMENT_SHADER));
	// Attribute locations take effect at link time, so they are bound before Link; they match the
	// skirt vertices, position then colour.
	borderShader->BindAttribLocation("vertexPos", 0);
	borderShader->BindAttribLocation("vertexCol", 1);
	borderShader->Link();
	// The uniforms go to the enabled program. The three samplers name the texture units that
	// DrawBorder sets up.
	borderShader->Enable();
	borderShader->SetUniform("diffuseTex", 0);
	borderShader->SetUniform("heightMapTex", 1);
	borderShader->SetUniform("detailsTex", 2);
	const float wx = float(mapDims.mapx * 8);
	const float wy = float(mapDims.mapy * 8);
	borderShader->SetUniform("mapSize", wx, wy, 1.0f / wx, 1.0f / wy);
	borderShader->Disable();
	borderShader->Validate();

	drawForwardPass = true;
	drawDeferredPass = geomBuffer.Valid();
	drawMapEdges = configHandler->Get<bool>("MapBorder");
	postDeferredEvents = configHandler->Get<bool>("AllowDrawMapPostDeferredEvents");
	deferredEvents = configHandler->Get<bool>("AllowDrawMapDeferredEvents");

	if (renderStates[RENDER_STATE_SSP]->Init(this))
		UpdateStandardRenderState();
	renderStates[RENDER_STATE_LUA]->Init(this);

	// Fills the selected slot, so that SetupBigSquare and SunChanged have a state to call before
	// the first draw.
	SelectRenderState(DrawPass::Normal);

	if (drawDeferredPass)
		drawDeferredPass = UpdateGeometryBuffer(true);
}

CQMFGroundDrawer::~CQMFGroundDrawer()
{
	// Records the mesh in use for the next drawer to start with; the type test has to come before
	// meshDrawer is deleted.
	configHandler->Set<int>("ROAM", dynamic_cast<CRoamMeshDrawer*>(meshDrawer) != nullptr ? 1 : 0, false);

	// The selected slot is left out: it aliases one of these three, and deleting it too would free
	// a state twice.
	for (int i = RENDER_STATE_SSP; i <= RENDER_STATE_NOP; ++i) {
		if (renderStates[i] == nullptr)
			continue;
		renderStates[i]->Kill();
		delete renderStates[i];
	}
	renderStates = {nullptr, nullptr, nullptr, nullptr};

	CShaderHandler::GetInstance()->ReleaseProgramObject(BorderClass, "Border");

	delete groundTextures;
	groundTextures = nullptr;
	delete meshDrawer;
	meshDrawer = nullptr;

	geomBuffer.Kill();
}

// A negative mode steps to the next one: 2 goes to 0, 0 to 1, 1 to 2. Returns the live drawer, the
// same one when the mode is unchanged.
IMeshDrawer* CQMFGroundDrawer::SwitchMeshDrawer(int wantedMode)
{
	if (wantedMode < 0)
		wantedMode = (drawerMode + 1) % 3;
	// every mode above the last is ROAM, and stored so, so that detail limits follow it
	wantedMode = std::min(wantedMode, 2);

	// The null test lets the constructor's call build a drawer, since its mode already equals
	// drawerMode.
	if (wantedMode == drawerMode && meshDrawer != nullptr)
		return meshDrawer;

	// The old mesh goes before the new one is made, so two never exist together; pointers to the
	// old one end here.
	delete meshDrawer;
	meshDrawer = nullptr;
	drawerMode = wantedMode;

	switch (drawerMode) {
	case 0:
		LOG_L(L_NOTICE, "Legacy Mesh Renderer is no longer available");
		[[fallthrough]];
	case 1:
		LOG_L(L_NOTICE, "Switching to Basic Mesh Rendering");
		meshDrawer = new CBasicMeshDrawer(this);
		break;
	default:
		LOG_L(L_NOTICE, "Switching to ROAM Mesh Rendering");
		meshDrawer = new CRoamMeshDrawer(this);
		break;
	}
	return meshDrawer;
}

// The limits depend on the mesh in use, and the clamped value is what gets stored and logged. For
// the basic mesh the number only shifts the chosen level, which the [Bias] mark in the log
// reflects.
void CQMFGroundDrawer::SetDetail(int newDetail)
{
	const int idx = DetailTableIndex();
	groundDetail = std::min(std::max(newDetail, MIN_GROUND_DETAIL[idx]), MAX_GROUND_DETAIL[idx]);
	configHandler->Set<int>("GroundDetail", groundDetail, false);
	LOG_L(L_NOTICE, "GroundDetail%s set to %i", (drawerMode != 2) ? "[Bias]" : "", groundDetail);
}

int CQMFGroundDrawer::GetGroundDetail(const DrawPass::e& drawPass) const
{
	switch (drawPass) {
	case DrawPass::WaterReflection:
		return int(float(groundDetail) * LODScaleReflection);
	case DrawPass::WaterRefraction:
		return int(float(groundDetail) * LODScaleRefraction);
	case DrawPass::TerrainReflection:
		return int(float(groundDetail) * LODScaleTerrainReflection);
	default:
		return groundDetail;
	}
}

bool CQMFGroundDrawer::HaveLuaRenderState() const
{
	return renderStates[RENDER_STATE_SEL] == renderStates[RENDER_STATE_LUA];
}

// Lua's state comes before the standard one, each only with a valid shader for this pass. The last
// state is taken without a test, so a pass always ends with a selection.
IQMFRenderState* CQMFGroundDrawer::SelectRenderState(const DrawPass::e& drawPass)
{
	for (const int idx : {RENDER_STATE_LUA, RENDER_STATE_SSP}) {
		IQMFRenderState* state = renderStates[idx];
		if (state == nullptr || !state->HasValidShader(drawPass))
			continue;
		return (renderStates[RENDER_STATE_SEL] = state);
	}
	return (renderStates[RENDER_STATE_SEL] = renderStates[RENDER_STATE_NOP]);
}

// Void ground needs the test in every pass; void water alone spares the water reflection.
bool CQMFGroundDrawer::PassUsesAlphaTest(const DrawPass::e& drawPass) const
{
	return mapRenderingInst->voidGround || (mapRenderingInst->voidWater && drawPass != DrawPass::WaterReflection);
}

void CQMFGroundDrawer::Draw(const DrawPass::e& drawPass)
{
	if (!DrawGround() || readMap->HasOnlyVoidWater())
		return;

	glDisable(GL_BLEND);
	glEnable(GL_CULL_FACE);
	glCullFace(GL_BACK);

	const bool alphaTest = PassUsesAlphaTest(drawPass);
	// only the player's own views count as seeing a square
	static_cast<CQMFGroundTextures*>(groundTextures)
	    ->SetNormalDrawMode(drawPass != DrawPass::WaterReflection && drawPass != DrawPass::WaterRefraction &&
	                        drawPass != DrawPass::TerrainReflection);
	if (drawDeferredPass)
		DrawDeferredPass(drawPass, alphaTest);
	if (drawForwardPass)
		DrawForwardPass(drawPass, alphaTest);

	glDisable(GL_CULL_FACE);

	// The basic mesh draws its skirts at the level the surface pass left behind, so the edges come
	// after it.
	if (drawPass == DrawPass::Normal && drawMapEdges)
		DrawBorder(DrawPass::Normal);
}

void CQMFGroundDrawer::DrawForwardPass(const DrawPass::e& drawPass, bool alphaTest)
{
	IQMFRenderState* state = SelectRenderState(drawPass);
	if (!state->CanDrawForward(this))
		return;

	state->SetCurrentShader(this, drawPass);
	state->Enable(this, drawPass);

	// Saves just the enable and polygon state changed below. A mask of 0 is valid and still
	// pushes, which keeps the single glPopAttrib balanced.
	glPushAttrib((wireframe ? GL_POLYGON_BIT : 0) | (alphaTest ? GL_ENABLE_BIT : 0));
	if (wireframe)
		glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
	if (alphaTest) {
		glEnable(GL_ALPHA_TEST);
		glAlphaFunc(GL_GREATER, mapInfo->map.voidAlphaMin);
	}

	// Decided once, so that the Pre and Post events are sent as a pair even if a callback changes
	// the selection.
	const bool sendEvents = alwaysSendDrawGroundEvents || HaveLuaRenderState();
	if (sendEvents)
		eventHandler.DrawGroundPreForward();

	meshDrawer->DrawMesh(drawPass);

	glPopAttrib();
	state->Disable(this, drawPass);
	state->SetCurrentShader(this, DrawPass::Normal);

	if (sendEvents)
		eventHandler.DrawGroundPostForward();
}

void CQMFGroundDrawer::DrawDeferredPass(const DrawPass::e& drawPass, bool alphaTest)
{
	if (!geomBuffer.Valid())
		return;
	// These views would overwrite the buffer that holds the player's view.
	if (drawPass == DrawPass::WaterReflection || drawPass == DrawPass::WaterRefraction ||
	    drawPass == DrawPass::TerrainReflection)
		return;

	IQMFRenderState* state = SelectRenderState(DrawPass::TerrainDeferred);
	if (!state->CanDrawDeferred(this)) {
		// left cleared, so that its readers find an empty buffer rather than an old frame
		geomBuffer.GetObject().Bind();
		geomBuffer.SetDepthRange(1.0f, 0.0f);
		geomBuffer.Clear();
		geomBuffer.SetDepthRange(0.0f, 1.0f);
		FBO::Unbind();
		return;
	}

	geomBuffer.LoadViewport();
	geomBuffer.GetObject().Bind();
	// The depth range is set before Clear and put back to 0, 1 on each path that binds the buffer.
	geomBuffer.SetDepthRange(1.0f, 0.0f);
	geomBuffer.Clear();

	state->SetCurrentShader(this, DrawPass::TerrainDeferred);
	state->Enable(this, DrawPass::TerrainDeferred);
	if (alphaTest) {
		glEnable(GL_ALPHA_TEST);
		glAlphaFunc(GL_GREATER, mapInfo->map.voidAlphaMin);
	}
	if (alwaysSendDrawGroundEvents || HaveLuaRenderState())
		eventHandler.DrawGroundPreDeferred();

	// The mesh gets the original pass, not TerrainDeferred, so its level and visibility follow the
	// pass being drawn.
	meshDrawer->DrawMesh(drawPass);

	if (alphaTest)
		glDisable(GL_ALPHA_TEST);
	state->Disable(this, DrawPass::TerrainDeferred);
	state->SetCurrentShader(this, DrawPass::Normal);

	// Sent while the buffer is still bound, so drawing done by a callback lands in it.
	if (deferredEvents)
		eventHandler.DrawGroundDeferred();

	geomBuffer.SetDepthRange(0.0f, 1.0f);
	FBO::Unbind();
	// The viewport was set to the buffer's above; the forward pass needs the usual one again.
	if (globalRendering != nullptr)
		globalRendering->LoadViewport();

	// The buffer is unbound by now, so callbacks can read its textures. Without a forward pass the
	// event is sent whatever the setting.
	if (!drawForwardPass || postDeferredEvents)
		eventHandler.DrawGroundPostDeferred();
}

void CQMFGroundDrawer::DrawShadowPass()
{
	if (!DrawGround() || readMap->HasOnlyVoidWater())
		return;
	// the map's shadow-generation program belongs to the shadow handler, which may
	// have rebuilt it since the last pass
	shadowShader = shadowHandler.GetShadowGenProg(CShadowHandler::SHADOWGEN_PROGRAM_MAP);

	glEnable(GL_POLYGON_OFFSET_FILL);
	glPolygonOffset(shadowPolyOffsetScale, shadowPolyOffsetUnits);
	glActiveTexture(GL_TEXTURE1);
	glBindTexture(GL_TEXTURE_2D, (textures != nullptr) ? textures->GetHeightMapTexture() : 0);

	if (shadowShader != nullptr) {
		// The program stays enabled over both mesh calls, because SetupBigSquare sets texSquare
		// only on a bound one.
		shadowShader->Enable();
		shadowShader->SetUniform("borderMinHeight", BorderMinHeight());
	}
	// Surface before skirts, because the basic mesh picks its level in DrawMesh alone.
	meshDrawer->DrawMesh(DrawPass::Shadow);
	meshDrawer->DrawBorderMesh(DrawPass::Shadow);
	if (shadowShader != nullptr)
		shadowShader->Disable();

	glBindTexture(GL_TEXTURE_2D, 0);
	glActiveTexture(GL_TEXTURE0);
	glDisable(GL_POLYGON_OFFSET_FILL);
}

void CQMFGroundDrawer::DrawBorder(DrawPass::e drawPass)
{
	// With this slot switched, SetupBigSquare leaves the standard and Lua states alone while the
	// skirts are drawn. The old selection returns at the end, as SunChanged and HaveLuaRenderState
	// read it later.
	IQMFRenderState* prevState = renderStates[RENDER_STATE_SEL];
	renderStates[RENDER_STATE_SEL] = renderStates[RENDER_STATE_NOP];

	glEnable(GL_BLEND);
	glEnable(GL_CULL_FACE);
	glCullFace(GL_BACK);

	// Units 2, 1 and 0 match detailsTex, heightMapTex and diffuseTex; unit 0 is made active last,
	// ready for the square textures.
	glActiveTexture(GL_TEXTURE2);
	glEnable(GL_TEXTURE_2D);
	glBindTexture(GL_TEXTURE_2D, (textures != nullptr) ? textures->GetTexture(1, 0) : 0);
	glActiveTexture(GL_TEXTURE1);
	glEnable(GL_TEXTURE_2D);
	glBindTexture(GL_TEXTURE_2D, (textures != nullptr) ? textures->GetHeightMapTexture() : 0);
	glActiveTexture(GL_TEXTURE0);
	glEnable(GL_TEXTURE_2D);

	glPolygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL);

	borderShader->Enable();
	borderShader->SetUniform("borderMinHeight", BorderMinHeight());
	meshDrawer->DrawBorderMesh(drawPass);
	borderShader->Disable();

	if (wireframe)
		glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

	for (const GLenum unit : {GL_TEXTURE2, GL_TEXTURE1, GL_TEXTURE0}) {
		glActiveTexture(unit);
		glBindTexture(GL_TEXTURE_2D, 0);
		glDisable(GL_TEXTURE_2D);
	}
	glDisable(GL_CULL_FACE);
	glDisable(GL_BLEND);

	renderStates[RENDER_STATE_SEL] = prevState;
}

// Called by the mesh drawer before each patch it draws, with the patch's grid coordinates. The
// effect depends on the selected state and the bound program, so both must be in place first.
void CQMFGroundDrawer::SetupBigSquare(const DrawPass::e& drawPass, int bigSquareX, int bigSquareY)
{
	if (drawPass == DrawPass::Shadow) {
		if (shadowShader != nullptr && shadowShader->IsBound())
			shadowShader->SetUniform("texSquare", bigSquareX, bigSquareY);
		return;
	}
	groundTextures->BindSquareTexture(bigSquareX, bigSquareY);
	// The cast holds because this slot has the engine's own state; the comparison keeps baked
	// splats out of Lua's passes and the skirts.
	if (renderStates[RENDER_STATE_SEL] == renderStates[RENDER_STATE_SSP] &&
	    static_cast<const QMFRenderStateGLSL*>(renderStates[RENDER_STATE_SSP])->DrawsBakedSplats()) {
		const auto* squares = static_cast<const CQMFGroundTextures*>(groundTextures);
		splatBake.Bind(bigSquareX, bigSquareY, !squares->ShowsLuaTexture(bigSquareX, bigSquareY));
	}
	renderStates[RENDER_STATE_SEL]->SetSquareTexGen(bigSquareX, bigSquareY);
	if (borderShader != nullptr && borderShader->IsBound())
		borderShader->SetUniform("texSquare", bigSquareX, bigSquareY);
}

void CQMFGroundDrawer::Update()
{
	if (readMap->HasOnlyVoidWater())
		return;
	groundTextures->DrawUpdate();
	// A failed update turns the pass off, and this branch does not try again; SetDrawDeferredPass
	// can turn it back on.
	if (drawDeferredPass)
		drawDeferredPass = UpdateGeometryBuffer(false);
}

void CQMFGroundDrawer::UpdateRenderState()
{
	UpdateStandardRenderState();
}

void CQMFGroundDrawer::UpdateStandardRenderState()
{
	// the standard state is always the engine's own programs (GetInstance(false, false))
	auto* state = static_cast<QMFRenderStateGLSL*>(renderStates[RENDER_STATE_SSP]);
	// the map's textures may have changed: the bake follows them
	const bool baked = UseAdvShading() && splatBake.Bake(*static_cast<CQMFGroundTextures*>(groundTextures), *state,
	                                                     mapDims.mapx / 128, mapDims.mapy / 128);
	if (!baked)
		splatBake.Release();
	// The flag goes in before Update, so that Update runs with the current choice.
	state->SetBakedSplats(baked);
	state->Update(this, nullptr);
}

void CQMFGroundDrawer::SetLuaShader(const LuaMapShaderData* luaMapShaderData)
{
	renderStates[RENDER_STATE_LUA]->Update(this, luaMapShaderData);
}

void CQMFGroundDrawer::SetDrawDeferredPass(bool b)
{
	// A request to turn the pass on holds only if the buffer update succeeds, so b = true may
	// still leave it off.
	if ((drawDeferredPass = b))
		drawDeferredPass &= UpdateGeometryBuffer(false);
}

void CQMFGroundDrawer::SunChanged()
{
	if (HaveLuaRenderState())
		return;
	renderStates[RENDER_STATE_SEL]->UpdateShaderSkyUniforms();
}

bool CQMFGroundDrawer::UpdateGeometryBuffer(bool init)
{
	// The static keeps the first answer for the life of the process, so a later change of the
	// setting has no effect until a restart.
	static const bool allowed = configHandler->Get<bool>("AllowDeferredMapRendering");
	if (!allowed)
		return false;
	return geomBuffer.Update(init);
}
