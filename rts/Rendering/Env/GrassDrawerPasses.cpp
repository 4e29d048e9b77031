// The grass drawer's passes: near turfs as blades from the turf display list,
// billboards of far blocks and near cells (their vertices made on the thread
// pool), the three programs and the GL state around each pass.
#include "Rendering/Env/GrassDrawer.h"

#include "Map/GrassMap.h"
#include "Map/MapInfo.h"
#include "Map/TerrainView.h"
#include "Rendering/Env/CubeMapHandler.h"
#include "Rendering/Env/ISky.h"
#include "Rendering/Env/SunLighting.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Map/InfoTexture/IInfoTextureHandler.h"
#include "Rendering/Map/MapRenderer.h"
#include "Rendering/Map/ViewGround.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "Rendering/ShadowHandler.h"
#include "Sim/Teams/EnvResourceHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Matrix44f.h"
#include "System/TarnelMath.h"
#include "System/Threading/ThreadPool.h"

#include <algorithm>

namespace {
// Billboard corners lie this far from the centre in both directions, making a quad 40 units wide
// and high.
constexpr float BillboardHalfSize = 20.0f;
/// Blades sit this much lower per unit of slope, so turfs on hillsides keep their roots covered.
constexpr float SlopeSink = 30.0f;

// One program variant: both stages are built from the same two source files, and the defines
// select what they compile to.
struct SProgramDef {
	const char* shaderName;
	const char* defines;
};
// Indexed by GrassShaderProgram, so the rows must keep the order of that enum.
constexpr SProgramDef ProgramDefs[CGrassDrawer::GRASS_PROGRAM_LAST] = {
    {"grassNearAdvShader", "#define DISTANCE_NEAR\n"},
    {"grassDistAdvShader", "#define DISTANCE_FAR\n"},
    {"grassShadGenShader", "#define SHADOW_GEN\n"},
};

// Asked again by the setup, the shader flags and the reset of a pass, which must all get the same
// answer for the state to be undone properly.
bool ShadowsLoaded()
{
	return shadowHandler.shadowsReady;
}

// The view is applied to a world position first, then the projection.
CMatrix44f ShadowMatrix()
{
	return shadowHandler.GetShadowProjectionMatrix() * shadowHandler.GetShadowViewMatrix();
}

// The program must be enabled, since uniforms go to the program in use. Called at load and again
// on each enabling, because the matrix and the density can change between frames.
void SetShadowUniforms(Shader::IProgramObject* po)
{
	po->SetUniform("groundShadowDensity", sunLightingInst->groundShadowDensity);
	po->SetUniformMatrix4x4("shadowMatrix", false, ShadowMatrix().m);
	const float4& c = CShadowHandler::shadowTexProjCenter;
	po->SetUniform("shadowParams", c.x, c.y, c.z, c.w);
}

/// Ground height and slope where a turf stands: both from the unsynced map.
float TurfBaseY(float x, float z)
{
	// A slope of 0.1 lowers the turf by 3 units.
	return ViewGround::GetHeightReal(x, z) - ViewGround::GetSlope(x, z) * SlopeSink;
}

// Draws straight from the vector's memory, four vertices a quad, so no buffer object may be bound
// to GL_ARRAY_BUFFER here.
void DrawBillboardArray(const std::vector<VA_TYPE_TN>& verts)
{
	if (verts.empty())
		return;
	const auto* base = reinterpret_cast<const char*>(verts.data());
	glEnableClientState(GL_VERTEX_ARRAY);
	glEnableClientState(GL_TEXTURE_COORD_ARRAY);
	glEnableClientState(GL_NORMAL_ARRAY);
	// The offsets follow the layout of VA_TYPE_TN: 12 bytes of position, 8 of texture coordinates,
	// then the normal. A change to that struct must be repeated here.
	glVertexPointer(3, GL_FLOAT, sizeof(VA_TYPE_TN), base);
	glTexCoordPointer(2, GL_FLOAT, sizeof(VA_TYPE_TN), base + 12);
	glNormalPointer(GL_FLOAT, sizeof(VA_TYPE_TN), base + 20);
	glDrawArrays(GL_QUADS, 0, GLsizei(verts.size()));
	glDisableClientState(GL_NORMAL_ARRAY);
	glDisableClientState(GL_TEXTURE_COORD_ARRAY);
	glDisableClientState(GL_VERTEX_ARRAY);
}

/// The loop of the billboard passes: on the pool's workers when it has any, else in order.
template <typename F> void ForBillboards(int count, F&& f)
{
	ThreadPool::SetInMultiThreadedSection(true);
	if (ThreadPool::HasThreads() && count > 0) {
		// a few runs of indices per thread: one cell alone is too little work for a task
		const int runs = ThreadPool::GetNumThreads() * 4;
		// Rounded up so the runs cover all indices. With 8 threads there are 32 runs to aim for:
		// 101 items give runs of 4 and 26 tasks, the last cut short by the min below to the single
		// index 100. As tasks run at the same time, f may write only what belongs to its own
		// index.
		const int run = std::max(1, (count + runs - 1) / runs);
		for_mt(0, (count + run - 1) / run, [&f, count, run](int k) {
			const int last = std::min(count, (k + 1) * run);
			for (int i = k * run; i < last; ++i)
				f(i);
		});
	} else {
		for (int i = 0; i < count; ++i)
			f(i);
	}
	ThreadPool::SetInMultiThreadedSection(false);
}
} // namespace

