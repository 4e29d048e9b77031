#include "Sim/MoveTypes/Systems/GroundMoveSystem.h"

#include "LuaHosting/EventHandler.h"
#include "Sim/Ecs/Registry.h"
#include "Sim/Features/Feature.h"
#include "Sim/MoveTypes/Components/MoveTypesComponents.h"
#include "Sim/MoveTypes/GroundMoveDebug.h"
#include "Sim/MoveTypes/GroundMoveType.h"
#include "Sim/MoveTypes/Systems/GeneralMoveSystem.h"
#include "Sim/MoveTypes/Systems/GroundMoveRest.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/World/QuadField.h"
#include "System/ProfilerClock.h"
#include "System/Sync/SyncChecker.h"
#include "System/Threading/ThreadPool.h"
#include "System/TimeProfiler.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

namespace {
/// Units per pool step of the parallel phases.
constexpr int ParallelChunk = 32;
/// A pass with fewer units to step than this runs on the calling thread: waking the pool
/// and handing out the chunks of units that skip costs more than the steps. Each unit's
/// step touches only its own unit, so where it runs changes no result.
constexpr int SerialBelow = 4 * ParallelChunk;

/// A block of runs of units: the next run to claim and the block's end, on a line of its own,
/// since the threads claim runs side by side.
struct alignas(ThreadPool::CacheLineBytes) SRunClaim {
	std::atomic<int> next{0};
	int end = 0;
};
using RunClaims = std::array<SRunClaim, ThreadPool::MaxThreadSlots>;
/// The blocks of the pass running, and of its second and third parts (ForPartsOnPoolMeanwhile);
/// one pass at a time, from the main thread.
RunClaims runClaims;
RunClaims secondRunClaims;
RunClaims thirdRunClaims;

/// The number of blocks a pass over [first, end) splits into.
int RunBlocks(int first, int end)
{
	const int numChunks = (end - first + ParallelChunk - 1) / ParallelChunk;
	return std::clamp(std::min(ThreadPool::GetNumThreads(), numChunks), 1, ThreadPool::MaxThreadSlots);
}

/// Splits the runs of [first, end) into `blocks` blocks.
void SetRunClaims(RunClaims& claims, int first, int end, int blocks)
{
	const int numChunks = (end - first + ParallelChunk - 1) / ParallelChunk;
	for (int b = 0; b < blocks; ++b) {
		claims[static_cast<std::size_t>(b)].next.store(b * numChunks / blocks, std::memory_order_relaxed);
		claims[static_cast<std::size_t>(b)].end = (b + 1) * numChunks / blocks;
	}
}

/// Runs every run of `claims` that is still unclaimed, the calling thread's own block first;
/// after each, ran(count of its units).
template <typename F, typename R>
void ClaimRuns(RunClaims& claims, int blocks, int first, int end, const F& run, const R& ran)
{
	const int home = ThreadPool::GetThreadNum() % blocks;
	for (int k = 0; k < blocks; ++k) {
		SRunClaim& claim = claims[static_cast<std::size_t>((home + k) % blocks)];
		for (int c = claim.next.fetch_add(1, std::memory_order_relaxed); c < claim.end;
		     c = claim.next.fetch_add(1, std::memory_order_relaxed)) {
			const int begin = first + c * ParallelChunk;
			const int stop = std::min(end, begin + ParallelChunk);
			for (int i = begin; i < stop; ++i)
				run(i);
			ran(stop - begin);
		}
	}
}

/// Runs run(i) for every i in [first, end) on the pool, while the calling thread first runs
/// meanwhile() (for_mt_meanwhile). One pool step per unit costs more than most units' work,
/// so the threads claim runs of ParallelChunk consecutive units. Each thread starts on a
/// block of runs of its own, the same in every pass over the same units: a unit's lines
/// then mostly stay in the cache of the core that wrote them in the pass before, where
/// runs handed out in turn sent most of them to another core's cache at every pass. A
/// thread that finished its block takes the runs left in the others'.
template <typename F, typename M> void ForRunsOnPoolMeanwhile(int first, int end, const F& run, M&& meanwhile)
{
	const int blocks = RunBlocks(first, end);
	SetRunClaims(runClaims, first, end, blocks);
	const auto claimRuns = [&run, first, end, blocks](int) {
		ClaimRuns(runClaims, blocks, first, end, run, [](int) {});
	};
	for_mt_meanwhile(0, blocks, claimRuns, meanwhile);
}

/// How far the parts of a pass of parts got: the units done of the first and of the second,
/// and whether the second and the third wait (0), may start (1) or are passed over (2). On a
/// line of its own.
struct alignas(ThreadPool::CacheLineBytes) SPartProgress {
	std::atomic<int> done{0};
	std::atomic<int> second{0};
	std::atomic<int> doneSecond{0};
	std::atomic<int> third{0};
};
SPartProgress partProgress;

/// Waits, spinning briefly and then yielding the core to the threads still running, until
/// ready() holds.
template <typename R> void AwaitPart(const R& ready)
{
	for (int spins = 0; !ready(); ++spins) {
		if (spins < 256)
			__builtin_ia32_pause();
		else
			std::this_thread::yield();
	}
}

/// A pass of up to three parts in one dispatch: runA(i) for every i in [0, end), then runB(i)
/// for every i in [0, end), then, with `third`, runC(i) for every i in [0, end), while the
/// calling thread first runs meanwhile(helpFirst, helpRest), where helpFirst() runs the first
/// part's runs still unclaimed on the calling thread and helpRest() does what a thread out of
/// first-part runs does: the later parts' runs left, as each may start. The thread that
/// finishes a part's last run calls the step between it and the next alone (betweenAB,
/// betweenBC), with every run of it done; the next part starts when that returns true, and
/// no later part runs when it returns false. A thread out of runs waits for the next part
/// instead of returning to the pool to be woken again: the parts cost one wake-up and one
/// join, and a thread's block of each part holds the same units (all split [0, end) alike),
/// so their lines stay in its cache. `meanwhile` may wait for the first part with
/// FirstPartDone.
template <typename A, typename W, typename B, typename V, typename C, typename M>
void ForPartsOnPoolMeanwhile(int end, const A& runA, const W& betweenAB, const B& runB, bool third,
                             const V& betweenBC, const C& runC, M&& meanwhile)
{
	const int blocks = RunBlocks(0, end);
	TARNEL_ASSERT_MSG(0 < end, "pool pass: a first part of no runs");
	SetRunClaims(runClaims, 0, end, blocks);
	SetRunClaims(secondRunClaims, 0, end, blocks);
	if (third)
		SetRunClaims(thirdRunClaims, 0, end, blocks);
	partProgress.done.store(0, std::memory_order_relaxed);
	partProgress.second.store(0, std::memory_order_relaxed);
	partProgress.doneSecond.store(0, std::memory_order_relaxed);
	partProgress.third.store(third ? 0 : 2, std::memory_order_relaxed);
	const auto ranA = [&betweenAB, end, third](int count) {
		if (partProgress.done.fetch_add(count, std::memory_order_acq_rel) + count != end)
			return;
		const bool next = betweenAB();
		if (!next && third)
			partProgress.third.store(2, std::memory_order_relaxed);
		partProgress.second.store(next ? 1 : 2, std::memory_order_release);
	};
	const auto ranB = [&betweenBC, end, third](int count) {
		if (partProgress.doneSecond.fetch_add(count, std::memory_order_acq_rel) + count == end && third)
			partProgress.third.store(betweenBC() ? 1 : 2, std::memory_order_release);
	};
	const auto rest = [&runB, &ranB, &runC, end, blocks, third] {
		AwaitPart([] { return partProgress.second.load(std::memory_order_acquire) != 0; });
		if (partProgress.second.load(std::memory_order_relaxed) != 1)
			return;
		// A part reads what the one before wrote of any unit: it starts only once that ended.
		TARNEL_ASSERT_MSG(partProgress.done.load(std::memory_order_acquire) == end,
		                  "pool pass: a second part began before the first ended");
		ClaimRuns(secondRunClaims, blocks, 0, end, runB, ranB);
		if (!third)
			return;
		AwaitPart([] { return partProgress.third.load(std::memory_order_acquire) != 0; });
		if (partProgress.third.load(std::memory_order_relaxed) != 1)
			return;
		TARNEL_ASSERT_MSG(partProgress.doneSecond.load(std::memory_order_acquire) == end,
		                  "pool pass: a third part began before the second ended");
		ClaimRuns(thirdRunClaims, blocks, 0, end, runC, [](int) {});
	};
	const auto claimRuns = [&runA, &ranA, &rest, end, blocks](int) {
		ClaimRuns(runClaims, blocks, 0, end, runA, ranA);
		rest();
	};
	const auto helpFirst = [&runA, &ranA, end, blocks] { ClaimRuns(runClaims, blocks, 0, end, runA, ranA); };
	for_mt_meanwhile(0, blocks, claimRuns, [&meanwhile, &helpFirst, &rest] { meanwhile(helpFirst, rest); });
}

/// Whether every run of the running pass's first part is done (ForPartsOnPoolMeanwhile):
/// what they wrote may then be read.
bool FirstPartDone(int end)
{
	return partProgress.done.load(std::memory_order_acquire) == end;
}

/// ForRunsOnPoolMeanwhile with nothing to do meanwhile.
template <typename F> void ForRunsOnPool(int first, int end, const F& run)
{
	ForRunsOnPoolMeanwhile(first, end, run, [] {});
}

struct Entry {
	ecs::Entity entity;
	int unitId;
};

/// A ground move type's entry as the loops last found it: the unit its id named
/// and whether that unit still carried the entity.
struct KnownEntry {
	ecs::Entity entity;
	int unitId;
	CUnit* unit;
	bool live;
};

using GroundStorage = ecs::Storage<MoveTypes::GroundMoveType>;
/// No entry for an entity index.
constexpr uint32_t NoPosition = 0xFFFFFFFF;

/// A rest record's state. Valid: it holds a frame's end state. Fixed: a full frame started
/// and ended on that state, fed only its direction stores and called nothing outside the
/// move code, so the unit may skip while the bits hold. Watch: this frame started on the
/// recorded state and may prove it. Skip: this frame skips the unit's passes.
enum RestFlags : uint8_t { Valid = 1, Fixed = 2, Watch = 4, Skip = 8 };

/// The ground move types in packed order with the units they named, looked up again
/// only when the storage's entries changed. An entity keeps its component for its
/// unit's whole life and gets a new version when it is made again, so an entry that
/// still names the same entity and unit id at the same place still names the same
/// unit. Whether a unit died is read afresh every time.
struct KnownEntries {
	std::vector<KnownEntry> entries;
	/// The entities and unit ids of `entries`, as whole arrays to compare the storage's with.
	std::vector<ecs::Entity> packedSeen;
	std::vector<int32_t> idsSeen;
	/// Packed position per entity index, for the entities of `entries`.
	std::vector<uint32_t> positions;
	/// The rest record per entity index; a record of an earlier entity of that index is dropped.
	std::vector<SGroundRest> records;
	/// Per entity index, the RestFlags of its record. Read before the record or any of the
	/// unit's lines, so that a skipped unit costs its later passes one byte and a moving
	/// unit never reads its record.
	std::vector<uint8_t> flags;
	/// How often the entries were found again.
	uint64_t rebuilds = 0;

