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