// Draws from the lists of the last Update and collects nothing itself. Blades come first, opaque
// and writing depth; the billboards are then blended over them and hidden where blades or ground
// stand in front.
void CGrassDrawer::Draw()
{
	if (grassDisabled || CMapRenderer::Get() == nullptr || CMapRenderer::Get()->GetGrassShadingTexture() == 0)
		return;

	// Saves the current colour, which is set to white for the passes and restored at the end.
	glPushAttrib(GL_CURRENT_BIT);
	glColor4f(1.0f, 1.0f, 1.0f, 1.0f);

	if (!blockDrawer.bladeCells.empty()) {
		SetupGlStateNear();
		DrawNear(blockDrawer.bladeCells);
		ResetGlStateNear();
	}
	if (BillboardsAreDrawn() && (!blockDrawer.farBlocks.empty() || !blockDrawer.billboardCells.empty())) {
		SetupGlStateFar();
		// Far blocks before near cells, which together with the sorting inside each list gives
		// roughly back to front order for blending.
		DrawFarBillboards(blockDrawer.farBlocks);
		DrawNearBillboards(blockDrawer.billboardCells);
		ResetGlStateFar();
	}
	glPopAttrib();
}

// Draws one display list call per turf. The modelview matrix must be current and hold no camera
// transform, as SetupGlStateNear leaves it.
void CGrassDrawer::DrawNear(const std::vector<InviewNearGrass>& cells)
{
	const float bladeHeight = (mapInfo != nullptr) ? mapInfo->grass.bladeHeight : 4.5f;
	for (const InviewNearGrass& g : cells) {
		grng.SetSeed(uint64_t(CellIndex(g.cellX, g.cellZ)), false);
		// Drawn even if only the sinking needs it: skipping it would shift the later draws, and
		// the blades would stand elsewhere than the billboards that replace them.
		const float u = grng.NextFloat();
		if (turfsPerCell <= 0)
			continue;
		// blades sink into the ground while their billboards fade in
		const float sink = linearstep(bladeDistance, TransitionEnd(u), g.distance);
		for (int t = 0; t < turfsPerCell; ++t) {
			const float3 turf = GetTurfParams(grng, g.cellX, g.cellZ);
			// The turf's y component is a world z, hence its use as the second ground coordinate
			// here and as the third of the translation.
			const float y = TurfBaseY(turf.x, turf.y) - 2.0f * bladeHeight * sink;
			glPushMatrix();
			glTranslatef(turf.x, y, turf.y);
			glRotatef(turf.z, 0.0f, 1.0f, 0.0f);
			glCallList(bladeListId);
			glPopMatrix();
		}
	}
}

