/*
 * Draws the terrain surface and its edge skirts from vertex buffers that are filled once, in the
 * constructor. DrawMesh stamps the patches inside the active camera's view with the current frame
 * number, then walks the grid and takes a current stamp as visible. For each such patch the ground
 * drawer sets up the square before the shared buffer is drawn. The detail level stays behind as
 * state: DrawBorderMesh reuses it, so the surface has to be drawn first for the skirts to match
 * its steps.
 */
#include "Rendering/Map/QMF/Basic/BasicMeshDrawer.h"

#include "LuaHosting/EventHandler.h"
#include "Map/Ground.h"
#include "Rendering/Map/QMF/QMFGroundDrawer.h"
#include "Map/ReadMap.h"
#include "Map/TerrainView.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Map/ViewGround.h"
#include "Rendering/Map/ViewHeights.h"

#include <algorithm>
#include <cmath>

namespace {
// Without globalRendering the frame is 0, which equals the initial patch stamps, so every patch
// then counts as visible.
int32_t MeshDrawFrame()
{
	return globalRendering != nullptr ? static_cast<int32_t>(globalRendering->drawFrame) : 0;
}

// A NaN or infinite component, or a zero direction, gives the ground trace no usable line; the
// caller then goes on to the plane test.
bool IsUsableRay(const float3& pos, const float3& dir, float length)
{
	const bool finite = std::isfinite(pos.x) && std::isfinite(pos.y) && std::isfinite(pos.z) && std::isfinite(dir.x) &&
	                    std::isfinite(dir.y) && std::isfinite(dir.z) && std::isfinite(length);
	return finite && (dir.x != 0.0f || dir.y != 0.0f || dir.z != 0.0f);
}
} // namespace

CBasicMeshDrawer::CBasicMeshDrawer(CQMFGroundDrawer* gd)
    : CEventClient("[CBasicMeshDrawer]", 717171, false), groundDrawer(gd)
{
	SetReadAllyTeam(AllAccessTeam);
	eventHandler.AddClient(this);

	numPatchesX = mapDims.mapx / PatchSquares;
	numPatchesY = mapDims.mapy / PatchSquares;

	// The limits grow with the fourth power: 5, 80, 405, 1280, 3125, 6480, 12005 and 20480.
	for (int i = 0; i < NumLODs; ++i)
		lodDistTable[i] = 5.0f * float((i + 1) * (i + 1) * (i + 1) * (i + 1));

	for (int lod = 0; lod < NumLODs; ++lod) {
		// Quads per patch side: 128 at level 0, 1 at level 7. Neighbouring quads share vertices,
		// so level 0 needs 129 * 129 vertices and 6 * 128 * 128 indices.
		const size_t n = size_t(PatchSquares >> lod);
		auto& rb = squarePatchBuffers[lod];
		rb = std::make_unique<TypedRenderBuffer<VA_TYPE_0>>((n + 1) * (n + 1), 6 * n * n,
		                                                    IStreamBufferConcept::SB_BUFFERSUBDATA, false);
		UploadPatchSquareGeometry(*rb, 1u << lod);
		rb->frozen = true;

		for (uint32_t b = 0; b < MAP_BORDER_COUNT; ++b) {
			auto& bb = borderPatchBuffers[lod * MAP_BORDER_COUNT + b];
			bb = std::make_unique<TypedRenderBuffer<VA_TYPE_C>>(2 * (n + 1), 6 * n,
			                                                    IStreamBufferConcept::SB_BUFFERSUBDATA, false);
			UploadPatchBorderGeometry(*bb, b, 1u << lod);
			bb->frozen = true;
		}
	}

	meshVisPatches.assign(size_t(numPatchesX) * size_t(numPatchesY), MeshVisPatch{});
}

CBasicMeshDrawer::~CBasicMeshDrawer()
{
	eventHandler.RemoveClient(this);
}

