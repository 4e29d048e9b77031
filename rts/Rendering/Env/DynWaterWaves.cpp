// The dynamic water's step per simulation frame: the window follows the camera,
// wakes and splashes are stamped into the heights, the detail normals are drawn
// again and three passes advance the waves; and the meshes the surface is drawn with.
#include "Rendering/Env/DynWater.h"

#include "Map/ReadMap.h"
#include "Map/TerrainView.h"
#include "Rendering/Env/MapRendering.h"
#include "Rendering/GL/VertexArray.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Map/MapRenderer.h"
#include "Rendering/Units/UnitDrawer.h"
#include "Rendering/Units/UnitDrawerData.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Log/ILog.h"

#include <algorithm>
#include <cmath>

namespace {
// Texture coordinates are pulled in from 0 and 1 by a tenth of a texel of the 1024-texel wave
// textures: 0.1 / 1024 = 0.0000977.
constexpr float Lo = 0.0000976562f;
constexpr float Hi = 0.9999024f;
// World units per mesh cell, and also per wave texel: 5120 / 1024 = 5, so the finest mesh level
// has one cell per texel.
constexpr int Grid = 5;

void CollectWakeUnits(const CUnitDrawerData& data, std::vector<SWakeUnit>& out)
{
	const int allyTeam = data.GetViewer().allyTeam;
	for (const CUnit* u : data.GetAllObjects()) {
		SWakeUnit w;
		w.speedModClass = (u->moveDef != nullptr) ? int(u->moveDef->speedModClass) : -1;
		w.pos = u->pos;
		w.frontDir = u->frontdir;
		w.rightDir = u->rightdir;
		w.speed = float3(u->speed);
		w.radius = u->radius;
		w.mass = u->mass;
		w.inWater = (u->physicalState & CSolidObject::PHYS_IN_WATER) != 0;
		w.underWater = (u->physicalState & CSolidObject::PHYS_UNDER_WATER) != 0;
		// The ally team is checked before it indexes losStatus. A viewer without a valid team gets
		// 0, and WakeOf then draws a wake only under full view.
		w.losStatus = (allyTeam >= 0 && std::size_t(allyTeam) < CUnitLosEntries::size())
		                  ? u->losStatus[std::size_t(allyTeam)]
		                  : 0;
		out.push_back(w);
	}
}

// Clamps one axis to the map and truncates it to a multiple of 80. With 1024 squares hi is 5632,
// so a camera at 5000 gives 62 * 80 = 4960. The lower bound is applied last, so it wins on a map
// narrower than the window. The step of 80 is 16 wave texels, so the window moves by whole texels.
float SnapAxis(float cam, int mapSquares)
{
	const float hi = float(mapSquares * 8 - CDynWater::HalfWindow);
	return 80.0f * std::trunc(std::max(std::min(cam, hi), float(CDynWater::HalfWindow)) / 80.0f);
}

void OrthoUnit()
{
	glMatrixMode(GL_PROJECTION);
	glLoadIdentity();
	__tarnel_gluOrtho2D(0.0, 1.0, 0.0, 1.0);
	glMatrixMode(GL_MODELVIEW);
	glLoadIdentity();
}

void VertexParam(int index, float x, float y, float z = 0.0f, float w = 0.0f)
{
	glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, GLuint(index), x, y, z, w);
}

void BindPrograms(GLuint fp, GLuint vp)
{
	glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, fp);
	glEnable(GL_FRAGMENT_PROGRAM_ARB);
	glBindProgramARB(GL_VERTEX_PROGRAM_ARB, vp);
	glEnable(GL_VERTEX_PROGRAM_ARB);
}

void UnbindPrograms()
{
	glDisable(GL_FRAGMENT_PROGRAM_ARB);
	glDisable(GL_VERTEX_PROGRAM_ARB);
}

void BindUnit(int unit, GLuint tex)
{
	glActiveTexture(GLenum(GL_TEXTURE0 + unit));
	glBindTexture(GL_TEXTURE_2D, tex);
}

