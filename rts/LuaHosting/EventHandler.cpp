/*
 * Keeps a name-sorted table of events, where a managed event's row points at a member list of
 * subscribed clients, and runs the dispatches that need more than a plain loop. AddClient and
 * InsertEvent look events up in the table and fill the lists in client order. Dispatch then walks
 * a list directly, forward for simulation questions and backward for mouse presses and tooltips.
 * Clients are held as raw pointers, so each must go through RemoveClient before it is destroyed.
 * Callbacks may change the lists while they are walked, so loops re-read the size after a call.
 */
#include "LuaHosting/EventHandler.h"

#include "System/Threading/Threading.h"

#include <algorithm>

CEventHandler eventHandler;

CEventHandler::CEventHandler()
{
	ResetState();
}

bool CEventHandler::IsBusThread()
{
	if (!Threading::HasMainThread())
		return true;
	return Threading::IsMainThread() || Threading::IsGameLoadThread();
}

void CEventHandler::ResetState()
{
	mouseOwner = nullptr;
	mousePressTarget = nullptr;
	// SetupEvent only appends, so the old rows must go first or every name would be there twice.
	eventMap.clear();
	handles.clear();
	SetupEvents();
}

void CEventHandler::SetupEvents()
{
// The row's name and its list member come from the same token, so a name cannot be paired with
// another event's list.
#define TARNEL_SETUP_MANAGED(name, props) SetupEvent(#name, &list##name, props);
#define TARNEL_SETUP_UNMANAGED(name, props) SetupEvent(#name, nullptr, props);
	TARNEL_MANAGED_EVENTS(TARNEL_SETUP_MANAGED)
	TARNEL_ENGINE_ONLY_EVENTS(TARNEL_SETUP_MANAGED)
	TARNEL_UNMANAGED_EVENTS(TARNEL_SETUP_UNMANAGED)
#undef TARNEL_SETUP_MANAGED
#undef TARNEL_SETUP_UNMANAGED
	std::stable_sort(eventMap.begin(), eventMap.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

void CEventHandler::SetupEvent(const std::string& eventName, EventClientList* list, int properties)
{
	eventMap.emplace_back(eventName, EventInfo{eventName, list, properties});
}

// The result points into eventMap and is valid only until ResetState rebuilds the table. The
// binary search relies on the sort at the end of SetupEvents.
const CEventHandler::EventInfo* CEventHandler::FindEvent(const std::string& eventName) const
{
	const auto it = std::lower_bound(eventMap.begin(), eventMap.end(), eventName,
	                                 [](const auto& row, const std::string& n) { return row.first < n; });
	// For an unknown name the search stops at the next greater row, hence the second comparison.
	if (it == eventMap.end() || it->first != eventName)
		return nullptr;
	return &it->second;
}

// Sorts by order, then by name: order 5 "b" goes between order 5 "a" and order 5 "c". The
// duplicate check only covers entries before the insertion point, so a client's order and name
// must not change while it is listed.
void CEventHandler::ListInsert(EventClientList& list, CEventClient* client)
{
	for (auto it = list.begin(); it != list.end(); ++it) {
		const CEventClient* listed = *it;
		if (listed == client)
			return;
		const bool before = (client->GetOrder() < listed->GetOrder()) ||
		                    (client->GetOrder() == listed->GetOrder() && client->GetName() < listed->GetName());
		if (before) {
			list.insert(it, client);
			return;
		}
	}
	list.push_back(client);
}

void CEventHandler::ListRemove(EventClientList& list, CEventClient* client)
{
	const auto it = std::find(list.begin(), list.end(), client);
	if (it != list.end())
		list.erase(it);
}

void CEventHandler::AddClient(CEventClient* client)
{
	AssertBusThread();
	ListInsert(handles, client);
	for (const auto& [name, info] : eventMap) {
		// Wanting an event is not enough: InsertEvent can still refuse it, and the client is then
		// registered without that event.
		if ((info.properties & Managed) != 0 && client->WantsEvent(name))
			InsertEvent(client, name);
	}
}

void CEventHandler::RemoveClient(CEventClient* client)
{
	AssertBusThread();
	if (mouseOwner == client)
		mouseOwner = nullptr;
	if (mousePressTarget == client)
		mousePressTarget = nullptr;
	ListRemove(handles, client);
	for (const auto& [name, info] : eventMap) {
		// The flag replaces a null check here, so a row marked Managed must have a list.
		if ((info.properties & Managed) != 0)
			ListRemove(*info.list, client);
	}
	// Whatever it shares across the pass must not outlast its registration.
	if (std::erase(objectDrawPassClients, client) > 0)
		client->ObjectDrawPassEnded();
}

CEventHandler::ObjectDrawPass::ObjectDrawPass(bool open) : opened(open)
{
	if (opened) {
		eventHandler.AssertBusThread();
		++eventHandler.objectDrawPassDepth;
	}
}

CEventHandler::ObjectDrawPass::~ObjectDrawPass()
{
	// A pass that opened nothing must not lower the depth. With two nested passes the depth goes
	// 2, 1, 0, and only the last step tells the clients.
	if (opened && --eventHandler.objectDrawPassDepth == 0)
		eventHandler.EndObjectDrawPass();
}

void CEventHandler::EndObjectDrawPass()
{
	// A told client may leave the bus or the pass meanwhile: each is taken off before it is told.
	while (!objectDrawPassClients.empty()) {
		CEventClient* client = objectDrawPassClients.back();
		objectDrawPassClients.pop_back();
		client->ObjectDrawPassEnded();
	}
}

void CEventHandler::JoinObjectDrawPass(CEventClient* client)
{
	TARNEL_ASSERT(InObjectDrawPass());
	// Duplicates are not filtered, so a client has to remember that it has joined.
	objectDrawPassClients.push_back(client);
}

void CEventHandler::LeaveObjectDrawPass(CEventClient* client)
{
	std::erase(objectDrawPassClients, client);
}

bool CEventHandler::InsertEvent(CEventClient* client, const std::string& eventName)
{
	AssertBusThread();
	const EventInfo* info = FindEvent(eventName);
	if (info == nullptr || info->list == nullptr)
		return false;
	if (client->GetSynced() && (info->properties & Unsynced) != 0)
		return false;
	if ((info->properties & EngineOnly) != 0 && !client->Implements(eventName))
		return false;
	// Inserting a client already listed changes nothing and still returns true.
	ListInsert(*info->list, client);
	return true;
}

bool CEventHandler::RemoveEvent(CEventClient* client, const std::string& eventName)
{
	AssertBusThread();
	const EventInfo* info = FindEvent(eventName);
	if (info == nullptr || info->list == nullptr)
		return false;
	ListRemove(*info->list, client);
	return true;
}

void CEventHandler::GetEventList(std::vector<std::string>& outList) const
{
	outList.clear();
	outList.reserve(eventMap.size());
	for (const auto& row : eventMap) {
		if ((row.second.properties & EngineOnly) == 0)
			outList.push_back(row.first);
	}
}

std::pair<bool, bool> CEventHandler::AllowUnitCreation(const UnitDef* unitDef, const CUnit* builder,
                                                       const BuildInfo* buildInfo)
{
	std::pair<bool, bool> result{true, true};
	ForwardIterate(listAllowUnitCreation, [&](CEventClient* c) {
		const auto answer = c->AllowUnitCreation(unitDef, builder, buildInfo);
		// The halves combine separately: answers (true, false) and (false, true) give (false,
		// false).
		result.first &= answer.first;
		result.second &= answer.second;
	});
	return result;
}

int CEventHandler::AllowWeaponTargetCheck(unsigned int attackerID, unsigned int weaponNum, unsigned int weaponDefID)
{
	int result = -1;
	ForwardIterate(listAllowWeaponTargetCheck, [&](CEventClient* c) {
		result = std::max(result, c->AllowWeaponTargetCheck(attackerID, weaponNum, weaponDefID));
	});
	return result;
}

bool CEventHandler::SyncedActionFallback(const std::string& line, int playerID)
{
	AssertBusThread();
	EventClientList& list = listSyncedActionFallback;
	for (std::size_t i = 0; i < list.size();) {
		CEventClient* client = list[i];
		if (client->SyncedActionFallback(line, playerID))
			return true;
		// If A in [A, B] removes itself, B moves to index 0; the index stays at 0 and B is still
		// asked.
		if (i < list.size() && list[i] == client)
			++i;
	}
	return false;
}

bool CEventHandler::MouseMove(int x, int y, int dx, int dy, int button)
{
	AssertBusThread();
	if (mouseOwner == nullptr)
		return false;
	return mouseOwner->MouseMove(x, y, dx, dy, button);
}

bool CEventHandler::MousePress(int x, int y, int button)
{
	// A press taken while another client owns the mouse returns true but leaves the owner
	// unchanged, so moves and the release still go to the earlier one.
	const bool taken = ReverseIterate(listMousePress, [&](CEventClient* c) {
		mousePressTarget = c;
		return c->MousePress(x, y, button);
	});
	// RemoveClient clears the target: a client removed while taking the press
	// must not become an owner the bus can no longer forget.
	if (taken && mouseOwner == nullptr)
		mouseOwner = mousePressTarget;
	mousePressTarget = nullptr;
	return taken;
}

void CEventHandler::MouseRelease(int x, int y, int button)
{
	AssertBusThread();
	if (mouseOwner == nullptr)
		return;
	mouseOwner->MouseRelease(x, y, button);
	// The button is not compared with the one pressed: the first release of any button ends the
	// ownership.
	mouseOwner = nullptr;
}

std::string CEventHandler::GetTooltip(int x, int y)
{
	std::string text;
	ReverseIterate(listGetTooltip, [&](CEventClient* c) {
		text = c->GetTooltip(x, y);
		return !text.empty();
	});
	return text;
}

std::string CEventHandler::WorldTooltip(const CUnit* unit, const CFeature* feature, const float3* groundPos)
{
	std::string text;
	ReverseIterate(listWorldTooltip, [&](CEventClient* c) {
		text = c->WorldTooltip(unit, feature, groundPos);
		return !text.empty();
	});
	return text;
}

int CEventHandler::DefaultCommand(const CUnit* unit, const CFeature* feature, int defaultCommandID)
{
	int commandID = defaultCommandID;
	// The number of calls is capped at the start: if a list of 3 grows to 4 meanwhile, 3 calls are
	// made.
	SnapshotIterate(listDefaultCommand, [&](CEventClient* c) { c->DefaultCommand(unit, feature, commandID); });
	return commandID;
}
