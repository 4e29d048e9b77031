// The sounds a unit makes as it works: switched on or off, starting a build, setting off
// and arriving. The simulation raises each one where it happens and decides whether the
// local player may hear it; the program's sound system, above the simulation, listens
// and plays. Nothing heard ever feeds back: without a listener every sound is dropped,
// as in the headless program. Main thread only.
#pragma once

#include "System/float3.h"

struct GuiSoundSet;
class CUnit;

enum class EUnitSound {
	Activate,
	Deactivate,
	/// A factory starting a new unit, at its build position.
	FactoryBuild,
	/// A builder turning to a job, at the job's position.
	BuilderBuild,
	/// A ground unit setting off towards a goal.
	StartMoving,
	/// A ground unit arriving at its goal.
	Arrived,
};

/// One random sound of `set` is to be played on the general channel at `pos`.
struct SUnitSoundListener {
	void (*play)(EUnitSound kind, const CUnit* unit, const GuiSoundSet& set, const float3& pos,
	             const float3& velocity) = nullptr;
};

namespace UnitSounds {
/// Whether the local player's ally team has the unit in line of sight now.
bool InLocalSight(const CUnit* unit);
/// Whether the unit belongs to the local player's own team.
bool OfLocalTeam(const CUnit* unit);
/// Hands the sound to the listener when the set has sounds and the local player may
/// hear it: the unit in sight for switching and building, of the player's own team for
/// moving.
void Raise(EUnitSound kind, const CUnit* unit, const float3& pos, const float3& velocity);
} // namespace UnitSounds
