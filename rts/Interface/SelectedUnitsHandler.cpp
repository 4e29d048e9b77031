#include "Interface/SelectedUnitsHandler.h"

#include "Interface/Groups/GroupHandler.h"
#include "LuaHosting/EventHandler.h"
#include "Records/Keys/KeyInput.h"
#include "Net/Protocol/AICommandsPacker.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/NetProtocol.h"
#include "Net/Transport/RawPacket.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/UnitDef.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/FileSystem/SimpleParser.h"
#include "System/Log/ILog.h"
#include "Sound/IAudioChannel.h"
#include "System/Sound/ISound.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

CONFIG(bool, BuildIconsFirst)
    .contentWritable(true)
    .defaultValue(false)
    .description("Build options come before the other commands in the command menu.");
CONFIG(bool, AutoAddBuiltUnitsToFactoryGroup)
    .contentWritable(true)
    .defaultValue(false)
    .description("Controls whether or not units built by factories will inherit that factory's unit group.");
CONFIG(bool, AutoAddBuiltUnitsToSelectedGroup)
    .contentWritable(true)
    .defaultValue(false)
    .description("Units that join the selected control group from a factory are selected too.");

CSelectedUnitsHandler selectedUnitsHandler;

namespace {
bool CtrlHeld()
{
	return KeyInput::GetKeyModState(KeyInput::CtrlMask);
}

/// A rider of a transport that holds its passengers inside (no fire platform).
bool RidesClosedTransport(const CUnit* unit)
{
	const CUnit* transporter = unit->transporter;
	if (transporter == nullptr || transporter->unitDef == nullptr)
		return false;
	const UnitDef* td = transporter->unitDef;
	return td->transportCapacity > 0 && td->transportMass > 0.0f && !td->isFirePlatform;
}

// A command AI's edit of a unit's menu reaches the selection through the bus, raised at the
// point of the edit.
class CSelectionMenuEvents : public CEventClient {
public:
	CSelectionMenuEvents() : CEventClient("[SelectedUnitsHandler]", 0, false)
	{
		autoLinkEvents = true;
		RegisterLinkedEvents(this);
	}
	void UnitPossibleCommandsChanged(const CUnit* unit) override { selectedUnitsHandler.PossibleCommandChange(unit); }
};

/// Only a selected unit's menu edit concerns the selection, so it subscribes with the first
/// unit it selects. Made on first use, after the bus, and so gone before it.
void ListenForMenuChanges()
{
	static CSelectionMenuEvents events;
	static const bool listening = (eventHandler.AddClient(&events), true);
	(void)listening;
}

/// The number of the unit's control group, -1 for none.
int GroupOf(const CUnit* unit)
{
	const CGroup* g = GetUnitGroup(unit);
	return (g != nullptr) ? g->id : -1;
}

CGroupHandler* LocalGroups()
{
	if (gu->myTeam < 0 || gu->myTeam >= static_cast<int>(uiGroupHandlers.size()))
		return nullptr;
	return &uiGroupHandlers[gu->myTeam];
}

// Selecting or clearing a thousand units reads a few scattered fields of each: asked for that
// many units ahead, the reads overlap instead of waiting one by one.
constexpr std::size_t UnitsAhead = 8;

/// The fields an addition reads and writes: the object's first line (its sync id and its
/// lists of death notices), the id, the transport and the flags.
void PrefetchSelectionFields(const CUnit* unit)
{
	__builtin_prefetch(static_cast<const CObject*>(unit));
	__builtin_prefetch(&unit->id);
	__builtin_prefetch(&unit->transporter);
	__builtin_prefetch(&unit->noSelect);
	__builtin_prefetch(&unit->isSelected);
}

void PlaySelectSound(const CUnit* unit)
{
	if (unit->unitDef != nullptr)
		Channels::UnitReply->PlayRandomSample(unit->unitDef->sounds.select, unit);
}

} // namespace

void CNetCommandSink::Send(std::shared_ptr<const netcode::RawPacket> packet)
{
	if (clientNet != nullptr)
		clientNet->Send(std::move(packet));
}

void CNetCommandSink::SendSelection(int playerNum, const std::vector<int>& unitIDs)
{
	std::vector<int16_t> ids(unitIDs.begin(), unitIDs.end());
	Send(CBaseNetProtocol::Get().SendSelect(static_cast<uint8_t>(playerNum), ids));
}

