// The loaded map's terrain: the synced corner heights the simulation reads and
// changes and everything derived from heights (centre and maximum heights, mip levels,
// normals, slopes) plus the type map, the height bounds and the map checksum.
// One instance while a game runs, `readMap`, created by LoadMap on the loading
// thread and then used on the main thread; the derived arrays are static and
// shared by successive maps. Synced; the heights the local player is shown are
// the view's own copy, which the map only points its unsynced reads at.
#pragma once

#include "Map/QMF/QMFMapFileFormat.h"
#include "Sim/World/Viewer.h"
#include "System/Rectangle.h"
#include "System/creg/Creg.h"
#include "System/float3.h"
#include "System/type2.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

/// The map's sizes in height-map squares; `mapx` and `mapy` come from the map file.
struct MapDimensions {
	CR_DECLARE_STRUCT(MapDimensions)

	int mapx = 0;
	int mapxm1 = 0;
	int mapxp1 = 0;
	int mapy = 0;
	int mapym1 = 0;
	int mapyp1 = 0;
	int hmapx = 0;
	int hmapy = 0;
	int pwr2mapx = 0;
	int pwr2mapy = 0;
	int mapSquares = 0;

	/// Derives every other field from mapx and mapy.
	void Derive();
};

extern MapDimensions mapDims;

/// A map texture handed in by Lua.
struct MapTextureData {
	uint32_t id = 0;
	uint32_t type = 0;
	uint32_t num = 0;
	int2 size;
};

/// Height bounds as (minimum, maximum).
struct SHeightBounds {
	float min = 0.0f;
	float max = 0.0f;
};

class IMapDrawing;

class CReadMap {
	CR_DECLARE(CReadMap)

public:
	/// The three normals of one square from its four corner heights (synced arithmetic).
	struct SSquareNormals {
		float3 faceA;
		float3 faceB;
		float3 center;
	};

	static constexpr int NumMipLevels = 7;
	static constexpr float MaxFloat = 3.40282347e38f;

	/// Creates the map reader for a map file, handing it the drawing it tells of itself
	/// (none: nothing draws it); throws content_error for the retired format.
	static CReadMap* LoadMap(const std::string& mapName, IMapDrawing* drawing = nullptr);
	/// Fills the metal map and the type map from the map's "metal" and "type" info maps.
	static void LoadInfoMaps(CReadMap* rm, const std::string& mapName);

	/// The normals of square (x, z) of a corner height array of mapxp1 columns.
	static SSquareNormals CalcSquareNormals(const float* cornerHeights, int x, int z);

	CReadMap();
	CReadMap(const CReadMap&) = delete;
	CReadMap& operator=(const CReadMap&) = delete;

	virtual ~CReadMap();
	/// One simulation-frame step: the height bounds.
	virtual void Update();
	virtual int GetNumFeatures() = 0;
	virtual int GetNumFeatureTypes() = 0;
	/// Fills the array, sized for GetNumFeatures() records, from the front; returns how many
	/// were stored (placements of unknown types are left out).
	virtual int GetFeatureInfo(MapFeatureInfo* features) = 0;
	virtual const char* GetFeatureTypeName(int typeID) = 0;
	/// An info map ("metal", "type", "grass") the caller gives back through FreeInfoMap; null when absent.
	virtual unsigned char* GetInfoMap(const char* name, MapBitmapInfo* info) = 0;
	virtual void FreeInfoMap(const char* name, unsigned char* data) = 0;
	virtual int2 GetPatch(int x, int z) const = 0;

	/// Called by the map reader once mapx/mapy and the synced corner height map are set.
	void Initialize();
	void LoadOriginalHeightMapAndChecksum();
	uint64_t CalcHeightmapChecksum() const;
	uint64_t CalcTypemapChecksum() const;

	/// Saved games: writes or reads the map's changes (heights, types, metal).
	void Serialize(creg::ISerializer* s);
	/// Rebuilds everything derived from the restored heights.
	void PostLoad();

	bool HasVisibleWater() const;
	bool HasOnlyVoidWater() const;

	// Height-map updates (ReadMapUpdate.cpp).

