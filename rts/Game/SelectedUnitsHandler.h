// The local player's selection (the ids it selected) with the orders it gives,
// whether the list of commands the selected units offer must be rebuilt (the
// selection panels read and clear the flag) and the drawing of the selected
// units' commands. Orders leave through a command sink: a queued loopback until
// the network client takes them; what comes back reaches the units through
// every player's network selection (Sim/Units/CommandAI/NetSelections.h, the
// synced half). The local selection is the wait manager's, and the overlay the
// waits draw into. One instance. Main thread only. Unsynced.
#pragma once

#include "Game/Setup/GlobalUnsynced.h"
#include "Game/UI/CommandColors.h"
#include "Game/UI/CursorIcons.h"
#include "Rendering/LineDrawer.h"
#include "Sim/Units/CommandAI/Command.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/CommandAI/NetSelections.h"
#include "Sim/Units/CommandAI/WaitCommandsAI.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/World/GlobalSynced.h"

#include <deque>
#include <set>
#include <vector>

/// Where the local player's selections and orders go to reach every client.
class ICommandSink {
public:
	virtual ~ICommandSink() = default;
	virtual void SendSelection(int playerNum, const std::vector<int>& unitIDs) = 0;
	virtual void SendCommand(int playerNum, const Command& c) = 0;
};

/// The waits' icons and lines on the cursor icons and the command lines.
class CWaitOverlay : public CWaitCommandsAI::IOverlay {
public:
	bool IconsEnabled() const override { return cursorIcons.enabled; }
	void AddIcon(int cmdID, const float3& pos) override { cursorIcons.AddIcon(cmdID, pos); }
	void AddIconText(const std::string& text, const float3& pos) override { cursorIcons.AddIconText(text, pos); }
	void AddDeathWaitLine(const float3& from, const float3& to) override
	{
		lineDrawer.SetCurrentPoint(from);
		lineDrawer.SetCurrentColor(cmdColors.start);
		lineDrawer.Restart();
		lineDrawer.DrawLine(to, cmdColors.deathWait);
	}
};

class CSelectedUnitsHandler;

/// Holds what was sent until Deliver hands it back as the server would relay it.
class CQueuedLoopbackSink : public ICommandSink {
public:
	void SendSelection(int playerNum, const std::vector<int>& unitIDs) override
	{
		messages.push_back({playerNum, true, unitIDs, Command()});
	}
	void SendCommand(int playerNum, const Command& c) override { messages.push_back({playerNum, false, {}, c}); }
	/// Applies the messages in the order they were sent; what they send meanwhile waits.
	inline void Deliver(CSelectedUnitsHandler& handler);
	bool Empty() const { return messages.empty(); }
	void Clear() { messages.clear(); }

private:
	struct Message {
		int playerNum;
		bool selection;
		std::vector<int> unitIDs;
		Command command;
	};
	std::deque<Message> messages;
};

class CSelectedUnitsHandler : public CWaitCommandsAI::ISelection {
public:
	CSelectedUnitsHandler()
	{
		waitCommandsAI.SetSelection(this);
		waitCommandsAI.SetOverlay(&waitOverlay);
	}
	~CSelectedUnitsHandler() override
	{
		if (waitCommandsAI.GetSelection() == this)
			waitCommandsAI.SetSelection(nullptr);
		if (waitCommandsAI.GetOverlay() == &waitOverlay)
			waitCommandsAI.SetOverlay(nullptr);
	}
	CSelectedUnitsHandler(const CSelectedUnitsHandler&) = delete;
	CSelectedUnitsHandler& operator=(const CSelectedUnitsHandler&) = delete;

	/// Marks the available commands as changed when the unit is null or selected.
	void PossibleCommandChange(const CUnit* sender)
	{
		if (sender == nullptr || sender->isSelected)
			possibleCommandsChanged = true;
	}

