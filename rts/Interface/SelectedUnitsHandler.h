// The local player's selection (the ids it selected) with its rules, the box
// and click selection, the selection tokens and cycling, the orders it gives
// and the messages that carry them, and the queries of the command menu.
// Orders leave through a command sink (the client connection in a game, a
// queued loopback in tests); what comes back reaches the units through every
// player's network selection (Sim/Units/CommandAI/NetSelections.h, the synced
// half). Selected units tell the handler when they die. One instance,
// `selectedUnitsHandler`. Main thread only. Unsynced.
#pragma once

#include "Records/Setup/GlobalUnsynced.h"
#include "Interface/UI/CommandColors.h"
#include "Interface/UI/CursorIcons.h"
#include "Interface/WaitCommands.h"
#include "System/GL/VertexArrayTypes.h"
#include "Rendering/LineDrawer.h"
#include "Records/Command.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/CommandAI/CommandDescription.h"
#include "Sim/Units/CommandAI/NetSelections.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/HashMap.h"
#include "System/Object.h"
#include "System/float3.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CFeature;
namespace netcode {
class RawPacket;
}

/// Where the local player's selections and orders go to reach every client.
class ICommandSink {
public:
	virtual ~ICommandSink() = default;
	virtual void SendSelection(int playerNum, const std::vector<int>& unitIDs) = 0;
	virtual void SendCommand(int playerNum, const Command& c) = 0;
	/// A finished AI-commands message (orders for arbitrary units), byte by byte.
	virtual void SendAICommands(const std::vector<uint8_t>& message) { (void)message; }
};

/// The client connection: the selection and command messages of the protocol.
class CNetCommandSink : public ICommandSink {
public:
	void SendSelection(int playerNum, const std::vector<int>& unitIDs) override;
	void SendCommand(int playerNum, const Command& c) override;
	void SendAICommands(const std::vector<uint8_t>& message) override;

protected:
	/// To the client connection; nothing without one.
	virtual void Send(std::shared_ptr<const netcode::RawPacket> packet);
};

/// The ray through the mouse pointer: the camera's position, the direction and the far
/// view distance.
struct SSelectionRay {
	float3 pos;
	float3 dir = {0.0f, -1.0f, 0.0f};
	float length = 0.0f;
};

/// What the selection, its groups and its select language ask of the camera, handed to the
/// selection by the windowed program when it loads the interface; without a camera every
/// unit is in view and the view stays.
struct SSelectionCameraHooks {
	/// Whether the active camera sees the sphere.
	bool (*inView)(const float3& pos, float radius) = [](const float3&, float) { return true; };
	/// A camera transition of that many seconds to the position (a group's centre).
	void (*focusPos)(const float3& pos, float transition) = [](const float3&, float) {};
	/// Brings the camera to a unit picked by the select language.
	void (*focusUnit)(const float3& unitPos) = [](const float3&) {};
	SSelectionRay (*mouseRay)() = [] { return SSelectionRay(); };
};

/// The waits' icons and lines on the cursor icons and the command lines.
class CWaitOverlay : public CWaitCommandsAI::IOverlay {
public:
	bool IconsEnabled() const override { return cursorIcons.enabled; }
	void AddIcon(int cmdID, const float3& pos) override { cursorIcons.AddIcon(cmdID, pos); }
	void AddIconText(const std::string& text, const float3& pos) override { cursorIcons.AddIconText(text, pos); }
	void AddDeathWaitLine(const float3& from, const float3& to) override
	{
		lineDrawer.StartPath(from, cmdColors.start.data());
		lineDrawer.DrawLine(to, cmdColors.deathWait.data());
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
	void SendAICommands(const std::vector<uint8_t>& message) override { aiCommands.push_back(message); }
	/// Applies the messages in the order they were sent; what they send meanwhile waits.
	inline void Deliver(CSelectedUnitsHandler& handler);
	bool Empty() const { return messages.empty() && aiCommands.empty(); }
	void Clear()
	{
		messages.clear();
		aiCommands.clear();
	}

	struct Message {
		int playerNum;
		bool selection;
		std::vector<int> unitIDs;
		Command command;
	};
	std::deque<Message> messages;
	std::vector<std::vector<uint8_t>> aiCommands;
};

/// The commands the selection offers, for the command menu.
struct SAvailableCommands {
	std::vector<SCommandDescription> commands;
	int commandPage = 1000;
};

class CSelectedUnitsHandler : public CObject, public CWaitCommandsAI::ISelection {
public:
	CSelectedUnitsHandler();
	~CSelectedUnitsHandler() override;
	CSelectedUnitsHandler(const CSelectedUnitsHandler&) = delete;
	CSelectedUnitsHandler& operator=(const CSelectedUnitsHandler&) = delete;

