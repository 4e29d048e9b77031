#include "Sim/Units/UnitSounds.h"

#include "Sim/Units/Scripts/UnitScriptSounds.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "System/InstalledHooks.h"

namespace {
// The local player as the unit scripts' sounds know it: one notion of who listens.
int LocalTeam()
{
	const SUnitScriptSounds& s = SUnitScriptSounds::hooks;
	return (s.localTeam != nullptr) ? s.localTeam() : -1;
}

int LocalAllyTeam()
{
	const SUnitScriptSounds& s = SUnitScriptSounds::hooks;
	return (s.localAllyTeam != nullptr) ? s.localAllyTeam() : -1;
}

const GuiSoundSet& SetOf(EUnitSound kind, const UnitDef::UnitDefSounds& sounds)
{
	switch (kind) {
	case EUnitSound::Activate:
		return sounds.activate;
	case EUnitSound::Deactivate:
		return sounds.deactivate;
	case EUnitSound::FactoryBuild:
	case EUnitSound::BuilderBuild:
		return sounds.build;
	// Setting off answers with the unit's activation set.
	case EUnitSound::StartMoving:
		return sounds.activate;
	case EUnitSound::Arrived:
		return sounds.arrived;
	}
	return sounds.activate;
}
} // namespace

namespace UnitSounds {
bool InLocalSight(const CUnit* unit)
{
	const int allyTeam = LocalAllyTeam();
	if (allyTeam < 0 || static_cast<std::size_t>(allyTeam) >= unit->losStatus.size())
		return false;
	return (unit->losStatus[static_cast<std::size_t>(allyTeam)] & CUnit::LOS_INLOS) != 0;
}

bool OfLocalTeam(const CUnit* unit)
{
	const int team = LocalTeam();
	return team >= 0 && unit->team == team;
}

void Raise(EUnitSound kind, const CUnit* unit, const float3& pos, const float3& velocity)
{
	const auto play = InstalledHooks<SUnitSoundListener>().play;
	if (play == nullptr || unit == nullptr || unit->unitDef == nullptr)
		return;
	const GuiSoundSet& set = SetOf(kind, unit->unitDef->sounds);
	if (set.IsEmpty())
		return;
	const bool moving = (kind == EUnitSound::StartMoving || kind == EUnitSound::Arrived);
	if (!(moving ? OfLocalTeam(unit) : InLocalSight(unit)))
		return;
	play(kind, unit, set, pos, velocity);
}
} // namespace UnitSounds