// Binds the texture on whichever unit is active, so callers must select the unit first and rebind
// it afterwards if it served a pass.
void SetFilter(GLuint tex, GLint filter)
{
	glBindTexture(GL_TEXTURE_2D, tex);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

/// The strips that stitch a cell of a coarser ring to the finer ring inside it.
void StitchCell(CVertexArray& va, char side, float x0, float x1, float xm, float z0, float z1, float zm)
{
	const auto strip = [&](std::initializer_list<std::pair<float, float>> vs) {
		for (const auto& [x, z] : vs)
			va.AddVertexQ0(x, 0.0f, z);
		va.EndStrip();
	};
	// The side tells where the finer ring lies: A has it at x0, B at x1, C at z0, the default at
	// z1. That edge is split at its midpoint to share the finer ring's vertices, while the
	// opposite edge stays whole to match the coarser neighbour. Without the split, cracks would
	// open between levels.
	switch (side) {
	case 'A':
		strip({{x0, z0}, {x0, zm}, {xm, z0}, {xm, zm}});
		strip({{x0, zm}, {x0, z1}, {xm, zm}, {xm, z1}});
		strip({{xm, z1}, {x1, z1}, {xm, zm}, {x1, z0}, {xm, z0}});
		break;
	case 'B':
		strip({{x1, zm}, {x1, z0}, {xm, zm}, {xm, z0}});
		strip({{x1, z1}, {x1, zm}, {xm, z1}, {xm, zm}});
		strip({{xm, z0}, {x0, z0}, {xm, zm}, {x0, z1}, {xm, z1}});
		break;
	case 'C':
		strip({{x0, z0}, {x0, zm}, {xm, z0}, {xm, zm}, {x1, z0}, {x1, zm}});
		strip({{x0, zm}, {x0, z1}, {xm, zm}, {x1, z1}, {x1, zm}});
		break;
	default:
		strip({{x0, zm}, {x0, z1}, {xm, zm}, {xm, z1}, {x1, zm}, {x1, z1}});
		strip({{x1, zm}, {x1, z0}, {xm, zm}, {x0, z0}, {x0, zm}});
		break;
	}
}
} // namespace

std::pair<int, int> CDynWater::LevelSpan(int c, int t, int windowLo, int windowHi)
{
	// p is 1 when c is an odd multiple of t, otherwise 0. It shifts the span so that both ends are
	// multiples of 2t, which lets the next level meet them. For c = 501 and t = 1 the span is 342
	// to 660. The next level has its centre at 500 and its hole cells starting at 340 to 660, so
	// its stitch cells 340-342 and 660-662 touch exactly those ends.
	const int p = (c - 2 * t * (c / (2 * t))) / t;
	return {std::max(c - (158 + p) * t, windowLo), std::min(c + (160 - p) * t, windowHi)};
}

float3 CDynWater::WindowCentre(const float3& cam, int mapx, int mapy, float y)
{
	return {SnapAxis(cam.x, mapx), y, SnapAxis(cam.z, mapy)};
}

std::optional<CDynWater::SSplash> CDynWater::SplashOf(const Explosion& e, const float3& centre)
{
	// The distance is tested per axis, so the reach is a square. It ends 50 units inside the
	// window's edge.
	if (std::fabs(e.pos.x - centre.x) > StampReach || std::fabs(e.pos.z - centre.z) > StampReach)
		return std::nullopt;
	SSplash s;
	s.y = e.pos.y;
	s.k = 1.01f;
	if (s.y < 0.0f) {
		// This must look at the signed height before the next step folds it. Explosions deeper
		// than half their radius get a third strength value slightly below the first instead of
		// slightly above it.
		if (s.y < -e.radius / 2.0f)
			s.k = 0.99f;
		// Depth becomes a positive distance counted at half weight, so an explosion under water
		// keeps more of its splash than one equally high above it.
		s.y = -s.y / 2.0f;
	}
	s.r = e.radius - s.y;
	// s.y is no longer negative here, so passing this test means e.radius is at least 8 and the
	// division below cannot be by zero.
	if (s.r < 8.0f)
		return std::nullopt;
	// Strength shrinks with the share of the radius left at the surface. With radius 100 and y =
	// -60, s.y becomes 30, s.r 70, and s.a 0.35 times the strength.
	s.a = (s.r / e.radius) * e.strength * 0.5f;
	s.x = e.pos.x;
	s.z = e.pos.z;
	return s;
}