	/// Once per game while the interface is built: the settings, the sound, a network
	/// selection slot per player.
	void Init(int numPlayers);

	// The local selection.
	CWaitCommandsAI::SOwner Owner() const override { return {gu->myPlayerNum, gu->myTeam, gu->myAllyTeam}; }
	const SelectedUnitSet& SelectedUnits() const override { return selectedUnits; }
	/// Nothing for a unit that may not be selected: no unit, a rider of a closed transport,
	/// a unit marked noSelect.
	void AddUnit(CUnit* unit) override;
	/// What an addition does besides the id's insertion, for a unit new to the selection.
	void NoteAdded(CUnit* unit);
	/// NoteAdded but for the death dependence, which the caller adds.
	void NoteAddedWithoutDependence(CUnit* unit);
	void RemoveUnit(CUnit* unit);
	void ClearSelected() override;
	void DependentDied(CObject* object) override;
	bool IsUnitSelected(const CUnit* unit) const { return unit != nullptr && selectedUnits.contains(unit->id); }
	bool IsUnitSelected(int unitID) const;
	/// The local team, a team the local player controls, or any team with full selection.
	static bool CanISelectTeam(int team);

	/// The four side planes of the drag box (x, y, z the normal, w the offset); CTRL takes
	/// selected units inside out again.
	void HandleUnitBoxSelection(const float4& top, const float4& bottom, const float4& right, const float4& left);
	/// A double click (selectType) selects every unit of the clicked unit's kind in view.
	void HandleSingleUnitClickSelection(CUnit* unit, bool doInViewTest, bool selectType);
	/// Blank-separated tokens: "clear", "+id", "-id"; others are ignored.
	void SelectUnits(const std::string& text);
	/// "restore", or one unit after the other of the remembered selection.
	void SelectCycle(const std::string& text);
	/// The local team's control group becomes the selection (riders of transports too).
	void SelectGroup(int num);
	/// Every selected unit joins the local team's group (-1: leaves its group).
	void SetGroup(int num, bool fromFactory, bool autoSelect);

	// Orders.
	/// The local player's order to the selection: the conditional waits go to the wait
	/// manager, every other order to the command sink. Nothing for an empty selection or a
	/// spectator without god mode.
	void GiveCommand(const Command& c, bool fromUser) override;
	/// The selection message, when the selection changed since the last one.
	void SendSelect();
	/// The selection first when it changed since the last send, then the order.
	void SendCommand(const Command& c);
	/// One AI-commands message with every command for every unit (or the i-th command for
	/// the i-th unit when pairwise); a message above 8192 bytes is dropped with a warning.
	void SendCommandsToUnits(const std::vector<int>& unitIDs, const std::vector<Command>& commands, bool pairwise);
	/// A received order: to the player's network selection; a WAIT of the local player tells
	/// the wait manager that its wait's order came back.
	void GiveCommandNet(const Command& c, int playerNum);

