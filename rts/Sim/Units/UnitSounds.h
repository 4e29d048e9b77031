// The sounds a unit makes as it works (switched on or off, starting a build, setting off
// and arriving) and the samples its script plays. The simulation raises each one where it
// happens, with who may hear it, as the engine-only event UnitSoundRaised; the program's
// sound side, above the simulation, decides for its own viewer and plays. Nothing heard
// ever feeds back: without a listener every sound is dropped, as in the headless program.
// Main thread only.
#pragma once

#include "System/float3.h"

#include <string>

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
	/// A sample of the unit's script, on the general channel.
	ScriptSample,
	/// A reply sample of the unit's script, on the unit-reply channel.
	ScriptReply,
};

/// Who may hear a sound, numbered as unit scripts give it; every other number is anyone.
namespace SoundAudience {
/// The viewer's ally team sees the unit from the air.
constexpr int AirSight = 0;
/// The viewer's ally team has the unit in line of sight.
constexpr int Sight = 1;
constexpr int AirSightOrRadar = 2;
constexpr int SightOrRadar = 3;
constexpr int Anyone = 4;
/// The unit is of the viewer's ally team.
constexpr int Allies = 5;
/// The unit is of the viewer's own team.
constexpr int OwnTeam = 6;
/// The unit is of another ally team than the viewer's.
constexpr int Enemies = 7;
} // namespace SoundAudience

/// One sound as the simulation raises it.
struct SUnitSoundEvent {
	EUnitSound kind = EUnitSound::Activate;
	const CUnit* unit = nullptr;
	/// The unit's sound set, of which one random sound plays; null for a script's sample.
	const GuiSoundSet* set = nullptr;
	/// The script's sample, by the name the script gives it; the sound side resolves it.
	const std::string* soundName = nullptr;
	/// False: not placed in the world.
	bool positional = true;
	float3 pos;
	float3 velocity;
	/// A script sample's volume; a set plays at its entries' volumes.
	float volume = 1.0f;
	int audience = SoundAudience::Anyone;
};

namespace UnitSounds {
/// Raises the unit's sound when its set has sounds: heard by whoever has the unit in sight
/// for switching and building, by its own team for moving.
void Raise(EUnitSound kind, const CUnit* unit, const float3& pos, const float3& velocity);
} // namespace UnitSounds
