// The command AI of a factory: its queue is a build queue offered to the
// factory front first, it counts the queued orders of each build option onto
// the option's button, and it keeps the orders that every unit it completes is
// given (move, patrol, fight, guard, waits). Lives in its unit's command-AI
// storage; its owner is a CFactory. Synced; main thread only, except
// GetDefaultCmd, which the interface asks and which changes nothing.
#pragma once

#include "Sim/Units/CommandAI/CommandAI.h"
#include "System/HashMap.h"
#include "System/SyncedHash.h"

class CFactoryCAI : public CCommandAI {
	CR_DECLARE_DERIVED(CFactoryCAI)
public:
	CFactoryCAI();
	/// Adds the movement entries and one entry per build option; throws content_error for a
	/// build option that names no unit definition.
	explicit CFactoryCAI(CUnit* owner);

	int GetDefaultCmd(const CUnit* pointed, const CFeature* feature, int viewerAllyTeam) override;
	void SlowUpdate() override;
	void GiveCommandReal(const Command& c, bool fromSynced = true) override;
	/// Stops the factory's build and removes the front of the build queue.
	void ExecuteStop(Command& c) override;

	/// Inserts copies of a build, STOP or WAIT before `it` (5 with SHIFT, 20 with CTRL), counting
	/// builds; `it` is left on the last copy.
	void InsertBuildCommand(CCommandQueue::iterator& it, const Command& c);
	/// Uncounts the entry's build; the front one is stopped and removed here (true), any other
	/// becomes an empty STOP for the caller to erase (false).
	bool RemoveBuildCommand(CCommandQueue::iterator& it);
	/// The factory finished the unit of this order.
	void FactoryFinishBuild(const Command& c);
	/// Retires the front build order; `count` is its option's entry.
	void DecreaseQueueCount(const Command& c, int32_t& count);
	/// Writes the count onto the button of the build option with that id.
	void UpdateIconName(int cmdID, int32_t count);
	/// Stops the factory's build when it is not what the queue's front asks for.
	void BuildeeChangeCheck();

	/// The orders handed to each unit this factory completes.
	CCommandQueue newUnitCommands;
	/// Build command id (the negated definition id) -> queued orders as shown on its button.
	emilib::HashMap<int32_t, int32_t, tarnel::synced_hash<int32_t>> buildOptions;

private:
	void AddMenuEntries();
	void GiveBuildCommand(const Command& c);
	/// The part of a non-build order that goes into the new-unit orders.
	void GiveNewUnitCommand(const Command& c);
	/// A new-unit order list never begins with a wait or a self-destruct.
	void DropLeadingWaits();
};
