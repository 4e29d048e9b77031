// A ground unit at rest repeats the same frame: the move passes read the same state,
// store it back unchanged and feed the checksum the same nine direction stores. A rest
// record keeps the bits of every field those passes read or store on that path, as the
// unit's last full frame left them, so that a later frame can prove, bit for bit, that
// the passes would change nothing, and skip them. Nothing is trusted to mark a change:
// every frame compares the bits afresh. Left out, because they cannot change what the
// rest path computes: the direction and ground memos (caches that answer what a fresh
// computation would), the path controller (asked only while moving or following a path)
// and the skid and collision-force members (a unit on the rest path neither skids nor
// keeps a push). The collision step is the one pass of a resting unit that reads its
// neighbours: the record keeps a digest of every unit and feature within that step's
// reach, as its last full run saw them, and a skipped unit runs the step again as soon
// as the digest of its neighbours differs (one entering, leaving, moving, dying or
// starting to block). Unit and move definitions are taken as fixed for a match. Records are not saved; an empty one just
// runs the passes. Synced.
#pragma once

#include "Sim/Ecs/EntityRegistry.h"
#include "Sim/MoveTypes/GroundMoveType.h"

#include <array>
#include <cstdint>

class CUnit;

/// What the passes read of the world outside the unit. Any change starts every proof afresh.
struct SGroundRestWorld {
	std::uint64_t terrainRevision = 0;
	const void* pathManager = nullptr;
	const void* mapInfo = nullptr;
	bool groundGravity = false;
	bool hoverStrafing = false;
	bool operator==(const SGroundRestWorld&) const = default;

	static SGroundRestWorld Now();
};

/// The bits of the owner's fields that the passes read or store, packed without padding,
/// and those of what a neighbour's digest reads of it (NeighbourDigest): a unit that
/// skips holds every word its neighbours' digests take of it.
using SGroundRestOwner = std::array<std::uint32_t, 40>;
/// The bytes of the move type's three runs of fields that hold every field the passes
/// read or store: the base class's from `owner` through `oldSlowUpdatePos` and from
/// `progressState` through `useHeading`, and the ground move type's from `currWayPoint`
/// through `avoidingUnits`. Compared as blocks, which costs a resting unit far less than
/// a word per field; the few fields of the runs that the passes do not use only make the
/// proof stricter. Left out between the runs: the collision map's last position, which the
/// unit update stores after a unit's first frame.
struct SGroundRestMove {
	static constexpr std::size_t PositionBytes = 44;
	static constexpr std::size_t SpeedBytes = 25;
	static constexpr std::size_t GroundBytes = 296;
	std::array<unsigned char, PositionBytes> position = {};
	std::array<unsigned char, SpeedBytes> speed = {};
	std::array<unsigned char, GroundBytes> ground = {};
	bool operator==(const SGroundRestMove&) const = default;
};

/// Line-aligned, and the owner's words (which start with the directions) right after the
/// entity: a resting unit's heading step then reads one line of the record.
struct alignas(64) SGroundRest {
	/// The entity whose record this is.
	ecs::Entity entity = ecs::entity::Null;
	/// The world stamp the record was taken under; on the first line with the entity, which
	/// is all a resting unit's proof reads of its record while the unit sleeps.
	std::uint64_t world = 0;
	SGroundRestOwner owner = {};
	SGroundRestMove move = {};
	/// What the position pass left for the serial pass after it, taken in the proving frame.
	float deltaSpeed = 0.0f;
	float oldSpeed = 0.0f;
	float newSpeed = 0.0f;
	/// NeighbourDigest as the last full collision step of the proving frame saw it.
	std::uint64_t neighbours = 0;

	/// An empty record of entity e.
	static SGroundRest Of(ecs::Entity e)
	{
		SGroundRest r;
		r.entity = e;
		return r;
	}
};

namespace GroundRest {
SGroundRestOwner OwnerState(const CUnit* u);
SGroundRestMove MoveState(const CGroundMoveType* mt);
/// Asks for the owner lines that OwnerState reads; a hint only, computed from addresses.
void PrefetchOwner(const CUnit* u);
/// Asks for the lines that Holds reads of the unit and of the move type in its component
/// storage, and no others: the proof of a resting unit skips the move type's lines that
/// only a step reads. A hint only, computed from addresses.
void PrefetchProof(const CUnit* u);
/// Asks for the lines a sleeping unit's proof reads of the unit and its move type: the
/// component pointers, the rest flag and the move type's entry number. A hint only.
void PrefetchSleeping(const CUnit* u);
/// Whether the unit and its move type hold the recorded bits.
bool Holds(const SGroundRest& r, const CUnit* u, const CGroundMoveType* mt);
/// Whether the state is one whose frame runs the path of a unit without a path or
/// orders: no path, no transporter, not stunned, built, on the ground and still. Only
/// on that path are the direction stores the passes' only synced output.
bool OnRestPath(const CUnit* u, const CGroundMoveType* mt);
/// Takes the end state of a full frame into a record that holds one (`valid`) or not.
/// Whether the record is proven: the frame started on the recorded bits, passed its
/// watch (`watched`) and ended on them again.
bool Take(SGroundRest& r, const CUnit* u, const CGroundMoveType* mt, std::uint64_t world, bool valid, bool watched);
/// Feeds the checksum the direction stores of the recorded state, in their order.
void FeedDirections(const SGroundRest& r);
/// A digest of what the unit's collision step reads of the units and features within its
/// reach: their ids, positions, velocities, directions, masses, sides and blocking states.
/// Independent of the quad field's order. Pool threads, with that thread's query buffers.
std::uint64_t NeighbourDigest(const CUnit* u, const CGroundMoveType* mt, int thread);

/// Where a unit holding its record searches for neighbours, and how far: the place and
/// the two reaches of its collision step, computed from the record's bits as the move
/// type computes them from the unit's (UnitCollisionSearchRadius and
/// FeatureCollisionSearchRadius), so bit for bit the same while the unit holds the record.
/// Reading them so costs a skipping unit's neighbour check none of the unit's lines.
struct SRestPlace {
	float3 pos;
	float unitReach = 0.0f;
	float featureReach = 0.0f;
};
SRestPlace RecordedPlace(const SGroundRest& r);
/// The move type the record was taken of (the owner's pointer in its words).
CGroundMoveType* RecordedMoveType(const SGroundRest& r);
/// What the move type computes from the unit; the record's place must equal it.
SRestPlace LivePlace(const CUnit* u, const CGroundMoveType* mt);

/// A part of the digest: the sum of its objects' words and their count.
struct SNeighbourPart {
	std::uint64_t sum = 0;
	std::uint32_t count = 0;
};
/// The units' part of NeighbourDigest, and its features' part, searched from `place`. With
/// `listed`, the features' part sets it when a quad its search can cover lists a feature
/// (whether or not one is within reach), and leaves it alone otherwise.
SNeighbourPart NeighbourUnits(const CUnit* u, const float3& pos, float reach, int thread);
SNeighbourPart NeighbourFeatures(const float3& pos, float reach, int thread, bool* listed = nullptr);
/// NeighbourDigest of its two parts.
std::uint64_t CombineNeighbours(const SNeighbourPart& units, const SNeighbourPart& features);
} // namespace GroundRest