void CNetCommandSink::SendCommand(int playerNum, const Command& c)
{
	Send(CBaseNetProtocol::Get().SendCommand(static_cast<uint8_t>(playerNum), c.GetID(), c.GetTimeOut(), c.GetOpts(),
	                                         c.GetNumParams(), c.GetParams()));
}

void CNetCommandSink::SendAICommands(const std::vector<uint8_t>& message)
{
	if (!message.empty())
		Send(std::make_shared<const netcode::RawPacket>(message.data(), static_cast<uint32_t>(message.size())));
}

CSelectedUnitsHandler::CSelectedUnitsHandler()
{
	waitCommandsAI.SetSelection(this);
	waitCommandsAI.SetOverlay(&waitOverlay);
}

CSelectedUnitsHandler::~CSelectedUnitsHandler()
{
	if (waitCommandsAI.GetSelection() == this)
		waitCommandsAI.SetSelection(nullptr);
	if (waitCommandsAI.GetOverlay() == &waitOverlay)
		waitCommandsAI.SetOverlay(nullptr);
}

void CSelectedUnitsHandler::Init(int numPlayers)
{
	multiSelectSoundID = ISound::GetInstance()->GetDefSoundId("MultiSelect");
	buildIconsFirst = configHandler->Get<bool>("BuildIconsFirst");
	autoAddBuiltUnitsToFactoryGroup = configHandler->Get<bool>("AutoAddBuiltUnitsToFactoryGroup");
	autoAddBuiltUnitsToSelectedGroup = configHandler->Get<bool>("AutoAddBuiltUnitsToSelectedGroup");
	while (static_cast<int>(netSelections.netSelected.size()) < numPlayers)
		netSelections.AddNetSelection();
}

CUnit* CSelectedUnitsHandler::UnitOf(int id)
{
	return (unitHandler != nullptr) ? unitHandler->GetUnit(id) : nullptr;
}

bool CSelectedUnitsHandler::IsUnitSelected(int unitID) const
{
	if (unitHandler == nullptr || unitID < 0 || unitID >= unitHandler->MaxUnits())
		return false;
	return IsUnitSelected(unitHandler->GetUnit(unitID));
}

bool CSelectedUnitsHandler::CanISelectTeam(int team)
{
	if (team == gu->myTeam)
		return true;
	if (netSelections.Players().ControlsTeam(gu->myPlayerNum, team))
		return true;
	return gu->spectatingFullSelect;
}

void CSelectedUnitsHandler::AddUnit(CUnit* unit)
{
	if (unit == nullptr || RidesClosedTransport(unit) || unit->noSelect)
		return;
	if (!selectedUnits.insert(unit->id).second)
		return;
	NoteAdded(unit);
}

void CSelectedUnitsHandler::NoteAdded(CUnit* unit)
{
	NoteAddedWithoutDependence(unit);
	AddDeathDependence(unit, DependenceType::Selection);
}

void CSelectedUnitsHandler::NoteAddedWithoutDependence(CUnit* unit)
{
	AddSelectedObject(unit);
	selectionChanged = true;
	possibleCommandsChanged = true;
	// the selection stays the selected group only while every member belongs to it
	if (selectedGroup != -1 && GroupOf(unit) != selectedGroup)
		selectedGroup = -1;
	unit->isSelected = true;
}

void CSelectedUnitsHandler::Deselect(CUnit* unit)
{
	unit->isSelected = false;
	TakeSelectedObject(unit->GetSyncID());
	DeleteDeathDependence(unit, DependenceType::Selection);
}

void CSelectedUnitsHandler::RemoveUnit(CUnit* unit)
{
	if (unit == nullptr || !selectedUnits.erase(unit->id))
		return;
	Deselect(unit);
	selectionChanged = true;
	possibleCommandsChanged = true;
	selectedGroup = -1;
}

void CSelectedUnitsHandler::ClearSelected()
{
	if (selectedUnits.empty())
		return;
	// The units still alive are those this handler listens to, a list in their making order:
	// walked instead of the ids, the unit table is not read for each.
	const std::vector<CObject*>& listened = GetListening(DependenceType::Selection);
	for (std::size_t i = 0; i < listened.size(); ++i) {
		if (i + UnitsAhead < listened.size() && listened[i + UnitsAhead] != nullptr)
			__builtin_prefetch(&static_cast<CUnit*>(listened[i + UnitsAhead])->isSelected);
		if (CObject* object = listened[i]; object != nullptr && !object->IsDetached())
			static_cast<CUnit*>(object)->isSelected = false;
	}
	// all at once: a large selection cleared one by one searched its list for each unit
	DeleteDeathDependences(DependenceType::Selection);
	selectedUnits.clear();
	ClearSelectedObjects();
	selectedGroup = -1;
	selectionChanged = true;
	possibleCommandsChanged = true;
}

