#include "Rendering/EveryDebugOverlay.h"

#include "Map/ReadMap.h"
#include "Map/SmoothHeightMesh.h"
#include "Rendering/DebugDrawerAI.h"
#include "Rendering/DebugDrawerQuadField.h"
#include "Rendering/DebugVisibilityDrawer.h"
#include "Rendering/GLRecorder.h"
#include "Rendering/LineDrawer.h"
#include "Rendering/Map/ViewGround.h"
#include "Rendering/Map/ViewHeights.h"
#include "Rendering/SmoothHeightMeshDrawer.h"
#include "Sim/World/QuadField.h"

#include <cmath>
#include <string>

namespace {
constexpr int AITeam = 1;
} // namespace

CEveryDebugOverlay::CEveryDebugOverlay(const SOverlayView& v) : view(v)
{
	DebugColVolDrawer::enable = true;
	colVolContext.view = view;
	DebugDrawerQuadField::SetEnabled(true);
	DebugDrawerQuadField::instance->SetView(view);
	SmoothHeightMeshDrawer* mesh = SmoothHeightMeshDrawer::GetInstance();
	mesh->drawEnabled = true;
	mesh->SetView(view);
	DebugVisibilityDrawer::enable = true;
	DebugDrawerAI* ai = DebugDrawerAI::GetInstance();
	ai->ResetTeams(2);
	ai->SetEnabled(true);
	ai->teamHasSkirmishAI = [](int team) { return team == AITeam; };
	ai->measure.width = [](const std::string& text) { return 8.0f * float(text.size()); };
	ai->measure.height = [](const std::string&) { return 12.0f; };
	ai->SetGraphPos(AITeam, -0.5f, -0.5f);
	ai->SetGraphSize(AITeam, 1.0f, 1.0f);
	ai->SetGraphLineLabel(AITeam, 0, "frame");
}

CEveryDebugOverlay::~CEveryDebugOverlay()
{
	ownHeights.reset();
	DebugColVolDrawer::enable = false;
	DebugDrawerQuadField::SetEnabled(false);
	SmoothHeightMeshDrawer::FreeInstance();
	DebugVisibilityDrawer::enable = false;
	DebugDrawerAI* ai = DebugDrawerAI::GetInstance();
	ai->SetEnabled(false);
	ai->ResetTeams(0);
	ai->teamHasSkirmishAI = {};
	ai->measure = {};
	lineDrawer.Clear();
}

void CEveryDebugOverlay::StubGL(CGLRecorder& gl)
{
	GL_STUB(gl, MatrixMode);
	GL_STUB(gl, PushMatrix);
	GL_STUB(gl, PopMatrix);
	GL_STUB(gl, LoadIdentity);
	GL_STUB(gl, MultMatrixf);
	GL_STUB(gl, Translatef);
	GL_STUB(gl, Scalef);
	GL_STUB(gl, Ortho);
	GL_STUB(gl, Disable);
	GL_STUB(gl, Enable);
	GL_STUB(gl, Color4f);
	GL_STUB(gl, Rectf);
}

std::size_t CEveryDebugOverlay::DrawFrame(int frameNum)
{
	std::size_t drawn = 0;

	// Collision volumes: the walk hands over every cell, as a camera over the whole map would.
	colVolContext.frameNum = frameNum;
	colVol.context = &colVolContext;
	colVol.ResetState();
	for (int z = 0; z < quadField.GetNumQuadsZ(); ++z)
		for (int x = 0; x < quadField.GetNumQuadsX(); ++x)
			colVol.DrawQuad(x, z);
	colVol.context = nullptr;
	drawn += colVol.shapes.size();

	// Quad-field outlines, in the world and on the minimap, through the command lines.
	DebugDrawerQuadField::instance->DrawWorldPreUnit();
	DebugDrawerQuadField::instance->DrawInMiniMapBackground();
	for (const CLineDrawer::LinePair& strip : lineDrawer.solidStrips)
		drawn += strip.vertices.size() / 3;
	lineDrawer.Clear();

	// The smooth mesh and its pending chunks.
	SmoothHeightMeshDrawer* mesh = SmoothHeightMeshDrawer::GetInstance();
	drawn += SmoothHeightMeshDrawer::BuildMesh(smoothGround, 1.0f).verts.size();
	mesh->DrawInMiniMap();

	// The visibility grid with every cell seen, as boxes and as minimap cells.
	CDebugVisibilityDrawer& grid = DebugVisibilityDrawer::drawer;
	grid.ResetState();
	for (int z = 0; z < grid.numQuadsZ; ++z)
		for (int x = (z + frameNum) % 2; x < grid.numQuadsX; x += 2)
			grid.DrawQuad(x, z);
	drawn += DebugVisibilityDrawer::WorldBoxes(grid, [](float x, float z) {
		         return ViewGround::GetHeightReal(x, z);
	         }).verts.size();
	// The match draws no map, so nothing made the view's copy of the heights: the
	// overlays' own, made once as a loaded map's is (a copy a frame spent about two
	// fifths of a sanitized match on copying the map). Nothing moves the copy on, so
	// every frame sees the cells as a freshly loaded map shows them.
	if (CViewHeights::Get() == nullptr && readMap != nullptr)
		ownHeights.emplace(*readMap);
	const CViewHeights* heights = CViewHeights::Get();
	const int patchesX = heights != nullptr ? heights->GetPatchCountX() : 0;
	const int patchesZ = heights != nullptr ? heights->GetPatchCountZ() : 0;
	drawn += DebugVisibilityDrawer::MinimapCells(grid, [heights, patchesX, patchesZ](int px, int pz) {
		         if (px < 0 || pz < 0 || px >= patchesX || pz >= patchesZ)
			         return std::nanf("");
		         const float3& info = heights->GetHeightInfo(px, pz);
		         return info.y < info.x ? std::nanf("") : info.y;
	         }).verts.size();

	// A skirmish AI's graph gains a point a frame.
	DebugDrawerAI* ai = DebugDrawerAI::GetInstance();
	ai->AddGraphPoint(AITeam, 0, float(frameNum), float(frameNum % 17));
	if (const DebugDrawerAI::Graph* g = ai->GetGraph(AITeam)) {
		for (const DebugDrawerAI::SDrawCall& call : g->Build(800.0f, 600.0f).calls)
			drawn += call.verts.size();
	}
	return drawn;
}