std::optional<CDynWater::SWakeQuad> CDynWater::WakeOf(const SWakeUnit& u, const float3& centre, bool fullView)
{
	if (u.speedModClass != 2 && u.speedModClass != 3)
		return std::nullopt;
	if (std::fabs(u.pos.x - centre.x) > StampReach || std::fabs(u.pos.z - centre.z) > StampReach)
		return std::nullopt;
	// Bit 0 of losStatus must be set unless the viewer has full view, so wakes do not give away
	// unseen units.
	if ((u.losStatus & 1) == 0 && !fullView)
		return std::nullopt;
	const bool boat = (u.speedModClass == 3);
	if (boat && (!u.inWater || u.underWater))
		return std::nullopt;
	// A hovercraft marks the water only while its height is strictly between -4 and 4.
	if (!boat && (u.pos.y <= -4.0f || u.pos.y >= 4.0f))
		return std::nullopt;
	// The fourth root flattens the effect of mass: 10000 gives 10, and sixteen times that mass
	// only doubles it.
	const float m = std::sqrt(std::sqrt(u.mass));
	const float3 f = u.frontDir * (u.radius * 0.75f);
	const float3 r = u.rightDir * (u.radius * (boat ? 0.18f : 0.75f));
	SWakeQuad q;
	q.boat = boat;
	// The corners run around the quad from front right to rear right, in the order AddShipWakes
	// pairs them with TexS and TexT. Changing one order without the other would twist or turn the
	// shape.
	q.corners = {u.pos + f + r, u.pos + f - r, u.pos - f - r, u.pos - f + r};
	// A boat's second value grows with its horizontal speed and is 0 at rest. At mass 10000 and
	// speed (3, 0, 4) it is 0.04 * 5 * 10 = 2. A hovercraft's values depend on mass alone.
	q.strength = boat ? float3(m, 0.04f * std::sqrt(u.speed.x * u.speed.x + u.speed.z * u.speed.z) * m, m)
	                  : float3(0.4f * m, 0.02f * m, 0.4f * m);
	return q;
}

// Splits the unit square by how far the window moved. For dx = 80 the main square ends at x = 1 -
// 80 / 5120 = 0.984375 and stripX takes the rest; for dx = -80 it starts at 0.015625 and stripX
// lies before it. With no movement there are no strips. After a jump longer than the window, a
// strip alone spans the whole range.
CDynWater::SUpdateSquares CDynWater::UpdateSquares(float dx, float dz)
{
	SUpdateSquares s;
	const float x0 = std::max(-dx / float(WindowSize), 0.0f);
	const float z0 = std::max(-dz / float(WindowSize), 0.0f);
	const float x1 = std::min(1.0f - dx / float(WindowSize), 1.0f);
	const float z1 = std::min(1.0f - dz / float(WindowSize), 1.0f);
	s.main = {x0, z0, x1, z1};
	if (x0 > 0.0f)
		s.stripX = {0.0f, 0.0f, x0, 1.0f};
	else if (x1 < 1.0f)
		s.stripX = {x1, 0.0f, 1.0f, 1.0f};
	// stripZ is limited to the main square's x range, because stripX already takes the full height
	// including the corner. The two never overlap.
	if (z0 > 0.0f)
		s.stripZ = {x0, 0.0f, x1, z0};
	else if (z1 < 1.0f)
		s.stripZ = {x0, z1, x1, 1.0f};
	return s;
}

