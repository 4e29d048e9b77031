// The heights the local player is shown: a copy of the synced corner heights and
// normals that takes a height change only once the map's viewer sees its square
// (or at once for a full view), the per-patch height bounds over it, the
// line-of-sight digests that tell which cells still wait, and the queue of
// rectangles waiting to be copied. Fed by the map's HeightMapChanged and
// SightArrived events; no GL, so tests and the interface build it alone. The
// renderer owns one per map and hooks its texture steps onto each copied
// rectangle. Main thread.
#pragma once

#include "LuaHosting/EventClient.h"
#include "Sim/World/Viewer.h"
#include "System/Misc/RectangleOverlapHandler.h"
#include "System/Rectangle.h"
#include "System/float3.h"
#include "System/type2.h"

#include <cstdint>
#include <functional>
#include <vector>

class CReadMap;

class CViewHeights : public CEventClient {
public:
	static constexpr int PatchSquares = 128;

	/// The copy of the current map, or null (headless, before a map is drawn).
	static CViewHeights* Get();

	/// Copies the map's synced heights and normals as they stand and queues the whole map
	/// once, as a freshly loaded map is shown; becomes the current copy.
	explicit CViewHeights(CReadMap& map);
	~CViewHeights() override;
	CViewHeights(const CViewHeights&) = delete;
	CViewHeights& operator=(const CViewHeights&) = delete;

	void HeightMapChanged(const SRectangle& rect) override;
	void SightArrived(int allyTeam, const SRectangle& rect) override;

	/// Called after each rectangle is copied, for what draws from the copy (textures).
	void SetCopiedHook(std::function<void(const SRectangle&)> hook) { copiedHook = std::move(hook); }

	/// Moves at most 128 waiting rectangles to the copy.
	void UpdateDraw(bool firstCall);
	/// Shows every synced height at once, whoever sees it.
	void CopySyncedToUnsynced();
	/// Applies one rectangle of synced heights to the copy.
	void UpdateHeightMapUnsynced(const SRectangle& rect);
	/// Finishes a batch of updates: the patch bounds the batch invalidated.
	void UpdateHeightMapUnsyncedPost();

	const float* GetCornerHeightMap() const { return cornerHeights.data(); }
	const float3* GetFaceNormals() const { return faceNormals.data(); }
	const float3* GetCenterNormals() const { return centerNormals.data(); }
	/// (minimum, maximum, mean) of patch (x, z)'s shown heights.
	const float3& GetHeightInfo(int x, int z) const { return heightInfo[size_t(z) * patchCountX + x]; }
	int GetPatchCountX() const { return patchCountX; }
	int GetPatchCountZ() const { return patchCountZ; }
	const std::vector<uint8_t>& GetSyncedHeightMapDigests() const { return syncedDigests; }
	const std::vector<uint8_t>& GetUnsyncedHeightMapDigests() const { return unsyncedDigests; }
	const CRectangleOverlapHandler& GetUnsyncedHeightMapUpdates() const { return updates; }

private:
	/// Sizes the digests for the line-of-sight raster once one exists; all zero.
	void InitDigests();
	/// A new viewer of the map is shown at once what it sees.
	void FollowViewer();
	bool IsSquareVisible(int x, int z) const;
	void HeightMapUpdateLOSCheck(const SRectangle& rect);
	void RecalcNormals(int x, int z);

	CReadMap& map;
	std::function<void(const SRectangle&)> copiedHook;

	std::vector<float> cornerHeights;
	std::vector<float3> faceNormals;
	std::vector<float3> centerNormals;
	std::vector<float3> heightInfo;
	int patchCountX = 0;
	int patchCountZ = 0;

	CRectangleOverlapHandler updates;
	std::vector<uint8_t> syncedDigests;
	std::vector<uint8_t> unsyncedDigests;
	/// Per digest cell: changed since the copy last took it. Keeps a cell stale even when
	/// its 8-bit digest has wrapped back to the copy's value.
	std::vector<bool> digestDirty;
	/// The line-of-sight raster the digests were sized for.
	int2 digestGridSize;
	SViewer shownViewer;
};
