#include "Sim/MoveTypes/Systems/GroundMoveRest.h"

#include "Map/MapInfo.h"
#include "Map/ReadMap.h"
#include "Sim/Features/Feature.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Path/IPathManager.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/World/QuadField.h"
#include "System/Sync/SyncChecker.h"
#include "System/TarnelAssert.h"

#include <bit>
#include <cstddef>
#include <cmath>
#include <cstring>
#include <span>
#include <utility>

namespace {
/// Where the direction words start: first, so that they share the record's first line with
/// its entity, which is all the heading pass reads of a resting unit's record.
constexpr std::size_t DirWords = 0;
constexpr std::size_t NumDirWords = 9;
/// Where OwnerWords puts the fields that a skipping unit's neighbour check reads.
constexpr std::size_t PosWords = 9;
constexpr std::size_t SpeedWWord = 15;
constexpr std::size_t UnitDefWords = 24;
constexpr std::size_t MoveDefWords = 26;
constexpr std::size_t MoveTypeWords = 28;
static_assert(offsetof(SGroundRest, owner) + (DirWords + NumDirWords) * sizeof(std::uint32_t) <= 64,
              "a sleeping unit's proof and heading step read the record's first line only");

std::uint32_t Bits(float f)
{
	return std::bit_cast<std::uint32_t>(f);
}

bool IsZero(float f)
{
	return Bits(f) == 0;
}

bool IsFinite(const float3& v)
{
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

/// Stores words in order; the count must come out at the array's size.
template <std::size_t N> struct Packer {
	std::array<std::uint32_t, N>& out;
	std::size_t at = 0;

	void Word(std::uint32_t w) { out[at++] = w; }
};

/// Compares words in order with a record's; any difference leaves a bit in `diff`.
/// Branch-free: a resting unit's words all match, so there is nothing to exit early for.
template <std::size_t N> struct Comparer {
	const std::array<std::uint32_t, N>& recorded;
	std::size_t at = 0;
	std::uint32_t diff = 0;

	void Word(std::uint32_t w) { diff |= recorded[at++] ^ w; }
};

/// The word forms of the fields, handed to a Packer or a Comparer.
template <typename Sink> struct Words {
	Sink& sink;

	void Word(std::uint32_t w) { sink.Word(w); }
	void Float(float f) { sink.Word(Bits(f)); }
	void Vector(const float3& v)
	{
		Float(v.x);
		Float(v.y);
		Float(v.z);
	}
	void Pointer(const void* ptr)
	{
		const auto v = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(ptr));
		sink.Word(static_cast<std::uint32_t>(v));
		sink.Word(static_cast<std::uint32_t>(v >> 32));
	}
};

template <typename Sink> void OwnerWords(Sink& sink, const CUnit* u)
{
	Words<Sink> p{sink};
	// the direction words, fed to the checksum in this order by FeedDirections
	TARNEL_ASSERT(sink.at == DirWords);
	p.Vector(u->frontdir);
	p.Vector(u->rightdir);
	p.Vector(u->updir);
	TARNEL_ASSERT(sink.at == PosWords);
	p.Vector(u->pos);
	p.Float(u->speed.x);
	p.Float(u->speed.y);
	p.Float(u->speed.z);
	TARNEL_ASSERT(sink.at == SpeedWWord);
	p.Float(u->speed.w);
	p.Word(static_cast<std::uint16_t>(u->heading));
	p.Word(u->physicalState);
	p.Word((u->stunned ? 1u : 0u) | (u->beingBuilt ? 2u : 0u) | (u->upright ? 4u : 0u) | (u->isDead ? 8u : 0u) |
	       (u->requestRemoveUnloadTransportId ? 16u : 0u) | (u->weapons.empty() ? 32u : 0u));
	p.Word(static_cast<std::uint32_t>(u->unloadingTransportId));
	p.Pointer(u->transporter);
	p.Pointer(u->fpsControlPlayer);
	TARNEL_ASSERT(sink.at == UnitDefWords);
	p.Pointer(u->unitDef);
	TARNEL_ASSERT(sink.at == MoveDefWords);
	p.Pointer(u->moveDef);
	TARNEL_ASSERT(sink.at == MoveTypeWords);
	p.Pointer(u->moveType);
	// What the neighbours' digests and searches read besides: with these held, a unit that
	// skips two frames running is the same neighbour in both.
	p.Word(static_cast<std::uint32_t>(u->id));
	p.Float(u->radius);
	p.Float(u->mass);
	p.Word(u->collidableState);
	p.Word(static_cast<std::uint32_t>(u->allyteam));
	p.Word(static_cast<std::uint32_t>(u->xsize) << 16 | static_cast<std::uint32_t>(u->zsize));
	p.Word(static_cast<std::uint32_t>(u->blockEnemyPushing));
	p.Word(static_cast<std::uint32_t>(u->loadingTransportId));
	p.Pointer(u->prevMoveType);
	TARNEL_ASSERT(sink.at == std::tuple_size_v<SGroundRestOwner>);
}

/// A run of the move type's fields, as bytes.
struct Run {
	const unsigned char* first;
	std::size_t size;
};

const unsigned char* Bytes(const void* p)
{
	return static_cast<const unsigned char*>(p);
}

/// The runs that SGroundRestMove copies. Their ends are asserted where a record is taken, so
/// a field added to a run or moved out of it fails an assert instead of leaving the proof.
Run PositionRun(const CGroundMoveType* mt)
{
	return {Bytes(&mt->owner), static_cast<std::size_t>(Bytes(&mt->oldSlowUpdatePos + 1) - Bytes(&mt->owner))};
}

Run SpeedRun(const CGroundMoveType* mt)
{
	return {Bytes(&mt->progressState),
	        static_cast<std::size_t>(Bytes(&mt->useHeading + 1) - Bytes(&mt->progressState))};
}

Run GroundRun(const CGroundMoveType* mt)
{
	return {Bytes(&mt->currWayPoint),
	        static_cast<std::size_t>(Bytes(&mt->avoidingUnits + 1) - Bytes(&mt->currWayPoint))};
}

/// The ground move type in the unit's component storage, by address only: nothing is read.
const CGroundMoveType* StoredMoveType(const CUnit* u)
{
	return reinterpret_cast<const CGroundMoveType*>(u->amtMemBuffer.data());
}

/// Asks for every line of a run once.
void PrefetchRun(const Run& run)
{
	const auto first = reinterpret_cast<std::uintptr_t>(run.first) & ~std::uintptr_t{63};
	const auto end = reinterpret_cast<std::uintptr_t>(run.first) + run.size;
	for (std::uintptr_t line = first; line < end; line += 64)
		__builtin_prefetch(reinterpret_cast<const void*>(line));
}

float RecordedFloat(const SGroundRest& r, std::size_t word)
{
	return std::bit_cast<float>(r.owner[word]);
}

template <typename T> T* RecordedPointer(const SGroundRest& r, std::size_t word)
{
	const std::uint64_t v = static_cast<std::uint64_t>(r.owner[word]) | static_cast<std::uint64_t>(r.owner[word + 1])
	                                                                        << 32;
	return reinterpret_cast<T*>(static_cast<std::uintptr_t>(v));
}

/// A bool of the ground run as the record holds it; `field` gives its place only.
bool RecordedFlag(const SGroundRest& r, const CGroundMoveType* mt, const bool* field)
{
	const std::size_t at = static_cast<std::size_t>(Bytes(field) - GroundRun(mt).first);
	TARNEL_ASSERT(at < r.move.ground.size());
	return r.move.ground[at] != 0;
}

/// The two reaches, in the move type's order of operations.
GroundRest::SRestPlace PlaceOf(const float3& pos, const UnitDef* ud, const MoveDef* md, float speedW, bool pushBlocked)
{
	const float separation = pushBlocked ? 0.0f : ud->separationDistance;
	GroundRest::SRestPlace p;
	p.pos = pos;
	p.unitReach = static_cast<float>(moveDefHandler.GetLargestFootPrintSizeH()) + md->CalcFootPrintMaxInteriorRadius() +
	              speedW + separation;
	p.featureReach = md->CalcFootPrintMaxInteriorRadius() * 2.0f + speedW;
	return p;
}
} // namespace

