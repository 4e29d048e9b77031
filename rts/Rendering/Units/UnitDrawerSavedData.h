// What a saved game keeps of the unit drawer: enemy-building ghosts (snapshots
// of buildings an ally team saw die out of its sight), the ally teams' records
// of live buildings they no longer see, and the temporary models AIs asked to
// have drawn. Ghost objects live in `ghostMemPool` and are shared by the ally
// teams' lists that hold them. Main thread only. Unsynced.
#pragma once

#include "Rendering/Common/ModelsDataUploader.h"
#include "System/MemPoolTypes.h"
#include "System/creg/Creg.h"
#include "System/float3.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CUnit;
struct CMatrix44f;
struct S3DModel;
struct UnitDef;

struct GhostSolidObject {
	CR_DECLARE_STRUCT(GhostSolidObject)

	/// The cached model; loaded by `modelName` when none is cached.
	const S3DModel* GetModel();
	/// A new transform slot (the old one freed) holding the ghost's world transform.
	void InitWorldTransform();
	void PostLoad();

	static void* _Alloc(std::size_t size);
	static void _Free(void* obj);

	std::string modelName;
	float3 pos;
	float3 midPos;
	float3 dir;
	float radius = 0.0f;
	float iconRadius = 0.0f;
	std::int32_t refCount = 0;
	std::int32_t facing = 0;
	std::uint8_t team = 0;
	std::uint16_t paletteIndex = 0;
	/// Not saved: a restored ghost shows the default icon.
	std::uint64_t currentIconIndex = 0;
	ScopedTransformMemAlloc worldTransformAlloc;
	const S3DModel* model = nullptr;
};

/// A unit an ally team no longer sees, with the colours it had when it left.
struct SLiveGhostBuilding {
	CR_DECLARE_STRUCT(SLiveGhostBuilding)
	/// Not saved: the drawer's package stands apart from the game's, so the unit goes by
	/// `unitId` (written at the save, looked up again when the state is mended).
	const CUnit* unit = nullptr;
	std::uint16_t paletteIndex = 0;
	std::uint8_t team = 0;
	/// Last, so that a record built from (unit, colour, team) leaves it to the save.
	std::int32_t unitId = -1;
};

/// A model an AI asked to have drawn until the simulation frame `timeout`.
struct STempDrawUnit {
	CR_DECLARE_STRUCT(STempDrawUnit)
	/// The definition; resolved from `unitDefId` on first use after loading.
	const UnitDef* GetUnitDef();

	std::int32_t unitDefId = 0;
	std::int32_t team = 0;
	std::int32_t facing = 0;
	std::int32_t timeout = 0;
	float3 pos;
	float rotation = 0.0f;
	bool drawAlpha = false;
	bool drawBorder = false;
	const UnitDef* unitDef = nullptr;
};

template <typename T> using PerModelType = std::array<std::vector<T>, 3>;

struct SUnitDrawerSavedData {
	CR_DECLARE_STRUCT(SUnitDrawerSavedData)
	/// By model type.
	PerModelType<STempDrawUnit> tempOpaqueUnits;
	PerModelType<STempDrawUnit> tempAlphaUnits;
	/// By ally team, then by the model type of the ghost's model.
	std::vector<PerModelType<GhostSolidObject*>> deadGhostBuildings;
	/// By ally team, then by the model type of the unit's own model.
	std::vector<PerModelType<SLiveGhostBuilding>> liveGhostBuildings;
};

/// Every ghost's slot: 32 pages of 1000.
using GhostMemPool = FixedDynMemPool<sizeof(GhostSolidObject), 32, 1000, 16>;
extern GhostMemPool ghostMemPool;

/// Each live building's `unitId` from its unit, before a save.
void NameSavedUnits(SUnitDrawerSavedData& saved);
/// Mends a loaded state for a game of `numAllyTeams` ally teams: the lists of ally teams it
/// does not have go (with the ghosts only they held), live buildings find their units by
/// id, null entries and units that are gone go, and each ghost's
/// `refCount` becomes the number of list entries that hold it. Run after every object of
/// the package was loaded and post-loaded.
void MendSavedData(SUnitDrawerSavedData& saved, std::size_t numAllyTeams);
/// Destroys every ghost the state holds (each once, whatever its count) and empties it.
void ReleaseSavedData(SUnitDrawerSavedData& saved);

/// World transform of a building ghost: at `pos`, turned by `facing` quarter turns.
CMatrix44f MakeGhostWorldTransform(const float3& pos, int facing);