// The caller provides room for 4 * turfsPerCell vertices at out. Turfs get the same places as in
// DrawNear, because seed and order of draws are the same; the rotation is drawn but unused, as
// billboards face the camera.
void CGrassDrawer::DrawBillboard(int cellX, int cellZ, float distance, VA_TYPE_TN* out) const
{
	// a generator of its own: this runs on the pool's workers
	CGrassRNG rng;
	rng.SetSeed(uint64_t(CellIndex(cellX, cellZ)), false);
	const float u = rng.NextFloat();
	if (turfsPerCell < 1)
		return;

	// Fading out starts 128 units before drawDistance and is complete 1 unit before it. With a
	// drawDistance of 1435, a cell at 1307 is still at full strength and one at 1370.5 is at half.
	const float farFade = linearstep(drawDistance, drawDistance + 127.0f, distance + 128.0f);
	const float nearFade = linearstep(bladeDistance, TransitionEnd(u), distance);
	// The smaller of the two fades wins, so a cell is opaque only where it has finished fading in
	// and not begun fading out.
	const float alpha = std::min(1.0f - farFade, nearFade);
	const float e = BillboardHalfSize;

	for (int t = 0; t < turfsPerCell; ++t) {
		const float3 turf = GetTurfParams(rng, cellX, cellZ);
		const float3 p(turf.x, TurfBaseY(turf.x, turf.y), turf.y);
		*out++ = VA_TYPE_TN{p, 0.0f, 1.0f, float3(-e, -e, alpha)};
		*out++ = VA_TYPE_TN{p, 0.0625f, 1.0f, float3(e, -e, alpha)};
		*out++ = VA_TYPE_TN{p, 0.0625f, 0.0f, float3(e, e, alpha)};
		*out++ = VA_TYPE_TN{p, 0.0f, 0.0f, float3(-e, e, alpha)};
	}
}

// Vertices left from an earlier frame are still valid, because Update empties them on each new
// walk while billboards are drawn.
void CGrassDrawer::FillNearBillboards(const std::vector<InviewNearGrass>& cells)
{
	if (!nearBillboardVertices.empty() || turfsPerCell <= 0)
		return;
	// all the room first: each task writes only its own cell's slice
	const std::size_t perCell = std::size_t(4 * turfsPerCell);
	// Growing the vector inside the tasks would move memory that others write to. With 4 turfs a
	// cell takes 16 vertices, so the slice of cell 3 starts at 48.
	nearBillboardVertices.resize(perCell * cells.size());
	ForBillboards(int(cells.size()), [&](int i) {
		const InviewNearGrass& g = cells[std::size_t(i)];
		DrawBillboard(g.cellX, g.cellZ, g.distance, &nearBillboardVertices[perCell * std::size_t(i)]);
	});
}

void CGrassDrawer::DrawNearBillboards(const std::vector<InviewNearGrass>& cells)
{
	FillNearBillboards(cells);
	// One draw call for all cells; their slices keep the far to near order of the list.
	DrawBillboardArray(nearBillboardVertices);
}

// Runs on the pool's workers, so it changes nothing but g and takes the camera position as an
// argument.
void CGrassDrawer::UpdateFarBlock(GrassStruct& g, const float3& camPos) const
{
	if (g.billboardFrame == 0) {
		// At least 1, since a drawFrame of 0 would read as not built.
		g.billboardFrame = (globalRendering != nullptr) ? std::max(globalRendering->drawFrame, 1u) : 1u;
		// No squared distance equals -1, so the test for an unchanged distance cannot return
		// early, and being below nearSq it also counts as fading.
		g.billboardDistSq = -1.0f;
	}
	const float distSq =
	    GetGrassBlockCamDist(int((float(g.blockX) + 0.5f) * 4.0f), int((float(g.blockZ) + 0.5f) * 4.0f), true, camPos);
	if (distSq == g.billboardDistSq)
		return;

	// between the two fading ranges the baked alphas are all 1 and need no rebuild
	const float nearSq = (bladeDistance + 192.0f) * (bladeDistance + 192.0f);
	const float farSq = (drawDistance - 128.0f) * (drawDistance - 128.0f);
	// The distance of the last build is tested too, so a block that has left a fading range is
	// built once more with its final alphas. With a near limit of 506, moving from 450 to 600
	// rebuilds, while going on to 700 does not.
	const bool fading = distSq < nearSq || distSq > farSq || g.billboardDistSq < nearSq || g.billboardDistSq > farSq;
	if (!fading)
		return;

	// Set only on a rebuild, so it describes the vertices held and not the last camera position.
	g.billboardDistSq = distSq;
	g.vertices.clear();
	const std::vector<uint8_t>& cells = grassMap.GetCellTypes();
	const std::size_t perCell = std::size_t(4 * std::max(turfsPerCell, 0));
	for (int cz = g.blockZ * BlockCells; cz < (g.blockZ + 1) * BlockCells; ++cz) {
		for (int cx = g.blockX * BlockCells; cx < (g.blockX + 1) * BlockCells; ++cx) {
			const int index = CellIndex(cx, cz);
			if (index < 0 || std::size_t(index) >= cells.size() || cells[std::size_t(index)] == 0)
				continue;
			const std::size_t at = g.vertices.size();
			// Resizing can move the vertices, so the write pointer is taken from data() only
			// afterwards.
			g.vertices.resize(at + perCell);
			DrawBillboard(cx, cz, GetGrassBlockCamDist(cx, cz, false, camPos), g.vertices.data() + at);
		}
	}
}

