// What every ally team perceives: line of sight, air line of sight, radar,
// sonar, seismic detection and the two kinds of jammers. Each sensor type keeps
// one raster per ally team and a pool of sensor instances that units with equal
// sensors share. One handler, `losHandler`, in static storage (null before
// InitStatic). Synced: updated once per frame on the main thread (the seven
// types as parallel pool tasks); queries only read and may run on any thread
// while no update runs.
#pragma once

#include "LuaHosting/EventClient.h"
#include "Records/GlobalConstants.h"
#include "Sim/Sight/LosInstanceTable.h"
#include "Sim/Sight/LosMap.h"
#include "System/HashMap.h"
#include "System/Rectangle.h"
#include "System/creg/Creg.h"
#include "System/float3.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

class CUnit;

/// A sensor type's cached instances, oldest first. The list runs through the instances, so an
/// instance taken back into use leaves it at once wherever it stands (a search of a full cache
/// took the longest sensor type's unit pass about twice as long in a crowded game); the others
/// keep their order, which decides which go first when the cache is full.
class CLosCacheList {
public:
	class Iterator {
	public:
		explicit Iterator(SLosInstance* at) : at(at) {}
		SLosInstance* operator*() const { return at; }
		Iterator& operator++()
		{
			at = at->cacheNext;
			return *this;
		}
		bool operator==(const Iterator&) const = default;

	private:
		SLosInstance* at;
	};

	bool empty() const { return count == 0; }
	std::size_t size() const { return count; }
	/// The oldest; the list must not be empty.
	SLosInstance* front() const { return head; }
	Iterator begin() const { return Iterator(head); }
	Iterator end() const { return Iterator(nullptr); }
	bool Contains(const SLosInstance* instance) const { return instance->inCacheList; }

	/// Appends an instance that is not listed.
	void push_back(SLosInstance* instance)
	{
		instance->inCacheList = true;
		instance->cachePrev = tail;
		instance->cacheNext = nullptr;
		(tail != nullptr ? tail->cacheNext : head) = instance;
		tail = instance;
		++count;
	}
	void pop_front() { Erase(head); }
	/// Unlinks the instance; nothing if it is not listed.
	void Erase(SLosInstance* instance)
	{
		if (!instance->inCacheList)
			return;
		(instance->cachePrev != nullptr ? instance->cachePrev->cacheNext : head) = instance->cacheNext;
		(instance->cacheNext != nullptr ? instance->cacheNext->cachePrev : tail) = instance->cachePrev;
		instance->inCacheList = false;
		instance->cachePrev = nullptr;
		instance->cacheNext = nullptr;
		--count;
	}
	/// Forgets the list without touching its instances: only for when they are freed with it.
	void ForgetAll()
	{
		head = tail = nullptr;
		count = 0;
	}

private:
	SLosInstance* head = nullptr;
	SLosInstance* tail = nullptr;
	std::size_t count = 0;
};

/// One sensor type: its rasters per ally team and its instances.
class ILosType {
public:
	enum LosType {
		LOS_TYPE_LOS = 0,
		LOS_TYPE_AIRLOS = 1,
		LOS_TYPE_RADAR = 2,
		LOS_TYPE_SONAR = 3,
		LOS_TYPE_JAMMER = 4,
		LOS_TYPE_SEISMIC = 5,
		LOS_TYPE_SONAR_JAMMER = 6,
		LOS_TYPE_COUNT = 7,
	};
	enum LosAlgoType { LOS_ALGO_RAYCAST = 0, LOS_ALGO_CIRCLE = 1 };

	struct DelayedInstance {
		SLosInstance* instance = nullptr;
		/// Frame number after which the entry is due.
		int timeoutTime = 0;
		/// In the recalculation queue: the instance's recalcTicket when it was queued; an
		/// entry whose ticket the instance no longer holds was dropped with the instance.
		uint32_t ticket = 0;
	};

	/// Sensor radii from definitions and Lua are clamped into [0, MaxSensorRadius]
	/// world units: beyond it a radius would not fit the ray tables.
	static constexpr int MaxSensorRadius = CLosTableHelper::MaxRadius;
	/// Raycast radii are also clamped to this many cells (and to the map's diagonal),
	/// which bounds every thread's scratch grids to a few megabytes.
	static constexpr int MaxRaycastRadius = 1024;
	/// Unreferenced raycast instances kept for reuse per type.
	static constexpr size_t MaxCachedInstances = 4096;
	/// Frames a destroyed unit keeps its sensors, and a terrain change waits before recasting.
	static constexpr int DeadSightFrames = 45;
	static constexpr int RecalcDelayFrames = 60;

	ILosType() = default;
	ILosType(const ILosType&) = delete;
	ILosType& operator=(const ILosType&) = delete;