SGroundRestWorld SGroundRestWorld::Now()
{
	return {CReadMap::GetSyncedTerrainRevision(), ::pathManager, ::mapInfo, modInfo.allowGroundUnitGravity,
	        modInfo.allowHoverUnitStrafing};
}

namespace GroundRest {
SGroundRestOwner OwnerState(const CUnit* u)
{
	SGroundRestOwner o{};
	Packer<std::tuple_size_v<SGroundRestOwner>> p{o};
	OwnerWords(p, u);
	return o;
}

SGroundRestMove MoveState(const CGroundMoveType* mt)
{
	SGroundRestMove m;
	for (const auto& [run, out] : {std::pair{PositionRun(mt), std::span<unsigned char>(m.position)},
	                               std::pair{SpeedRun(mt), std::span<unsigned char>(m.speed)},
	                               std::pair{GroundRun(mt), std::span<unsigned char>(m.ground)}}) {
		TARNEL_ASSERT(run.size == out.size());
		std::memcpy(out.data(), run.first, out.size());
	}
	return m;
}

void PrefetchOwner(const CUnit* u)
{
	// Units lie kilobytes apart and these fields on several of a unit's lines.
	for (const void* p : {static_cast<const void*>(&u->pos), static_cast<const void*>(&u->speed),
	                      static_cast<const void*>(&u->frontdir), static_cast<const void*>(&u->updir),
	                      static_cast<const void*>(&u->heading), static_cast<const void*>(&u->physicalState),
	                      static_cast<const void*>(&u->stunned), static_cast<const void*>(&u->upright),
	                      static_cast<const void*>(&u->isDead), static_cast<const void*>(&u->weapons),
	                      static_cast<const void*>(&u->unloadingTransportId),
	                      static_cast<const void*>(&u->transporter), static_cast<const void*>(&u->fpsControlPlayer),
	                      static_cast<const void*>(&u->unitDef), static_cast<const void*>(&u->moveDef),
	                      static_cast<const void*>(&u->moveType), static_cast<const void*>(&u->radius),
	                      static_cast<const void*>(&u->mass), static_cast<const void*>(&u->collidableState),
	                      static_cast<const void*>(&u->allyteam), static_cast<const void*>(&u->xsize),
	                      static_cast<const void*>(&u->blockEnemyPushing),
	                      static_cast<const void*>(&u->loadingTransportId),
	                      static_cast<const void*>(&u->prevMoveType)})
		__builtin_prefetch(p);
	// The id lies with the base class's first fields, apart from the others.
	__builtin_prefetch(&u->id);
}

void PrefetchProof(const CUnit* u)
{
	const CGroundMoveType* mt = StoredMoveType(u);
	PrefetchRun(PositionRun(mt));
	PrefetchRun(SpeedRun(mt));
	PrefetchRun(GroundRun(mt));
	__builtin_prefetch(&mt->jobId);
	PrefetchOwner(u);
}

void PrefetchSleeping(const CUnit* u)
{
	__builtin_prefetch(&u->moveType);
	u->PrefetchRestFlag();
	__builtin_prefetch(&StoredMoveType(u)->jobId);
}

CGroundMoveType* RecordedMoveType(const SGroundRest& r)
{
	// Only ground move types are recorded.
	return static_cast<CGroundMoveType*>(RecordedPointer<AMoveType>(r, MoveTypeWords));
}

SRestPlace RecordedPlace(const SGroundRest& r)
{
	// Addresses of the move type's fields only: nothing of it is read.
	const CGroundMoveType* mt = RecordedMoveType(r);
	const float3 pos(RecordedFloat(r, PosWords), RecordedFloat(r, PosWords + 1), RecordedFloat(r, PosWords + 2));
	const bool pushBlocked =
	    RecordedFlag(r, mt, &mt->pushResistant) && RecordedFlag(r, mt, &mt->pushResistanceBlockActive);
	return PlaceOf(pos, RecordedPointer<const UnitDef>(r, UnitDefWords),
	               RecordedPointer<const MoveDef>(r, MoveDefWords), RecordedFloat(r, SpeedWWord), pushBlocked);
}

SRestPlace LivePlace(const CUnit* u, const CGroundMoveType* mt)
{
	return {u->pos, mt->UnitCollisionSearchRadius(), mt->FeatureCollisionSearchRadius()};
}

bool Holds(const SGroundRest& r, const CUnit* u, const CGroundMoveType* mt)
{
	// The sizes are those a record was taken with (MoveState asserts them).
	if (std::memcmp(r.move.ground.data(), GroundRun(mt).first, r.move.ground.size()) != 0 ||
	    std::memcmp(r.move.position.data(), PositionRun(mt).first, r.move.position.size()) != 0 ||
	    std::memcmp(r.move.speed.data(), SpeedRun(mt).first, r.move.speed.size()) != 0)
		return false;
	Comparer<std::tuple_size_v<SGroundRestOwner>> owner{r.owner};
	OwnerWords(owner, u);
	return owner.diff == 0;
}

bool OnRestPath(const CUnit* u, const CGroundMoveType* mt)
{
	constexpr std::uint32_t busy = CSolidObject::PHYS_FLYING | CSolidObject::PHYS_FALLING |
	                               CSolidObject::PHYS_SKIDDING | CSolidObject::PHYS_MOVING;
	const bool idleMoveType = mt->pathID == 0 && mt->nextPathId == 0 && mt->deletePathId == 0 &&
	                          !(mt->useRawMovement && !mt->atEndOfPath) && !mt->pathingArrived &&
	                          !mt->pathingFailed && (!mt->useMainHeading || u->weapons.empty()) &&
	                          IsZero(mt->currentSpeed) && IsZero(mt->wantedSpeed) &&
	                          float3(mt->resultantForces).binarySame(ZeroVector) && IsFinite(mt->oldPos);
	const bool idleOwner = u->transporter == nullptr && u->fpsControlPlayer == nullptr && !u->stunned &&
	                       !u->beingBuilt && !u->isDead && !u->requestRemoveUnloadTransportId &&
	                       (u->physicalState & busy) == 0 && IsZero(u->speed.x) && IsZero(u->speed.y) &&
	                       IsZero(u->speed.z) && IsZero(u->speed.w) && IsFinite(u->pos);
	return idleMoveType && idleOwner;
}

bool Take(SGroundRest& r, const CUnit* u, const CGroundMoveType* mt, std::uint64_t world, bool valid, bool watched)
{
	const SGroundRestOwner owner = OwnerState(u);
	const SGroundRestMove move = MoveState(mt);
	const bool same = valid && r.world == world && owner == r.owner && move == r.move;
	if (same)
		return watched;
	r.move = move;
	r.owner = owner;
	r.world = world;
	return false;
}

void FeedDirections(const SGroundRest& r)
{
	// frontdir, rightdir and updir, x, y and z each: the stores of a turn onto the same vectors.
	for (std::size_t i = 0; i < NumDirWords; ++i)
		CSyncChecker::Sync(&r.owner[DirWords + i], sizeof(std::uint32_t));
}
} // namespace GroundRest