// Workers change the listed blocks without locks, which relies on no block being in the list
// twice. The camera position is read once, before the loop, so all blocks are built for the same
// view.
void CGrassDrawer::UpdateFarBlocks(const std::vector<GrassStruct*>& blockList)
{
	if (!billboardsDirty)
		return;
	billboardsDirty = false;
	const float3 camPos = ActiveCameraPos();
	ForBillboards(int(blockList.size()), [&](int i) { UpdateFarBlock(*blockList[std::size_t(i)], camPos); });
}

void CGrassDrawer::DrawFarBillboards(const std::vector<GrassStruct*>& blockList)
{
	UpdateFarBlocks(blockList);
	// One draw call per block, in the order given. Blocks whose cells are all bare have no
	// vertices and are skipped by DrawBillboardArray.
	for (const GrassStruct* g : blockList)
		DrawBillboardArray(g->vertices);
}

// Builds the three programs and sets the uniforms that stay the same between frames. On the first
// failure grass is disabled and the remaining entries stay null, which is why Draw must test
// grassDisabled before it enables a program.
void CGrassDrawer::LoadGrassShaders()
{
	CShaderHandler* sh = CShaderHandler::GetInstance();
	programs.fill(nullptr);
	for (int i = 0; i < GRASS_PROGRAM_LAST; ++i) {
		const SProgramDef& def = ProgramDefs[i];
		Shader::IProgramObject* po = sh->CreateProgramObject(GrassDrawerClass, std::string(def.shaderName) + "GLSL");
		po->AttachShaderObject(
		    CShaderHandler::CreateShaderObject("GLSL/GrassVertProg.glsl", def.defines, GL_VERTEX_SHADER));
		po->AttachShaderObject(
		    CShaderHandler::CreateShaderObject("GLSL/GrassFragProg.glsl", def.defines, GL_FRAGMENT_SHADER));
		// Starting values only: EnableShader sets both flags anew before each pass.
		po->GetFlags().Set("HAVE_INFOTEX", false);
		po->GetFlags().Set("HAVE_SHADOWS", false);
		po->Link();
		po->Enable();
		// Both map sizes are passed as reciprocals in world units, at 8 units a square: a mapx of
		// 512 gives 1 / 4096. Multiplying by them takes a world position to a 0 to 1 range.
		po->SetUniform("mapSizePO2", 1.0f / float(mapDims.pwr2mapx * 8), 1.0f / float(mapDims.pwr2mapy * 8));
		po->SetUniform("mapSize", 1.0f / float(mapDims.mapx * 8), 1.0f / float(mapDims.mapy * 8));
		// These numbers are texture units and must match the glActiveTexture calls of the setup
		// methods.
		po->SetUniform("bladeTex", 0);
		po->SetUniform("grassShadingTex", 1);
		po->SetUniform("shadingTex", 2);
		po->SetUniform("infoMap", 3);
		po->SetUniform("shadowMap", 4);
		po->SetUniform("specularTex", 5);
		po->SetUniform("shadowColorTex", 6);
		po->SetUniform("infoTexIntensityMul", 1.0f);
		SetShadowUniforms(po);
		po->Disable();
		// Stored before the test below, so that the destructor finds something to release after a
		// failure.
		programs[std::size_t(i)] = po;
		// the shadow program is never drawn with, but a driver that cannot build it disables grass too
		if (!po->Validate() || !po->IsValid()) {
			grassDisabled = true;
			return;
		}
	}
}

