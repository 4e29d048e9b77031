// Whether a viewer may hear a unit's sound: the audience the simulation raised it with,
// read against the viewer's team and ally team (-1 for none) and what that ally team
// sees of the unit. Reads the simulation between frames; main thread only.
#pragma once

#include "Sim/Sight/LosHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitSounds.h"

#include <cstddef>

namespace UnitSoundAudience {
inline bool Hears(const SUnitSoundEvent& sound, int viewerTeam, int viewerAllyTeam)
{
	const CUnit* unit = sound.unit;
	if (unit == nullptr)
		return false;
	const bool knownAlly = (viewerAllyTeam >= 0 && static_cast<std::size_t>(viewerAllyTeam) < unit->losStatus.size());
	const int los = knownAlly ? unit->losStatus[static_cast<std::size_t>(viewerAllyTeam)] : 0;
	const auto inAirSight = [&] {
		return knownAlly && losHandler != nullptr && losHandler->InAirLos(unit, viewerAllyTeam);
	};
	switch (sound.audience) {
	case SoundAudience::AirSight:
		return inAirSight();
	case SoundAudience::Sight:
		return (los & CUnit::LOS_INLOS) != 0;
	case SoundAudience::AirSightOrRadar:
		return inAirSight() || (los & CUnit::LOS_INRADAR) != 0;
	case SoundAudience::SightOrRadar:
		return (los & (CUnit::LOS_INLOS | CUnit::LOS_INRADAR)) != 0;
	case SoundAudience::Allies:
		return unit->allyteam == viewerAllyTeam;
	case SoundAudience::OwnTeam:
		return viewerTeam >= 0 && unit->team == viewerTeam;
	case SoundAudience::Enemies:
		return unit->allyteam != viewerAllyTeam;
	default:
		return true;
	}
}
} // namespace UnitSoundAudience
