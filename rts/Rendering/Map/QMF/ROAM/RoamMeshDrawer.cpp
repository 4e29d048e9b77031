/*
 * Keeps two grids of ROAM patches, index 0 for the camera passes and index 1 for the shadow pass,
 * and draws the one the pass asks for. On the normal and shadow passes DrawMesh first updates the
 * active camera's set, where UpdateSet keeps, refines or rebuilds the triangulation; other passes
 * only refresh visibility. A rebuild runs in a fixed order: Reset, Tessellate, index generation,
 * upload. Height changes go to the patches of both grids and flag each set, so that its next
 * update cannot take the early exit.
 */
#include "Rendering/Map/QMF/ROAM/RoamMeshDrawer.h"

#include "LuaHosting/EventHandler.h"
#include "Rendering/Map/QMF/QMFGroundDrawer.h"
#include "Map/ReadMap.h"
#include "Map/TerrainView.h"
#include "Rendering/GlobalRendering.h"
#include "System/Log/ILog.h"
#include "System/TimeProfiler.h"
#include "System/Threading/ThreadPool.h"

#include "streflop/streflop_math.h"

#include <algorithm>
#include <set>

LOG_REGISTER_SECTION_GLOBAL("RoamMeshDrawer")

namespace {
constexpr int PatchSize = Patch::PATCH_SIZE;

/// Each perimeter patch once, corners first, in the order the skirt is listed.
std::vector<Patch*> ListBorderPatches(std::vector<std::unique_ptr<Patch>>& grid, int nx, int ny)
{
	std::vector<Patch*> list;
	if (nx <= 0 || ny <= 0)
		return list;
	// On a grid one patch wide or high the corners coincide, so the set drops repeats that would
	// draw a skirt twice. A 3 by 2 grid gives (0,0), (2,0), (0,1), (2,1), then (1,0) and (1,1).
	std::set<int> seen;
	const auto add = [&](int x, int y) {
		const int idx = y * nx + x;
		if (seen.insert(idx).second)
			list.push_back(grid[size_t(idx)].get());
	};
	add(0, 0);
	add(nx - 1, 0);
	add(0, ny - 1);
	add(nx - 1, ny - 1);
	for (int y = 1; y < ny - 1; ++y) {
		add(0, y);
		add(nx - 1, y);
	}
	for (int x = 1; x < nx - 1; ++x) {
		add(x, 0);
		add(x, ny - 1);
	}
	return list;
}
} // namespace

CRoamMeshDrawer::CRoamMeshDrawer(CQMFGroundDrawer* gd)
    : CEventClient("[CRoamMeshDrawer]", 271989, false), groundDrawer(gd)
{
	SetReadAllyTeam(AllAccessTeam);
	eventHandler.AddClient(this);

	CTriNodePool::InitPools(false, InitialPoolSize);
	CTriNodePool::InitPools(true, InitialPoolSize);

	numPatchesX = mapDims.mapx / PatchSize;
	numPatchesY = mapDims.mapy / PatchSize;
	// The stored camera state means nothing before a first update, so both sets are made to build
	// whatever it holds.
	forceNextTesselation[0] = forceNextTesselation[1] = true;

	for (int s = 0; s < 2; ++s) {
		auto& grid = patchMeshGrid[s];
		grid.reserve(size_t(numPatchesX) * numPatchesY);
		for (int i = 0; i < numPatchesX * numPatchesY; ++i)
			grid.push_back(std::make_unique<Patch>());
		patchVisFlags[s].assign(grid.size(), 0);
		for (int y = 0; y < numPatchesY; ++y) {
			for (int x = 0; x < numPatchesX; ++x) {
				Patch& p = *grid[size_t(y) * numPatchesX + x];
				p.Init(groundDrawer, PatchSize * x, PatchSize * y);
				p.ComputeVariance();
			}
		}
		// These are raw pointers into the grid's unique_ptrs; they stay valid because the grid is
		// not altered after construction.
		borderPatches[s] = ListBorderPatches(grid, numPatchesX, numPatchesY);
	}
}

CRoamMeshDrawer::~CRoamMeshDrawer()
{
	eventHandler.RemoveClient(this);
}

void CRoamMeshDrawer::Reset(bool shadowPass)
{
	// The pool and the roots must be reset together, or the old trees would still point at nodes
	// that are being handed out again.
	CTriNodePool::ResetAll(shadowPass);
	auto& grid = patchMeshGrid[shadowPass];
	const int nx = numPatchesX, ny = numPatchesY;
	for (int y = 0; y < ny; ++y) {
		for (int x = 0; x < nx; ++x) {
			Patch& p = *grid[size_t(y) * nx + x];
			p.Reset();
			// The roots are linked across patch borders so that a split can reach the adjoining
			// patch. Each pass through the loop writes only the links of its own patch, after
			// resetting it, so resetting the next patch cannot undo them.
			if (x > 0)
				p.GetBaseLeft()->LeftNeighbor = grid[size_t(y) * nx + x - 1]->GetBaseRight();
			if (x < nx - 1)
				p.GetBaseRight()->LeftNeighbor = grid[size_t(y) * nx + x + 1]->GetBaseLeft();
			if (y > 0)
				p.GetBaseLeft()->RightNeighbor = grid[size_t(y - 1) * nx + x]->GetBaseRight();
			if (y < ny - 1)
				p.GetBaseRight()->RightNeighbor = grid[size_t(y + 1) * nx + x]->GetBaseLeft();
		}
	}
}