void CSelectedUnitsHandler::DependentDied(CObject* object)
{
	// the unit part of the object is gone by now: its id comes from the table
	const int id = TakeSelectedObject(object->GetSyncID());
	if (id < 0)
		return;
	selectedUnits.erase(id);
	selectionChanged = true;
	possibleCommandsChanged = true;
}

void CSelectedUnitsHandler::AddSelectedObject(const CUnit* unit)
{
	ListenForMenuChanges();
	const std::int64_t syncID = unit->GetSyncID();
	if (!selectedObjects.empty() && selectedObjects.back().syncID > syncID)
		selectedObjectsSorted = false;
	selectedObjects.push_back({syncID, unit->id});
}

int CSelectedUnitsHandler::TakeSelectedObject(std::int64_t syncID)
{
	if (!selectedObjectsSorted) {
		// stable: of an object removed and selected again, the live entry stays last
		std::stable_sort(selectedObjects.begin(), selectedObjects.end(),
		                 [](const SSelectedObject& a, const SSelectedObject& b) { return a.syncID < b.syncID; });
		selectedObjectsSorted = true;
	}
	auto it = std::lower_bound(selectedObjects.begin(), selectedObjects.end(), syncID,
	                           [](const SSelectedObject& e, std::int64_t key) { return e.syncID < key; });
	for (; it != selectedObjects.end() && it->syncID == syncID; ++it) {
		if (it->id < 0)
			continue;
		const int id = it->id;
		it->id = -1;
		if (++removedObjects * 2 > selectedObjects.size()) {
			std::erase_if(selectedObjects, [](const SSelectedObject& e) { return e.id < 0; });
			removedObjects = 0;
		}
		return id;
	}
	return -1;
}

void CSelectedUnitsHandler::ClearSelectedObjects()
{
	selectedObjects.clear();
	selectedObjectsSorted = true;
	removedObjects = 0;
}

std::vector<int> CSelectedUnitsHandler::SearchedTeams()
{
	std::vector<int> teams;
	if (gu->spectatingFullSelect || gs->godMode != 0) {
		for (int t = 0; t < teamHandler.TeamCount(); ++t)
			teams.push_back(t);
	} else {
		teams.push_back(gu->myTeam);
	}
	std::erase_if(teams, [](int t) { return !CanISelectTeam(t); });
	return teams;
}

void CSelectedUnitsHandler::HandleUnitBoxSelection(const float4& top, const float4& bottom, const float4& right,
                                                   const float4& left)
{
	if (unitHandler == nullptr)
		return;
	const float4* planes[] = {&top, &bottom, &right, &left};
	const bool ctrl = CtrlHeld();
	CUnit* added = nullptr;
	int addedCount = 0;
	// Units lie a whole object apart and the box reads one position of each: asked for
	// ahead, the reads overlap instead of waiting one by one.
	for (const int team : SearchedTeams()) {
		const auto& units = unitHandler->GetUnitsByTeamAndDef(team, 0);
		for (std::size_t i = 0; i < units.size(); ++i) {
			CUnit* unit = units[i];
			if (i + UnitsAhead < units.size())
				__builtin_prefetch(&units[i + UnitsAhead]->midPos);
			const float3& p = unit->midPos;
			bool inside = true;
			for (const float4* plane : planes)
				inside = inside && (plane->x * p.x + plane->y * p.y + plane->z * p.z + plane->w < 0.0f);
			if (inside)
				boxUnits.push_back(unit);
		}
	}
	// In the teams' order, as each unit would be clicked; the death dependences of the new
	// ones after, in one go.
	boxAdded.clear();
	for (std::size_t i = 0; i < boxUnits.size(); ++i) {
		if (i + UnitsAhead < boxUnits.size())
			PrefetchSelectionFields(boxUnits[i + UnitsAhead]);
		CUnit* unit = boxUnits[i];
		if (ctrl && unit->isSelected) {
			RemoveUnit(unit);
			continue;
		}
		// counted even when it was selected already: the box still names it
		added = unit;
		++addedCount;
		if (RidesClosedTransport(unit) || unit->noSelect || !selectedUnits.insert(unit->id).second)
			continue;
		NoteAddedWithoutDependence(unit);
		boxAdded.push_back(unit);
	}
	AddDeathDependences(boxAdded, DependenceType::Selection);
	boxUnits.clear();
	if (addedCount == 1)
		PlaySelectSound(added);
	else if (addedCount > 1)
		Channels::UserInterface->PlaySample(multiSelectSoundID, 1.0f);
}

