// What ground movement and the weapons ask of a player who steers a unit directly: the
// movement keys and fire buttons of the player's direct-control state, and the turn of
// the local camera that follows the unit the local player steers. The players and the
// camera belong to the program shell, above the simulation: the player library installs the keys
// while the program starts (PlayerHandler.cpp); the camera turn is installed by
// whoever owns the camera. Until then no key is held and no camera turns. The
// inputs may be read on pool threads; the turn is main thread only.
#pragma once

#include "System/InstalledHooks.h"
#include "System/float3.h"

class CUnit;

struct SDirectControlInputs {
	bool forward = false;
	bool back = false;
	bool left = false;
	bool right = false;
	/// Either fire button: the unit's weapons fire only while one is held.
	bool firing = false;
};

struct SDirectControlHooks {
	/// The keys held by the player who steers the unit.
	SDirectControlInputs (*inputs)(const CUnit* unit) = [](const CUnit*) { return SDirectControlInputs{}; };
	/// Turns the active camera about the vertical axis by `angle` radians when the local
	/// player steers `unit`.
	void (*turnLocalCamera)(const CUnit* unit, float angle) = [](const CUnit*, float) {};
	/// The view direction of the player who steers the unit (hovering aircraft fly along
	/// it); null until the player library installs it: the unit's own front direction then.
	float3 (*viewDirection)(const CUnit* unit) = nullptr;
};