bool CRoamMeshDrawer::Tessellate(std::vector<std::unique_ptr<Patch>>& patches, const STerrainView& cam, int viewRadius,
                                 bool shadowPass)
{
	// Detail follows the camera in slot 0 even for the shadow set, while the passed view decides
	// which patches are refined. Without a slot 0 view, the passed view's position serves for
	// both.
	const std::optional<STerrainView> player = TerrainViewOfSlot(0);
	const float3 tessPos = player.has_value() ? player->pos : cam.pos;
	for (auto& p : patches) {
		if (!p->IsVisible(cam))
			continue;
		if (!p->Tessellate(tessPos, viewRadius, shadowPass))
			return false;
	}
	return true;
}

void CRoamMeshDrawer::Update()
{
	const std::optional<STerrainView> cam = ActiveTerrainView();
	if (!cam.has_value())
		return;
	UpdateSet(*cam, cam->camType == 2);
}

void CRoamMeshDrawer::UpdateSet(const STerrainView& cam, bool s)
{
	auto& patches = patchMeshGrid[s];
	// Visibility is stamped before the early exit, because the draw loops test it even when the
	// mesh is kept.
	Patch::UpdateVisibility(cam, patches, numPatchesX);

	const int detail = groundDrawer->GetGroundDetail(DrawPass::Normal);
	// The comparison is with the last update that got past the exit, so slow drift adds up: two
	// moves of 10 units in one direction leave the camera 20 away, and the second one triggers an
	// update.
	const bool stillCamera =
	    (cam.pos - lastCamPos[s]).Length() < 16.0f && (cam.forward - lastCamDir[s]).Length() < 0.016f;
	if (!forceNextTesselation[s] && stillCamera && detail == lastGroundDetail[s] && !heightMapChanged[s])
		return;

	const int n = int(patches.size());
	const std::optional<STerrainView> player = TerrainViewOfSlot(0);
	const float3 tessPos = player.has_value() ? player->pos : cam.pos;
	bool exhausted = false;

	if (n == 0) {
		if (detail != lastGroundDetail[s])
			forceNextTesselation[s] = true;
		if (forceNextTesselation[s])
			Reset(s);
	} else {
		std::vector<uint8_t> retessellate(size_t(n), 0);
		int visible = 0;
		float sum = 0.0f;
		// A set that patches keep leaving is rebuilt to drop detail no longer in view. With 64
		// patches in the camera set, that takes over 3200 departures while at most 12 patches have
		// been counted visible, or over 6400 regardless.
		const int f = s ? 2 : 5;
		for (int k = 0; k < n; ++k) {
			Patch& p = *patches[size_t(k)];
			const bool vis = p.IsVisible(cam);
			const bool was = patchVisFlags[s][size_t(k)] != 0;
			patchVisFlags[s][size_t(k)] = vis;
			if (was && !vis) {
				++patchLeaveCounters[s];
				if (patchLeaveCounters[s] > 50 * n && (n > f * visible || patchLeaveCounters[s] > 100 * n)) {
					patchLeaveCounters[s] = 0;
					forceNextTesselation[s] = true;
				}
			} else if (vis) {
				++visible;
				if (p.IsDirty()) {
					p.ComputeVariance();
					retessellate[size_t(k)] = 1;
				}
				const float d = (tessPos - p.GetCenter()).Length();
				// The ratio of the distance the patch was refined for to the present one. Refined
				// at 3000 and now at 1500 gives 2, so the patch needs more detail; refined at 1000
				// and now at 3000 adds 3 to the sum, a sign of too much detail.
				const float r = p.GetTessCamDistance() / std::max(d, 1e-6f);
				if (d > 500.0f && r > 1.5f) {
					retessellate[size_t(k)] = 1;
					sum += 1.0f;
				} else {
					sum += 1.0f / r;
				}
			}
		}

		bool full = false;
		// Refining only adds triangles, so surplus detail goes away only through a full rebuild,
		// here when the average passes 2.5. With nothing visible the average is 0.
		if (sum / float(std::max(visible, 1)) > 2.5f || detail != lastGroundDetail[s]) {
			forceNextTesselation[s] = true;
			full = true;
		} else if (forceNextTesselation[s]) {
			full = true;
		} else {
			for (int k = 0; k < n && !full; ++k) {
				if (retessellate[size_t(k)] == 0)
					continue;
				if (!patches[size_t(k)]->Tessellate(tessPos, detail, s)) {
					// out of nodes half way: start over with the grown pool
					forceNextTesselation[s] = true;
					full = true;
				}
			}
		}
		if (full) {
			Reset(s);
			// On failure the patches not yet reached keep just their root triangles for this
			// frame, and the set stays forced for the next update.
			exhausted = !Tessellate(patches, cam, groundDrawer->GetGroundDetail(DrawPass::Normal), s);
		}
	}

	if (forceNextTesselation[s]) {
		// Tessellation of the whole set is finished by now, so the patches can fill their own
		// index and skirt lists in parallel.
		for_mt(0, n, [&](int k) {
			Patch& p = *patches[size_t(k)];
			if (!p.IsVisible(cam))
				return;
			p.GenerateIndices();
			p.GenerateBorderVertices();
		});
	} else {
		for (auto& p : patches) {
			if (!p->IsVisible(cam) || !p->IsChanged())
				continue;
			p->GenerateIndices();
			p->GenerateBorderVertices();
		}
	}
	// Uploading touches GL buffers, so it stays on the calling thread, outside the parallel loop.
	for (auto& p : patches)
		if (p->IsVisible(cam) && p->IsChanged())
			p->Upload();

	lastGroundDetail[s] = groundDrawer->GetGroundDetail(DrawPass::Normal);
	lastCamPos[s] = cam.pos;
	lastCamDir[s] = cam.forward;
	heightMapChanged[s] = false;
	// a rebuild that ran out of nodes tries again, with the grown pool, next time
	forceNextTesselation[s] = exhausted;
}