void CSelectedUnitsHandler::HandleSingleUnitClickSelection(CUnit* unit, bool doInViewTest, bool selectType)
{
	if (unit == nullptr || !CanISelectTeam(unit->team))
		return;
	const bool ctrl = CtrlHeld();
	if (selectType) {
		for (const int team : SearchedTeams()) {
			for (CUnit* other : unitHandler->GetUnitsByTeamAndDef(team, 0)) {
				if (other->unitDef != unit->unitDef)
					continue;
				if (!doInViewTest || ctrl || CameraHooks().inView(other->midPos, 0.0f))
					AddUnit(other);
			}
		}
	} else if (ctrl && unit->isSelected) {
		RemoveUnit(unit);
	} else {
		AddUnit(unit);
	}
	PlaySelectSound(unit);
}

void CSelectedUnitsHandler::SelectUnits(const std::string& text)
{
	for (const std::string& token : CSimpleParser::Tokenize(text, 0)) {
		if (token == "clear") {
			ClearSelected();
			continue;
		}
		if (token.size() < 2 || (token[0] != '+' && token[0] != '-'))
			continue;
		// a digit must follow the sign: "+-12" and "-abc" name no unit
		if (token[1] < '0' || token[1] > '9')
			continue;
		errno = 0;
		const long id = std::strtol(token.c_str() + 1, nullptr, 10);
		if (errno != 0 || unitHandler == nullptr || id < 0 || id >= unitHandler->MaxUnits())
			continue;
		CUnit* unit = unitHandler->GetUnit(static_cast<int>(id));
		if (unit == nullptr || (!gu->spectatingFullSelect && unit->team != gu->myTeam))
			continue;
		if (token[0] == '+')
			AddUnit(unit);
		else
			RemoveUnit(unit);
	}
}

void CSelectedUnitsHandler::SelectCycle(const std::string& text)
{
	if (text == "restore") {
		ClearSelected();
		for (const int id : cycleIDs)
			AddUnit(UnitOf(id));
		return;
	}
	if (selectedUnits.size() > 1) {
		cycleIDs = selectedUnits;
		ClearSelected();
		cycleLastID = *cycleIDs.begin();
		AddUnit(UnitOf(cycleLastID));
		return;
	}
	for (auto it = cycleIDs.begin(); it != cycleIDs.end();)
		it = (UnitOf(*it) == nullptr) ? cycleIDs.erase(it) : std::next(it);
	if (UnitOf(cycleLastID) == nullptr)
		cycleLastID = -1;
	ClearSelected();
	if (cycleIDs.empty())
		return;
	auto it = cycleIDs.find(cycleLastID);
	if (it != cycleIDs.end() && ++it != cycleIDs.end())
		cycleLastID = *it;
	else
		cycleLastID = *cycleIDs.begin();
	AddUnit(UnitOf(cycleLastID));
}

void CSelectedUnitsHandler::SelectGroup(int num)
{
	ClearSelected();
	selectedGroup = num;
	CGroupHandler* handler = LocalGroups();
	const CGroup* group = (handler != nullptr) ? handler->Group(num) : nullptr;
	if (group == nullptr)
		return;
	for (const int id : group->units) {
		CUnit* unit = UnitOf(id);
		if (unit == nullptr || unit->noSelect)
			continue;
		unit->isSelected = true;
		selectedUnits.insert(id);
		AddSelectedObject(unit);
		AddDeathDependence(unit, DependenceType::Selection);
	}
	if (!selectedUnits.empty()) {
		selectionChanged = true;
		possibleCommandsChanged = true;
	}
}

