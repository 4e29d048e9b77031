// An engine-out handler double that records every event the simulation sends
// to the skirmish AIs, in order. Tests install it through the world's
// AI-events service. Main thread only.
#pragma once

#include "ExternalAI/EngineOutHandler.h"
#include "Records/Command.h"
#include "Sim/Units/Unit.h"

#include <vector>

class CRecordingEngineOutHandler : public CEngineOutHandler {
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

	void CommandFinished(const CUnit& unit, const Command& command) override
	{
		events.push_back({EventType::CommandFinished, unit.id, command.GetAiCommandID(), command.GetID()});
	}
	void UnitIdle(const CUnit* unit) override { events.push_back({EventType::UnitIdle, unit->id}); }
	void WeaponFired(const CUnit* unit, const WeaponDef* def) override
	{
		events.push_back({EventType::WeaponFired, unit->id, -1, 0, def});
	}

	std::vector<Event> events;
};
