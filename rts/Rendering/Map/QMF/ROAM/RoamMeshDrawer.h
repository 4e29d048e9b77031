// The ROAM terrain mesh: two sets of ROAM patches over the map, one for the
// camera passes and one for the shadow pass, each refined, rebuilt or kept once
// per frame from where the player looks, with the skirt along the map's edges.
// Follows the viewer's unsynced heights through UnsyncedHeightMapUpdate. Owned
// by the QMF ground drawer; main (GL) thread, with index generation after a
// rebuild spread over the thread pool.
#pragma once

#include "LuaHosting/EventClient.h"
#include "Rendering/Map/QMF/IMeshDrawer.h"
#include "Rendering/Map/QMF/ROAM/Patch.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CQMFGroundDrawer;
struct STerrainView;

class CRoamMeshDrawer : public IMeshDrawer, public CEventClient {
public:
	static constexpr size_t InitialPoolSize = 2097152;

	explicit CRoamMeshDrawer(CQMFGroundDrawer* gd);
	~CRoamMeshDrawer() override;

	/// Updates the set of the active camera.
	void Update() override;
	void DrawMesh(const DrawPass::e& drawPass) override;
	void DrawBorderMesh(const DrawPass::e& drawPass) override;

	bool WantsEvent(const std::string& eventName) override
	{
		return eventName == "UnsyncedHeightMapUpdate" || eventName == "DrawInMiniMap";
	}
	void UnsyncedHeightMapUpdate(const SRectangle& rect) override;
	void DrawInMiniMap() override {}

	/// Empties a set's pool and brings its patches back to their roots, linked to their neighbours.
	void Reset(bool shadowPass);

	/// When set, the next update of that set rebuilds its triangulation.
	static inline bool forceNextTesselation[2] = {false, false};

	const std::vector<std::unique_ptr<Patch>>& GetPatches(bool shadowPass) const { return patchMeshGrid[shadowPass]; }
	const std::vector<Patch*>& GetBorderPatches(bool shadowPass) const { return borderPatches[shadowPass]; }
	bool HasHeightMapChanged(bool shadowPass) const { return heightMapChanged[shadowPass]; }
	/// The view direction of the set's last update that passed the early exit.
	const float3& GetLastCamDir(bool shadowPass) const { return lastCamDir[shadowPass]; }

private:
	/// Tessellates the visible patches; false when the pool ran out on one of them.
	bool Tessellate(std::vector<std::unique_ptr<Patch>>& patches, const STerrainView& cam, int viewRadius,
	                bool shadowPass);
	void UpdateSet(const STerrainView& cam, bool shadowPass);

	CQMFGroundDrawer* groundDrawer;
	int numPatchesX = 0;
	int numPatchesY = 0;
	int lastGroundDetail[2] = {0, 0};
	// one flag per set: a change must reach the shadow set too, whichever set updates first
	bool heightMapChanged[2] = {false, false};
	float3 lastCamPos[2];
	float3 lastCamDir[2];
	int patchLeaveCounters[2] = {0, 0};
	/// The draw frame of each camera type's last visibility update; -1 before the first.
	int32_t visUpdateFrames[4] = {-1, -1, -1, -1};

	std::array<std::vector<std::unique_ptr<Patch>>, 2> patchMeshGrid;
	std::array<std::vector<Patch*>, 2> borderPatches;
	std::array<std::vector<uint8_t>, 2> patchVisFlags;
};