	/// Sizes the type for the map (`mapDims`, `readMap` heights) and the ally teams of
	/// `teamHandler`; `globalSight` is the handler's per-ally-team global sight.
	void Init(int mipLevel, LosType losType, const std::array<bool, 255>* globalSight);
	/// Frees every instance and queue; the rasters stay until the next Init.
	void Kill();
	/// Frees the instances and the table and queues that name them.
	void ClearInstances();

	SLosInstance* CreateInstance();
	void RefInstance(SLosInstance* instance);
	void UnrefInstance(SLosInstance* instance);
	void DeleteInstance(SLosInstance* instance);

	/// Brings the unit's instance of this type up to date.
	void UpdateUnit(CUnit* unit);
	/// In LOS cells; 0 means no instance.
	float GetRadius(const CUnit* unit) const;
	/// The quantised eye height in world units; 0 for circle types.
	float GetHeight(const CUnit* unit) const;
	/// Applies the queued changes to the rasters.
	void Update();
	/// Queues the raycasts that may reach a changed rectangle of height-map squares.
	void UpdateHeightMapSynced(SRectangle rect);
	/// Writes or reads the instances, their table, the rasters and the queues (a saved
	/// game, into a type initialised for the map); throws content_error for damage.
	void Serialize(creg::ISerializer* s);

	/// The cell of a world position, clamped into the raster.
	int2 PosToCell(const float3& pos) const;
	/// Whether ally team a's raster is non-zero at the position; false for a bad ally team.
	bool IsSeen(const float3& pos, int allyTeam) const;

	int mipLevel = 0;
	int mipDiv = 8;
	float invMipDiv = 0.125f;
	int2 size = {0, 0};
	LosType type = LOS_TYPE_LOS;
	int algoType = LOS_ALGO_RAYCAST;

	/// Every live or cached instance under its key.
	CLosInstanceTable instanceHash;
	std::vector<CLosMap> losMaps;
	/// Records never move; a record's id is its index.
	std::deque<SLosInstance> instances;
	std::vector<int> freeIDs;

	std::deque<DelayedInstance> delayQueue;
	std::deque<DelayedInstance> recalcQueue;
	std::deque<SLosInstance*> losUpdate;
	CLosCacheList losCache;
	/// The handler's saved layout records each type's size: these bytes keep the size the
	/// queue had that the list replaced, so older saves still load.
	std::array<std::byte, sizeof(std::deque<SLosInstance*>) - sizeof(CLosCacheList)> savedLayoutSpare{};

	std::vector<SLosInstance*> losRemove;
	std::vector<SLosInstance*> losAdd;
	std::vector<SLosInstance*> losDeleted;
	std::vector<SLosInstance*> losRaycast;

	/// Raycast types only: an equal instance was found, a new one made, one came back from the cache.
	static std::atomic<unsigned> cacheHits;
	static std::atomic<unsigned> cacheFails;
	static std::atomic<unsigned> cacheRefs;

private:
	bool IsRaycast() const { return algoType == LOS_ALGO_RAYCAST; }
	bool IsAffected(const SLosInstance* instance, const SRectangle& rect) const;
	void Release(SLosInstance*& slot);
	void Stamp(SLosInstance* instance, int amount);
	/// Stamps every instance of the list with the amount, in list order per cell.
	void StampAll(const std::vector<SLosInstance*>& list, int amount);

	/// Forgets the instance as the holder of its cast.
	void DropCast(const SLosInstance* instance);

	static constexpr size_t MinParallelStamps = 16;
	/// Per cast key, an instance that cast it since the last terrain change, whatever its ally
	/// team: a raycast reads only the heights, so an equal sensor of another ally team (or one
	/// made while the first waits in the cache) copies its runs instead of casting again.
	emilib::HashMap<uint64_t, SLosInstance*> castOfKey;
	/// This update's raycasts, and the instances that copy another one's runs instead.
	std::vector<SLosInstance*> casts;
	std::vector<std::pair<SLosInstance*, const SLosInstance*>> copies;
	/// Per row band of StampAll: (ally team, cell) pairs that became seen.
	std::vector<std::vector<std::pair<int, int>>> seenPerBand;

	const std::array<bool, 255>* globalLOS = nullptr;
	/// The largest raycast radius this map needs, in cells.
	int raycastRadiusLimit = 0;
};

class CLosHandler : public CEventClient {
	// a struct to the class registry: the event client's virtual table is covered as
	// part of its ignored state, and no registered class derives from this one
	CR_DECLARE_STRUCT(CLosHandler)

public:
	static constexpr float defBaseRadarErrorSize = 96.0f;
	static constexpr float defBaseRadarErrorMult = 2.0f;

	CLosHandler();