	// The local selection.
	CWaitCommandsAI::SOwner Owner() const override { return {gu->myPlayerNum, gu->myTeam, gu->myAllyTeam}; }
	const std::set<int>& SelectedUnits() const override { return selectedUnits; }
	/// Nothing for a unit that may not be selected (in the void, for one).
	void AddUnit(CUnit* unit) override
	{
		if (unit == nullptr || unit->noSelect)
			return;
		selectedUnits.insert(unit->id);
		unit->isSelected = true;
		selectionChanged = true;
		possibleCommandsChanged = true;
	}
	void RemoveUnit(CUnit* unit)
	{
		if (unit == nullptr || selectedUnits.erase(unit->id) == 0)
			return;
		unit->isSelected = false;
		selectionChanged = true;
		possibleCommandsChanged = true;
	}
	void ClearSelected() override
	{
		if (selectedUnits.empty())
			return;
		for (const int id : selectedUnits) {
			if (CUnit* unit = (unitHandler != nullptr) ? unitHandler->GetUnit(id) : nullptr; unit != nullptr)
				unit->isSelected = false;
		}
		selectedUnits.clear();
		selectionChanged = true;
		possibleCommandsChanged = true;
	}
	/// The local player's order to the selection: the conditional waits go to the wait
	/// manager, every other order to the command sink. Nothing for an empty selection or a
	/// spectator without god mode.
	void GiveCommand(const Command& c, bool fromUser) override
	{
		(void)fromUser;
		if ((gu->spectating && gs->godMode == 0) || selectedUnits.empty())
			return;
		switch (c.GetID()) {
		case CMD_TIMEWAIT:
			waitCommandsAI.AddTimeWait(c);
			return;
		case CMD_DEATHWAIT:
			waitCommandsAI.AddDeathWait(c);
			return;
		case CMD_SQUADWAIT:
			waitCommandsAI.AddSquadWait(c);
			return;
		case CMD_GATHERWAIT:
			waitCommandsAI.AddGatherWait(c);
			return;
		case CMD_GROUPSELECT:
		case CMD_GROUPADD:
		case CMD_GROUPCLEAR:
			// control groups are local and do not exist yet
			return;
		default:
			SendCommand(c);
			return;
		}
	}
	/// The selection first when it changed since the last send, then the order.
	void SendCommand(const Command& c)
	{
		if (sink == nullptr)
			return;
		if (selectionChanged) {
			sink->SendSelection(gu->myPlayerNum, std::vector<int>(selectedUnits.begin(), selectedUnits.end()));
			selectionChanged = false;
		}
		sink->SendCommand(gu->myPlayerNum, c);
	}
	/// Draws the selected units' command queues (which places the waits' icons), then the waits.
	void DrawCommands()
	{
		for (const int id : selectedUnits) {
			const CUnit* unit = (unitHandler != nullptr) ? unitHandler->GetUnit(id) : nullptr;
			if (unit == nullptr || unit->commandAI == nullptr)
				continue;
			float3 end = unit->pos;
			for (const Command& c : unit->commandAI->commandQue) {
				if (c.GetID() == CMD_WAIT)
					waitCommandsAI.AddIcon(c, end, unit);
				else if (c.GetNumParams() >= 3)
					end = c.GetPos(0);
			}
		}
		waitCommandsAI.DrawCommands();
	}
	void SetCommandSink(ICommandSink* s) { sink = s; }
	CQueuedLoopbackSink& Loopback() { return loopback; }

	/// A received order: to the player's network selection; a WAIT of the local player tells
	/// the wait manager that its wait's order came back.
	void GiveCommandNet(const Command& c, int playerNum)
	{
		if (netSelections.NetOrder(c, playerNum) && playerNum == gu->myPlayerNum)
			waitCommandsAI.AcknowledgeCommand(c);
	}

	bool possibleCommandsChanged = true;
	/// The local selection changed since it was last sent.
	bool selectionChanged = false;
	/// Unit ids of the local selection.
	std::set<int> selectedUnits;

private:
	CQueuedLoopbackSink loopback;
	ICommandSink* sink = &loopback;
	CWaitOverlay waitOverlay;
};

inline void CQueuedLoopbackSink::Deliver(CSelectedUnitsHandler& handler)
{
	std::deque<Message> delivered;
	delivered.swap(messages);
	for (const Message& m : delivered) {
		if (m.selection)
			netSelections.NetSelect(m.unitIDs, m.playerNum);
		else
			handler.GiveCommandNet(m.command, m.playerNum);
	}
}

inline CSelectedUnitsHandler selectedUnitsHandler;