void CRoamMeshDrawer::DrawMesh(const DrawPass::e& drawPass)
{
	const std::optional<STerrainView> cam = ActiveTerrainView();
	if (!cam.has_value())
		return;
	// The static initialiser registers the timer name once and keeps its hash, sparing later calls
	// the lookup by name.
	static const uint32_t updateTimer = (CTimeProfiler::RegisterTimer("Draw::World::Terrain::ROAM::Update"),
	                                     TimerNameHash("Draw::World::Terrain::ROAM::Update"));
	static const uint32_t drawTimer = (CTimeProfiler::RegisterTimer("Draw::World::Terrain::ROAM::Draw"),
	                                   TimerNameHash("Draw::World::Terrain::ROAM::Draw"));
	const bool shadow = (drawPass == DrawPass::Shadow);
	{
		const ScopedTimer timer(updateTimer);
		// Other passes reuse the triangulation of set 0 as it stands and only stamp what their own
		// camera sees.
		if (drawPass == DrawPass::Normal || shadow)
			Update();
		else
			Patch::UpdateVisibility(*cam, patchMeshGrid[0], numPatchesX);
	}
	if (cam->camType < 4)
		visUpdateFrames[cam->camType] = globalRendering != nullptr ? int32_t(globalRendering->drawFrame) : 0;

	const ScopedTimer timer(drawTimer);
	for (const auto& p : patchMeshGrid[shadow]) {
		if (!p->IsVisible(*cam))
			continue;
		p->SetSquareTexture(drawPass);
		p->Draw();
	}
}

void CRoamMeshDrawer::DrawBorderMesh(const DrawPass::e& drawPass)
{
	const std::optional<STerrainView> cam = ActiveTerrainView();
	if (!cam.has_value())
		return;
	const bool shadow = (drawPass == DrawPass::Shadow);
	// a skirt drawn before this frame's surface would otherwise go by last frame's view
	const int32_t frame = globalRendering != nullptr ? int32_t(globalRendering->drawFrame) : 0;
	if (cam->camType < 4 && visUpdateFrames[cam->camType] != frame)
		Patch::UpdateVisibility(*cam, patchMeshGrid[shadow], numPatchesX);
	for (const Patch* p : borderPatches[shadow]) {
		if (!p->IsVisible(*cam))
			continue;
		p->SetSquareTexture(drawPass);
		p->DrawBorder();
	}
}

void CRoamMeshDrawer::UnsyncedHeightMapUpdate(const SRectangle& rect)
{
	const float size = float(PatchSize);
	// The rectangle is widened by 2 squares so that a change near a patch edge reaches the
	// neighbour too. A change starting at x1 = 129 gives floor(127 / 128) = 0 and includes column
	// 0, while 130 starts at column 1. The upper bounds are exclusive.
	const int py0 = std::max(0, int(math::floor(float(rect.y1 - 2) / size)));
	const int py1 = std::min(numPatchesY, int(math::ceil(float(rect.y2 + 2) / size)));
	const int px0 = std::max(0, int(math::floor(float(rect.x1 - 2) / size)));
	const int px1 = std::min(numPatchesX, int(math::ceil(float(rect.x2 + 2) / size)));
	for (int s = 0; s < 2; ++s) {
		for (int y = py0; y < py1; ++y)
			for (int x = px0; x < px1; ++x)
				patchMeshGrid[s][size_t(y) * numPatchesX + x]->UpdateHeightMap(rect);
		heightMapChanged[s] = true;
	}
}