void CBasicMeshDrawer::UploadPatchSquareGeometry(TypedRenderBuffer<VA_TYPE_0>& rb, uint32_t lodStep)
{
	if (rb.frozen)
		return;
	const uint32_t n = PatchSquares / lodStep;
	const auto base = static_cast<uint32_t>(rb.Vertices().size());
	const float3 c00(0.0f, 0.0f, 0.0f);
	const float3 c10(PatchSize, 0.0f, 0.0f);
	const float3 c11(PatchSize, 0.0f, PatchSize);
	const float3 c01(0.0f, 0.0f, PatchSize);
	for (uint32_t j = 0; j <= n; ++j) {
		const float fz = float(j) / float(n);
		for (uint32_t k = 0; k <= n; ++k) {
			const float fx = float(k) / float(n);
			const float3 top = c00 * (1.0f - fx) + c10 * fx;
			const float3 bottom = c01 * (1.0f - fx) + c11 * fx;
			rb.AddVertex({top * (1.0f - fz) + bottom * fz});
		}
	}
	for (uint32_t j = 0; j < n; ++j) {
		for (uint32_t c = 0; c < n; ++c) {
			// Both triangles run counter-clockwise seen from above, so back-face culling keeps the
			// upper side. With n = 1 and base 0 the indices are 0, 2, 1 and 1, 2, 3.
			const uint32_t tl = base + j * (n + 1) + c;
			const uint32_t tr = tl + 1;
			const uint32_t bl = tl + n + 1;
			const uint32_t br = bl + 1;
			rb.AddIndices({tl, bl, tr, tr, bl, br});
		}
	}
}

void CBasicMeshDrawer::UploadPatchBorderGeometry(TypedRenderBuffer<VA_TYPE_C>& rb, uint32_t borderSide,
                                                 uint32_t lodStep)
{
	if (rb.frozen || borderSide >= MAP_BORDER_COUNT)
		return;
	constexpr float S = PatchSize;
	// tl, tr, br, bl per edge: the strip faces outwards, so the culled side is the map's inside
	static constexpr float corners[MAP_BORDER_COUNT][4][3] = {
	    {{0, 0, 0}, {0, 0, S}, {0, -1, S}, {0, -1, 0}},
	    {{S, 0, S}, {S, 0, 0}, {S, -1, 0}, {S, -1, S}},
	    {{S, 0, 0}, {0, 0, 0}, {0, -1, 0}, {S, -1, 0}},
	    {{0, 0, S}, {S, 0, S}, {S, -1, S}, {0, -1, S}},
	};
	const auto& c = corners[borderSide];
	SColor opaque;
	opaque.r = opaque.g = opaque.b = opaque.a = 255;
	// Alpha falls from 255 on the upper row to 0 on the lower one; y is only 0 or -1 here, not a
	// height.
	SColor clear = opaque;
	clear.a = 0;
	const VA_TYPE_C tl{float3(c[0][0], c[0][1], c[0][2]), opaque};
	const VA_TYPE_C tr{float3(c[1][0], c[1][1], c[1][2]), opaque};
	const VA_TYPE_C br{float3(c[2][0], c[2][1], c[2][2]), clear};
	const VA_TYPE_C bl{float3(c[3][0], c[3][1], c[3][2]), clear};
	rb.MakeQuadsTrianglesImpl(tl, tr, br, bl, int(PatchSquares / lodStep), 1);
}

// Camera types from 4 up have no stamp slot and see nothing. The caller keeps px and py within the
// grid.
bool CBasicMeshDrawer::IsPatchVisible(int px, int py, uint32_t camType) const
{
	if (camType >= 4)
		return false;
	return meshVisPatches[size_t(py) * numPatchesX + px].lastDrawFrames[camType] >= MeshDrawFrame();
}

void CBasicMeshDrawer::Update(const DrawPass::e& drawPass)
{
	const std::optional<STerrainView> cam = ActiveTerrainView();
	UpdateVisibility(cam);
	drawPassLOD = CalcDrawPassLOD(cam, drawPass);
}

void CBasicMeshDrawer::UpdateVisibility(const std::optional<STerrainView>& cam)
{
	if (cam.has_value() && cam->camType < 4) {
		visUpdateFrames[cam->camType] = MeshDrawFrame();
		for (int px = 0; px < numPatchesX; ++px) {
			for (int py = 0; py < numPatchesY; ++py) {
				// The x member serves as the patch's lowest height and y as its highest. Patch (2,
				// 1) spans x 2048 to 3072 and z 1024 to 2048.
				const float3& hi = CViewHeights::Get()->GetHeightInfo(px, py);
				const AABB box = {float3(PatchSize * px, hi.x, PatchSize * py),
				                  float3(PatchSize * (px + 1), hi.y, PatchSize * (py + 1))};
				if (cam->InView(box))
					meshVisPatches[size_t(py) * numPatchesX + px].lastDrawFrames[cam->camType] = MeshDrawFrame();
			}
		}
	}
}