	static GroundStorage* Storage() { return Sim::registry.FindStorage<MoveTypes::GroundMoveType>(); }
	/// Whether the storage still holds entry `pos` where it was found.
	bool Holds(const GroundStorage* s, std::size_t pos) const
	{
		const KnownEntry& k = entries[pos];
		return s != nullptr && pos < s->Size() && s->Packed()[pos] == k.entity &&
		       s->Get(static_cast<uint32_t>(pos))->value == k.unitId;
	}
	/// Holds for every entry, compared as whole arrays: the loops ask before each pass.
	bool HoldsAll(const GroundStorage* s) const
	{
		const std::size_t n = (s != nullptr) ? s->Size() : 0;
		if (n != entries.size())
			return false;
		if (n == 0)
			return true;
		if (std::memcmp(s->Packed().data(), packedSeen.data(), n * sizeof(ecs::Entity)) != 0)
			return false;
		// The components of a page lie side by side, and a component is just its unit id.
		static_assert(sizeof(MoveTypes::GroundMoveType) == sizeof(int32_t));
		for (std::size_t first = 0; first < n; first += GroundStorage::PageSize) {
			const std::size_t count = std::min<std::size_t>(GroundStorage::PageSize, n - first);
			if (std::memcmp(s->Get(static_cast<uint32_t>(first)), &idsSeen[first], count * sizeof(int32_t)) != 0)
				return false;
		}
		return true;
	}
	void Refresh()
	{
		GroundStorage* s = Storage();
		if (HoldsAll(s))
			return;
		++rebuilds;
		entries.clear();
		positions.clear();
		packedSeen.clear();
		idsSeen.clear();
		if (s == nullptr)
			return;
		for (uint32_t pos = 0; pos < s->Size(); ++pos) {
			const ecs::Entity e = s->Packed()[pos];
			const int id = s->Get(pos)->value;
			CUnit* u = unitHandler->GetUnit(id);
			entries.push_back({e, id, u, u != nullptr && u->entityReference == e});
			packedSeen.push_back(e);
			idsSeen.push_back(id);
			const uint32_t index = ecs::entity::Index(e);
			if (index >= positions.size())
				positions.resize(index + 1, NoPosition);
			positions[index] = pos;
		}
		// Sized here, never on the pool: the parallel passes touch their own entity's record only.
		if (records.size() < positions.size()) {
			records.resize(positions.size());
			flags.resize(positions.size(), 0);
		}
	}
	/// The flags of entity e's record; of an earlier entity of that index until the record
	/// is taken (RecordOf), so Skip is trusted only while nothing outside the move code ran
	/// since the skips were chosen.
	uint8_t Flags(ecs::Entity e) const
	{
		const uint32_t index = ecs::entity::Index(e);
		return (index < flags.size()) ? flags[index] : 0;
	}
	bool Skipping(ecs::Entity e) const { return (Flags(e) & Skip) != 0; }
	/// Clears and sets write only a change: 64 units' flags share a line, and the pool's
	/// threads clear the bits of units side by side in every pass, mostly bits already clear.
	void Clear(ecs::Entity e, uint8_t bits)
	{
		const uint32_t index = ecs::entity::Index(e);
		if (index < flags.size() && (flags[index] & bits) != 0)
			flags[index] = static_cast<uint8_t>(flags[index] & ~bits);
	}
	/// Sets entity e's flags to `value`, writing only a change.
	void Put(ecs::Entity e, uint8_t value)
	{
		const uint32_t index = ecs::entity::Index(e);
		if (index < flags.size() && flags[index] != value)
			flags[index] = value;
	}
	void Set(ecs::Entity e, uint8_t bits)
	{
		const uint32_t index = ecs::entity::Index(e);
		if (index < flags.size() && (flags[index] & bits) != bits)
			flags[index] = static_cast<uint8_t>(flags[index] | bits);
	}
	/// Asks for the first line of entity e's record, all that a skipping unit's heading
	/// step reads of it, with the unit's flags; a hint only.
	void PrefetchRecordHead(ecs::Entity e) const
	{
		const uint32_t index = ecs::entity::Index(e);
		if (index >= records.size())
			return;
		__builtin_prefetch(&records[index]);
		__builtin_prefetch(&flags[index]);
	}
	/// Asks for the lines of entity e's record that RecordedPlace and the neighbour check
	/// read: the owner's words and the digest, which lies beside the move type's flags.
	void PrefetchRecordPlace(ecs::Entity e) const
	{
		const uint32_t index = ecs::entity::Index(e);
		if (index >= records.size())
			return;
		const SGroundRest& r = records[index];
		__builtin_prefetch(&r);
		__builtin_prefetch(&r.owner.back());
		__builtin_prefetch(&r.neighbours);
	}
	/// Asks for the lines of entity e's record; a hint only.
	void PrefetchRecord(ecs::Entity e) const
	{
		const uint32_t index = ecs::entity::Index(e);
		if (index >= records.size())
			return;
		const char* r = reinterpret_cast<const char*>(&records[index]);
		for (std::size_t b = 0; b < sizeof(SGroundRest); b += 64)
			__builtin_prefetch(r + b);
	}
	void Clear()
	{
		entries.clear();
		positions.clear();
		packedSeen.clear();
		idsSeen.clear();
		records.clear();
		flags.clear();
		++rebuilds;
	}
	/// The record of entity e, emptied when it was an earlier entity's; null for an entity
	/// that the entries never held.
	SGroundRest* RecordOf(ecs::Entity e)
	{
		const uint32_t index = ecs::entity::Index(e);
		if (index >= records.size())
			return nullptr;
		SGroundRest& r = records[index];
		if (r.entity != e) {
			r = SGroundRest::Of(e);
			flags[index] = 0;
		}
		return &r;
	}
	/// The entry of entity e while the storage still holds it where it was found, else null.
	const KnownEntry* Find(ecs::Entity e) const
	{
		const uint32_t index = ecs::entity::Index(e);
		if (index >= positions.size() || positions[index] == NoPosition)
			return nullptr;
		const uint32_t pos = positions[index];
		return (entries[pos].entity == e && Holds(Storage(), pos)) ? &entries[pos] : nullptr;
	}
};

KnownEntries known;

/// How many entries ahead the loops fetch the lines a unit's step reads.
constexpr std::size_t PrefetchAhead = 8;

/// Asks for the unit's move type and the owner lines every phase reads: the units lie
/// kilobytes apart, so no hardware prefetch finds them. A hint only, computed from the
/// address alone (nothing is read), so an entry whose unit died is harmless.
void PrefetchUnit(const CUnit* u)
{
	if (u == nullptr)
		return;
	const char* mt = reinterpret_cast<const char*>(u->amtMemBuffer.data());
	for (std::size_t b = 0; b < sizeof(CGroundMoveType); b += 64)
		__builtin_prefetch(mt + b);
	__builtin_prefetch(u);
	__builtin_prefetch(&u->pos);
	__builtin_prefetch(&u->physicalState);
	// The component pointers and the unit's state flags.
	__builtin_prefetch(&u->moveType);
	__builtin_prefetch(&u->frontdir);
	__builtin_prefetch(&u->updir);
}

void PrefetchEntry(const std::vector<KnownEntry>& entries, std::size_t i)
{
	if (i < entries.size())
		PrefetchUnit(entries[i].unit);
}

uint32_t Timer(const char* name)
{
	CTimeProfiler::RegisterTimer(name);
	return TimerNameHash(name);
}

/// Records a phase's time from `start` to `end` (profiler clock) under its timer, as a
/// ScopedTimer over it would.
void AddPhaseTime(uint32_t timer, int64_t start, int64_t end)
{
	CTimeProfiler::GetInstance().QueueTime(timer, start, end - start, false, false, false);
}

/// The ground move type of a live unit, or null when its component is gone or it died.
CGroundMoveType* LiveMoveType(const Entry& e, CUnit** outUnit)
{
	if (!Sim::registry.Has<MoveTypes::GroundMoveType>(e.entity))
		return nullptr;
	CUnit* u = unitHandler->GetUnit(e.unitId);
	if (u == nullptr || u->isDead || u->entityReference != e.entity)
		return nullptr;
	*outUnit = u;
	return static_cast<CGroundMoveType*>(u->moveType);
}

/// LiveMoveType, answered from a known entry that the storage still holds.
CGroundMoveType* LiveMoveType(const KnownEntry* k, const Entry& e, CUnit** outUnit)
{
	if (k == nullptr || !k->live || k->unitId != e.unitId)
		return LiveMoveType(e, outUnit);
	if (k->unit->isDead)
		return nullptr;
	*outUnit = k->unit;
	return static_cast<CGroundMoveType*>(k->unit->moveType);
}

/// The frame's state of the rest skip. A unit is skipped only while the bits of its
/// record hold. Once anything outside the move code may have run (a script, a call-in,
/// a command AI, a kill) or the entries were found again, a skipped unit's bits are
/// compared again before each of its later steps, and a unit that no longer holds
/// them resumes with the state the skipped steps would have left.
struct RestFrame {
	bool enabled = true;
	/// The world the records were proven in, and its stamp.
	SGroundRestWorld world;
	uint64_t worldStamp = 1;
	/// callOuts and entry rebuilds when the frame's skips were chosen.
	uint64_t callOuts = 0;
	uint64_t rebuilds = 0;
	int skipped = 0;
	/// The records' flags when the frame began.
	std::vector<uint8_t> startFlags;

	uint8_t StartFlags(ecs::Entity e) const
	{
		const uint32_t index = ecs::entity::Index(e);
		return (index < startFlags.size()) ? startFlags[index] : 0;
	}

	bool Unsettled() const
	{
		return CGroundMoveType::callOuts != callOuts || known.rebuilds != rebuilds;
	}
};

RestFrame rest;

/// What a skipping unit's neighbour check knows of the frame before. A unit that skips
/// two frames running holds, both times, every word that a neighbour's digest takes of it
/// (its rest record's owner words hold them all): a quad whose unit list did not change
/// and whose units all did so gives every search the same units with the same words. A
/// unit whose search covers only such quads, from the same place with the same reach,
/// finds the units' part of its digest as it was, and only its features are read again.
struct NeighbourFrames {
	/// Counts the collision passes; a pass's number tells what it saw from what an earlier one did.
	uint64_t pass = 0;
	/// Whether this pass's quad stillness was found (a settled frame with the skip on).
	bool stillKnown = false;
	/// Whether every quad is still this pass: no search need ask which.
	bool allStill = false;
	/// The passes whose stillness was found.
	uint64_t stillFound = 0;
	/// Per entity index: the last pass at whose start the entity skipped.
	std::vector<uint64_t> skippedAt;
	std::vector<ecs::Entity> skippedEntity;
	/// Per quad: units that skipped this pass and the one before, the unit list's stamp seen
	/// last pass, and whether the quad is still (its list as last pass, every unit still).
	std::vector<uint32_t> stillUnits;
	std::vector<uint64_t> listStamps;
	std::vector<uint8_t> stillQuads;

	/// The units' part of an entity's digest, as the pass `pass` found it, with the place
	/// and reach of its search. Rested: found for a skipping unit from its record, whose
	/// place, feature reach and digest are then kept too; while the unit skips pass after
	/// pass its record stays as it was (only a full step takes it again, and a unit that
	/// stepped skips again only after a watched frame, whose search clears this), so the
	/// next pass's check may take them from here instead of from the record.
	struct alignas(64) Cached {
		ecs::Entity entity = ecs::entity::Null;
		uint64_t pass = 0;
		uint32_t pos[3] = {};
		uint32_t reach = 0;
		GroundRest::SNeighbourPart units;
		uint32_t featureReach = 0;
		bool rested = false;
		uint64_t digest = 0;
	};
	std::vector<Cached> cached;

	/// Asks for entity e's cache entry; a hint only.
	void PrefetchCached(ecs::Entity e) const
	{
		const uint32_t index = ecs::entity::Index(e);
		if (index < cached.size())
			__builtin_prefetch(&cached[index]);
	}
};

NeighbourFrames neighbourFrames;

/// Raised by a skipping unit's check (any thread) that found a feature listed in a quad its
/// search can cover; lowered when a collision pass starts.
std::atomic<bool> featuresAround{false};

void NoteFeaturesAround()
{
	if (!featuresAround.load(std::memory_order_relaxed))
		featuresAround.store(true, std::memory_order_relaxed);
}

/// What the last collision pass that ran showed of all the units at once. Held: every entry
/// skipped that pass and still skipped at its end, every quad was still, no quad a unit's
/// search can cover listed a feature, and every search found the neighbours its record
/// holds. While no quad's unit or feature list changes and the entries and the world stay,
/// a pass in which every entry skips again reads the same units with the same words and no
/// feature: it would find what the one that ran found and change nothing, so it is passed
/// over, and counted as no pass at all (the next pass compares with the one that ran).
struct WholeRest {
	bool held = false;
	/// Whether the last frame's pass was passed over.
	bool passedOver = false;
	uint64_t unitLists = 0;
	uint64_t featureLists = 0;
	uint64_t rebuilds = 0;
	uint64_t worldStamp = 0;

