// The movement systems' components kept in the simulation's entity registry
// and saved in its snapshot. This form holds their saved payloads; the
// movement systems add their behaviour. Synced.
#pragma once

#include <cstdint>

namespace MoveTypes {
/// A unit whose general move type is updated by the movement systems.
struct GeneralMoveType {
	int32_t value = 0; // the unit's id
};

/// A unit moved by the ground movement system.
struct GroundMoveType {
	int32_t value = 0; // the unit's id
};

/// An object the trap check looks at: a kind (1 for a feature) and its id.
struct UnitTrapCheck {
	int32_t type = 0;
	int32_t id = 0;
};
} // namespace MoveTypes

// Ground movement's per-frame records: requests that the parallel phases leave
// for the serial ones (heading changes) and what collision detection found
// (crushes, collisions, pushed features). Only the ground move system reads them;
// none is saved: a reconnecting ground move type recreates them empty.
#include "System/float3.h"

#include <vector>

class CUnit;
class CFeature;

namespace MoveTypes {
struct ChangeHeadingEvent {
	int32_t unitId = 0;
	short heading = 0;
	bool pending = false;
};

struct ChangeMainHeadingEvent {
	int32_t unitId = 0;
	bool pending = false;
};

struct UnitMovedEvent {
	bool moved = false;
};

struct UnitCrushEvent {
	CUnit* crusher = nullptr;
	CUnit* crushed = nullptr;
	float3 impulse;
};

struct FeatureCrushEvent {
	CUnit* crusher = nullptr;
	CFeature* crushed = nullptr;
	float3 impulse;
};

struct UnitCollisionEvent {
	CUnit* collider = nullptr;
	CUnit* collidee = nullptr;
};

struct FeatureCollisionEvent {
	CUnit* collider = nullptr;
	CFeature* collidee = nullptr;
};

struct FeatureMoveEvent {
	CUnit* mover = nullptr;
	CFeature* feature = nullptr;
	float3 move;
};

struct UnitCrushEvents {
	std::vector<UnitCrushEvent> value;
};
struct FeatureCrushEvents {
	std::vector<FeatureCrushEvent> value;
};
struct UnitCollisionEvents {
	std::vector<UnitCollisionEvent> value;
};
struct FeatureCollisionEvents {
	std::vector<FeatureCollisionEvent> value;
};
struct FeatureMoveEvents {
	std::vector<FeatureMoveEvent> value;
};
} // namespace MoveTypes