float3 CDynWater::BuildSurface(CVertexArray& va, const float3& cam, int mapx, int mapy)
{
	va.Initialize();
	const float3 centre = WindowCentre(cam, mapx, mapy);
	// The window in grid cells, 512 to each side of the centre. The centre is a multiple of 16
	// cells, so these bounds are too.
	const int wx0 = int(centre.x / float(Grid) - 512.0f);
	const int wx1 = int(centre.x / float(Grid) + 512.0f);
	const int wz0 = int(centre.z / float(Grid) - 512.0f);
	const int wz1 = int(centre.z / float(Grid) + 512.0f);
	const int camX = int(cam.x / float(Grid));
	const int camZ = int(cam.z / float(Grid));
	// Each level doubles the cell size and surrounds the previous one. With the camera near the
	// window centre, level 4 already reaches at least 632 cells, past the 512 of the window, so
	// levels 8 and up fall wholly into their holes and add nothing. They matter when the camera is
	// far off centre, as near a map edge.
	for (int t = 1; t <= 32; t *= 2) {
		const int h = t / 2;
		const int cz = t * (camZ / t);
		const int cx = t * (camX / t);
		const auto [zStart, zEnd] = LevelSpan(cz, t, wz0, wz1);
		const auto [xStart, xEnd] = LevelSpan(cx, t, wx0, wx1);
		if (zStart >= zEnd)
			continue;
		// The hole left for the finer level, in grid units. Its border cells are stitched and the
		// cells inside it skipped; level 1 has no hole.
		const int hx0 = cx - 160 * h;
		const int hx1 = cx + 160 * h;
		const int hz0 = cz - 160 * h;
		const int hz1 = cz + 160 * h;
		for (int z = zStart; z < zEnd; z += t) {
			// Reserves for the worst case, where every cell of the row is a stitch cell: sides A
			// and B emit 13 vertices in 3 strips.
			va.EnlargeArrays(unsigned((xEnd - xStart) / t + 1) * 13, unsigned((xEnd - xStart) / t + 1) * 3, 3);
			bool open = false;
			const float z0 = float(Grid * z);
			const float z1 = float(Grid * (z + t));
			const float zm = float(Grid * (z + h));
			for (int x = xStart; x < xEnd; x += t) {
				const float x0 = float(Grid * x);
				const float x1 = float(Grid * (x + t));
				if (t > 1 && x >= hx0 && x <= hx1 && z >= hz0 && z <= hz1) {
					// The running strip is closed before the hole, otherwise its triangles would
					// stretch across it.
					if (open)
						va.EndStrip();
					open = false;
					// Corner cells match two sides; x is tested first, so they are stitched as A
					// or B. Zero marks a cell inside the hole, which the finer level covers.
					const char side = (x == hx1) ? 'A' : (x == hx0) ? 'B' : (z == hz1) ? 'C' : (z == hz0) ? 'D' : 0;
					if (side != 0)
						StitchCell(va, side, x0, x1, float(Grid * (x + h)), z0, z1, zm);
					continue;
				}
				// A strip starts with the cell's left edge, and each further cell adds just its
				// right edge.
				if (!open) {
					va.AddVertexQ0(x0, 0.0f, z0);
					va.AddVertexQ0(x0, 0.0f, z1);
					open = true;
				}
				va.AddVertexQ0(x1, 0.0f, z0);
				va.AddVertexQ0(x1, 0.0f, z1);
			}
			if (open)
				va.EndStrip();
		}
	}
	return centre;
}

void CDynWater::BuildOuterSurface(CVertexArray& va, const float3& centre)
{
	va.Initialize();
	// Room for nine blocks of 16 x 16 quads with 4 vertices. Eight are filled, which takes 8192.
	va.EnlargeArrays(9216, 1, 3);
	const float baseX = centre.x - float(HalfWindow + WindowSize);
	const float baseZ = centre.z - float(HalfWindow + WindowSize);
	constexpr float Quad = 320.0f;
	for (int bz = 0; bz < 3; ++bz) {
		for (int bx = 0; bx < 3; ++bx) {
			// The middle block is the window itself, which BuildSurface covers.
			if (bx == 1 && bz == 1)
				continue;
			for (int qz = 0; qz < 16; ++qz) {
				for (int qx = 0; qx < 16; ++qx) {
					const float x = baseX + float(bx * WindowSize) + float(qx) * Quad;
					const float z = baseZ + float(bz * WindowSize) + float(qz) * Quad;
					va.AddVertexQ0(x, 0.0f, z);
					va.AddVertexQ0(x + Quad, 0.0f, z);
					va.AddVertexQ0(x + Quad, 0.0f, z + Quad);
					va.AddVertexQ0(x, 0.0f, z + Quad);
				}
			}
		}
	}
}