	/// Creates the handler on first use and initialises it for the loaded map, the
	/// mod rules and the ally teams.
	static void InitStatic();
	/// Clears all sensor state; unless reloading, also destroys the handler.
	static void KillStatic(bool reload);

	void Init();
	void Kill();

	/// The per-frame update over the unit handler's active units, in that order.
	void Update() override;
	/// The per-frame update over the given units, in that order.
	void Update(const std::vector<CUnit*>& activeUnits);
	/// Writes or reads every sensor type's state and the instances of the active units, in
	/// the order of the unit handler's list (a saved game, after the units were read).
	void SerializeSensors(creg::ISerializer* s);
	/// A synced terrain change over height-map squares.
	void UpdateHeightMapSynced(SRectangle rect);
	void SetGlobalLOS(int allyTeam, bool enabled);

	/// An ally team that the rasters and `globalLOS` hold.
	bool IsValidAllyTeam(int allyTeam) const
	{
		return allyTeam >= 0 && allyTeam < MAX_TEAMS && size_t(allyTeam) < radarErrorSizes.size();
	}
	bool HasGlobalLOS(int allyTeam) const { return IsValidAllyTeam(allyTeam) && globalLOS[allyTeam]; }

	// Queries: false for an ally team outside the game.
	bool InLos(const float3& pos, int allyTeam) const;
	bool InAirLos(const float3& pos, int allyTeam) const;
	bool InLos(const CUnit* unit, int allyTeam) const;
	bool InAirLos(const CUnit* unit, int allyTeam) const;
	bool InRadar(const CUnit* unit, int allyTeam) const;
	bool InRadar(const float3& pos, int allyTeam) const;
	bool InJammer(const float3& pos, int allyTeam) const;
	bool InJammer(const CUnit* unit, int allyTeam) const;
	bool InSonarJammer(const float3& pos, int allyTeam) const;
	bool InSonarJammer(const CUnit* unit, int allyTeam) const;

	bool WantsEvent(const std::string& eventName) override;
	void UnitReverseBuilt(const CUnit* unit) override;
	void UnitDestroyed(const CUnit* unit, const CUnit* attacker, int weaponDefID) override;
	void UnitTaken(const CUnit* unit, int oldTeam, int newTeam) override;
	void UnitLoaded(const CUnit* unit, const CUnit* transport) override;

	std::array<bool, MAX_TEAMS> globalLOS = {};

	ILosType los;
	ILosType airLos;
	ILosType radar;
	ILosType sonar;
	ILosType seismic;
	ILosType jammer;
	ILosType sonarJammer;

	float baseRadarErrorSize = defBaseRadarErrorSize;
	float baseRadarErrorMult = defBaseRadarErrorMult;
	std::vector<float> radarErrorSizes;

	/// The seven types in member order.
	std::vector<ILosType*> losTypes;

private:
	/// Covers the event client's bytes that a subclass cannot name in the class registry.
	static void RegisterEventClientTail(creg::Class* cregClass);
	/// The ally team whose jammer rasters hide units of `unitAllyTeam`.
	int JammerAllyTeam(int unitAllyTeam) const;
	/// The verdict of the cloak, always-visible and global-sight tests, if they decide.
	std::optional<bool> CloakAndGlobalSight(const CUnit* unit, int allyTeam) const;
	/// Under water with the mod rule that asks for sonar, and not on sonar or radar.
	bool HiddenUnderWater(const CUnit* unit, int allyTeam) const;
	/// Releases every instance of the unit at once.
	void FreeInstances(const CUnit* unit);
};

inline CLosHandler* losHandler = nullptr;

/// What the map library, which sits below the simulation's libraries, reads of line
/// of sight without naming the handler (whose type it cannot link): the line-of-sight
/// type and the global-sight flags. Set by CLosHandler::InitStatic, cleared by
/// KillStatic; both null without a handler. Height changes reach the handler through
/// the map damage hooks (Map/MapDamage.h).
struct SLosMapLink {
	const ILosType* sight = nullptr;
	const std::array<bool, MAX_TEAMS>* globalLOS = nullptr;

	/// Whether the ally team sees the height-map square (x, z) (clamped into the map).
	bool IsSquareSeen(int allyTeam, int x, int z) const
	{
		if (sight == nullptr || allyTeam < 0 || size_t(allyTeam) >= sight->losMaps.size())
			return false;
		if (allyTeam < MAX_TEAMS && (*globalLOS)[allyTeam])
			return true;
		if (sight->size.x <= 0 || sight->size.y <= 0)
			return false;
		x = std::min(std::max(x, 0) >> sight->mipLevel, sight->size.x - 1);
		z = std::min(std::max(z, 0) >> sight->mipLevel, sight->size.y - 1);
		return sight->losMaps[allyTeam].At(x, z) != 0;
	}
};
inline SLosMapLink losMapLink;