	bool Holds(uint64_t entryRebuilds, uint64_t world) const
	{
		return held && unitLists == CQuadField::UnitListsStamp() && featureLists == CQuadField::FeatureListsStamp() &&
		       rebuilds == entryRebuilds && worldStamp == world;
	}
};

WholeRest wholeRest;

uint32_t FloatBits(float f)
{
	uint32_t b;
	std::memcpy(&b, &f, sizeof(b));
	return b;
}

/// Before the collision pass, on the calling thread: which quads are still since the last pass.
void FindStillQuads(bool unsettled)
{
	NeighbourFrames& nf = neighbourFrames;
	++nf.pass;
	nf.stillKnown = rest.enabled && !unsettled;
	nf.allStill = false;
	if (!nf.stillKnown)
		return;
	++nf.stillFound;
	const std::size_t numQuads = quadField.baseQuads.size();
	nf.stillUnits.assign(numQuads, 0);
	nf.listStamps.resize(numQuads, 0);
	nf.stillQuads.resize(numQuads);
	if (nf.skippedAt.size() < known.flags.size()) {
		nf.skippedAt.resize(known.flags.size(), 0);
		nf.skippedEntity.resize(known.flags.size(), ecs::entity::Null);
		nf.cached.resize(known.flags.size());
	}
	const std::vector<KnownEntry>& entries = known.entries;
	for (std::size_t i = 0; i < entries.size(); ++i) {
		// The units lie kilobytes apart: a later one's line with its quad list is asked for
		// meanwhile, and the list itself of one nearer.
		if (i + 2 * PrefetchAhead < entries.size() && entries[i + 2 * PrefetchAhead].unit != nullptr)
			__builtin_prefetch(&entries[i + 2 * PrefetchAhead].unit->quads);
		if (i + PrefetchAhead < entries.size() && entries[i + PrefetchAhead].live &&
		    known.Skipping(entries[i + PrefetchAhead].entity))
			__builtin_prefetch(entries[i + PrefetchAhead].unit->quads.data());
		const KnownEntry& k = entries[i];
		if (!k.live || !known.Skipping(k.entity))
			continue;
		const uint32_t index = ecs::entity::Index(k.entity);
		const bool before = nf.skippedEntity[index] == k.entity && nf.skippedAt[index] + 1 == nf.pass;
		nf.skippedAt[index] = nf.pass;
		nf.skippedEntity[index] = k.entity;
		if (!before)
			continue;
		for (const int qi : k.unit->quads) {
			if (static_cast<std::size_t>(qi) < numQuads)
				++nf.stillUnits[static_cast<std::size_t>(qi)];
		}
	}
	nf.allStill = true;
	for (std::size_t qi = 0; qi < numQuads; ++qi) {
		const uint64_t stamp = quadField.UnitListStamp(static_cast<int>(qi));
		nf.stillQuads[qi] = stamp != 0 && stamp == nf.listStamps[qi] &&
		                    nf.stillUnits[qi] == quadField.baseQuads[qi].units.size();
		nf.listStamps[qi] = stamp;
		nf.allStill = nf.allStill && nf.stillQuads[qi] != 0;
	}
}

/// Whether every quad a search from pos within reach can cover is still this pass.
bool QuadsStill(const float3& pos, float reach)
{
	return neighbourFrames.allStill || quadField.AllQuadsAround(pos, reach, [](int qi) {
		       const std::vector<uint8_t>& still = neighbourFrames.stillQuads;
		       return static_cast<std::size_t>(qi) < still.size() && still[static_cast<std::size_t>(qi)] != 0;
	       });
}

/// The units' part of a skipping or watched unit's digest: the part the pass before found,
/// while its search covers only still quads from the same place with the same reach; else
/// searched afresh. Pool threads: each entity's cache entry is its own.
GroundRest::SNeighbourPart NeighbourUnitsOf(ecs::Entity e, const CUnit* u, const GroundRest::SRestPlace& place,
                                            int thread)
{
	NeighbourFrames& nf = neighbourFrames;
	const uint32_t index = ecs::entity::Index(e);
	if (index >= nf.cached.size())
		return GroundRest::NeighbourUnits(u, place.pos, place.unitReach, thread);
	NeighbourFrames::Cached& c = nf.cached[index];
	const float reach = place.unitReach;
	const uint32_t pos[3] = {FloatBits(place.pos.x), FloatBits(place.pos.y), FloatBits(place.pos.z)};
	bool same = nf.stillKnown && c.entity == e && c.pass + 1 == nf.pass && c.reach == FloatBits(reach) &&
	            c.pos[0] == pos[0] && c.pos[1] == pos[1] && c.pos[2] == pos[2];
	// Every quad that the search can cover.
	same = same && QuadsStill(place.pos, reach);
	if (!same) {
		c.entity = e;
		std::memcpy(c.pos, pos, sizeof(pos));
		c.reach = FloatBits(reach);
		c.units = GroundRest::NeighbourUnits(u, place.pos, place.unitReach, thread);
	}
	c.pass = nf.pass;
	c.rested = false;
	return c.units;
}

/// NeighbourDigest searched from `place`, with the units' part from NeighbourUnitsOf; a
/// feature listed around it is noted with `listed` (see NeighbourFeatures).
uint64_t NeighbourDigestOf(ecs::Entity e, const CUnit* u, const GroundRest::SRestPlace& place, int thread,
                           bool* listed = nullptr)
{
	return GroundRest::CombineNeighbours(NeighbourUnitsOf(e, u, place, thread),
	                                     GroundRest::NeighbourFeatures(place.pos, place.featureReach, thread, listed));
}

/// The steps of a frame, in their order.
enum class Step { Plan, Heading, Position, PreCollisions, Collisions, Update };

/// Ends a skip: the state the skipped steps before `next` would have left, then the full passes.
void Resume(ecs::Entity e, CGroundMoveType* mt, Step next)
{
	known.Clear(e, Skip | Watch | Fixed);
	switch (next) {
	case Step::Heading:
	case Step::Position:
		// Path following without a path ordered a stop.
		mt->setHeading = CGroundMoveType::HeadingStopNoPath;
		break;
	case Step::PreCollisions: {
		const SGroundRest& r = *known.RecordOf(e);
		mt->deltaSpeed = r.deltaSpeed;
		mt->oldSpeed = r.oldSpeed;
		mt->newSpeed = r.newSpeed;
		break;
	}
	default:
		break;
	}
}

/// Whether a skipped unit skips step `next` too; one that does not resumes.
bool StillSkips(ecs::Entity e, const CUnit* u, CGroundMoveType* mt, Step next, bool unsettled)
{
	if (!known.Skipping(e))
		return false;
	// A skipping unit's flag was cleared when its bits were last found to hold.
	if (!unsettled || !u->RestAwake())
		return true;
	if (GroundRest::Holds(*known.RecordOf(e), u, mt))
		return true;
	Resume(e, mt, next);
	return false;
}

/// Whether a skipping unit's neighbours are as its proving frame's collision step saw them;
/// a moving unit bumping into it, or one leaving, wakes it.
bool NeighboursHold(ecs::Entity e, const CUnit* u, const GroundRest::SRestPlace& place, bool* listed = nullptr)
{
	const int thread = ThreadPool::GetThreadNum();
	if (!ThreadPool::CheckThreadSlot(thread))
		return false;
	return NeighbourDigestOf(e, u, place, thread, listed) == known.RecordOf(e)->neighbours;
}

/// NeighboursHold for a unit that skips in a settled frame, searched from its record: the
/// unit holds the recorded bits (nothing ran since its proof), so the record gives the place
/// and reaches that the unit and its move type would, and none of their lines are read.
bool RestedNeighboursHold(const CUnit* u, ecs::Entity e)
{
	NeighbourFrames& nf = neighbourFrames;
	const uint32_t index = ecs::entity::Index(e);
	NeighbourFrames::Cached* c = (index < nf.cached.size()) ? &nf.cached[index] : nullptr;
	if (c != nullptr && nf.stillKnown && c->rested && c->entity == e && c->pass + 1 == nf.pass) {
		// Its check of the pass before, from the same record: only the features are read again.
		const float3 pos(std::bit_cast<float>(c->pos[0]), std::bit_cast<float>(c->pos[1]),
		                 std::bit_cast<float>(c->pos[2]));
		const float reach = std::bit_cast<float>(c->reach);
		if (QuadsStill(pos, reach)) {
#if !defined(NDEBUG) || defined(TARNEL_SANITIZE) || defined(TARNEL_TSAN)
			const SGroundRest& r = *known.RecordOf(e);
			const GroundRest::SRestPlace place = GroundRest::RecordedPlace(r);
			TARNEL_ASSERT_MSG(float3(place.pos).binarySame(pos) && FloatBits(place.unitReach) == c->reach &&
			                      FloatBits(place.featureReach) == c->featureReach && r.neighbours == c->digest,
			                  "rest record: changed while its unit skipped");
#endif
			const int thread = ThreadPool::GetThreadNum();
			if (!ThreadPool::CheckThreadSlot(thread))
				return false;
			c->pass = nf.pass;
			bool listed = false;
			const bool hold =
			    GroundRest::CombineNeighbours(c->units, GroundRest::NeighbourFeatures(
			                                                pos, std::bit_cast<float>(c->featureReach), thread, &listed)) ==
			    c->digest;
			if (listed)
				NoteFeaturesAround();
			return hold;
		}
	}
	const SGroundRest& r = *known.RecordOf(e);
	const GroundRest::SRestPlace place = GroundRest::RecordedPlace(r);
#if !defined(NDEBUG) || defined(TARNEL_SANITIZE) || defined(TARNEL_TSAN)
	{
		const CGroundMoveType* mt = GroundRest::RecordedMoveType(r);
		TARNEL_ASSERT_MSG(static_cast<const AMoveType*>(mt) == u->moveType, "rest record: another move type");
		const GroundRest::SRestPlace live = GroundRest::LivePlace(u, mt);
		TARNEL_ASSERT_MSG(float3(live.pos).binarySame(place.pos) &&
		                      FloatBits(live.unitReach) == FloatBits(place.unitReach) &&
		                      FloatBits(live.featureReach) == FloatBits(place.featureReach),
		                  "rest record: its place differs from the unit's");
	}
#endif
	bool listed = false;
	const bool hold = NeighboursHold(e, u, place, &listed);
	if (listed)
		NoteFeaturesAround();
	if (c != nullptr && c->entity == e && c->pass == nf.pass) {
		c->rested = true;
		c->featureReach = FloatBits(place.featureReach);
		c->digest = r.neighbours;
	}
	return hold;
}

/// What a watched unit's serial step must leave: nothing called outside the move code
/// and exactly `feeds` values fed to the checksum.
struct WatchedStep {
	ecs::Entity e;
	bool watched = (known.Flags(e) & Watch) != 0;
	uint64_t callOuts = CGroundMoveType::callOuts;
	uint64_t feeds = CSyncChecker::historyCount;