void CDynWater::Update()
{
	if (!IsDrawable())
		return;
	// The old centre is kept before the new one is taken: the stamps are placed by it and
	// DrawWaves gets the shift from the difference.
	oldCamPosBig = camPosBig;
	const std::optional<STerrainView> v = ActiveTerrainView();
	// Without an active view the window stays at its last centre. Its y is passed through
	// unchanged.
	camPosBig = WindowCentre(v.has_value() ? v->pos : camPosBig, mapDims.mapx, mapDims.mapy, camPosBig.y);

	glDisable(GL_DEPTH_TEST);
	glDepthMask(GL_FALSE);
	glDisable(GL_BLEND);
	glDisable(GL_ALPHA_TEST);
	// Wakes and splashes go into the current heights first, and DrawWaves then advances them. The
	// detail normals must also be ready, since its second pass reads them.
	AddShipWakes();
	AddExplosions();
	DrawDetailNormalTex();
	DrawWaves();
	glEnable(GL_DEPTH_TEST);
	glDepthMask(GL_TRUE);
}

void CDynWater::BindTarget(std::uint32_t tex, const char* format, const char* step)
{
	glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
	glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
	// An incomplete framebuffer is only logged and the caller carries on. The format must take
	// step as its one string argument. The framebuffer stays bound until the caller unbinds it.
	if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
		LOG_SL("DynWater", L_WARNING, format, step);
}

void CDynWater::BeginStamps(std::uint32_t shape, const char* format, const char* step)
{
	BindTarget(waveTex1, format, step);
	glViewport(0, 0, WindowTexels, WindowTexels);
	glEnable(GL_BLEND);
	// Additive blending lets overlapping wakes and splashes sum up on top of the heights already
	// there.
	glBlendFunc(GL_ONE, GL_ONE);
	OrthoUnit();
	BindPrograms(dwAddSplashFP, dwAddSplashVP);
	glDisable(GL_CULL_FACE);
	VertexParam(10, 1.0f / float(WindowSize), 1.0f / float(WindowSize), 0.0f, 1.0f);
	// Scale and offset from world to window coordinates. The old centre is used because waveTex1
	// is still laid out for the old window until DrawWaves shifts it. With that centre at 4000, a
	// wake at x = 4000 lands at (4000 - 1440) / 5120 = 0.5.
	VertexParam(11, -(oldCamPosBig.x - float(HalfWindow)) / float(WindowSize),
	            -(oldCamPosBig.z - float(HalfWindow)) / float(WindowSize));
	BindUnit(0, shape);
}

void CDynWater::EndStamps()
{
	glBindFramebuffer(GL_FRAMEBUFFER, 0);
	glDisable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	UnbindPrograms();
	glFlush();
}

void CDynWater::AddShipWakes()
{
	// the units the unit drawer lists, as the viewer it draws this frame for sees them
	bool fullView = false;
	wakeUnits.clear();
	if (const CUnitDrawerData* data = CUnitDrawer::GetDrawerData(); data != nullptr) {
		fullView = data->GetViewer().fullView;
		CollectWakeUnits(*data, wakeUnits);
	}
	BeginStamps(boatShape, "[DynWater::%s] FBO not ready", "AddShipWakes");
	CVertexArray* boats = GetVertexArray();
	CVertexArray* hovers = GetVertexArray();
	boats->Initialize();
	hovers->Initialize();
	// The spare 4 vertices keep the reservation above zero when there are no units. A vertex takes
	// 8 floats: position, texture corner and strength.
	boats->EnlargeArrays(unsigned(wakeUnits.size()) * 4 + 4, 1, 8);
	hovers->EnlargeArrays(unsigned(wakeUnits.size()) * 4 + 4, 1, 8);
	static constexpr float TexS[4] = {0.0f, 1.0f, 1.0f, 0.0f};
	static constexpr float TexT[4] = {0.0f, 0.0f, 1.0f, 1.0f};
	for (const SWakeUnit& u : wakeUnits) {
		const std::optional<SWakeQuad> q = WakeOf(u, camPosBig, fullView);
		if (!q.has_value())
			continue;
		CVertexArray* va = q->boat ? boats : hovers;
		// The strength travels in the normal slot of the vertex.
		for (int i = 0; i < 4; ++i)
			va->AddVertexQTN(q->corners[size_t(i)], TexS[i], TexT[i], q->strength);
	}
	boats->DrawArrayTN(GL_QUADS);
	// The boats must be drawn before this, as the shape on unit 0 changes here.
	BindUnit(0, hoverShape);
	hovers->DrawArrayTN(GL_QUADS);
	EndStamps();
}

