// The events the engine sends to the skirmish AIs of a unit's team. Until the
// AI interface forwards them, the handler records each event in order, so the
// simulation's calls are in place and visible. One instance. Main thread only.
#pragma once

#include "Sim/Units/CommandAI/Command.h"
#include "Sim/Units/Unit.h"

#include <vector>

struct WeaponDef;

class CEngineOutHandler {
public:
	enum class EventType { CommandFinished, UnitIdle, WeaponFired };
	struct Event {
		EventType type;
		int unitID;
		/// CommandFinished: the AI's own id of the command (-1 when no AI gave it).
		int aiCommandID = -1;
		int commandID = 0;
		const WeaponDef* weaponDef = nullptr;
	};

	static CEngineOutHandler* GetInstance()
	{
		static CEngineOutHandler instance;
		return &instance;
	}

	void CommandFinished(const CUnit& unit, const Command& command)
	{
		events.push_back({EventType::CommandFinished, unit.id, command.GetAiCommandID(), command.GetID()});
	}
	void UnitIdle(const CUnit* unit) { events.push_back({EventType::UnitIdle, unit->id}); }
	void WeaponFired(const CUnit* unit, const WeaponDef* def)
	{
		events.push_back({EventType::WeaponFired, unit->id, -1, 0, def});
	}

	std::vector<Event> events;
};