// Makes the program current and passes what can change between frames. It is remembered in
// activeProgram for the reset methods to disable, so each call needs its reset before the next
// one.
void CGrassDrawer::EnableShader(GrassShaderProgram program)
{
	activeProgram = programs[std::size_t(program)];
	Shader::IProgramObject* po = activeProgram;
	const bool infoTex = infoTextureHandler != nullptr && infoTextureHandler->IsEnabled();
	po->GetFlags().Set("HAVE_INFOTEX", infoTex);
	po->GetFlags().Set("HAVE_SHADOWS", ShadowsLoaded());
	po->Enable();

	const std::optional<STerrainView> cam = ActiveTerrainView();
	const float3 pos = cam.has_value() ? cam->pos : float3();
	const float3 dir = cam.has_value() ? cam->forward : float3(0.0f, 0.0f, 1.0f);
	// the view matrix's rows are the camera's right and up axes
	const CMatrix44f view = cam.has_value() ? cam->viewMatrix : CMatrix44f();
	// The matrix is stored by columns, so a row is read in steps of four. Without a camera the
	// identity gives right (1, 0, 0) and up (0, 1, 0).
	const float3 right(view.m[0], view.m[4], view.m[8]);
	const float3 up(view.m[1], view.m[5], view.m[9]);
	const float waveScale = (mapInfo != nullptr) ? mapInfo->grass.bladeWaveScale : 1.0f;
	const float3 wind = envResHandler.GetCurrentWindVec() * waveScale;
	const float timeOffset = (globalRendering != nullptr) ? globalRendering->timeOffset : 0.0f;
	const float4 sun = (ISky::sky != nullptr) ? ISky::sky->GetLight()->GetLightDir() : float4(0.0f, 1.0f, 0.0f, 1.0f);
	const CSunLighting& sl = *sunLightingInst;

	// The simulation frame plus the fraction shown between two frames, so that movement does not
	// advance in whole steps.
	po->SetUniform("frame", float((gs != nullptr) ? gs->frameNum : 0) + timeOffset);
	po->SetUniform("windSpeed", wind.x, wind.y, wind.z);
	po->SetUniform("camPos", pos.x, pos.y, pos.z);
	po->SetUniform("camDir", dir.x, dir.y, dir.z);
	po->SetUniform("camUp", up.x, up.y, up.z);
	po->SetUniform("camRight", right.x, right.y, right.z);
	po->SetUniform("infoTexIntensityMul",
	               (infoTextureHandler != nullptr && infoTextureHandler->InMetalMode()) ? 2.0f : 1.0f);
	SetShadowUniforms(po);
	po->SetUniform("ambientLightColor", sl.modelAmbientColor.x, sl.modelAmbientColor.y, sl.modelAmbientColor.z);
	po->SetUniform("diffuseLightColor", sl.modelDiffuseColor.x, sl.modelDiffuseColor.y, sl.modelDiffuseColor.z);
	po->SetUniform("specularLightColor", sl.modelSpecularColor.x, sl.modelSpecularColor.y, sl.modelSpecularColor.z);
	po->SetUniform("sunDir", sun.x, sun.y, sun.z);
}

// Pushes both matrix stacks and leaves the modelview stack current with unit 0 active, which
// DrawNear and ResetGlStateNear rely on.
void CGrassDrawer::SetupGlStateNear()
{
	const unsigned info = (infoTextureHandler != nullptr) ? infoTextureHandler->GetCurrentInfoTexture() : 0;
	glActiveTexture(GL_TEXTURE0);
	glBindTexture(GL_TEXTURE_2D, bladeTexture);
	glActiveTexture(GL_TEXTURE1);
	glBindTexture(GL_TEXTURE_2D, CMapRenderer::Get()->GetGrassShadingTexture());
	glActiveTexture(GL_TEXTURE2);
	glBindTexture(GL_TEXTURE_2D, CMapRenderer::Get()->GetShadingTexture());
	glActiveTexture(GL_TEXTURE3);
	glBindTexture(GL_TEXTURE_2D, info);
	glActiveTexture(GL_TEXTURE5);
	glBindTexture(GL_TEXTURE_CUBE_MAP, cubeMapHandler.GetSpecularTextureID());

	EnableShader(GRASS_PROGRAM_NEAR);
	if (ShadowsLoaded()) {
		shadowHandler.SetupShadowTexSampler(GL_TEXTURE4);
		glActiveTexture(GL_TEXTURE6);
		glBindTexture(GL_TEXTURE_2D, shadowHandler.colorTexture);
	}

	const std::optional<STerrainView> cam = ActiveTerrainView();
	const CMatrix44f view = cam.has_value() ? cam->viewMatrix : CMatrix44f();
	// The view goes into the projection and the modelview starts as the identity, so during
	// DrawNear the modelview holds just the turf's placement in the world.
	glMatrixMode(GL_PROJECTION);
	glPushMatrix();
	glMultMatrixf(view.m);
	glMatrixMode(GL_MODELVIEW);
	glPushMatrix();
	glLoadIdentity();

	glActiveTexture(GL_TEXTURE0);
	// Blades are solid geometry that writes depth, so they need no sorting.
	glDisable(GL_BLEND);
	glDisable(GL_ALPHA_TEST);
	glDepthMask(GL_TRUE);
	if (ISky::sky != nullptr)
		ISky::sky->SetupFog();
}