void CDynWater::AddExplosions()
{
	if (explosions.empty())
		return;
	BeginStamps(splashTex, "[DynWater::%s][1] FBO not ready", "AddExplosions");
	CVertexArray* va = GetVertexArray();
	va->Initialize();
	va->EnlargeArrays(unsigned(explosions.size()) * 4, 1, 8);
	for (const Explosion& e : explosions) {
		const std::optional<SSplash> s = SplashOf(e, camPosBig);
		if (!s.has_value())
			continue;
		// The three strength values, packed into the normal like those of the wakes.
		const float3 n(s->a, 0.005f * s->a, s->k * s->a);
		va->AddVertexQTN(float3(s->x + s->r, s->y, s->z + s->r), 0.0f, 0.0f, n);
		va->AddVertexQTN(float3(s->x - s->r, s->y, s->z + s->r), 1.0f, 0.0f, n);
		va->AddVertexQTN(float3(s->x - s->r, s->y, s->z - s->r), 1.0f, 1.0f, n);
		va->AddVertexQTN(float3(s->x + s->r, s->y, s->z - s->r), 0.0f, 1.0f, n);
	}
	// The whole queue is dropped, including explosions SplashOf rejected, so each one stamps at
	// most once. The vertices are already in the array.
	explosions.clear();
	va->DrawArrayTN(GL_QUADS);
	EndStamps();
}

void CDynWater::DrawDetailNormalTex()
{
	// The same wave pattern goes on all eight units, one for each layer below.
	for (int unit = 0; unit < 8; ++unit)
		BindUnit(unit, rawBumpTexture);
	glActiveTexture(GL_TEXTURE0);
	BindTarget(detailNormalTex, "[DynWater::%s] FBO not ready", "DrawDetailNormalTex");
	glViewport(0, 0, 256, 256);
	// the first draw comes from UpdateWater, whose height copy left the projection elsewhere
	OrthoUnit();
	BindPrograms(dwDetailNormalFP, dwDetailNormalVP);

	struct SLayer {
		float vp[4];
		float fp[3];
	};
	static constexpr SLayer Layers[8] = {
	    {{5, 0, 0, 1.0f / 120}, {0.05f * 0.2f, 0, 0.7f}},
	    {{14, 0, 0, 1.0f / 90}, {0.05f * 0.2f, 0, 0.7f}},
	    {{29, 0, 0, 1.0f / 55}, {0.05f * 0.2f, 0, 0.7f}},
	    {{9, 4, 0, 1.0f / 100}, {0.05f * 0.2f, 0.05f * 0.01f, 0.4f}},
	    {{-5, 14, 0, 1.0f / 90}, {0.05f * 0.07f, 0.05f * 0.2f, 0.7f}},
	    {{27, 27, 0, 1.0f / 75}, {0.05f * 0.2f, 0.05f * 0.2f, 0.7f}},
	    {{-3, -5, 0, 1.0f / 100}, {0.05f * 0.12f, 0.05f * 0.2f, 0.7f}},
	    {{-10, 24, 0, 1.0f / 60}, {0.05f * 0.08f, 0.05f * 0.2f, 0.7f}},
	};
	// The frame number drives the animation; it is 0 while there is no game state.
	VertexParam(9, float((gs != nullptr) ? gs->frameNum : 0), 0.0f);
	for (int i = 0; i < 8; ++i) {
		const SLayer& l = Layers[i];
		VertexParam(10 + i, l.vp[0], l.vp[1], l.vp[2], l.vp[3]);
		glProgramEnvParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, GLuint(i), l.fp[0], l.fp[1], l.fp[2], 0.0f);
	}
	glBegin(GL_QUADS);
	glTexCoord2f(0.0f, 0.0f);
	glVertex3f(0.0f, 0.0f, 0.0f);
	glTexCoord2f(0.0f, 1.0f);
	glVertex3f(0.0f, 1.0f, 0.0f);
	glTexCoord2f(1.0f, 1.0f);
	glVertex3f(1.0f, 1.0f, 0.0f);
	glTexCoord2f(1.0f, 0.0f);
	glVertex3f(1.0f, 0.0f, 0.0f);
	glEnd();

	glBindFramebuffer(GL_FRAMEBUFFER, 0);
	UnbindPrograms();
	glFlush();
	// The draw filled only mip level 0, so the smaller levels are rebuilt each time, after the
	// framebuffer is released.
	glBindTexture(GL_TEXTURE_2D, detailNormalTex);
	glGenerateMipmap(GL_TEXTURE_2D);
}

