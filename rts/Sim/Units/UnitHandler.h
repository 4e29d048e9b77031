// The registry of every unit and the driver of the units' share of each
// simulation frame: it owns the unit pool, hands out unit objects of the class
// that fits a definition, keeps the lists by id, team and definition, updates
// the units in a fixed order, deletes dead units at a defined point of the
// frame and answers the unit-limit questions. One instance, `unitHandler`.
// Synced; main thread only, except the parallel loops of the pre-frame store and of Update.
#pragma once

#include "Records/GlobalConstants.h"
#include "Sim/Objects/SolidPlaces.h"
#include "Sim/World/SimObjectIDPool.h"
#include "System/MemPoolTypes.h"
#include "System/Threading/ThreadSlots.h"
#include "System/creg/Creg.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class CBuilderCAI;
class CMobileCAI;
class CUnit;
struct UnitDef;

class CUnitHandler {
	CR_DECLARE_STRUCT(CUnitHandler)
public:
	/// The id range every handler covers, whatever the team limits add up to.
	static constexpr int MaxUnitIDs = 32000;

	CUnitHandler() = default;
	CUnitHandler(const CUnitHandler&) = delete;
	CUnitHandler& operator=(const CUnitHandler&) = delete;

	/// At simulation load: sizes the tables for the teams and definitions, fills the id pool.
	void Init();
	/// At teardown: destroys every unit without events and empties every list.
	void Kill();

	/// A unit of the class that fits the definition in a pool slot, not yet registered;
	/// null when the pool is full.
	CUnit* NewUnit(const UnitDef* ud);
	/// Registers a pre-initialised unit: id, active list, id table, team and team lists.
	bool AddUnit(CUnit* unit);
	/// False while the unit's death script runs; otherwise kills it and queues it for
	/// deletion (once: a queued unit is not queued again).
	bool QueueDeleteUnit(CUnit* unit);
	void QueueDeleteUnits();
	void DeleteUnits();
	void DeleteUnit(CUnit* unit);
	/// Deletes a dead unit at once and frees its id for immediate reuse; false during
	/// update calls or while the unit's death script runs.
	bool GarbageCollectUnit(unsigned int id);
	/// As GarbageCollectUnit, but the unit object stays (dead, in no list) until the next
	/// Update or Kill: whoever ran the call-in that asked for it may still hold the unit.
	bool RecycleUnitID(unsigned int id);

	void Update();
	void UpdatePreFrame();
	void UpdatePostAnimation();
	/// The weapon step of Update: UpdateWeaponVectors, then every unit's weapon update.
	void UpdateUnitWeapons();
	/// Every unit's weapon positions and directions, in chunks of consecutive units on the
	/// thread pool (each chunk touches only its own units).
	void UpdateWeaponVectors();
	/// The sight step of Update: every unit's sight entries recomputed, in list order.
	void UpdateUnitLosStates();

	void AddBuilderCAI(CBuilderCAI* cai);
	void RemoveBuilderCAI(CBuilderCAI* cai);
	/// Moves the unit between the team lists (each removal fills the gap with the last
	/// entry); team unit counts are left to the caller.
	void ChangeUnitTeam(CUnit* unit, int oldTeam, int newTeam);
	/// Whether the team may have one more unit of the definition.
	bool CanBuildUnit(const UnitDef* unitDef, int team) const;
	/// The sum of all teams' unit limits.
	unsigned int CalcMaxUnits() const;

	/// The unit with that id, or null when the id is out of range or the unit is gone.
	CUnit* GetUnit(int id) const
	{
		if (id < 0 || static_cast<std::size_t>(id) >= units.size())
			return nullptr;
		return units[id];
	}
	/// The team's units of the definition; definition 0 lists all units of the team.
	/// Empty for a team or definition outside the tables.
	const std::vector<CUnit*>& GetUnitsByTeamAndDef(int team, int defId) const;
	const std::vector<CUnit*>& GetActiveUnits() const { return activeUnits; }
	const std::vector<CUnit*>& GetUnitsToBeRemoved() const { return unitsToBeRemoved; }
	const SimObjectIDPool& GetIDPool() const { return idPool; }
	SimObjectIDPool& GetIDPool() { return idPool; }
	bool HasBuilderCAI(unsigned int unitID) const { return builderCAIs.count(unitID) != 0; }
	/// The builder command AIs by their units' ids.
	const std::map<unsigned int, CBuilderCAI*>& GetBuilderCAIs() const { return builderCAIs; }
	std::size_t GetActiveSlowUpdateUnit() const { return activeSlowUpdateUnit; }
	int MaxUnits() const { return maxUnits; }
	float MaxUnitRadius() const { return maxUnitRadius; }
	/// The packed places of the active units.
	const CSolidPlaces& GetPlaces() const { return places; }
	/// Gives a loaded unit its slot again (saves hold no slots).
	void AddLoadedPlace(CUnit* unit);
	/// Stops with the first unit whose packed place is not its own (test and debug builds
	/// call it after every pass of the update; a write that bypassed the setters shows there).
	void CheckPlaces(const char* pass) const;