	void End(uint64_t wanted) const
	{
		if (watched && (CGroundMoveType::callOuts != callOuts || CSyncChecker::historyCount - feeds != wanted))
			known.Clear(e, Watch);
	}
};

/// Serially, last packed entry first, over the entries as they were when the loop began;
/// with `below`, from the entry before that place on.
template <typename F> void EachGroundSerial(F&& f, std::size_t below = SIZE_MAX)
{
	known.Refresh();
	// Copied: the entries are those of the loop's start even if a later loop refreshes them.
	static std::vector<KnownEntry> loop;
	loop = known.entries;
	for (std::size_t pos = std::min(below, loop.size()); pos-- > 0;) {
		const bool settled = !rest.Unsettled();
		if (pos >= PrefetchAhead && !(settled && known.Skipping(loop[pos - PrefetchAhead].entity)))
			PrefetchEntry(loop, pos - PrefetchAhead);
		const KnownEntry& k = loop[pos];
		if (settled && known.Skipping(k.entity))
			continue;
		CUnit* u = nullptr;
		const bool held = known.Holds(KnownEntries::Storage(), pos) && known.entries[pos].entity == k.entity;
		if (CGroundMoveType* mt = LiveMoveType(held ? &k : nullptr, {k.entity, k.unitId}, &u))
			f(u, mt, k.entity);
	}
}

/// The step EachParallel runs for entry i (see there).
template <typename F>
auto EachRun(F& body, bool passSkipped, bool planning, bool (*rested)(const CUnit*, ecs::Entity), int n)
{
	return [&body, passSkipped, planning, rested, n](int i) {
		const int ahead = i + static_cast<int>(PrefetchAhead);
		if (ahead < n && !(passSkipped && known.Skipping(known.entries[ahead].entity))) {
			const KnownEntry& a = known.entries[ahead];
			// The flags the frame began with: another worker may be writing the current ones.
			const uint8_t began = rest.StartFlags(a.entity);
			if (a.unit != nullptr && planning && (began & Skip) != 0) {
				// Most such units sleep: their proof reads the rest flag, the record's first
				// line and the move type's entry number only.
				known.PrefetchRecordHead(a.entity);
				GroundRest::PrefetchSleeping(a.unit);
			} else if (a.unit != nullptr && planning && (began & Valid) != 0) {
				// Most such units rest: their proof reads fewer lines than a step does.
				known.PrefetchRecord(a.entity);
				GroundRest::PrefetchProof(a.unit);
			} else if (a.unit != nullptr && rested != nullptr && (began & Skip) != 0) {
				// Likely to skip again, and then to read its check of the pass before only.
				neighbourFrames.PrefetchCached(a.entity);
			} else {
				PrefetchEntry(known.entries, static_cast<std::size_t>(ahead));
			}
		}
		const KnownEntry& k = known.entries[i];
		if (passSkipped && known.Skipping(k.entity))
			return;
		if (rested != nullptr && k.unit != nullptr && known.Skipping(k.entity) && rested(k.unit, k.entity))
			return;
		if (CUnit* u = k.unit)
			body(i, u, static_cast<CGroundMoveType*>(u->moveType), k.entity);
		else if (planning)
			known.Clear(k.entity, Skip | Watch);
	};
}

/// Runs body(i, unit, moveType, entity) for every ground move type, on the pool when it has workers.
/// With `passSkipped`, units that skip the frame are passed over, by their flags alone
/// (nothing writes them then), and the pass stays on the calling thread when few units are
/// left to step. With `planning`, the lines the rest proof reads are asked for too, for
/// the units whose record held a state when the frame began: another worker may be
/// writing the flags of a unit ahead. With `rested`, a unit that skips is handed to it first,
/// without its move type, and to `body` only when `rested` refuses it; for the units that
/// skipped when the frame began only the lines of their records are asked for.
///
/// With `meanwhile`, this thread runs it outside the parallel section while the workers
/// start on the units (first, when it steps them all itself).
template <typename F>
void EachParallel(F&& body, bool passSkipped = false, bool planning = false,
                  bool (*rested)(const CUnit*, ecs::Entity) = nullptr, void (*meanwhile)() = nullptr)
{
	known.Refresh();
	const int n = static_cast<int>(known.entries.size());

	ThreadPool::SetInMultiThreadedSection(true);
	const auto run = EachRun(body, passSkipped, planning, rested, n);
	const bool few = passSkipped && n - rest.skipped < SerialBelow;
	if (n > 0 && ThreadPool::HasThreads() && !few) {
		if (meanwhile != nullptr) {
			ForRunsOnPoolMeanwhile(0, n, run, [meanwhile] {
				ThreadPool::SetInMultiThreadedSection(false);
				meanwhile();
				ThreadPool::SetInMultiThreadedSection(true);
			});
		} else {
			ForRunsOnPool(0, n, run);
		}
	} else {
		if (meanwhile != nullptr) {
			ThreadPool::SetInMultiThreadedSection(false);
			meanwhile();
			ThreadPool::SetInMultiThreadedSection(true);
		}
		for (int i = 0; i < n; ++i)
			run(i);
	}
	ThreadPool::SetInMultiThreadedSection(false);
}

/// Where a unit's step on the pool left its checksum writes in its thread's log.
struct FeedSpan {
	int thread = -1;
	std::size_t begin = 0;
	std::size_t end = 0;
};

/// What a unit's step on the pool did with its pending event. Served: applied there, its
/// checksum writes kept in `span`. Unserved: the step found the unit dead or gone, as the
/// serial walk would at its place, since nothing outside the move code runs before it in
/// such a frame; that walk passes such an event over, leaving it pending and feeding nothing.
struct ApartStep {
	FeedSpan span;
	bool unserved = false;