void CDynWater::DrawWaves()
{
	// On entry waveTex1 holds the stamped heights, waveTex2 the velocities and waveTex3 the last
	// normals. Each pass writes into the texture whose content is no longer needed, and none reads
	// its own target.
	const float dx = camPosBig.x - oldCamPosBig.x;
	const float dz = camPosBig.z - oldCamPosBig.z;
	OrthoUnit();
	// SetFilter and the binds after it work on the active unit, so unit 0 is selected first.
	glActiveTexture(GL_TEXTURE0);
	SetFilter(waveTex3, GL_NEAREST);

	const float u = (camPosBig.x - float(HalfWindow)) / float(WindowSize);
	// Offsets to four neighbouring texels; the other four are their negatives.
	VertexParam(8, -1.0f / WindowTexels, 1.0f / WindowTexels);
	VertexParam(9, 0.0f, 1.0f / WindowTexels);
	VertexParam(10, 1.0f / WindowTexels, 1.0f / WindowTexels);
	VertexParam(11, 1.0f / WindowTexels, 0.0f);
	VertexParam(12, float(WindowSize) / (8.0f * float(mapDims.mapx + 1)),
	            float(WindowSize) / (8.0f * float(mapDims.mapy + 1)));
	VertexParam(13, (camPosBig.x - float(HalfWindow)) / (8.0f * float(mapDims.pwr2mapx)),
	            (camPosBig.z - float(HalfWindow)) / (8.0f * float(mapDims.pwr2mapy)));
	// The window's shift in texture units. A step of 80 is 1/64, exactly 16 texels, so with
	// nearest filtering the old state moves without being smeared.
	VertexParam(14, dx / float(WindowSize), dz / float(WindowSize));
	VertexParam(15, 4.0f * u, 4.0f * u);
	glViewport(0, 0, WindowTexels, WindowTexels);

	// pass 1: the new velocities from the heights and the old velocities
	BindTarget(waveTex3, "[DynWater::%s][1] FBO not ready", "DrawWaves");
	SetFilter(waveTex2, GL_NEAREST);
	SetFilter(waveTex1, GL_NEAREST);
	BindUnit(0, waveTex2);
	for (int unit = 1; unit <= 5; ++unit)
		BindUnit(unit, waveTex1);
	BindUnit(6, (CMapRenderer::Get() != nullptr) ? CMapRenderer::Get()->GetShadingTexture() : 0);
	BindPrograms(waveFP2, waveVP2);
	// In the strips both the old velocities and the old heights are replaced by zeros; the shading
	// texture on unit 6 stays.
	DrawUpdateSquare(dx, dz, {0, 1, 2, 3, 4, 5});
	glBindFramebuffer(GL_FRAMEBUFFER, 0);
	glFlush();

	// pass 2: the new heights
	BindTarget(waveTex2, "[DynWater::%s][2] FBO not ready", "DrawWaves");
	BindUnit(0, waveTex1);
	for (int unit = 1; unit <= 5; ++unit)
		BindUnit(unit, waveTex3);
	BindUnit(6, detailNormalTex);
	BindPrograms(waveFP, waveVP);
	// Only the old heights on unit 0 need zeroing in the strips. The new velocities on units 1 to
	// 5 were already written for the new window, strips included.
	DrawUpdateSquare(dx, dz, {0});
	glBindFramebuffer(GL_FRAMEBUFFER, 0);
	glFlush();

	// pass 3: the normals of the new heights
	glActiveTexture(GL_TEXTURE0);
	// The new heights switch to linear filtering for the normals; the next step sets them back to
	// nearest before its first pass.
	SetFilter(waveTex2, GL_LINEAR);
	for (int unit = 0; unit <= 3; ++unit)
		BindUnit(unit, waveTex2);
	// Clears what the second pass left on these units, which this pass does not use.
	for (int unit = 4; unit <= 6; ++unit)
		BindUnit(unit, 0);
	BindTarget(waveTex1, "[DynWater::%s][3] FBO not ready", "DrawWaves");
	BindPrograms(waveNormalFP, waveNormalVP);
	glProgramEnvParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, 0, 0.0f, 0.0f, 10.0f, 0.0f);
	glProgramEnvParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, 1, 10.0f, 0.0f, 0.0f, 0.0f);
	// One full quad is enough, as the new heights are already laid out for the new window.
	glBegin(GL_QUADS);
	glTexCoord2f(Lo, Lo);
	glVertex3f(0.0f, 0.0f, 0.0f);
	glTexCoord2f(Lo, Hi);
	glVertex3f(0.0f, 1.0f, 0.0f);
	glTexCoord2f(Hi, Hi);
	glVertex3f(1.0f, 1.0f, 0.0f);
	glTexCoord2f(Hi, Lo);
	glVertex3f(1.0f, 0.0f, 0.0f);
	glEnd();
	glBindFramebuffer(GL_FRAMEBUFFER, 0);
	glFlush();

	UnbindPrograms();
	// Counting down leaves unit 0 active for whatever draws next.
	for (int unit = 3; unit >= 0; --unit)
		BindUnit(unit, 0);
	// The names rotate instead of the contents being copied, restoring the roles the next step
	// expects: heights, velocities, normals.
	const std::uint32_t heights = waveTex2;
	const std::uint32_t velocities = waveTex3;
	const std::uint32_t normals = waveTex1;
	waveTex1 = heights;
	waveTex2 = velocities;
	waveTex3 = normals;
}