	/// The per-frame passes that visit only the units an event woke for them. A pass puts a
	/// unit to rest when, after its turn, the pass would change nothing of it, and every write
	/// that can end that calls WakeUnit: the next walk of the pass visits it again, in list
	/// order. A new or loaded unit is awake in every pass.
	enum RestingPass : std::uint8_t {
		/// The weapons' update: a target of the unit or of a weapon, a salvo under way or a
		/// stockpile make it do something.
		WeaponUpdatePass = 1,
		/// Placing carried units on their transport: a passenger loaded.
		TransporteePass = 2,
		/// The unit update. At each turn of a resting unit the pass asks whether what the
		/// update reads is what it read at the unit's last update: a unit that has slept
		/// since (CWorldObject::UnitUpdateKept: every setter of what the update reads wakes it)
		/// answers with one flag, any other by a comparison (see UnitUpdateRest). While it
		/// holds the update would only step the unit's accumulators, which the unit replays
		/// on read from the count of skipped turns.
		UnitUpdatePass = 4,
	};
	static constexpr std::uint8_t AllRestingPasses = WeaponUpdatePass | TransporteePass | UnitUpdatePass;
	/// The most update turns a unit skips in a row: a read replays at most as many steps.
	static constexpr std::uint8_t MaxSkippedUnitUpdates = 30;
	void WakeUnit(const CUnit* unit, std::uint8_t passes);
	/// Whether the pass visits the unit at its next walk (tests).
	bool IsAwake(const CUnit* unit, RestingPass pass) const;
	/// The unit update turns the unit skipped since its accumulators were last stored.
	std::uint32_t SkippedUnitUpdates(const CUnit* unit) const
	{
		const std::size_t id = UnitIdOf(unit);
		return (id < skippedUpdates.size()) ? skippedUpdates[id] : 0u;
	}
	/// As SkippedUnitUpdates, the count then cleared (the unit stores the values).
	std::uint32_t TakeSkippedUnitUpdates(const CUnit* unit);
	/// Every active unit stores its skipped updates' values (before a save writes them).
	void ApplySkippedUnitUpdates();
	/// The physical-state bits (CSolidObject::PhysicalStateUpdateBits) the update of the
	/// unit whose turn of the unit update walk it is would compute now, when the pool found
	/// them before the walk and what they come from is unchanged since; false otherwise.
	bool ReadPhysicalStateBits(const CUnit* unit, std::uint32_t& bits) const;

private:
	/// The unit's id, or a value past every table for a unit without one.
	static std::size_t UnitIdOf(const CUnit* unit);
	/// What the unit update reads of a unit: its slot of the packed places and there the
	/// position, the radius (as bits) and the physical state; the mid point's height (bits).
	/// While they and the terrain hold, the update would find the same physical state again.
	/// Half a line, so that a record never straddles two.
	struct alignas(32) UnitUpdateRest {
		std::uint32_t slot = 0;
		std::array<std::uint32_t, 5> place = {};
		std::uint32_t physicalState = 0;
		bool operator==(const UnitUpdateRest&) const = default;
	};
	UnitUpdateRest UnitUpdateRestOf(const CUnit* unit) const;
	/// Whether the update, at the unit's turn now, would change nothing of it but the steps
	/// of its accumulators, given what it read at its last update. Reads the packed places
	/// and two lines of the unit: the setters keep the places in step (CheckPlaces).
	bool UnitUpdateRests(const CUnit* unit, const UnitUpdateRest& last) const
	{
		return UnitUpdateRestsInSlot(unit, last, last.slot);
	}
	/// The same, reading the packed places at slot `s`.
	bool UnitUpdateRestsInSlot(const CUnit* unit, const UnitUpdateRest& last, std::size_t s) const;
	/// Whether a resting unit's turn may be skipped: the flag of a unit kept since, else the
	/// comparison with its record.
	bool RestingTurnHolds(const CUnit* unit, std::size_t id) const;
	/// Test and debug builds: runs the parts of the update a resting unit skips and stops the
	/// program if they change anything.
	void CheckRestingUnitUpdate(CUnit* unit) const;
	bool InsertActiveUnit(CUnit* unit);
	std::vector<CUnit*>& UnitsByTeamAndDef(int team, int defId);
	void UpdateUnitMoveTypes();
	void SlowUpdateUnits();
	/// The searches the slice's command AIs prepare on the pool (CMobileCAI::PrepareFightSearch).
	void PrepareSlowUpdateSearches(std::size_t begin, std::size_t end, unsigned writes);
	/// Searches one thread prepares at a claim, and the fewest worth a pool pass.
	static constexpr int PreparedSearchesPerRun = 4;
	static constexpr std::size_t MinPreparedSearches = 8;
	void UpdateUnits();
	/// What the pool finds of a unit awake in the unit update before the walk, each unit's
	/// record written by one thread from the unit alone. Its turn takes an answer only while
	/// what it was found from holds: the position, radius and mid point's height (bits), the
	/// terrain, and for the filing the unit's list of quads (the quad field's stamp of it).
	struct UnitUpdateRead {
		const CUnit* unit = nullptr;
		std::array<std::uint32_t, 5> place = {};
		std::uint32_t stateBits = 0;
		/// Whether the quad field's cover of the place is the unit's list of quads; asked
		/// only where the turn's filing step comes due this frame.
		bool coverListed = false;
	};
	/// The records of the walk's units, by index in it, when the last walk's full turns make
	/// the pass worth the pool's (readsMade); none otherwise. A unit kept asleep gets none.
	void ReadUnitUpdates(std::size_t n);
	/// Whether the record's place and terrain are the unit's now.
	bool ReadHolds(const CUnit* unit, const UnitUpdateRead& read) const;
	/// The filing step of the unit's turn, told by the turn's record where it holds that a
	/// re-filing would change no list.
	void UpdateTurnCollisionMap(CUnit* unit, const UnitUpdateRead* read) const;
	/// Units of the read pass a pool thread takes at a time, and the fewest full turns worth
	/// waking the pool for.
	static constexpr std::size_t ReadRunUnits = 128;
	static constexpr std::size_t MinPoolReadUnits = 512;
	void DestroyUnit(CUnit* unit);
	void DestroyHeldUnits();
	/// Calls f for the units of activeUnits[begin, end) as they were at the call, skipping
	/// those deleted meanwhile; prefetch(u) for the unit some steps ahead (a memory hint).
	template <typename F, typename P> void ForEachInSnapshot(std::size_t begin, std::size_t end, F&& f, P&& prefetch);
	template <typename F> void ForEachInSnapshot(std::size_t begin, std::size_t end, F&& f)
	{
		ForEachInSnapshot(begin, end, std::forward<F>(f), [](const CUnit*) {});
	}
	/// As ForEachInSnapshot over the whole list, for the units awake in the pass when their
	/// turn comes: run(u) is the pass's work, rests(u) whether it would now change nothing of
	/// the unit (then it rests until woken); prefetch(u) for a unit awake at the start some
	/// turns ahead. Test and debug builds stop at a resting unit for which rests is false.
	template <typename R, typename S, typename P>
	void ForEachAwakeInSnapshot(RestingPass pass, const char* name, R&& run, S&& rests, P&& prefetch);
	/// activeIds again after a load (whose units come back in the saved list).
	void RefreshActiveIds();