// Must follow SetupGlStateNear in the same frame, as it pops the two matrices pushed there and
// disables the program enabled there.
void CGrassDrawer::ResetGlStateNear()
{
	activeProgram->Disable();
	if (ShadowsLoaded()) {
		glActiveTexture(GL_TEXTURE4);
		glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
		// Turns off depth comparison on the texture bound to unit 4, so that later readers get
		// plain depth values. The parameters belong to the texture and would otherwise outlast
		// this pass.
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
		glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_LUMINANCE);
		glActiveTexture(GL_TEXTURE0);
	}
	glMatrixMode(GL_PROJECTION);
	glPopMatrix();
	glMatrixMode(GL_MODELVIEW);
	glPopMatrix();
	glDisable(GL_TEXTURE_2D);
	glEnable(GL_BLEND);
}

// Same matrix arrangement as for the blades, but with blending. Depth is tested and not written,
// since the clear parts of a billboard would otherwise hide the grass drawn behind it afterwards.
void CGrassDrawer::SetupGlStateFar()
{
	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	glDepthMask(GL_FALSE);

	const std::optional<STerrainView> cam = ActiveTerrainView();
	const CMatrix44f view = cam.has_value() ? cam->viewMatrix : CMatrix44f();
	glMatrixMode(GL_PROJECTION);
	glPushMatrix();
	glMultMatrixf(view.m);
	glMatrixMode(GL_MODELVIEW);
	glPushMatrix();
	glLoadIdentity();

	EnableShader(GRASS_PROGRAM_DIST);

	const unsigned info = (infoTextureHandler != nullptr) ? infoTextureHandler->GetCurrentInfoTexture() : 0;
	glActiveTexture(GL_TEXTURE0);
	// Unit 0 now holds the billboard image; both programs read it through the sampler named
	// bladeTex.
	glBindTexture(GL_TEXTURE_2D, billboardTexture);
	glActiveTexture(GL_TEXTURE1);
	glBindTexture(GL_TEXTURE_2D, CMapRenderer::Get()->GetGrassShadingTexture());
	glActiveTexture(GL_TEXTURE2);
	glBindTexture(GL_TEXTURE_2D, CMapRenderer::Get()->GetShadingTexture());
	glActiveTexture(GL_TEXTURE3);
	glBindTexture(GL_TEXTURE_2D, info);
	if (ShadowsLoaded()) {
		shadowHandler.SetupShadowTexSampler(GL_TEXTURE4);
		glActiveTexture(GL_TEXTURE6);
		glBindTexture(GL_TEXTURE_2D, shadowHandler.colorTexture);
	}
	glActiveTexture(GL_TEXTURE0);
}

// Pops what SetupGlStateFar pushed and restores the shadow texture's parameters as the near reset
// does.
void CGrassDrawer::ResetGlStateFar()
{
	activeProgram->Disable();
	glMatrixMode(GL_PROJECTION);
	glPopMatrix();
	glMatrixMode(GL_MODELVIEW);
	glPopMatrix();
	if (ShadowsLoaded()) {
		glActiveTexture(GL_TEXTURE4);
		glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
		glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_LUMINANCE);
		glActiveTexture(GL_TEXTURE0);
	}
	// Without this, later passes could not write depth and a depth clear would have no effect.
	// Blending is left on, as after the near pass.
	glDepthMask(GL_TRUE);
	glDisable(GL_ALPHA_TEST);
}