void CDynWater::DrawUpdateSquare(float dx, float dz, const std::vector<int>& units)
{
	const SUpdateSquares s = UpdateSquares(dx, dz);
	// The main square must come first, while the units still hold the previous state; the loop
	// below replaces it with zeros.
	DrawSingleUpdateSquare(s.main[0], s.main[1], s.main[2], s.main[3]);
	// new water enters at rest
	for (const int unit : units)
		BindUnit(unit, zeroTex);
	glActiveTexture(GL_TEXTURE0);
	for (const auto& strip : {s.stripX, s.stripZ})
		if (strip.has_value())
			DrawSingleUpdateSquare((*strip)[0], (*strip)[1], (*strip)[2], (*strip)[3]);
}

void CDynWater::DrawSingleUpdateSquare(float a, float b, float c, float d)
{
	// Maps 0..1 onto Lo..Hi, so 0.5 stays 0.5 and the edges keep just inside the texture. The
	// positions are not squeezed and still cover the full target.
	const auto tc = [](float p) { return Lo + (Hi - Lo) * p; };
	CVertexArray* va = GetVertexArray();
	va->Initialize();
	va->EnlargeArrays(4, 1, 5);
	va->AddVertexQT(float3(a, b, 0.0f), tc(a), tc(b));
	va->AddVertexQT(float3(a, d, 0.0f), tc(a), tc(d));
	va->AddVertexQT(float3(c, d, 0.0f), tc(c), tc(d));
	va->AddVertexQT(float3(c, b, 0.0f), tc(c), tc(b));
	va->DrawArrayT(GL_QUADS);
}