	/// Recomputes the derived arrays over a changed corner rectangle and raises
	/// HeightMapChanged; x2 <= mapx, y2 <= mapy.
	void UpdateHeightMapSynced(const SRectangle& rect);
	/// Counts the synced height changes so far: those who keep results that depend on the
	/// ground can tell whether it may have changed. Its low 32 bits; see GetSyncedTerrainRevision.
	std::uint32_t GetSyncedHeightMapRevision() const { return static_cast<std::uint32_t>(syncedTerrainRevision); }
	/// Grows with every change of the synced terrain of any map in this process: each
	/// corner height stored, each derived-array update, a map's set-up and a load. A result
	/// computed from the synced terrain at one value still holds while the value is the
	/// same. Process-wide and 64 bits wide, so a later map never repeats an earlier value.
	static std::uint64_t GetSyncedTerrainRevision() { return syncedTerrainRevision; }
	/// The ally team's sight arrived over a square rectangle: raises SightArrived.
	void UpdateLOS(int allyTeam, const SRectangle& rect);
	/// The viewer whose sight the view's heights follow: they show a height change only
	/// once the viewer sees its square. Set by the unsynced side (the local player's view);
	/// the view shows a new viewer what it sees at its next update. Nobody's until then.
	void SetViewer(const SViewer& newViewer) { viewer = newViewer; }
	const SViewer& GetViewer() const { return viewer; }
	/// Whether the ally team's newly seen squares matter to the view's heights: the sight
	/// pass reports only those.
	bool FollowsSightOf(int allyTeam) const { return viewer.fullView || allyTeam == viewer.allyTeam; }

	/// The view's copy of the heights and normals, which the unsynced reads
	/// (GetCornerHeightMap(false) and the like) answer from; all null for none, and then
	/// they answer the synced arrays. Set by the copy when it is made, cleared when it goes.
	struct SViewArrays {
		const float* cornerHeights = nullptr;
		const float3* faceNormals = nullptr;
		const float3* centerNormals = nullptr;
	};
	void SetViewArrays(const SViewArrays& arrays);
	/// The per-frame slice of the height-bounds pass.
	void UpdateHeightBounds(int frameNum);
	/// The whole height-bounds computation at once.
	void UpdateHeightBounds();

	// Plain reads.

	const float* GetCornerHeightMapSynced() const { return heightMapSyncedPtr->data(); }
	/// Counts as a change: write through it right away, before anything reads the terrain.
	/// Every square's face normals may then lag its corners until the next update.
	float* GetCornerHeightMapSyncedMutable()
	{
		++syncedTerrainRevision;
		std::fill(staleFaceNormals.begin(), staleFaceNormals.end(), uint8_t(1));
		return heightMapSyncedPtr->data();
	}
	const float* GetCornerHeightMap(bool synced) const { return sharedCornerHeightMaps[synced]; }
	const float* GetOriginalHeightMapSynced() const { return originalHeightMapPtr->data(); }
	/// The reference heights that reverts and restoration return to; game code reshapes them.
	float* GetOriginalHeightMapSyncedMutable() { return originalHeightMapPtr->data(); }
	const float* GetMapFileHeightMapSynced() const { return mapFileHeightMap.data(); }
	const float* GetCenterHeightMapSynced() const { return sharedCenterHeightMaps[1]; }
	const float* GetMaxHeightMapSynced() const { return maxHeightMap.data(); }
	const float* GetMIPHeightMapSynced(unsigned mip = 0) const { return mipPointerHeightMaps[mip]; }
	const float* GetSlopeMapSynced() const { return sharedSlopeMaps[1]; }
	const float3* GetFaceNormals(bool synced) const { return sharedFaceNormals[synced]; }
	const float3* GetCenterNormals(bool synced) const { return sharedCenterNormals[synced]; }
	const float3* GetCenterNormals2DSynced() const { return centerNormals2D.data(); }
	/// Per square, nonzero where the synced face normals may not be those its corners give
	/// now: a corner was stored since they were computed (craters and terraforming store
	/// heights frame after frame before the area is recalculated), or a loaded game's
	/// normals were saved so. Zero where they are exactly what the corners give.
	const uint8_t* GetStaleFaceNormalsSynced() const { return staleFaceNormals.data(); }
	const uint8_t* GetTypeMapSynced() const { return typeMap.data(); }
	uint8_t* GetTypeMapSyncedMutable() { return typeMap.data(); }

	/// Stores a synced corner height and sets hmUpdated when the stored value changes.
	void SetCornerHeightSynced(int index, float h)
	{
		float& stored = (*heightMapSyncedPtr)[index];
		hmUpdated |= (stored != h);
		stored = h;
		++syncedTerrainRevision;
		MarkFaceNormalsStale(index);
	}
	/// The same for the corner x, z (in corners from the map's origin), for callers that hold
	/// it as coordinates: no division back from the index.
	void SetCornerHeightSynced(int x, int z, float h)
	{
		float& stored = (*heightMapSyncedPtr)[size_t(z) * size_t(mapDims.mapxp1) + size_t(x)];
		hmUpdated |= (stored != h);
		stored = h;
		++syncedTerrainRevision;
		MarkFaceNormalsStale(x, z);
	}
	/// Adds to a synced corner height, with the same flag rule.
	void AddCornerHeightSynced(int index, float delta)
	{
		SetCornerHeightSynced(index, (*heightMapSyncedPtr)[index] + delta);
	}