	// The command menu.
	/// Marks the available commands as changed when the unit is null or selected.
	void PossibleCommandChange(const CUnit* sender)
	{
		if (sender == nullptr || sender->isSelected)
			possibleCommandsChanged = true;
	}
	/// Each command id once, build options first when buildIconsFirst; clears the change flag.
	SAvailableCommands GetAvailableCommands();
	/// The command a right click on the unit or feature gives; 0 for an empty selection.
	int GetDefaultCmd(const CUnit* unit, const CFeature* feature);
	void SetCommandPage(int page);
	void ToggleBuildIconsFirst()
	{
		buildIconsFirst = !buildIconsFirst;
		possibleCommandsChanged = true;
	}

	/// The first unit's text, the summed figures and the team's controller (or "(Multiple
	/// teams)"); empty for an empty selection.
	std::string GetTooltip();

	/// The boxes around the selected units (none for a unit drawn as an icon) and, while SHIFT
	/// is held or a build command is armed, the builders' queued build squares; the opaque
	/// world pass calls it.
	void Draw();
	/// Draws the selected units' command queues (which places the waits' icons), then the waits.
	void DrawCommands();
	/// The unit boxes as line pairs, with the move footprints that differ when debugFootprints.
	std::vector<VA_TYPE_C> UnitBoxVertices(bool debugFootprints) const;
	/// An outline quad of half extents hx and hz around pos, as four line pairs.
	static void AddBoxQuad(std::vector<VA_TYPE_C>& out, const float3& pos, float hx, float hz, const SColor& color);
	void SetCommandSink(ICommandSink* s) { sink = s; }
	void SetCameraHooks(const SSelectionCameraHooks& hooks) { camera = hooks; }
	const SSelectionCameraHooks& CameraHooks() const { return camera; }
	CQueuedLoopbackSink& Loopback() { return loopback; }

	int selectedGroup = -1;
	int multiSelectSoundID = 0;
	bool autoAddBuiltUnitsToFactoryGroup = false;
	bool autoAddBuiltUnitsToSelectedGroup = false;
	bool buildIconsFirst = false;
	/// Off: the mouse leaves clearing and box selection to Lua.
	bool boxSelectionByEngine = true;
	/// The local selection changed since it was last sent.
	bool selectionChanged = false;
	bool possibleCommandsChanged = true;
	/// Unit ids of the local selection; the first selected unit is the first in this order.
	SelectedUnitSet selectedUnits;

private:
	void Deselect(CUnit* unit);
	/// The members of the selected group when there is one, else the selection.
	std::vector<int> DrawnUnitIDs() const;
	void DrawBuildBoxes() const;
	/// GROUPSELECT, GROUPADD or GROUPCLEAR for the selection.
	void GroupOrder(int cmdID);
	/// The teams box and double-click selections search.
	static std::vector<int> SearchedTeams();
	static CUnit* UnitOf(int id);

	/// The selected units' ids by their objects' sync ids, for the death notices (which come
	/// when the unit part of the object is gone already). A box appends its units in the
	/// teams' order, which is mostly the order they were made in and so of rising sync ids:
	/// the list is sorted only when a notice or a removal searches it, and a removal leaves
	/// its entry's id at -1 until the list is mostly such entries.
	struct SSelectedObject {
		std::int64_t syncID;
		int id;
	};
	std::vector<SSelectedObject> selectedObjects;
	bool selectedObjectsSorted = true;
	std::size_t removedObjects = 0;
	void AddSelectedObject(const CUnit* unit);
	/// The id of the object's entry, which is removed; -1 when it has none.
	int TakeSelectedObject(std::int64_t syncID);
	void ClearSelectedObjects();
	/// A drag box's units inside, in the teams' order, and those new to the selection; kept
	/// for their room.
	std::vector<CUnit*> boxUnits;
	std::vector<CObject*> boxAdded;
	/// SelectCycle's remembered selection and the unit it selected last.
	SelectedUnitSet cycleIDs;
	int cycleLastID = -1;
	std::vector<int16_t> sendBuffer;

	CQueuedLoopbackSink loopback;
	CNetCommandSink network;
	ICommandSink* sink = &network;
	CWaitOverlay waitOverlay;
	SSelectionCameraHooks camera;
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

extern CSelectedUnitsHandler selectedUnitsHandler;