	bool Served() const { return span.thread >= 0; }
};

/// A pending event found by the walk, with where it was found. Marked: listed because its
/// unit skips, as path following without a path would have listed it. Apart: applied on the
/// pool already, its checksum writes kept there.
struct PendingEvent {
	Entry entry;
	uint32_t pos;
	bool marked;
	const FeedSpan* apart;
};

/// Runs apply(unit, moveType, event, entity) for every pending event of type T, last
/// packed first, clearing its flag. A unit's handling may add or remove components: an
/// event is then looked up again, as is a unit whose ground move type changed. With
/// `skipped`, the event of a unit that skips counts as pending without its flag (the skip
/// stands for the plan step that would have set it) while the unit still skips when its
/// turn comes, and is handed to `skipped` while nothing ran since the skips were chosen.
/// The walk finds the events first (`Find`), reading every unit's flags, then applies them
/// (`Apply`); the two parts may be asked for apart, in that order, with nothing between them
/// that adds or removes an event or a skip. `ApplyFound` applies them when every event found
/// was a skipping unit's in a frame that stayed settled since: each goes to `skipped` as the
/// walk found it, without reading a unit's flags again, so that a pool pass may meanwhile
/// write them (a unit that the collision pass resumes still skipped the earlier steps). With
/// `apartOf`, every unit's step ran on the pool already (what it did: `apartOf`, null when it
/// found no event pending), after which nothing outside the move code ran: an event that step
/// served (its flag cleared there) is walked too, where it is, and the writes it kept are fed
/// in its place; one it left unserved is passed over, as the serial walk passes it over.
enum class PendingPart : uint8_t { Both, Find, Apply, ApplyFound };
/// The events so far that the walks found applied on the pool already (MainHeadingsRanApart).
uint64_t eventsFoundApart = 0;
template <typename T, typename F>
void ApplyPending(F&& apply, void (*skipped)(ecs::Entity) = nullptr, PendingPart part = PendingPart::Both,
                  const ApartStep* (*apartOf)(ecs::Entity) = nullptr)
{
	static std::vector<PendingEvent> pending;
	ecs::Storage<T>* events = Sim::registry.FindStorage<T>();
	// Only these walk the events: the applying parts take what the finding part found, and
	// ApplyFound must not read a flag that the pool may be writing meanwhile.
	if (part == PendingPart::Both || part == PendingPart::Find) {
		pending.clear();
		if (events == nullptr)
			return;
		// Each's order: last packed entry first.
		for (uint32_t pos = static_cast<uint32_t>(events->Size()); pos-- > 0;) {
			const T& c = *events->Get(pos);
			const ecs::Entity e = events->Packed()[pos];
			const bool marked = skipped != nullptr && known.Skipping(e);
			const ApartStep* step = (apartOf != nullptr) ? apartOf(e) : nullptr;
			if (step != nullptr && step->unserved)
				continue;
			const FeedSpan* apart = (step != nullptr && step->Served()) ? &step->span : nullptr;
			// Every pending event of a live unit that does not skip was served on the pool.
			TARNEL_ASSERT_MSG(apartOf == nullptr || !c.pending || marked || apart != nullptr,
			                  "pending events: a live unit's event passed over on the pool");
			if (c.pending || marked || apart != nullptr)
				pending.push_back({{e, c.unitId}, pos, marked, apart});
			eventsFoundApart += (apart != nullptr) ? 1 : 0;
		}
		if (part == PendingPart::Find)
			return;
	}
	if (events == nullptr)
		return;
	if (part == PendingPart::ApplyFound) {
		TARNEL_ASSERT_MSG(skipped != nullptr && !rest.Unsettled(), "pending events: applied as found in an unsettled frame");
		for (std::size_t j = 0; j < pending.size(); ++j) {
			if (j + PrefetchAhead < pending.size())
				known.PrefetchRecordHead(pending[j + PrefetchAhead].entry.entity);
			const PendingEvent& p = pending[j];
			if (p.apart != nullptr) {
				CSyncChecker::FeedRecorded(p.apart->thread, p.apart->begin, p.apart->end);
				continue;
			}
			TARNEL_ASSERT_MSG(p.marked, "pending events: a moving unit's event applied as found");
			if (T* ev = events->Get(p.pos); ev->pending)
				ev->pending = false;
			skipped(p.entry.entity);
		}
		return;
	}
	known.Refresh();
	for (std::size_t j = 0; j < pending.size(); ++j) {
		const bool settled = !rest.Unsettled();
		if (j + PrefetchAhead < pending.size()) {
			const ecs::Entity ahead = pending[j + PrefetchAhead].entry.entity;
			if (!(skipped != nullptr && settled && known.Skipping(ahead))) {
				if (const KnownEntry* k = known.Find(ahead); k != nullptr)
					PrefetchUnit(k->unit);
			} else
				known.PrefetchRecordHead(ahead);
		}
		const PendingEvent& p = pending[j];
		if (p.apart != nullptr) {
			CSyncChecker::FeedRecorded(p.apart->thread, p.apart->begin, p.apart->end);
			continue;
		}
		if (skipped != nullptr && settled && known.Skipping(p.entry.entity)) {
			// Nothing ran since the skips were chosen: the event is where the walk found it.
			if (T* ev = events->Get(p.pos); ev->pending)
				ev->pending = false;
			skipped(p.entry.entity);
			continue;
		}
		CUnit* u = nullptr;
		CGroundMoveType* mt = LiveMoveType(known.Find(p.entry.entity), p.entry, &u);
		// Where the walk found it, unless a unit's handling moved the events.
		ecs::Storage<T>* now = Sim::registry.FindStorage<T>();
		const bool inPlace = now == events && p.pos < now->Size() && now->Packed()[p.pos] == p.entry.entity;
		T* ev = inPlace ? now->Get(p.pos) : Sim::registry.TryGet<T>(p.entry.entity);
		// A unit connected again since the walk lost its skip with its record.
		const bool listed = ev != nullptr && (ev->pending || (p.marked && known.Skipping(p.entry.entity)));
		if (mt == nullptr || !listed)
			continue;
		ev->pending = false;
		apply(u, mt, *ev, p.entry.entity);
	}
}

/// Whether the collision pass searches the quad field's packed copy (SetPackedSearch).
bool packedSearch = true;
/// The copy is made when at least one unit in this many steps its collisions in full.
constexpr std::size_t PackedFromShare = 8;

/// Number of values a turn onto unchanged vectors feeds the checksum: three directions of three.
constexpr uint64_t DirectionFeeds = 9;

/// Per entry, set by the plan step: TurnCallsOut when its unit's pending turn calls outside
/// the move code (the script's turn, the steering player's camera), MainHeadingCallsOut when
/// its pending main heading may (see MainHeadingStaysLocal).
enum HeadingNote : uint8_t { TurnCallsOut = 1, MainHeadingCallsOut = 2 };
std::vector<uint8_t> headingCallsOut;
/// Whether the unit's pending main heading, taken after its turn, reads and writes nothing but
/// its own unit, move type and first weapon and calls nothing out (SetMainHeading): one that
/// turns the unit to the heading it has never calls its script, and one that aims calls it
/// only for a turn that MainHeadingCallsOut foresees. A unit whose turn is pending too turns
/// before it, so its aim is not foreseen from here.
bool MainHeadingStaysLocal(const CUnit* u, const CGroundMoveType* mt, bool turnPending)
{
	if (!mt->useMainHeading || u->weapons.empty())
		return true;
	return !turnPending && !mt->MainHeadingCallsOut();
}
/// The entries' rebuild count when the notes were taken: they index those entries.
uint64_t headingNotesRebuilds = 0;

/// The plan step's note for the heading step, from the unit's own state: nothing changes the
/// unit between the two steps.
void NoteHeadingCallOut(int i, const CUnit* u, const CGroundMoveType* mt, ecs::Entity e)
{
	const auto* ev = Sim::registry.TryGet<MoveTypes::ChangeHeadingEvent>(e);
	const bool out = ev != nullptr && ev->pending && (u->fpsControlPlayer != nullptr || mt->ChangeHeadingCallsOut(ev->heading));
	const auto* main = Sim::registry.TryGet<MoveTypes::ChangeMainHeadingEvent>(e);
	const bool mainOut =
	    main != nullptr && main->pending && !MainHeadingStaysLocal(u, mt, ev != nullptr && ev->pending);
	const uint8_t note = static_cast<uint8_t>((out ? TurnCallsOut : 0) | (mainOut ? MainHeadingCallsOut : 0));
	uint8_t& slot = headingCallsOut[static_cast<std::size_t>(i)];
	if (slot != note)
		slot = note;
}

/// Where each entry's turn left its checksum writes.
std::vector<FeedSpan> headingSpans;

/// Whether the heading events' turns may run on the pool (TurnApart): a turn writes only its
/// own unit and move type and reads nothing another turn writes, so only the order of its
/// writes to the checksum tells the serial order apart; a turn that calls out of the move
/// code would let the callee see the others, so any such turn keeps the whole step serial.
bool HeadingsApartAllowed()
{
	return Sim::registry.FindStorage<MoveTypes::ChangeHeadingEvent>() != nullptr &&
	       static_cast<int>(known.entries.size()) >= SerialBelow && ThreadPool::HasThreads() &&
	       headingCallsOut.size() == known.entries.size() && headingNotesRebuilds == known.rebuilds &&
	       std::none_of(headingCallsOut.begin(), headingCallsOut.end(), [](uint8_t c) { return (c & TurnCallsOut) != 0; });
}

/// Whether every pending main heading, of the units whose turns may run apart, stays within its
/// unit (MainHeadingStaysLocal), so that it may run on the pool after the unit's turn
/// (MainHeadingApart): it then reads nothing but its own unit and weapon, which the unit's turn
/// changed before it as in the serial order, and no other unit's step reads what it writes.
bool MainHeadingsApartAllowed()
{
	return std::none_of(headingCallsOut.begin(), headingCallsOut.end(),
	                    [](uint8_t c) { return (c & MainHeadingCallsOut) != 0; });
}

/// What each entry's main heading on the pool did.
std::vector<ApartStep> mainHeadingSteps;

/// Entry i's pending main heading on a pool thread, after its turn, its checksum writes kept
/// (mainHeadingSteps) for the main heading step to feed in its order (MainHeadingApartStep).
/// A skipping unit's event is the walk's, which feeds its recorded directions. The plan step
/// plans a dead unit too, whose event the serial walk finds no unit for: it stays pending.
void MainHeadingApart(int i)
{
	const KnownEntry& k = known.entries[static_cast<std::size_t>(i)];
	auto* ev = Sim::registry.TryGet<MoveTypes::ChangeMainHeadingEvent>(k.entity);
	if (ev == nullptr || !ev->pending || known.Skipping(k.entity))
		return;
	ApartStep& step = mainHeadingSteps[static_cast<std::size_t>(i)];
	CUnit* u = nullptr;
	CGroundMoveType* mt = LiveMoveType(&k, {k.entity, ev->unitId}, &u);
	if (mt == nullptr) {
		step.unserved = true;
		return;
	}
	const int thread = ThreadPool::GetThreadNum();
	FeedSpan& span = step.span;
	span.thread = thread;
	span.begin = CSyncChecker::RecordedEnd(thread);
	ev->pending = false;
	mt->SetMainHeading();
	span.end = CSyncChecker::RecordedEnd(thread);
	// As WatchedStep: a watched step feeds the directions alone, one kept word each.
	if (span.end - span.begin != DirectionFeeds)
		known.Clear(k.entity, Watch);
}

/// What the main heading step of entity e's unit on the pool did, if it found the event pending.
const ApartStep* MainHeadingApartStep(ecs::Entity e)
{
	const uint32_t index = ecs::entity::Index(e);
	if (index >= known.positions.size() || known.positions[index] == NoPosition)
		return nullptr;
	const uint32_t at = known.positions[index];
	if (at >= mainHeadingSteps.size() || known.entries[at].entity != e)
		return nullptr;
	const ApartStep& step = mainHeadingSteps[at];
	return (step.Served() || step.unserved) ? &step : nullptr;
}

/// Entry i's pending turn on a pool thread, its checksum writes kept (headingSpans).
void TurnApart(int i)
{
	const KnownEntry& k = known.entries[static_cast<std::size_t>(i)];
	CUnit* u = nullptr;
	CGroundMoveType* mt = LiveMoveType(&k, {k.entity, k.unitId}, &u);
	if (mt == nullptr)
		return;
	auto* ev = Sim::registry.TryGet<MoveTypes::ChangeHeadingEvent>(k.entity);
	if (ev == nullptr || !ev->pending || ev->unitId != k.unitId)
		return;
	const int thread = ThreadPool::GetThreadNum();
	FeedSpan& span = headingSpans[static_cast<std::size_t>(i)];
	span.thread = thread;
	span.begin = CSyncChecker::RecordedEnd(thread);
	if (known.Skipping(k.entity))
		Resume(k.entity, mt, Step::Heading);
	known.Clear(k.entity, Watch);
	ev->pending = false;
	mt->ChangeHeading(ev->heading);
	span.end = CSyncChecker::RecordedEnd(thread);
}

/// Feeds the kept turns' writes in the heading events' order, last packed first.
void FeedTurns()
{
	ecs::Storage<MoveTypes::ChangeHeadingEvent>* events = Sim::registry.FindStorage<MoveTypes::ChangeHeadingEvent>();
	if (events == nullptr)
		return;
	for (uint32_t pos = static_cast<uint32_t>(events->Size()); pos-- > 0;) {
		const uint32_t index = ecs::entity::Index(events->Packed()[pos]);
		if (index >= known.positions.size() || known.positions[index] == NoPosition)
			continue;
		const uint32_t at = known.positions[index];
		if (known.entries[at].entity != events->Packed()[pos])
			continue;
		const FeedSpan& span = headingSpans[at];
		if (span.thread >= 0)
			CSyncChecker::FeedRecorded(span.thread, span.begin, span.end);
	}
}

/// The heading events' turns on the pool (see HeadingsApartAllowed), their checksum writes
/// fed afterwards in the events' order; false when the step must stay serial.
bool ApplyHeadingsApart()
{
	known.Refresh();
	if (!HeadingsApartAllowed())
		return false;
	const int n = static_cast<int>(known.entries.size());
	headingSpans.assign(static_cast<std::size_t>(n), FeedSpan{});
	const auto run = [n](int i) {
		if (i + static_cast<int>(PrefetchAhead) < n)
			PrefetchEntry(known.entries, static_cast<std::size_t>(i) + PrefetchAhead);
		TurnApart(i);
	};
	CSyncChecker::BeginRecording();
	ThreadPool::SetInMultiThreadedSection(true);
	ForRunsOnPool(0, n, run);
	ThreadPool::SetInMultiThreadedSection(false);
	CSyncChecker::EndRecording();
	FeedTurns();
	return true;
}

/// The main heading step: serially, last packed first; or its part `part` (see ApplyPending).
/// With `keptApart`, in a frame whose turns ran on the pool with the position step, the main
/// headings that ran there too are fed their kept writes in their places.
void ApplyMainHeadings(PendingPart part = PendingPart::Both, bool keptApart = false)
{
	ApplyPending<MoveTypes::ChangeMainHeadingEvent>(
	    [](CUnit* u, CGroundMoveType* mt, const MoveTypes::ChangeMainHeadingEvent&, ecs::Entity e) {
		    if (StillSkips(e, u, mt, Step::Heading, rest.Unsettled())) {
			    GroundRest::FeedDirections(*known.RecordOf(e));
			    ++rest.skipped;
			    return;
		    }
		    const WatchedStep w{e};
		    mt->SetMainHeading();
		    w.End(DirectionFeeds);
	    },
	    [](ecs::Entity e) {
		    GroundRest::FeedDirections(*known.RecordOf(e));
		    ++rest.skipped;
	    },
	    part, keptApart ? &MainHeadingApartStep : nullptr);
}

void ApplyHeadingEvents()
{
	// Only pending events are taken: every ground unit holds both events, and looking up
	// the units of the idle ones cost more than the rest of the phase. Events the turns on
	// the pool took are no longer pending.
	if (!ApplyHeadingsApart())
	ApplyPending<MoveTypes::ChangeHeadingEvent>(
	    [](CUnit* u, CGroundMoveType* mt, const MoveTypes::ChangeHeadingEvent& ev, ecs::Entity e) {
		    // Not a step of the rest path: a skipped unit never has this event pending.
		    if (known.Skipping(e))
			    Resume(e, mt, Step::Heading);
		    known.Clear(e, Watch);
		    mt->ChangeHeading(ev.heading);
		    // The steering player's camera turns with the unit, here on the main thread.
		    if (u->fpsControlPlayer != nullptr)
			    mt->TurnDirectControlCamera();
	    });
	ApplyMainHeadings();
}

/// Applies and empties every list of T (capacity kept), last packed entry first.
template <typename T, typename F> void DrainEvents(F&& apply)
{
	Sim::registry.Each<T>([&apply](ecs::Entity e, T& list) {
		// Most lists are empty every frame: clearing one would still write its line.
		if (list.value.empty())
			return;
		CGroundMoveType::NoteCallOut();
		known.Clear(e, Watch);
		for (auto& ev : list.value)
			apply(ev);
		list.value.clear();
	});
}

/// DrainEvents with `hear` while a client listens to the call-in, else emptied unread.
template <typename T, typename F> void DrainHeard(const char* callIn, F&& hear)
{
	if (eventHandler.IsListened(callIn))
		DrainEvents<T>(hear);
	else
		DrainEvents<T>([](auto&) {});
}

/// The events run call-ins that may kill or remove what a later event names (two crushers
/// of one unit, a call-in destroying a feature): an event naming one that is gone is dropped,
/// so a unit crushed twice in a frame dies once.
bool Gone(const CUnit* u)
{
	return u->isDead;
}
bool Gone(const CFeature* f)
{
	return f->deleteMe;
}

/// Whether any unit holds an event of type T.
template <typename T> bool AnyEvent()
{
	bool any = false;
	Sim::registry.Each<T>([&any](ecs::Entity, const T& list) { any = any || !list.value.empty(); });
	return any;
}

/// With `listed` false no collision step listed an event since the last walk, so every list is
/// empty and the walk, which reads every ground unit's five lists, would do nothing.
void ProcessCollisionEvents(bool listed)
{
	if (!listed) {
#if !defined(NDEBUG) || defined(TARNEL_SANITIZE) || defined(TARNEL_TSAN)
		TARNEL_ASSERT_MSG(!AnyEvent<MoveTypes::UnitCrushEvents>() && !AnyEvent<MoveTypes::FeatureCrushEvents>() &&
		                      !AnyEvent<MoveTypes::UnitCollisionEvents>() &&
		                      !AnyEvent<MoveTypes::FeatureCollisionEvents>() && !AnyEvent<MoveTypes::FeatureMoveEvents>(),
		                  "ground collision events: an event listed without saying so");
#endif
		return;
	}
	DrainEvents<MoveTypes::UnitCrushEvents>([](MoveTypes::UnitCrushEvent& ev) {
		if (!Gone(ev.crusher) && !Gone(ev.crushed))
			ev.crushed->Kill(ev.crusher, ev.impulse, true);
	});
	DrainEvents<MoveTypes::FeatureCrushEvents>([](MoveTypes::FeatureCrushEvent& ev) {
		if (!Gone(ev.crusher) && !Gone(ev.crushed))
			ev.crushed->Kill(ev.crusher, ev.impulse, true);
	});
	// A collision call-in that no client hears changes nothing: its lists are only emptied,
	// without reading the units and features they name, which lie apart in memory. Asked
	// here, after the crushes' call-ins, which may add or remove a client.
	DrainHeard<MoveTypes::UnitCollisionEvents>("UnitUnitCollision", [](MoveTypes::UnitCollisionEvent& ev) {
		if (!Gone(ev.collider) && !Gone(ev.collidee))
			eventHandler.UnitUnitCollision(ev.collider, ev.collidee);
	});
	DrainHeard<MoveTypes::FeatureCollisionEvents>("UnitFeatureCollision", [](MoveTypes::FeatureCollisionEvent& ev) {
		if (!Gone(ev.collider) && !Gone(ev.collidee))
			eventHandler.UnitFeatureCollision(ev.collider, ev.collidee);
	});
	DrainEvents<MoveTypes::FeatureMoveEvents>([](MoveTypes::FeatureMoveEvent& ev) {
		if (Gone(ev.mover) || Gone(ev.feature))
			return;
		quadField.RemoveFeature(ev.feature);
		ev.feature->Move(ev.move, true);
		quadField.AddFeature(ev.feature);
	});
}

/// Whether the ChangeHeadingEvent of a unit's entity is pending; such a unit turns and is not at rest.
bool HeadingPending(ecs::Entity unitEntity)
{
	const auto* ev = Sim::registry.TryGet<MoveTypes::ChangeHeadingEvent>(unitEntity);
	return ev != nullptr && ev->pending;
}

/// The first step: chooses the units that skip the frame, and plans the others. A unit
/// that skips frame after frame writes nothing: its flags and its heading event stay as
/// they are (the heading step lists the event of a skipping unit), so workers that share
/// the flags' lines never contend for them.
void PlanStep(int i, CUnit* u, CGroundMoveType* mt, ecs::Entity e)
{
	if (!rest.enabled || (known.Flags(e) & Valid) == 0) {
		known.Clear(e, Skip | Watch);
		mt->UpdateTraversalPlan();
		return;
	}
	const SGroundRest& r = *known.RecordOf(e);
	const uint8_t flags = known.Flags(e);
	// A live entry's entity is the unit's (it is set once, when the unit is made), so the
	// proof need not read the unit's line that holds it.
	const ecs::Entity unitEntity = known.entries[static_cast<std::size_t>(i)].live ? e : u->entityReference;
	// Asleep: no setter of a field the record holds ran since the record was taken or last
	// compared, so the unit holds it (dead units were woken by their death) and only the
	// world, the heading event and the entry's place are asked.
	const bool asleep = !u->RestAwake();
	bool holds = r.world == rest.worldStamp && (asleep || (!u->isDead && GroundRest::Holds(r, u, mt))) &&
	             !HeadingPending(unitEntity);
#if !defined(NDEBUG) || defined(TARNEL_SANITIZE) || defined(TARNEL_TSAN)
	// The writer rule's guard: a write of a recorded field that skipped its setter's wake.
	if (asleep && holds) {
		holds = !u->isDead && GroundRest::Holds(r, u, mt);
		TARNEL_ASSERT_MSG(holds, "ground rest: a sleeping unit's fields changed without waking it");
	}
#endif
	if (holds && !asleep)
		u->ClearRestWake();
	if (holds && (flags & Fixed) != 0 && mt->jobId == i) {
		known.Put(e, static_cast<uint8_t>((flags & ~Watch) | Skip));
		return;
	}
	known.Put(e, static_cast<uint8_t>((flags & ~(Skip | Watch | Fixed)) | (holds ? Watch : 0)));
	mt->UpdateTraversalPlan();
}

void PreCollisionStep(CUnit* u, CGroundMoveType* mt, ecs::Entity e)
{
	if (StillSkips(e, u, mt, Step::PreCollisions, rest.Unsettled()))
		return;
	if ((known.Flags(e) & Watch) != 0) {
		// What the position pass left, for a later frame that resumes here.
		SGroundRest& r = *known.RecordOf(e);
		r.deltaSpeed = mt->deltaSpeed;
		r.oldSpeed = mt->oldSpeed;
		r.newSpeed = mt->newSpeed;
		// A speed set and dropped again within the frame is state a skip would not show.
		if (!float3(u->speed).binarySame(ZeroVector) || u->speed.w != 0.0f)
			known.Clear(e, Watch);
	}
	const WatchedStep w{e};
	mt->UpdatePreCollisions();
	if (!u->pos.IsInBounds() && u->speed.w > GeneralMoveSystem::MaxOutOfMapSpeed) {
		CGroundMoveType::NoteCallOut();
		u->ForcedKillUnit(nullptr, false, true, GeneralMoveSystem::OutOfBoundsDamageCause);
	}
	w.End(0);
}

/// What the update step leaves of a unit that it updated: its rest record taken, or marked.
void TakeRest(CUnit* u, CGroundMoveType* mt, ecs::Entity e)
{
	if (!rest.enabled)
		return;
	// A moving unit's record is only marked: it is not read until the unit may rest again.
	if (!GroundRest::OnRestPath(u, mt)) {
		known.Clear(e, Valid | Fixed | Watch);
		return;
	}
	SGroundRest& r = *known.RecordOf(e);
	const uint8_t flags = known.Flags(e);
	known.Clear(e, Fixed | Watch);
	if (GroundRest::Take(r, u, mt, rest.worldStamp, (flags & Valid) != 0, (flags & Watch) != 0))
		known.Set(e, Fixed);
	known.Set(e, Valid);
	// The record holds the unit's bits now: only a later write wakes it.
	u->ClearRestWake();
}

/// Per entry, set by the position pass: whether the unit's pre-collision step stays within
/// its unit and move type (PreCollisionsStayLocal); 1 for the entries the pass left.
std::vector<uint8_t> preCollisionsLocal;
/// The entries' rebuild count when the notes were taken.
uint64_t preCollisionNotesRebuilds = 0;

/// The position pass's note for the pre-collision step, from the unit's own state, which
/// nothing changes between the two steps.
void NotePreCollisions(int i, const CGroundMoveType* mt)
{
	const uint8_t local = mt->PreCollisionsStayLocal(GeneralMoveSystem::MaxOutOfMapSpeed) ? 1 : 0;
	uint8_t& slot = preCollisionsLocal[static_cast<std::size_t>(i)];
	if (slot != local)
		slot = local;
}

/// The turns, the main headings and the position step in one pool pass, in a settled frame
/// whose turns may run apart and whose main headings only turn their units in place
/// (MainHeadingsApartAllowed), an idle unit's each frame: the main heading step then only
/// feeds, the directions of skipping units, which step nothing, and the kept writes of the
/// others, and no unit's position step waits for it. A unit's turn comes before its own main
/// heading and that before its own position step, as in the steps' order, and none reads
/// what another unit's writes. The turns' writes and the main heading step are left to the
/// pre-collision step (PreCollisionPass), which makes them while the pool runs its own part.
/// False, having done nothing, when the steps must run one by one.
bool HeadingsAndPositionsApart()
{
	known.Refresh();
	if (!HeadingsApartAllowed() || rest.Unsettled() || !MainHeadingsApartAllowed())
		return false;
	const int n = static_cast<int>(known.entries.size());
	headingSpans.assign(static_cast<std::size_t>(n), FeedSpan{});
	mainHeadingSteps.assign(static_cast<std::size_t>(n), ApartStep{});
	preCollisionsLocal.assign(known.entries.size(), 1);
	preCollisionNotesRebuilds = known.rebuilds;
	const auto run = [n](int i) {
		if (i + static_cast<int>(PrefetchAhead) < n)
			PrefetchEntry(known.entries, static_cast<std::size_t>(i) + PrefetchAhead);
		TurnApart(i);
		MainHeadingApart(i);
		const KnownEntry& k = known.entries[static_cast<std::size_t>(i)];
		// As the position pass: a settled frame passes skipping units over by their flags.
		if (k.unit == nullptr || known.Skipping(k.entity))
			return;
		auto* mt = static_cast<CGroundMoveType*>(k.unit->moveType);
		mt->UpdateUnitPosition();
		NotePreCollisions(i, mt);
	};
	[[maybe_unused]] const uint64_t callOuts = CGroundMoveType::callOuts;
	CSyncChecker::BeginRecording();
	ThreadPool::SetInMultiThreadedSection(true);
	ForRunsOnPool(0, n, run);
	ThreadPool::SetInMultiThreadedSection(false);
	CSyncChecker::EndRecording();
	TARNEL_ASSERT_MSG(CGroundMoveType::callOuts == callOuts, "ground headings: a turn or main heading on the pool called out");
	return true;
}

/// The turns' writes, then the main heading step, or its part `part`.
void FeedTurnsAndMainHeadings(PendingPart part = PendingPart::Both)
{
	FeedTurns();
	ApplyMainHeadings(part, true);
}

/// Per entry of the pre-collision step's part on the pool: where its checksum writes went,
/// and whether the unit's path manager call is still to come.
struct PreCollisionLeftover {
	FeedSpan span;
	CGroundMoveType* moveType = nullptr;
};
std::vector<PreCollisionLeftover> preCollisionLeft;
/// The first entry whose pre-collision step ran apart.
int preCollisionsFirstApart = 0;

/// The checksum writes and path manager calls of the pre-collision steps that ran apart,
/// in the walk's order.
void FeedPreCollisions()
{
	for (int pos = static_cast<int>(preCollisionLeft.size()) - 1; pos >= preCollisionsFirstApart; --pos) {
		const PreCollisionLeftover& l = preCollisionLeft[static_cast<std::size_t>(pos)];
		if (l.span.thread >= 0)
			CSyncChecker::FeedRecorded(l.span.thread, l.span.begin, l.span.end);
		if (l.moveType != nullptr)
			l.moveType->TellPathManager();
	}
}

/// PreCollisionStep on a pool thread, for a unit whose step stays local: its checksum writes
/// are kept, and the path manager is told later, in the step's order.
void PreCollisionStepApart(int i, CUnit* u, CGroundMoveType* mt, ecs::Entity e, bool unsettled)
{
	PreCollisionLeftover& out = preCollisionLeft[static_cast<std::size_t>(i)];
	const int thread = ThreadPool::GetThreadNum();
	out.span = {thread, CSyncChecker::RecordedEnd(thread), 0};
	out.moveType = nullptr;
	// A unit that skipped the position pass holds its bits still (nothing ran since): it
	// skips here too, and its note was taken on the state it keeps.
	const bool wasSkipping = known.Skipping(e);
	const bool skips = StillSkips(e, u, mt, Step::PreCollisions, unsettled);
	TARNEL_ASSERT_MSG(!wasSkipping || skips, "ground pre-collisions: a skipped unit resumed on the pool");
	if (!skips) {
		if ((known.Flags(e) & Watch) != 0) {
			SGroundRest& r = *known.RecordOf(e);
			r.deltaSpeed = mt->deltaSpeed;
			r.oldSpeed = mt->oldSpeed;
			r.newSpeed = mt->newSpeed;
			if (!float3(u->speed).binarySame(ZeroVector) || u->speed.w != 0.0f)
				known.Clear(e, Watch);
		}
		mt->UpdatePreCollisions(false);
		out.moveType = mt;
	}
	out.span.end = CSyncChecker::RecordedEnd(thread);
	// As WatchedStep: a watched step may feed the checksum nothing.
	if (out.span.end != out.span.begin)
		known.Clear(e, Watch);
}

/// The pre-collision step. Its walk runs last packed entry first; the units it reaches
/// before the first whose step may leave its unit and move type run on the pool instead,
/// their checksum writes and path manager calls then made in the walk's order, and the
/// walk goes on serially from that unit. Nothing the units before it do is seen by
/// another unit's step, so only the order of those writes and calls could tell.
///
/// With `turnsKept`, the heading step's turns ran on the pool with the position step
/// (HeadingsAndPositionsApart), and their writes and the main heading step, all of which
/// come before this step's writes, are still to be made: this thread makes them while the
/// pool runs the step's part apart, or first when it all runs here.
///
/// Kept when every unit's step ran apart: its writes and path manager calls are then left
/// to FeedPreCollisions, which the collision step makes while the pool runs its part. That
/// part neither writes the checksum nor reads what the calls change (the path manager's
/// state), and nothing after this step does before it. Collided when the collision pass
/// ran too, in the same pool pass (PreCollisionsThenCollisions).
enum class PreCollisionEnd : uint8_t { Fed, Kept, Collided };
template <typename R> PreCollisionEnd PreCollisionsThenCollisions(int n, const R& run, int skipped);

PreCollisionEnd PreCollisionPass(bool turnsKept)
{
	known.Refresh();
	const int n = static_cast<int>(known.entries.size());
	const bool unsettled = rest.Unsettled();
	int cut = n - 1;
	if (ThreadPool::HasThreads() && preCollisionsLocal.size() == known.entries.size() &&
	    preCollisionNotesRebuilds == known.rebuilds) {
		while (cut >= 0 && preCollisionsLocal[static_cast<std::size_t>(cut)] != 0)
			--cut;
	}
	const int apart = n - 1 - cut;
	// The main heading step counts the skipping units; still to come, their flags tell.
	int skipped = rest.skipped;
	if (turnsKept) {
		skipped = 0;
		for (const KnownEntry& k : known.entries)
			skipped += known.Skipping(k.entity) ? 1 : 0;
	}
	const bool few = !unsettled && apart - skipped < SerialBelow;
	if (apart < SerialBelow || few) {
		if (turnsKept)
			FeedTurnsAndMainHeadings();
		EachGroundSerial([](CUnit* u, CGroundMoveType* mt, ecs::Entity e) { PreCollisionStep(u, mt, e); });
		return PreCollisionEnd::Fed;
	}
	preCollisionLeft.assign(static_cast<std::size_t>(n), PreCollisionLeftover{});
	const int first = cut + 1;
	const auto run = [n, unsettled](int i) {
		if (i + static_cast<int>(PrefetchAhead) < n)
			PrefetchEntry(known.entries, static_cast<std::size_t>(i) + PrefetchAhead);
		const KnownEntry& k = known.entries[static_cast<std::size_t>(i)];
		if (!unsettled && known.Skipping(k.entity))
			return;
		CUnit* u = nullptr;
		if (CGroundMoveType* mt = LiveMoveType(&k, {k.entity, k.unitId}, &u))
			PreCollisionStepApart(i, u, mt, k.entity, unsettled);
	};
	[[maybe_unused]] const uint64_t callOuts = CGroundMoveType::callOuts;
	CSyncChecker::BeginRecording();
	if (turnsKept) {
		// The main heading step calls nothing out in a frame whose turns ran apart, and
		// only reads the records and flags of skipping units, which the pool's steps leave
		// alone; it finds them before the pool may write the others' flags.
		ApplyMainHeadings(PendingPart::Find, true);
		// Every unit's step apart in a settled frame: the collision pass follows in the same
		// pool pass. The debugging lines are collected per phase, so not while they are drawn.
		if (first == 0 && !GroundMoveDebug::PathDrawingVisible())
			return PreCollisionsThenCollisions(n, run, skipped);
		ForRunsOnPoolMeanwhile(first, n, run, [] {
			const CSyncChecker::FeedingScope feeding;
			FeedTurnsAndMainHeadings(PendingPart::Apply);
		});
	} else {
		ThreadPool::SetInMultiThreadedSection(true);
		ForRunsOnPool(first, n, run);
		ThreadPool::SetInMultiThreadedSection(false);
	}
	CSyncChecker::EndRecording();
	TARNEL_ASSERT_MSG(CGroundMoveType::callOuts == callOuts, "ground pre-collisions: a step on the pool called out");
	preCollisionsFirstApart = first;
	if (first == 0)
		return PreCollisionEnd::Kept;
	FeedPreCollisions();
	EachGroundSerial([](CUnit* u, CGroundMoveType* mt, ecs::Entity e) { PreCollisionStep(u, mt, e); },
	                 static_cast<std::size_t>(first));
	return PreCollisionEnd::Fed;
}

void UpdateStep(CUnit* u, CGroundMoveType* mt, ecs::Entity e)
{
	if (StillSkips(e, u, mt, Step::Update, rest.Unsettled()))
		return;
	const WatchedStep w{e};
	if (mt->Update()) {
		CGroundMoveType::NoteCallOut();
		eventHandler.UnitMoved(u);
	}
	w.End(0);
	TakeRest(u, mt, e);
}

/// What the update step's parallel part leaves an entry for the walk after it.
enum UpdateLeft : uint8_t { LeftNothing = 0, LeftMoved = 1, LeftWhole = 2 };

/// Per entry of the update step's parallel part: what it left, the unit and move type it
/// found alive, and where its update's checksum writes went when they were kept.
struct UpdateLeftover {
	CUnit* unit;
	CGroundMoveType* moveType;
	uint8_t left;
	FeedSpan span;
};
std::vector<UpdateLeftover> updateLeft;

/// UpdateStep on a pool thread: an update changes only its unit and move type, so where it runs
/// between the others' changes nothing; its moved event is left to the walk. With `span`, the
/// checksum is recording, and the update's writes are kept there for the walk to feed in the
/// step's order; without, a unit whose update writes values the checksum takes is left whole
/// to the walk, which keeps their order.
uint8_t UpdateStepApart(CUnit* u, CGroundMoveType* mt, ecs::Entity e, bool unsettled, FeedSpan* span)
{
	if (StillSkips(e, u, mt, Step::Update, unsettled))
		return LeftNothing;
	if (span == nullptr && !mt->UpdateFeedsNothing())
		return LeftWhole;
	const int thread = ThreadPool::GetThreadNum();
	if (span != nullptr)
		*span = {thread, CSyncChecker::RecordedEnd(thread), 0};
	const bool moved = mt->Update();
	if (span != nullptr) {
		span->end = CSyncChecker::RecordedEnd(thread);
		// As WatchedStep: a watched step may feed the checksum nothing.
		if (span->end != span->begin)
			known.Clear(e, Watch);
	}
	// The moved event calls out of the move code: a watched unit that moved is no longer watched.
	if (moved)
		known.Clear(e, Watch);
	TakeRest(u, mt, e);
	return moved ? LeftMoved : LeftNothing;
}

/// Whether the update step runs its units' updates on the pool (UpdatePass), with `skipped`
/// of the `n` units skipping.
bool UpdatesApartAllowed(int n, bool unsettled, int skipped)
{
	const bool few = !unsettled && n - skipped < SerialBelow;
	return n > 0 && ThreadPool::HasThreads() && !few && !eventHandler.IsUnitMovedListenedSynced();
}

/// Entry i's update on a pool thread (UpdateStepApart), what it left kept for WalkUpdatesLeft;
/// `recorded` while the checksum records. updateLeft must hold the entries.
void UpdateApart(int i, int n, bool unsettled, bool recorded)
{
	if (i + static_cast<int>(PrefetchAhead) < n)
		PrefetchEntry(known.entries, static_cast<std::size_t>(i) + PrefetchAhead);
	const KnownEntry& k = known.entries[static_cast<std::size_t>(i)];
	UpdateLeftover& out = updateLeft[static_cast<std::size_t>(i)];
	out = {nullptr, nullptr, LeftNothing, FeedSpan{}};
	if (!unsettled && known.Skipping(k.entity))
		return;
	CUnit* u = nullptr;
	CGroundMoveType* mt = LiveMoveType(&k, {k.entity, k.unitId}, &u);
	if (mt == nullptr)
		return;
	out.unit = u;
	out.moveType = mt;
	out.left = UpdateStepApart(u, mt, k.entity, unsettled, recorded ? &out.span : nullptr);
}

/// After the updates on the pool, in the entries' reverse order: the updates' kept checksum
/// writes, the moved events and the updates left whole.
void WalkUpdatesLeft()
{
	for (std::size_t pos = updateLeft.size(); pos-- > 0;) {
		const UpdateLeftover& l = updateLeft[pos];
		if (l.span.thread >= 0 && l.span.end != l.span.begin)
			CSyncChecker::FeedRecorded(l.span.thread, l.span.begin, l.span.end);
		if (l.left == LeftMoved) {
			CGroundMoveType::NoteCallOut();
			eventHandler.UnitMoved(l.unit);
		} else if (l.left == LeftWhole) {
			UpdateStep(l.unit, l.moveType, known.entries[pos].entity);
		}
	}
}

/// The update step: serially as UpdateStep in the entries' reverse order, or, with workers,
/// each unit's update on the pool, its checksum writes kept, and then, in that order, the
/// writes fed and the moved events raised. While no synced client hears UnitMoved, no synced
/// state sees the difference: an update reads and writes its own unit and move type only.
void UpdatePass()
{
	known.Refresh();
	const int n = static_cast<int>(known.entries.size());
	const bool unsettled = rest.Unsettled();
	if (!UpdatesApartAllowed(n, unsettled, rest.skipped)) {
		EachGroundSerial([](CUnit* u, CGroundMoveType* mt, ecs::Entity e) { UpdateStep(u, mt, e); });
		return;
	}
	updateLeft.resize(static_cast<std::size_t>(n));
	[[maybe_unused]] const uint64_t callOuts = CGroundMoveType::callOuts;
	CSyncChecker::BeginRecording();
	ThreadPool::SetInMultiThreadedSection(true);
	ForRunsOnPool(0, n, [n, unsettled](int i) { UpdateApart(i, n, unsettled, true); });
	ThreadPool::SetInMultiThreadedSection(false);
	CSyncChecker::EndRecording();
	TARNEL_ASSERT_MSG(CGroundMoveType::callOuts == callOuts, "ground updates: an update on the pool called out");
	WalkUpdatesLeft();
}

/// A collision pass passed over whole (WholeRest): test builds run what its checks would,
/// every unit's search in full from the unit itself, and stop if one would not have held.
void CheckPassedOverWhole()
{
#if !defined(NDEBUG) || defined(TARNEL_SANITIZE) || defined(TARNEL_TSAN)
	const int thread = ThreadPool::GetThreadNum();
	for (const KnownEntry& k : known.entries) {
		TARNEL_ASSERT_MSG(k.unit != nullptr && known.Skipping(k.entity), "ground collisions: a unit stepped in a pass passed over");
		const auto* mt = static_cast<const CGroundMoveType*>(k.unit->moveType);
		TARNEL_ASSERT_MSG(GroundRest::NeighbourDigest(k.unit, mt, thread) == known.RecordOf(k.entity)->neighbours,
		                  "ground collisions: a pass passed over while a unit's neighbours changed");
	}
#endif
}

/// A unit's collision step: its full step, or a skipping unit's check that its neighbours are
/// as its record holds (resumed when they are not). Pool threads.
void CollisionStep(int i, CUnit* u, CGroundMoveType* mt, ecs::Entity e, bool unsettled, bool moved)
{
	if (StillSkips(e, u, mt, Step::Collisions, unsettled)) {
		// Entries found again may have moved: the number is the entry's place.
		if (moved)
			mt->jobId = i;
		if (NeighboursHold(e, u, GroundRest::LivePlace(u, mt)))
			return;
		Resume(e, mt, Step::Collisions);
	}
	// Stored only when it changes: the neighbours' steps read this line of the move type.
	if (mt->jobId != i)
		mt->jobId = i;
	if ((known.Flags(e) & Watch) != 0)
		known.RecordOf(e)->neighbours = NeighbourDigestOf(e, u, GroundRest::LivePlace(u, mt), ThreadPool::GetThreadNum());
	mt->UpdateCollisionDetections();
}

/// The units that step their collisions in full: those that do not skip.
std::size_t SteppingUnits()
{
	std::size_t stepping = 0;
	for (const KnownEntry& k : known.entries)
		stepping += known.Skipping(k.entity) ? 0 : 1;
	return stepping;
}

/// Before the collision pass: the quads' stillness and the packed copy (held by `packedUnits`),
/// which pays for itself only when enough units search in full (the searches without it give
/// the same answers). With workers its quads are filled by the searches that first read them,
/// on the cores that read them next, instead of in a pass of their own ahead; one thread fills
/// them ahead, sparing every search the check of a quad.
void BeginCollisionPass(bool unsettled, std::size_t stepping, std::optional<CQuadField::PackedUnitsScope>& packedUnits)
{
	FindStillQuads(unsettled);
	featuresAround.store(false, std::memory_order_relaxed);
	if (packedSearch && stepping * PackedFromShare >= known.entries.size())
		packedUnits.emplace(quadField, &CGroundMoveType::CollisionReach, ThreadPool::HasThreads());
}

/// After the collision pass: what it showed of all units at once (WholeRest). `restedChecks`:
/// skipping units were checked from their records. Without `handOver` the pass's debugging
/// lines are left to the caller's hand-over, on the main thread.
void EndCollisionPass(bool restedChecks, std::size_t stepping, bool handOver = true)
{
#if !defined(NDEBUG) || defined(TARNEL_SANITIZE) || defined(TARNEL_TSAN)
	// The pass read the copy in place of the units: none of them may have changed in it.
	TARNEL_ASSERT_MSG(quadField.PackedUnitsMatch(), "ground collisions: a unit changed while its copy was read");
#endif
	if (handOver)
		GroundMoveDebug::HandOver();
	wholeRest.held = rest.enabled && restedChecks && stepping == 0 && neighbourFrames.allStill &&
	                 !featuresAround.load(std::memory_order_relaxed) && !rest.Unsettled() &&
	                 std::all_of(known.entries.begin(), known.entries.end(),
	                             [](const KnownEntry& k) { return known.Skipping(k.entity); });
	wholeRest.unitLists = CQuadField::UnitListsStamp();
	wholeRest.featureLists = CQuadField::FeatureListsStamp();
	wholeRest.rebuilds = known.rebuilds;
	wholeRest.worldStamp = rest.worldStamp;
}

/// The collision pass that runs: every unit's collision step, or a skipping unit's check that
/// its neighbours are as its record holds; `stepping` units do not skip. Then what it showed
/// of all units at once (WholeRest).
void CollisionPass(bool unsettled, bool moved, std::size_t stepping, bool preCollisionsKept)
{
	// No unit moves in this pass (each only records its pushes): the neighbour searches
	// may read the quad field's packed copy.
	std::optional<CQuadField::PackedUnitsScope> packedUnits;
	BeginCollisionPass(unsettled, stepping, packedUnits);
	// Skipping units are visited too: only here does a resting unit read its neighbours.
	// In a settled frame a skipping unit holds its record, which then answers for it; when
	// entries were found again, each one's place number is stored on its move type.
	const auto rested = (unsettled || moved) ? nullptr : &RestedNeighboursHold;
	EachParallel([unsettled, moved](int i, CUnit* u, CGroundMoveType* mt,
	                                ecs::Entity e) { CollisionStep(i, u, mt, e, unsettled, moved); },
	             false, false, rested, preCollisionsKept ? &FeedPreCollisions : nullptr);
	EndCollisionPass(rested != nullptr, stepping);
}

/// Whether the last frame ran PreCollisionsThenCollisions, and whether the update step's part
/// on the pool followed there too.
bool collisionsFollowed = false;
bool updatesFollowed = false;
/// When the last pre-collision step and the last collision step ended in
/// PreCollisionsThenCollisions: the phases' timers part there.
int64_t collisionsBeganNs = 0;
int64_t collisionsEndedNs = 0;
/// The packed copy of a collision pass that follows the pre-collision step in its pool pass.
std::optional<CQuadField::PackedUnitsScope> followingPackedUnits;
/// SetLateFeeds.
bool lateFeeds = false;
/// The units stepping in full in that pass.
std::size_t followingStepping = 0;

/// The pre-collision step on the pool, every unit's step apart (`run`), its recording begun and
/// the main heading step's events found, in a settled frame whose turns ran with the position
/// step; `skipped` units skip. Then the collision pass, in the same pool pass, and, when the
/// update step may run on the pool and no collision step listed an event, that step's part on
/// the pool too. Meanwhile this thread feeds the turns' writes and the main heading step, helps
/// with the steps left, then, once the last step ended, feeds the steps' writes and makes their
/// path manager calls, and helps with the parts after. Neither the collision pass nor the
/// updates on the pool write a synced value or read one of those, or what the calls change
/// (the path manager's state); the calls and the writes fed read nothing the updates write.
/// The thread that ends the first part sets the second up, as CollisionPass does: the skipping
/// units are the same before and after the step (a settled frame skips them by their flags),
/// so there are as many stepping units as the step had and the pass is not passed over. The
/// thread that ends the second ends the collision pass when the updates follow: the event step
/// between has nothing to do (no event was listed) and calls nothing out, so the update step
/// finds the frame as settled as its part on the pool takes it; its walk is left to the caller.
template <typename R> PreCollisionEnd PreCollisionsThenCollisions(int n, const R& run, int skipped)
{
	[[maybe_unused]] const uint64_t callOuts = CGroundMoveType::callOuts;
	const bool moved = known.rebuilds != rest.rebuilds;
	preCollisionsFirstApart = 0;
	wholeRest.passedOver = false;
	const auto setUp = [] {
		collisionsBeganNs = profiler_clock::NowNs();
		followingStepping = SteppingUnits();
		// The one thread left in the pass: the packed copy is sized as between passes.
		ThreadPool::SetInMultiThreadedSection(false);
		BeginCollisionPass(false, followingStepping, followingPackedUnits);
		ThreadPool::SetInMultiThreadedSection(true);
		return true;
	};
	const auto rested = moved ? nullptr : &RestedNeighboursHold;
	const auto collide = [moved](int i, CUnit* u, CGroundMoveType* mt, ecs::Entity e) {
		CollisionStep(i, u, mt, e, false, moved);
	};
	const auto collisionRun = EachRun(collide, false, false, rested, n);
	const bool updates = UpdatesApartAllowed(n, false, skipped);
	if (updates)
		updateLeft.resize(static_cast<std::size_t>(n));
	const auto endCollisions = [rested] {
		collisionsEndedNs = profiler_clock::NowNs();
		ThreadPool::SetInMultiThreadedSection(false);
		EndCollisionPass(rested != nullptr, followingStepping, false);
		followingPackedUnits.reset();
		ThreadPool::SetInMultiThreadedSection(true);
		return !GroundMoveSystem::EventsListed();
	};
	// The checksum does not record here: an update that writes synced values is left to the walk.
	const auto updateRun = [n](int i) { UpdateApart(i, n, false, false); };
	ForPartsOnPoolMeanwhile(n, run, setUp, collisionRun, updates, endCollisions, updateRun,
	                        [n](const auto& helpFirst, const auto& helpRest) {
		                        if (lateFeeds) {
			                        AwaitPart([n] {
				                        return partProgress.doneSecond.load(std::memory_order_acquire) == n ||
				                               partProgress.second.load(std::memory_order_acquire) == 2;
			                        });
		                        }
		                        {
			                        const CSyncChecker::FeedingScope feeding;
			                        FeedTurnsAndMainHeadings(PendingPart::ApplyFound);
		                        }
		                        // Its own steps' writes are kept as the pool's are, once it feeds no more.
		                        ThreadPool::SetInMultiThreadedSection(true);
		                        helpFirst();
		                        ThreadPool::SetInMultiThreadedSection(false);
		                        AwaitPart([n] { return FirstPartDone(n); });
		                        CSyncChecker::EndRecording();
		                        FeedPreCollisions();
		                        ThreadPool::SetInMultiThreadedSection(true);
		                        helpRest();
		                        ThreadPool::SetInMultiThreadedSection(false);
	                        });
	TARNEL_ASSERT_MSG(CGroundMoveType::callOuts == callOuts, "ground pre-collisions: a step on the pool called out");
	if (!updates) {
		collisionsEndedNs = profiler_clock::NowNs();
		EndCollisionPass(rested != nullptr, followingStepping);
		followingPackedUnits.reset();
	}
	updatesFollowed = updates && partProgress.third.load(std::memory_order_relaxed) == 1;
	return PreCollisionEnd::Collided;
}

/// Starts a frame: a changed world proves every record afresh.
void BeginRestFrame()
{
	const SGroundRestWorld now = SGroundRestWorld::Now();
	if (!(now == rest.world)) {
		rest.world = now;
		++rest.worldStamp;
	}
	rest.callOuts = CGroundMoveType::callOuts;
	rest.rebuilds = known.rebuilds;
	rest.skipped = 0;
	if (rest.enabled)
		rest.startFlags = known.flags;
}
} // namespace