	float GetInitMinHeight() const { return initHeightBounds.min; }
	float GetInitMaxHeight() const { return initHeightBounds.max; }
	float GetCurrMinHeight() const { return currHeightBounds.min; }
	float GetCurrMaxHeight() const { return currHeightBounds.max; }
	float GetBoundingRadius() const { return boundingRadius; }
	uint32_t GetMapChecksum() const { return mapChecksum; }
	bool IsHeightMapUpdated() const { return hmUpdated; }
	bool IsProcessingHeightBounds() const { return processingHeightBounds; }
	void SetHeightMapUpdated(bool b) { hmUpdated = b; }

	/// Static arrays shared by the map (see the class comment).
	static std::vector<float> mapFileHeightMap;
	static std::vector<float> originalHeightMap;
	static std::vector<float> centerHeightMap;
	static std::vector<float> maxHeightMap;
	static std::array<std::vector<float>, NumMipLevels - 1> mipCenterHeightMaps;
	static std::vector<float3> faceNormalsSynced;
	static std::vector<float3> centerNormalsSynced;
	static std::vector<float3> centerNormals2D;
	static std::vector<float> slopeMap;
	static std::vector<uint8_t> typeMap;

private:
	static std::uint64_t syncedTerrainRevision;

protected:
	/// Sets the pointer pairs and the mip pointers from the static arrays.
	void SetSharedPointers();

	void UpdateCenterHeightmap(const SRectangle& rect, bool initialize);
	void UpdateMipHeightmaps(const SRectangle& rect, bool initialize);
	void UpdateFaceNormals(const SRectangle& rect, bool initialize);
	void UpdateSlopemap(const SRectangle& rect, bool initialize);
	void UpdateTempHeightBoundsSIMD(size_t begin, size_t end);
	/// The squares that share the corner get stale face normals.
	void MarkFaceNormalsStale(int cornerIndex);
	void MarkFaceNormalsStale(int x, int z)
	{
		// a map reader stores its heights before the arrays exist; Initialize computes them all
		if (staleFaceNormals.empty())
			return;
		// The squares x - 1 and x of rows z - 1 and z, as far as they exist: at an edge the
		// two columns (or rows) are the same one, marked twice. Four stores, no loop, which
		// the compiler would make a call of memset per row.
		const size_t x1 = size_t(std::max(x - 1, 0));
		const size_t x2 = size_t(std::min(x, mapDims.mapxm1));
		const size_t row = size_t(mapDims.mapx);
		uint8_t* const above = staleFaceNormals.data() + size_t(std::max(z - 1, 0)) * row;
		uint8_t* const below = staleFaceNormals.data() + size_t(std::min(z, mapDims.mapym1)) * row;
		above[x1] = 1;
		above[x2] = 1;
		below[x1] = 1;
		below[x2] = 1;
	}

	void SerializeMapChangesBeforeMatch(creg::ISerializer* s);
	void SerializeMapChangesDuringMatch(creg::ISerializer* s);
	void SerializeTypeMap(creg::ISerializer* s);
	void SerializeMetalMap(creg::ISerializer* s);
	/// The derived synced arrays as they stand, in words XORed with what a whole-map pass
	/// over the heights gives (PostLoad makes that pass and applies the words read).
	void SerializeDerivedMaps(creg::ISerializer* s);
	void SerializeHeightBounds(creg::ISerializer* s);
	/// The derived synced arrays over the expanded rectangle of UpdateHeightMapSynced.
	void UpdateDerivedMaps(const SRectangle& expanded, bool initialize);

	std::vector<float>* heightMapSyncedPtr = nullptr;
	std::vector<float>* originalHeightMapPtr = nullptr;
	std::array<float*, NumMipLevels> mipPointerHeightMaps = {};

	std::array<const float*, 2> sharedCornerHeightMaps = {};
	std::array<const float*, 2> sharedCenterHeightMaps = {};
	std::array<const float3*, 2> sharedFaceNormals = {};
	std::array<const float3*, 2> sharedCenterNormals = {};
	std::array<const float*, 2> sharedSlopeMaps = {};

	uint32_t mapChecksum = 0;
	bool processingHeightBounds = false;
	bool hmUpdated = false;
	SViewer viewer;
	SViewArrays viewArrays;

	SHeightBounds initHeightBounds;
	SHeightBounds tempHeightBounds;
	SHeightBounds currHeightBounds;
	float boundingRadius = 0.0f;
	/// See GetStaleFaceNormalsSynced; derived from the writes, rebuilt by a load.
	std::vector<uint8_t> staleFaceNormals;
	/// What its reader handed the map to draw it; null when nothing draws it.
	IMapDrawing* drawing = nullptr;
};

extern CReadMap* readMap;