	SimObjectIDPool idPool;
	CSolidPlaces places;
	std::vector<CUnit*> units;
	std::array<std::vector<std::vector<CUnit*>>, MAX_TEAMS> unitsByDefs;
	std::vector<CUnit*> activeUnits;
	std::vector<CUnit*> unitsToBeRemoved;
	/// Deleted units whose objects RecycleUnitID keeps alive until the next update.
	std::vector<CUnit*> heldUnits;
	bool holdDeletedUnits = false;
	std::map<unsigned int, CBuilderCAI*> builderCAIs;
	std::size_t activeSlowUpdateUnit = 0;
	std::size_t activeUpdateUnit = 0;
	int maxUnits = 0;
	float maxUnitRadius = 0.0f;
	bool inUpdateCall = false;
	/// The index in the active list of the first unit whose sight entries would change now,
	/// the list's size when none would; tested in chunks on the thread pool.
	std::size_t FirstLosStatusChange(int numAllyTeams) const;
	/// The indices in the active list of the units whose sight entries would change now, in
	/// list order, into losChangeTurns; tested in runs on the thread pool.
	void FindLosStatusChanges(int numAllyTeams);

	/// Pool threads counted when the handler was set up (the weapon-vector and sight chunking).
	int numWeaponThreads = 1;
	/// The runs of units left in one chunk of the weapon-vector pass: the next from the front
	/// in the low half, the end in the high half, both offset by RunBias so that the claims
	/// that find the chunk empty never take the end below the front. The chunk's own thread
	/// claims from the front, the others from the back; each word on a line of its own.
	struct alignas(ThreadPool::CacheLineBytes) SWeaponRunClaim {
		static constexpr int RunBias = 64;
		std::atomic<std::uint64_t> word{0};
		/// The next run from the front; false once the runs are out.
		bool ClaimFront(int& run);
		/// The last run left; false once the runs are out.
		bool ClaimBack(int& run);
	};
	/// One a chunk, on the heap: the lines' alignment would otherwise be the handler's.
	std::unique_ptr<SWeaponRunClaim[]> weaponRunClaims = std::make_unique<SWeaponRunClaim[]>(ThreadPool::MaxThreadSlots);
	/// The index in the unit update loop at which the weapon-vector pass's helpers are woken
	/// ahead of it; n when they are not.
	std::size_t WeaponHelpersWakeIndex(std::size_t n) const;
	/// The last unit update loop's wall time a unit (ns): when to wake those helpers. Not synced.
	std::int64_t updateNsPerUnit = 1000;
	/// A loop's copy of the active list, kept to reuse its storage, and the units deleted
	/// while such a loop runs.
	std::vector<CUnit*> snapshot;
	std::vector<CUnit*> deletedInLoop;
	bool inSnapshotLoop = false;
	/// By unit id, the RestingPass bits of the passes that visit the unit at their next walk.
	/// Not saved: a loaded unit is awake everywhere.
	std::vector<std::uint8_t> awakePasses;
	/// The ids of activeUnits in its order: a pass finds who rests without reading the units.
	std::vector<int> activeIds;
	/// Set by a load, whose list came back without activeIds.
	bool activeIdsStale = false;
	/// A resting pass's copy of activeIds, and the turns of the units awake at its start.
	std::vector<int> snapshotIds;
	std::vector<std::uint32_t> awakeTurns;
	/// By unit id: the unit update turns skipped since the unit last stored its accumulators,
	/// and what its last update read. Not saved: a save first stores every unit's values.
	std::vector<std::uint8_t> skippedUpdates;
	std::vector<UnitUpdateRest> unitUpdateRests;
	/// The terrain revision under which every resting unit's record was made.
	std::uint64_t unitRestRevision = 0;
	/// The terrain revision of the last weapon-vector pass: a unit keeps its vectors only
	/// while the ground under its aim points is the one they were made over. None at first.
	std::uint64_t weaponVectorsRevision = ~std::uint64_t{0};
	/// The offset of the move type's filed position in the unit's own move type storage, once
	/// known (a prefetch hint).
	std::ptrdiff_t filedPosOffset = -1;
	/// The command AIs whose searches the slice prepares (kept for its storage).
	std::vector<CMobileCAI*> preparingSearches;
	/// By index in the active list, whether the unit's sight entries change (FindLosStatusChanges).
	std::vector<std::uint8_t> losChanges;
	std::vector<std::uint32_t> losChangeTurns;
	/// The read pass's records (ReadUnitUpdates) and whether this walk has them, the last
	/// walk's full turns (but those only the count of skipped turns called for), the terrain revision and quad field's cover stamp when they were
	/// made, and the record of the turn under way (null outside a turn, or for a unit without
	/// one).
	std::vector<UnitUpdateRead> unitUpdateReads;
	bool readsMade = false;
	std::size_t lastFullTurns = 0;
	std::uint64_t readTerrainRevision = 0;
	std::uint64_t readCoversStamp = 0;
	const UnitUpdateRead* turnRead = nullptr;
};

inline CUnitHandler unitHandlerInstance;
inline CUnitHandler* unitHandler = &unitHandlerInstance;