std::atomic<bool> GroundMoveSystem::eventsListed{true};

void GroundMoveSystem::Init()
{
	eventsListed.store(true, std::memory_order_relaxed);
	known.Clear();
	neighbourFrames = NeighbourFrames();
	wholeRest = WholeRest();
	++rest.worldStamp;
}

void GroundMoveSystem::DropRest(ecs::Entity e)
{
	const uint32_t index = ecs::entity::Index(e);
	if (index < known.records.size() && known.records[index].entity == e) {
		known.records[index] = SGroundRest::Of(e);
		known.flags[index] = 0;
	}
}

void GroundMoveSystem::SetRestSkip(bool enabled)
{
	if (enabled == rest.enabled)
		return;
	rest.enabled = enabled;
	// Proofs of before the switch prove nothing after it.
	++rest.worldStamp;
	for (uint8_t& f : known.flags)
		f = static_cast<uint8_t>(f & ~(Skip | Watch));
}

int GroundMoveSystem::SkippedUnits()
{
	return rest.skipped;
}

bool GroundMoveSystem::CollisionPassPassedOver()
{
	return wholeRest.passedOver;
}

bool GroundMoveSystem::CollisionsFollowedPreCollisions()
{
	return collisionsFollowed;
}

bool GroundMoveSystem::UpdatesFollowedCollisions()
{
	return updatesFollowed;
}

