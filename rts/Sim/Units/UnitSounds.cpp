/*
 * Turns something a unit did into one event on the engine's event bus. Raise picks a sound set
 * from the unit's definition through SetOf, gives up when there is no unit, no definition or no
 * sound to play, and otherwise passes the event on. Nothing is kept between calls.
 */
#include "Sim/Units/UnitSounds.h"

#include "LuaHosting/EventHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"

namespace {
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
	case EUnitSound::ScriptSample:
	// Script sounds have no set of their own here, so they fall through to the activation set.
	case EUnitSound::ScriptReply:
		break;
	}
	return sounds.activate;
}
} // namespace

namespace UnitSounds {
void Raise(EUnitSound kind, const CUnit* unit, const float3& pos, const float3& velocity)
{
	if (unit == nullptr || unit->unitDef == nullptr)
		return;
	const GuiSoundSet& set = SetOf(kind, unit->unitDef->sounds);
	if (set.IsEmpty())
		return;
	const bool moving = (kind == EUnitSound::StartMoving || kind == EUnitSound::Arrived);
	SUnitSoundEvent sound;
	sound.kind = kind;
	sound.unit = unit;
	sound.set = &set;
	sound.pos = pos;
	sound.velocity = velocity;
	sound.audience = moving ? SoundAudience::OwnTeam : SoundAudience::Sight;
	eventHandler.UnitSoundRaised(sound);
}
} // namespace UnitSounds
