// The level-of-detail patch mesh: the map cut into patches of 128 by 128
// squares, one ready-made flat grid per level of detail shared by every patch,
// one level chosen per pass from the view distance, and skirt strips along the
// map's edges. Owned by the QMF ground drawer; main thread (GL thread) only.
#pragma once

#include "LuaHosting/EventClient.h"
#include "Rendering/Map/QMF/IMeshDrawer.h"
#include "Rendering/GL/RenderBuffers.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class CQMFGroundDrawer;
struct STerrainView;

class CBasicMeshDrawer : public IMeshDrawer, public CEventClient {
public:
	enum MAP_BORDERS {
		MAP_BORDER_LEFT = 0,
		MAP_BORDER_RIGHT = 1,
		MAP_BORDER_TOP = 2,
		MAP_BORDER_BOTTOM = 3,
		MAP_BORDER_COUNT = 4,
	};
	static constexpr int NumLODs = 8;
	static constexpr int PatchSquares = 128;
	static constexpr float PatchSize = 1024.0f;

	struct MeshVisPatch {
		/// The draw frame in which the patch was last seen, per camera type 0 to 3.
		int32_t lastDrawFrames[4] = {0, 0, 0, 0};
	};

	explicit CBasicMeshDrawer(CQMFGroundDrawer* gd);
	~CBasicMeshDrawer() override;

	void Update() override {}
	/// Refreshes the visibility stamps of the active camera and picks the pass's level.
	void Update(const DrawPass::e& drawPass);
	void DrawMesh(const DrawPass::e& drawPass) override;
	void DrawBorderMesh(const DrawPass::e& drawPass) override;

	/// The level for a pass seen from cam; 7 without a camera or a ground hit.
	int CalcDrawPassLOD(const std::optional<STerrainView>& cam, const DrawPass::e& drawPass) const;
	/// The level the last Update picked.
	int GetDrawPassLOD() const { return drawPassLOD; }
	int GetNumPatchesX() const { return numPatchesX; }
	int GetNumPatchesY() const { return numPatchesY; }
	const std::vector<MeshVisPatch>& GetVisPatches() const { return meshVisPatches; }
	const TypedRenderBuffer<VA_TYPE_0>& GetSquareBuffer(int lod) const { return *squarePatchBuffers[lod]; }
	const TypedRenderBuffer<VA_TYPE_C>& GetBorderBuffer(int lod, int border) const
	{
		return *borderPatchBuffers[lod * MAP_BORDER_COUNT + border];
	}

	static void UploadPatchSquareGeometry(TypedRenderBuffer<VA_TYPE_0>& rb, uint32_t lodStep);
	static void UploadPatchBorderGeometry(TypedRenderBuffer<VA_TYPE_C>& rb, uint32_t borderSide, uint32_t lodStep);

private:
	void DrawSquareMeshPatch() const;
	void DrawBorderMeshPatch(uint32_t borderSide) const;
	bool IsPatchVisible(int px, int py, uint32_t camType) const;
	/// Stamps the patches the camera sees with the current draw frame.
	void UpdateVisibility(const std::optional<STerrainView>& cam);

	int numPatchesX = 0;
	int numPatchesY = 0;
	int drawPassLOD = 0;

	std::vector<MeshVisPatch> meshVisPatches;
	std::array<std::unique_ptr<TypedRenderBuffer<VA_TYPE_0>>, NumLODs> squarePatchBuffers;
	std::array<std::unique_ptr<TypedRenderBuffer<VA_TYPE_C>>, NumLODs * MAP_BORDER_COUNT> borderPatchBuffers;
	std::array<float, NumLODs> lodDistTable = {};
	/// The draw frame of each camera type's last visibility update; -1 before the first.
	std::array<int32_t, 4> visUpdateFrames = {-1, -1, -1, -1};

	CQMFGroundDrawer* groundDrawer;
};