void CSelectedUnitsHandler::SetGroup(int num, bool fromFactory, bool autoSelect)
{
	CGroupHandler* handler = LocalGroups();
	CGroup* group = (handler != nullptr) ? handler->Group(num) : nullptr;
	const SelectedUnitSet selected = selectedUnits;
	for (const int id : selected)
		SetUnitGroup(UnitOf(id), group, fromFactory, autoSelect);
}

void CSelectedUnitsHandler::GroupOrder(int cmdID)
{
	const SelectedUnitSet selected = selectedUnits;
	switch (cmdID) {
	case CMD_GROUPSELECT: {
		if (const int g = GroupOf(UnitOf(*selected.begin())); g != -1)
			SelectGroup(g);
		return;
	}
	case CMD_GROUPADD: {
		int g = -1;
		for (auto it = selected.begin(); it != selected.end() && g == -1; ++it)
			g = GroupOf(UnitOf(*it));
		if (g == -1)
			return;
		possibleCommandsChanged = true;
		CGroupHandler* handler = LocalGroups();
		for (const int id : selected) {
			if (CUnit* unit = UnitOf(id); unit != nullptr && GroupOf(unit) == -1 && handler != nullptr)
				SetUnitGroup(unit, handler->Group(g), false, false);
		}
		SelectGroup(g);
		return;
	}
	default:
		for (const int id : selected) {
			if (CUnit* unit = UnitOf(id); unit != nullptr && GroupOf(unit) != -1)
				SetUnitGroup(unit, nullptr, false, true);
		}
		possibleCommandsChanged = true;
		return;
	}
}

void CSelectedUnitsHandler::GiveCommand(const Command& c, bool fromUser)
{
	if ((gu->spectating && gs->godMode == 0) || selectedUnits.empty())
		return;
	if (fromUser) {
		CGroupHandler* handler = LocalGroups();
		const CGroup* group = (selectedGroup != -1 && handler != nullptr) ? handler->Group(selectedGroup) : nullptr;
		const size_t ordered = (group != nullptr) ? group->units.size() : selectedUnits.size();
		eventHandler.PlayerOrderGiven(gu->myPlayerNum, static_cast<int>(ordered));
	}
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
		// control groups are local: nothing is sent
		GroupOrder(c.GetID());
		return;
	default:
		break;
	}
	SendCommand(c);
	if (const CUnit* first = UnitOf(*selectedUnits.begin()); first != nullptr && first->unitDef != nullptr)
		Channels::UnitReply->PlayRandomSample(first->unitDef->sounds.ok, first);
}

void CSelectedUnitsHandler::SendSelect()
{
	if (!selectionChanged)
		return;
	selectionChanged = false;
	if (sink == nullptr)
		return;
	// Every client spreads an order over the ids in the message's order. The set's own order
	// also depends on the order the units were picked in (ids that share a slot), so the
	// message carries them in rising order: the same selection then moves the same way
	// however the player made it.
	std::vector<int> ids(selectedUnits.begin(), selectedUnits.end());
	std::sort(ids.begin(), ids.end());
	sendBuffer.clear();
	for (int& id : ids) {
		// the message carries 16 bits per id
		sendBuffer.push_back(static_cast<int16_t>(id));
		id = sendBuffer.back();
	}
	sink->SendSelection(gu->myPlayerNum, ids);
}

void CSelectedUnitsHandler::SendCommand(const Command& c)
{
	SendSelect();
	if (sink != nullptr)
		sink->SendCommand(gu->myPlayerNum, c);
}

void CSelectedUnitsHandler::SendCommandsToUnits(const std::vector<int>& unitIDs, const std::vector<Command>& commands,
                                                bool pairwise)
{
	if (gu->spectating && gs->godMode == 0)
		return;
	// the message carries 16 bits per id
	const std::vector<int16_t> ids(unitIDs.begin(), unitIDs.end());
	auto packet = netcode::PackAICommands(static_cast<uint8_t>(gu->myPlayerNum), 255, pairwise, ids, commands);
	if (packet != nullptr && sink != nullptr)
		sink->SendAICommands(std::vector<uint8_t>(packet->data, packet->data + packet->length));
}

void CSelectedUnitsHandler::GiveCommandNet(const Command& c, int playerNum)
{
	// the acknowledgement reads the local player, so it happens here, outside the synced code
	if (netSelections.NetOrder(c, playerNum) && playerNum == gu->myPlayerNum)
		waitCommandsAI.AcknowledgeCommand(c);
}
