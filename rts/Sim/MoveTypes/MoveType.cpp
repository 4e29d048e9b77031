/*
 * Holds the part of unit movement that does not depend on how a unit travels. Setters wake the
 * owner before they write, so a resting unit notices a change made from outside. Quad field and
 * ground blocking are refreshed separately, each against its own remembered position, so one
 * refresh never hides a movement from the other. Speeds are kept per frame; unit definitions and
 * Lua give them per second.
 */
#include "Sim/MoveTypes/MoveType.h"

#include "Map/Ground.h"
#include "Sim/Ecs/Registry.h"
#include "Records/GlobalConstants.h"
#include "Sim/MoveTypes/Components/MoveTypesComponents.h"
#include "Sim/MoveTypes/GroundMoveType.h"
#include "Sim/Path/IPathManager.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/QuadField.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>

CR_BIND_DERIVED_ABSTRACT(AMoveType, CObject)
CR_REG_METADATA(AMoveType, (CR_MEMBER(owner), CR_MEMBER(goalPos), CR_MEMBER(oldPos), CR_MEMBER(oldSlowUpdatePos),
                            CR_MEMBER(oldCollisionUpdatePos), CR_MEMBER(progressState), CR_MEMBER(maxSpeed),
                            CR_MEMBER(maxSpeedDef), CR_MEMBER(maxWantedSpeed), CR_MEMBER(maneuverLeash),
                            CR_MEMBER(waterline), CR_MEMBER(useHeading), CR_MEMBER(useWantedSpeed)))

namespace {
const float3 RelEps(1e-4f, 1e-4f, 1e-4f);
}

uint32_t AMoveType::MemberKey(const char* name)
{
	// The index is part of a name such as "useWantedSpeed[0]", so each array element has its own
	// key.
	return MemberKey(name, std::strlen(name));
}

uint32_t AMoveType::MemberKey(const char* name, std::size_t length)
{
	// Hash, seed and truncation must stay as they are, or computed keys no longer match the
	// constants in the header that the switches below compare with.
	return static_cast<uint32_t>(XXH3_64bits_withSeed(name, length, 0));
}

AMoveType::AMoveType(CUnit* owner) : owner(owner)
{
	if (owner == nullptr)
		return;

	goalPos = owner->pos;
	oldPos = owner->pos;
	oldSlowUpdatePos = owner->pos;

	if (owner->unitDef != nullptr) {
		// From per second to per frame: at 30 frames per second, 90 becomes 3. The value is stored
		// directly, without the floor of SetMaxSpeed, so a definition speed of 0 stays 0.
		maxSpeed = owner->unitDef->speed / GAME_SPEED;
		maxSpeedDef = maxSpeed;
		maxWantedSpeed = maxSpeed;
		waterline = owner->unitDef->waterline;
	}
}

void AMoveType::KeepPointingTo(CUnit* unit, float distance, bool aggressive)
{
	// Takes the position once; a unit that moves on afterwards is not followed.
	KeepPointingTo(float3(unit->pos), distance, aggressive);
}

void AMoveType::Connect()
{
	if (owner == nullptr || !Sim::registry.Valid(owner->entityReference))
		return;
	// The component sits on the unit's entity, not on this object, so two move types of one unit
	// share a single one.
	Sim::registry.EmplaceOrReplace<MoveTypes::GeneralMoveType>(owner->entityReference, owner->id);
}

void AMoveType::Disconnect()
{
	if (owner == nullptr || !Sim::registry.Valid(owner->entityReference))
		return;
	Sim::registry.Remove<MoveTypes::GeneralMoveType>(owner->entityReference);
}

// Must list the same keys as SetMemberValue: a caller learns here whether the untyped pointer it
// passes there has to point to a bool or a float.
AMoveType::MemberKind AMoveType::GetMemberKind(uint32_t key) const
{
	switch (key) {
	case UseWantedSpeed0Key:
	case UseWantedSpeed1Key:
		return MemberKind::Flag;
	case MaxSpeedKey:
	case MaxWantedSpeedKey:
	case ManeuverLeashKey:
	case WaterlineKey:
		return MemberKind::Number;
	default:
		return MemberKind::None;
	}
}