// Follows the camera's forward ray to the ground and turns the distance into a level, where a
// smaller number is a finer grid. At distance 1000 the first limit above it is 1280, level 3; a
// detail of 60 takes off 60 % 8 = 4, which is clamped to level 0.
int CBasicMeshDrawer::CalcDrawPassLOD(const std::optional<STerrainView>& activeCam, const DrawPass::e& drawPass) const
{
	const int detail = groundDrawer->GetGroundDetail(drawPass);
	// the shadow and reflection cameras sit far from what the player looks at
	const bool fromPlayer = (drawPass == DrawPass::Shadow || drawPass == DrawPass::WaterReflection);
	const std::optional<STerrainView> cam = fromPlayer ? TerrainViewOfSlot(0) : activeCam;
	if (!cam.has_value())
		return NumLODs - 1;

	float dist = -1.0f;
	if (IsUsableRay(cam->pos, cam->forward, cam->farDist))
		dist = ViewGround::LineGroundCol(cam->pos, cam->forward, cam->farDist);
	// A negative distance means no hit. A ray that misses the ground may still meet the plane at
	// the lowest current height.
	if (dist < 0.0f)
		dist = CGround::LinePlaneCol(cam->pos, cam->forward, cam->farDist, readMap->GetCurrMinHeight());
	if (dist < 0.0f)
		return NumLODs - 1;

	int lod = NumLODs - 1;
	for (int i = 0; i < NumLODs; ++i) {
		if (dist < lodDistTable[i]) {
			lod = i;
			break;
		}
	}
	lod = std::max(lod - (detail % 8), 0);

	switch (drawPass) {
	case DrawPass::Normal:
	case DrawPass::Shadow:
	case DrawPass::TerrainDeferred:
		return lod;
	// Other passes go no coarser than level 4, 8 quads per side, once a distance was found.
	default:
		return std::min(lod, 4);
	}
}

void CBasicMeshDrawer::DrawMesh(const DrawPass::e& drawPass)
{
	Update(drawPass);
	const std::optional<STerrainView> cam = ActiveTerrainView();
	if (!cam.has_value())
		return;
	for (int py = 0; py < numPatchesY; ++py) {
		for (int px = 0; px < numPatchesX; ++px) {
			if (!IsPatchVisible(px, py, cam->camType))
				continue;
			groundDrawer->SetupBigSquare(drawPass, px, py);
			DrawSquareMeshPatch();
		}
	}
}

void CBasicMeshDrawer::DrawBorderMesh(const DrawPass::e& drawPass)
{
	const std::optional<STerrainView> cam = ActiveTerrainView();
	if (!cam.has_value() || numPatchesX <= 0 || numPatchesY <= 0)
		return;
	// a skirt drawn before this frame's surface would otherwise go by last frame's view
	if (cam->camType < 4 && visUpdateFrames[cam->camType] != MeshDrawFrame())
		UpdateVisibility(cam);
	// Each strip passes the same visibility test and square setup as the surface patch it hangs
	// from; a corner patch gets one strip for each map edge it touches.
	const auto drawStrip = [&](int px, int py, uint32_t side) {
		if (!IsPatchVisible(px, py, cam->camType))
			return;
		groundDrawer->SetupBigSquare(drawPass, px, py);
		DrawBorderMeshPatch(side);
	};
	for (int px = 0; px < numPatchesX; ++px)
		drawStrip(px, 0, MAP_BORDER_TOP);
	for (int py = 0; py < numPatchesY; ++py)
		drawStrip(numPatchesX - 1, py, MAP_BORDER_RIGHT);
	for (int px = 0; px < numPatchesX; ++px)
		drawStrip(px, numPatchesY - 1, MAP_BORDER_BOTTOM);
	for (int py = 0; py < numPatchesY; ++py)
		drawStrip(0, py, MAP_BORDER_LEFT);
}

void CBasicMeshDrawer::DrawSquareMeshPatch() const
{
	squarePatchBuffers[drawPassLOD]->DrawElements(GL_TRIANGLES, false);
}

void CBasicMeshDrawer::DrawBorderMeshPatch(uint32_t borderSide) const
{
	// Buffers are grouped by level, then side: level 2, side 3 is entry 2 * 4 + 3 = 11.
	borderPatchBuffers[drawPassLOD * MAP_BORDER_COUNT + borderSide]->DrawElements(GL_TRIANGLES, false);
}