namespace {
/// One neighbour's words, mixed into a word the digest adds up.
struct NeighbourMix {
	std::uint64_t h = 0x9E3779B97F4A7C15ull;
	void Add(std::uint32_t v) { h = (h ^ v) * 0x100000001B3ull; }
	void Add(float f) { Add(Bits(f)); }
	void Add(const float3& v) { Add(v.x), Add(v.y), Add(v.z); }
	std::uint64_t Done() const { return h ^ (h >> 29); }
};

void AddObject(NeighbourMix& m, const CSolidObject* o)
{
	m.Add(static_cast<std::uint32_t>(o->id));
	m.Add(float3(o->pos));
	m.Add(float3(o->speed));
	m.Add(o->speed.w);
	m.Add(float3(o->frontdir));
	m.Add(float3(o->rightdir));
	m.Add(o->mass);
	m.Add(o->physicalState);
	m.Add(o->collidableState);
	m.Add(static_cast<std::uint32_t>(o->allyteam));
	m.Add(static_cast<std::uint32_t>(o->xsize) << 16 | static_cast<std::uint32_t>(o->zsize));
	m.Add(static_cast<std::uint32_t>(o->blockEnemyPushing));
}
} // namespace

namespace GroundRest {
SNeighbourPart NeighbourUnits(const CUnit* u, const float3& pos, float reach, int thread)
{
	SNeighbourPart part;
	QuadFieldQuery qfq(thread);
	quadField.GetUnitsExact(qfq, pos, reach);
	for (const CUnit* c : (qfq.units != nullptr) ? *qfq.units : std::vector<CUnit*>{}) {
		if (c == u)
			continue;
		NeighbourMix m;
		AddObject(m, c);
		const bool resistant = c->moveType != nullptr && c->moveType->IsPushResistant();
		m.Add(static_cast<std::uint32_t>(c->beingBuilt) | static_cast<std::uint32_t>(resistant) << 1 |
		      static_cast<std::uint32_t>(c->UsingScriptMoveType()) << 2 |
		      static_cast<std::uint32_t>(c->transporter != nullptr) << 3 |
		      static_cast<std::uint32_t>(c->moveDef != nullptr) << 4 | static_cast<std::uint32_t>(c->isDead) << 5);
		m.Add(static_cast<std::uint32_t>(c->unloadingTransportId));
		m.Add(static_cast<std::uint32_t>(c->loadingTransportId));
		part.sum += m.Done();
		++part.count;
	}
	return part;
}

SNeighbourPart NeighbourFeatures(const float3& pos, float reach, int thread, bool* listed)
{
	SNeighbourPart part;
	// Most searches find no feature listed anywhere near: then no list is borrowed.
	if (quadField.AllQuadsAround(pos, reach, [](int qi) { return quadField.GetQuad(qi).features.empty(); }))
		return part;
	if (listed != nullptr)
		*listed = true;
	QuadFieldQuery qfq(thread);
	quadField.GetFeaturesExact(qfq, pos, reach);
	for (const CFeature* f : (qfq.features != nullptr) ? *qfq.features : std::vector<CFeature*>{}) {
		NeighbourMix m;
		m.Add(0xFEA7u);
		AddObject(m, f);
		part.sum += m.Done();
		++part.count;
	}
	return part;
}

std::uint64_t CombineNeighbours(const SNeighbourPart& units, const SNeighbourPart& features)
{
	// The count keeps apart sets whose words happen to add up alike.
	return (units.sum + features.sum) ^ (static_cast<std::uint64_t>(units.count + features.count) << 48);
}

std::uint64_t NeighbourDigest(const CUnit* u, const CGroundMoveType* mt, int thread)
{
	const SRestPlace p = LivePlace(u, mt);
	return CombineNeighbours(NeighbourUnits(u, p.pos, p.unitReach, thread),
	                         NeighbourFeatures(p.pos, p.featureReach, thread));
}
} // namespace GroundRest