bool AMoveType::SetMemberValue(unsigned int key, void* value)
{
	switch (key) {
	case UseWantedSpeed0Key:
		useWantedSpeed[0] = *static_cast<const bool*>(value);
		return true;
	case UseWantedSpeed1Key:
		useWantedSpeed[1] = *static_cast<const bool*>(value);
		return true;
	case MaxSpeedKey:
		// Goes through the virtual setter, so a derived class can clamp or ignore the value while
		// the key still counts as known.
		SetMaxSpeed(*static_cast<const float*>(value) / GAME_SPEED);
		return true;
	case MaxWantedSpeedKey:
		SetWantedMaxSpeed(*static_cast<const float*>(value) / GAME_SPEED);
		return true;
	case ManeuverLeashKey:
		// Leash and waterline are distances, so they are not divided by the frame rate.
		SetManeuverLeash(*static_cast<const float*>(value));
		return true;
	case WaterlineKey:
		SetWaterline(*static_cast<const float*>(value));
		return true;
	default:
		return false;
	}
}

bool AMoveType::IsMovingTowards(const float3& pos, float radius, bool checkProgress) const
{
	(void)radius, (void)checkProgress;
	return goalPos.equals(pos, RelEps) && progressState == Active;
}

bool AMoveType::IsAtGoalPos(const float3& pos, float radius) const
{
	// Height is ignored. With offsets 3 and 4 and radius 5 the test is 25 < 25, which is false; a
	// radius of 0 never matches.
	const float dx = pos.x - goalPos.x;
	const float dz = pos.z - goalPos.z;
	return (dx * dx + dz * dz) < (radius * radius);
}

void AMoveType::WakeOwner() const
{
	// Null only while a saved game is loaded.
	if (owner != nullptr)
		owner->WakeRest();
}

void AMoveType::SetMaxSpeed(float speed)
{
	WakeOwner();
	maxSpeed = (speed > MinMaxSpeed) ? speed : MinMaxSpeed;
}

float AMoveType::BrakingDistance(float speed, float rate) const
{
	// The time divides by the clamped rate, the distance multiplies by the real one:
	// a rate of 0 brakes in no distance instead of dividing by zero.
	const float time = speed / std::max(rate, 0.001f);
	// Speed 2 at rate 0.5 takes 4 frames and covers 0.25 * 4 * 4 = 4.
	return ((0.5f * rate) * time) * time;
}

void AMoveType::UpdateCollisionMap(bool force, bool listedThere)
{
	if (!force) {
		// The game rule is a divisor: a rate below 1 would divide by zero or spread
		// nothing, so it counts as "every frame".
		const int rate = std::max(1, modInfo.unitQuadPositionUpdateRate);
		// The id staggers the units: with a rate of 3, unit 7 passes on frames 2, 5, 8 and so on.
		if (((owner->id + gs->frameNum) % rate) != 0)
			return;
	}
	// This holds for forced calls too: an owner that has not moved is not filed again.
	if (owner->pos.equals(oldCollisionUpdatePos, RelEps))
		return;

	oldCollisionUpdatePos = owner->pos;
	if (!listedThere)
		quadField.MovedUnit(owner);
}

void AMoveType::UpdateGroundBlockMap()
{
	if (owner->pos.equals(oldSlowUpdatePos, RelEps))
		return;
	WakeOwner();
	// Stored before the square is compared, so movement inside one square also counts as handled.
	oldSlowUpdatePos = owner->pos;

	const int square = CGround::GetSquare(owner->pos);
	if (square == owner->mapSquare)
		return;
	// Updated ahead of the exits below, so the square stays current for units that are not blocked
	// here.
	owner->mapSquare = square;

	// A scripted unit is blocked by its script move type, which respects noBlocking.
	if (owner->UsingScriptMoveType())
		return;
	if ((owner->physicalState & (CSolidObject::PHYS_ON_GROUND | CSolidObject::PHYS_IN_WATER)) == 0)
		return;
	if (owner->unitDef == nullptr || !owner->unitDef->IsGroundUnit())
		return;

	owner->Block();
}

float AMoveType::CalcStaticTurnRadius() const
{
	// A full turn is 65536 heading units. Turn rate 512 needs 128 frames; at 2 units per frame
	// that is a circle of 256 around, so a radius of about 40.7. The floor of 1 prevents a
	// division by zero.
	const float turnRate = std::max(owner->unitDef->turnRate, 1.0f);
	const float turnFrames = 65536.0f / turnRate;
	return turnFrames * maxSpeedDef / math::TWOPI;
}