uint64_t GroundMoveSystem::PassesWithStillQuads()
{
	return neighbourFrames.stillFound;
}

uint64_t GroundMoveSystem::MainHeadingsRanApart()
{
	return eventsFoundApart;
}

void GroundMoveSystem::SetLateFeeds(bool enabled)
{
	lateFeeds = enabled;
}

void GroundMoveSystem::SetPackedSearch(bool enabled)
{
	packedSearch = enabled;
}

void GroundMoveSystem::Update()
{
	static const uint32_t timer1 = Timer("Sim::Unit::MoveType::1::UpdateTraversalPlan");
	static const uint32_t timer2 = Timer("Sim::Unit::MoveType::2::UpdatePreCollisions");
	static const uint32_t timer3 = Timer("Sim::Unit::MoveType::3::CollisionDetection");
	static const uint32_t timer4 = Timer("Sim::Unit::MoveType::4::ProcessCollisionEvents");
	static const uint32_t timer5 = Timer("Sim::Unit::MoveType::5::Update");

	known.Refresh();
	BeginRestFrame();
	// Whether the pre-collision step left its writes to the collision step, or ran it too.
	PreCollisionEnd preCollisions = PreCollisionEnd::Fed;
	{
		const ScopedTimer t(timer1);
		// Only the heading step on the pool reads the notes: without workers it never runs.
		const bool noteHeadings = ThreadPool::HasThreads();
		headingCallsOut.assign(noteHeadings ? known.entries.size() : 0, 0);
		headingNotesRebuilds = known.rebuilds;
		EachParallel(
		    [noteHeadings](int i, CUnit* u, CGroundMoveType* mt, ecs::Entity e) {
			    PlanStep(i, u, mt, e);
			    if (noteHeadings)
				    NoteHeadingCallOut(i, u, mt, e);
		    },
		    false, rest.enabled);
		GroundMoveDebug::HandOver();
	}
	{
		// Timed by hand: when the collision pass runs in the pre-collision step's pool pass,
		// the two phases part where the last pre-collision step ended.
		const int64_t preCollisionsBegan = profiler_clock::NowNs();
		// In most frames the turns run with the position step, and their writes are fed
		// while the pool runs the pre-collision step.
		const bool turnsKept = HeadingsAndPositionsApart();
		if (!turnsKept) {
			ApplyHeadingEvents();
			const bool unsettled = rest.Unsettled();
			// Only the pre-collision step on the pool reads the notes: without workers it never runs.
			const bool notePreCollisions = ThreadPool::HasThreads();
			preCollisionsLocal.assign(notePreCollisions ? known.entries.size() : 0, 1);
			preCollisionNotesRebuilds = known.rebuilds;
			EachParallel(
			    [unsettled, notePreCollisions](int i, CUnit* u, CGroundMoveType* mt, ecs::Entity e) {
				    if (!StillSkips(e, u, mt, Step::Position, unsettled))
					    mt->UpdateUnitPosition();
				    if (notePreCollisions)
					    NotePreCollisions(i, mt);
			    },
			    !unsettled);
		}
		updatesFollowed = false;
		preCollisions = PreCollisionPass(turnsKept);
		collisionsFollowed = preCollisions == PreCollisionEnd::Collided;
		GroundMoveDebug::HandOver();
		const int64_t ended = profiler_clock::NowNs();
		if (preCollisions == PreCollisionEnd::Collided) {
			AddPhaseTime(timer2, preCollisionsBegan, collisionsBeganNs);
			// With the updates following, the update step's time starts where the last collision step ended.
			AddPhaseTime(timer3, collisionsBeganNs, updatesFollowed ? collisionsEndedNs : ended);
		} else {
			AddPhaseTime(timer2, preCollisionsBegan, ended);
		}
	}
	if (preCollisions != PreCollisionEnd::Collided) {
		const ScopedTimer t(timer3);
		const bool unsettled = rest.Unsettled();
		const bool moved = known.rebuilds != rest.rebuilds;
		const std::size_t stepping = SteppingUnits();
		const bool preCollisionsKept = preCollisions == PreCollisionEnd::Kept;
		const bool settled = rest.enabled && !unsettled && !moved;
		wholeRest.passedOver = settled && stepping == 0 && wholeRest.Holds(known.rebuilds, rest.worldStamp);
		if (wholeRest.passedOver) {
			CheckPassedOverWhole();
			GroundMoveDebug::HandOver();
			if (preCollisionsKept)
				FeedPreCollisions();
		} else {
			CollisionPass(unsettled, moved, stepping, preCollisionsKept);
		}
	}
	{
		const ScopedTimer t(timer4);
		// Taken before the walk: an event listed while it runs is walked next frame.
		ProcessCollisionEvents(eventsListed.exchange(false, std::memory_order_relaxed));
	}
	{
		const int64_t began = (updatesFollowed) ? collisionsEndedNs : profiler_clock::NowNs();
		if (updatesFollowed)
			WalkUpdatesLeft();
		else
			UpdatePass();
		AddPhaseTime(timer5, began, profiler_clock::NowNs());
	}
}
