// A unit's command AI as the units see it so far: the queue of orders the
// unit was given, in the order given. The full order handling arrives with the
// command AI subsystem; until then orders are only recorded. Built inside its
// unit's command-AI storage by the unit loader and destroyed with the unit.
// Synced; main thread only.
#pragma once

#include "Sim/Units/CommandAI/Command.h"
#include "System/Object.h"

#include <deque>

class CUnit;

class CCommandAI : public CObject {
	CR_DECLARE(CCommandAI)
public:
	explicit CCommandAI(CUnit* owner = nullptr) : owner(owner) {}
	~CCommandAI() override = default;

	/// Hands a command to the unit; `fromSynced` marks the simulation's own orders.
	virtual void GiveCommand(const Command& c, bool fromSynced = true);
	/// Advances the current command.
	virtual void SlowUpdate() {}
	/// Whether the unit's fire state may be changed by orders.
	virtual bool CanChangeFireState() const;
	virtual void StopMove() {}

	CUnit* owner = nullptr;
	/// The orders given, front first.
	std::deque<Command> commandQue;
};
