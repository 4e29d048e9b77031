// The wait manager: its two tables, the life of a wait from the order to its
// acknowledgement and deletion, units leaving factories, the icons, and the
// parts every wait shares (keys, tagged WAITs, the wait state of a unit,
// sending orders to some units while keeping the selection).
#include "Interface/WaitCommands.h"

#include "LuaHosting/EventHandler.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/World/GlobalSynced.h"

#include <algorithm>
#include <bit>
#include <climits>

CR_BIND(CWaitCommandsAI)
CR_REG_METADATA(CWaitCommandsAI, (CR_MEMBER(waitMap), CR_MEMBER(unackedMap), CR_MEMBER(keyAliases),
                                  CR_IGNORED(selection), CR_IGNORED(overlay), CR_IGNORED(now), CR_IGNORED(busy),
                                  CR_IGNORED(updateSnapshot),
                                  CR_POSTLOAD(PostLoad)))
CR_BIND_DERIVED_ABSTRACT(CWaitCommandsAI::Wait, CObject)
CR_REG_METADATA(CWaitCommandsAI::Wait, (CR_MEMBER(code), CR_MEMBER(key), CR_MEMBER(valid), CR_MEMBER(deadTime),
                                        CR_MEMBER(commandKey), CR_MEMBER(finished), CR_IGNORED(tracked),
                                        CR_POSTLOAD(PostLoad)))

/// Marks a call of the manager under way, and deletes the finished waits when the outermost
/// one ends.
struct SWaitCallGuard {
	explicit SWaitCallGuard(CWaitCommandsAI& m) : manager(m) { ++manager.busy; }
	~SWaitCallGuard()
	{
		if (--manager.busy == 0)
			manager.DeleteFinishedWaits();
	}
	SWaitCallGuard(const SWaitCallGuard&) = delete;
	SWaitCallGuard& operator=(const SWaitCallGuard&) = delete;
	CWaitCommandsAI& manager;
};

namespace {
/// How long a wait may wait for its WAIT to come back from the server.
constexpr tarnel_time AcknowledgeTimeout = tarnel_time::FromSecs(30);

bool IsTaggedWait(const Command& c)
{
	return c.GetID() == CMD_WAIT && c.GetNumParams() == 2;
}
} // namespace

CWaitCommandsAI::Wait::Wait(float waitCode) : code(waitCode), deadTime(waitCommandsAI.Now() + AcknowledgeTimeout) {}

CWaitCommandsAI::Wait::~Wait()
{
	for (WaitMap* table : {&waitCommandsAI.waitMap, &waitCommandsAI.unackedMap}) {
		const auto it = table->find(key);
		if (it != table->end() && it->second == this) {
			table->erase(it);
			break;
		}
	}
	std::erase_if(waitCommandsAI.keyAliases, [this](const auto& alias) { return alias.second == key; });
}

int CWaitCommandsAI::Wait::GetNewKey(int playerNum)
{
	// unsigned: the counter of a long session wraps instead of overflowing
	const uint32_t player = static_cast<uint32_t>(playerNum) & 0xFFu;
	keySource = ((keySource & ~0xFFu) | player) + 256u;
	return std::bit_cast<int>(keySource);
}

int CWaitCommandsAI::Wait::GetKeyFromFloat(float f)
{
	return std::bit_cast<int>(f);
}

float CWaitCommandsAI::Wait::GetFloatFromKey(int k)
{
	return std::bit_cast<float>(k);
}

Command CWaitCommandsAI::Wait::MakeWaitCommand(uint8_t options) const
{
	Command c(CMD_WAIT, options);
	c.PushParam(code);
	c.PushParam(GetFloatFromKey(key));
	return c;
}

bool CWaitCommandsAI::Wait::IsWaitCommand(const Command& c) const
{
	return IsTaggedWait(c) && c.GetParam(0) == code && GetKeyFromFloat(c.GetParam(1)) == commandKey;
}

CWaitCommandsAI::WaitStatus CWaitCommandsAI::Wait::GetWaitState(const CUnit* unit) const
{
	const CCommandQueue& q = unit->commandAI->commandQue;
	if (q.empty())
		return NotWaiting;
	if (IsWaitCommand(q.front()))
		return AtWait;
	return std::any_of(std::next(q.begin()), q.end(), [this](const Command& c) { return IsWaitCommand(c); })
	           ? WaitQueued
	           : NotWaiting;
}

namespace {
template <typename T> void Prefetch(const T* p)
{
#if defined(__GNUC__)
	__builtin_prefetch(p);
#else
	(void)p;
#endif
}
} // namespace

const std::vector<std::pair<int, CWaitCommandsAI::WaitStatus>>&
CWaitCommandsAI::Wait::GetWaitStates(const IdSet& unitIDs) const
{
	// The units, their queues and the queues' front commands lie all over memory: each pass
	// starts the loads of the next one for every unit at once, in the order of the units'
	// storage; the states are then read out in the set's order.
	static std::vector<std::pair<const CUnit*, std::size_t>> units;
	static std::vector<std::pair<int, WaitStatus>> states;
	units.clear();
	states.clear();
	for (const int id : unitIDs) {
		const CUnit* u = unitHandler->GetUnit(id);
		units.emplace_back(u, states.size());
		states.emplace_back(id, NotWaiting);
	}
	std::sort(units.begin(), units.end(), [](const auto& a, const auto& b) {
		return std::less<const CUnit*>()(a.first, b.first);
	});
	for (const auto& [u, at] : units) {
		if (u != nullptr)
			Prefetch(&u->commandAI->commandQue);
	}
	for (const auto& [u, at] : units) {
		if (u != nullptr && !u->commandAI->commandQue.empty())
			Prefetch(&u->commandAI->commandQue.front());
	}
	for (const auto& [u, at] : units) {
		if (u != nullptr)
			states[at].second = GetWaitState(u);
	}
	return states;
}

void CWaitCommandsAI::Wait::SendCommand(const Command& c, const IdSet& unitIDs)
{
	ISelection* selection = waitCommandsAI.selection;
	if (unitIDs.empty() || selection == nullptr)
		return;
	const SelectedUnitSet& selected = selection->SelectedUnits();
	const bool same = selected.size() == unitIDs.size() &&
	                  std::all_of(selected.begin(), selected.end(), [&](int id) { return unitIDs.count(id) != 0; });
	if (same) {
		selection->GiveCommand(c, false);
		return;
	}
	const SelectedUnitSet kept = selected;
	const auto select = [selection](const auto& ids) {
		selection->ClearSelected();
		for (const int id : ids) {
			if (CUnit* u = unitHandler->GetUnit(id); u != nullptr)
				selection->AddUnit(u);
		}
	};
	select(unitIDs);
	selection->GiveCommand(c, false);
	select(kept);
}

void CWaitCommandsAI::Wait::SendWaitCommand(const IdSet& unitIDs)
{
	SendCommand(Command(CMD_WAIT), unitIDs);
}

void CWaitCommandsAI::Wait::DependOn(CUnit* unit)
{
	AddDeathDependence(unit, DependenceType::WaitCommand);
	tracked[unit] = unit->id;
}

void CWaitCommandsAI::Wait::DependOn(int unitID)
{
	if (CUnit* u = unitHandler->GetUnit(unitID); u != nullptr)
		DependOn(u);
}

void CWaitCommandsAI::Wait::ForgetUnit(CUnit* unit)
{
	DeleteDeathDependence(unit, DependenceType::WaitCommand);
	tracked.erase(unit);
}

void CWaitCommandsAI::Wait::ForgetUnit(int unitID)
{
	if (CUnit* u = unitHandler->GetUnit(unitID); u != nullptr)
		ForgetUnit(u);
}

int CWaitCommandsAI::Wait::DeadUnitID(const CObject* o)
{
	const auto it = tracked.find(o);
	if (it == tracked.end())
		return -1;
	const int id = it->second;
	tracked.erase(it);
	return id;
}

void CWaitCommandsAI::Wait::PostLoad()
{
	deadTime = waitCommandsAI.Now() + AcknowledgeTimeout;
	tracked.clear();
	for (const CObject* o : GetListening(DependenceType::WaitCommand)) {
		if (const CUnit* u = dynamic_cast<const CUnit*>(o); u != nullptr)
			tracked[u] = u->id;
	}
}

namespace {
// The queue edits of the command AIs reach the waits through the bus, raised at the
// point of the edit: a wait is released by the very WAIT that leaves the queue.
class CWaitQueueEvents : public CEventClient {
public:
	CWaitQueueEvents() : CEventClient("[WaitCommands]", 0, false)
	{
		autoLinkEvents = true;
		RegisterLinkedEvents(this);
	}
	void UnitWaitCommandRemoved(CUnit* unit, const Command& command) override
	{
		waitCommandsAI.RemoveWaitCommand(unit, command);
	}
	void UnitQueueCleared(CUnit* unit, const CCommandQueue& queue) override
	{
		waitCommandsAI.ClearUnitQueue(unit, queue);
	}
	void UnitGotFactoryOrders(CUnit* unit, const CUnit* factory) override
	{
		waitCommandsAI.AddLocalUnit(unit, factory);
	}
};
} // namespace

void CWaitCommandsAI::Listen()
{
	// Made on first use, after the bus, and so gone before it. Without a wait no queue
	// edit concerns the manager, so it subscribes with its first wait (or a loaded one).
	static CWaitQueueEvents events;
	eventHandler.AddClient(&events);
}

CWaitCommandsAI::~CWaitCommandsAI()
{
	for (WaitMap* table : {&waitMap, &unackedMap}) {
		while (!table->empty())
			delete table->begin()->second;
	}
}

bool CWaitCommandsAI::InsertWaitObject(Wait* wait)
{
	if (wait == nullptr || waitMap.count(wait->key) != 0 || unackedMap.count(wait->key) != 0)
		return false;
	unackedMap[wait->key] = wait;
	Listen();
	return true;
}

CWaitCommandsAI::Wait* CWaitCommandsAI::FindWait(const CUnit* unit, int cmdKey) const
{
	int k = cmdKey;
	if (unit != nullptr) {
		if (const auto alias = keyAliases.find({unit->id, cmdKey}); alias != keyAliases.end())
			k = alias->second;
	}
	const auto it = waitMap.find(k);
	return (it == waitMap.end() || it->second->IsFinished()) ? nullptr : it->second;
}

void CWaitCommandsAI::DeleteFinishedWaits()
{
	std::vector<Wait*> done;
	for (WaitMap* table : {&waitMap, &unackedMap}) {
		for (const auto& [k, w] : *table) {
			if (w->IsFinished())
				done.push_back(w);
		}
	}
	for (Wait* w : done)
		delete w;
}

void CWaitCommandsAI::Update()
{
	if (gs->frameNum % 3 != 0)
		return;
	const SWaitCallGuard guard(*this);
	// a snapshot: an acknowledgement may add to the table while a wait releases its units
	std::vector<Wait*>& acknowledged = updateSnapshot;
	acknowledged.clear();
	for (const auto& [k, w] : waitMap)
		acknowledged.push_back(w);
	for (Wait* w : acknowledged) {
		if (!w->IsFinished())
			w->Update();
	}
	const tarnel_time t = now();
	for (const auto& [k, w] : unackedMap) {
		if (w->deadTime < t)
			w->Finish();
	}
}

void CWaitCommandsAI::DrawCommands() const
{
	for (const auto& [k, w] : waitMap) {
		if (!w->IsFinished())
			w->Draw();
	}
}

void CWaitCommandsAI::AddTimeWait(const Command& c)
{
	if (selection == nullptr)
		return;
	const SWaitCallGuard guard(*this);
	// each wait selects its own unit to give it the order
	const SelectedUnitSet selected = selection->SelectedUnits();
	for (const int id : selected) {
		if (CUnit* u = unitHandler->GetUnit(id); u != nullptr) {
			TimeWait* w = TimeWait::New(c, u);
			if (w != nullptr && !InsertWaitObject(w))
				delete w;
		}
	}
	selection->ClearSelected();
	for (const int id : selected) {
		if (CUnit* u = unitHandler->GetUnit(id); u != nullptr)
			selection->AddUnit(u);
	}
}

void CWaitCommandsAI::AddDeathWait(const Command& c)
{
	const SWaitCallGuard guard(*this);
	if (DeathWait* w = DeathWait::New(c); w != nullptr && !InsertWaitObject(w))
		delete w;
}

void CWaitCommandsAI::AddSquadWait(const Command& c)
{
	const SWaitCallGuard guard(*this);
	if (SquadWait* w = SquadWait::New(c); w != nullptr && !InsertWaitObject(w))
		delete w;
}

void CWaitCommandsAI::AddGatherWait(const Command& c)
{
	const SWaitCallGuard guard(*this);
	if (GatherWait* w = GatherWait::New(c); w != nullptr && !InsertWaitObject(w))
		delete w;
}

void CWaitCommandsAI::AcknowledgeCommand(const Command& c)
{
	if (!IsTaggedWait(c))
		return;
	const int k = Wait::GetKeyFromFloat(c.GetParam(1));
	const auto it = unackedMap.find(k);
	if (it == unackedMap.end() || it->second->IsFinished() || it->second->code != c.GetParam(0))
		return;
	Wait* w = it->second;
	unackedMap.erase(it);
	waitMap[k] = w;
	Listen();
}

void CWaitCommandsAI::AddLocalUnit(CUnit* unit, const CUnit* builder)
{
	(void)builder;
	if (unit->team != Owner().team || waitMap.empty())
		return;
	const SWaitCallGuard guard(*this);
	for (const Command& c : unit->commandAI->commandQue) {
		if (!IsTaggedWait(c))
			continue;
		const int k = Wait::GetKeyFromFloat(c.GetParam(1));
		Wait* w = FindWait(nullptr, k);
		if (w == nullptr || c.GetParam(0) != w->code)
			continue;
		if (c.GetParam(0) != float(WaitCodeTime)) {
			w->AddUnit(unit);
			continue;
		}
		// the unit's own countdown; its queued WAIT keeps the factory's key, which is synced
		if (keyAliases.count({unit->id, k}) != 0)
			continue;
		TimeWait* own = TimeWait::New(static_cast<const TimeWait*>(w)->duration, unit);
		if (waitMap.count(own->key) != 0 || unackedMap.count(own->key) != 0) {
			delete own;
			continue;
		}
		own->commandKey = k;
		waitMap[own->key] = own;
		keyAliases[{unit->id, k}] = own->key;
	}
}

void CWaitCommandsAI::RemoveWaitCommand(CUnit* unit, const Command& c)
{
	if (c.GetNumParams() != 2 || unit->team != Owner().team)
		return;
	const SWaitCallGuard guard(*this);
	if (Wait* w = FindWait(unit, Wait::GetKeyFromFloat(c.GetParam(1))); w != nullptr)
		w->RemoveUnit(unit);
}

void CWaitCommandsAI::ClearUnitQueue(CUnit* unit, const CCommandQueue& queue)
{
	if (unit->team != Owner().team || waitMap.empty())
		return;
	const SWaitCallGuard guard(*this);
	for (const Command& c : queue) {
		if (!IsTaggedWait(c))
			continue;
		if (Wait* w = FindWait(unit, Wait::GetKeyFromFloat(c.GetParam(1))); w != nullptr)
			w->RemoveUnit(unit);
	}
}

void CWaitCommandsAI::AddIcon(const Command& c, const float3& pos, const CUnit* unit) const
{
	const bool icons = overlay != nullptr && overlay->IconsEnabled();
	const Wait* w = (c.GetNumParams() == 2) ? FindWait(unit, Wait::GetKeyFromFloat(c.GetParam(1))) : nullptr;
	const float param0 = c.GetParam(0);
	int icon = CMD_WAIT;
	const std::string* text = nullptr;
	if (w != nullptr) {
		if (param0 == float(WaitCodeTime)) {
			icon = CMD_TIMEWAIT;
			text = &w->GetStateText();
		} else if (param0 == float(WaitCodeDeath)) {
			icon = CMD_DEATHWAIT;
			const_cast<Wait*>(w)->AddUnitPosition(pos);
		} else if (param0 == float(WaitCodeSquad)) {
			icon = CMD_SQUADWAIT;
			text = &w->GetStateText();
		} else if (param0 == float(WaitCodeGather)) {
			icon = CMD_GATHERWAIT;
		}
	}
	if (!icons)
		return;
	overlay->AddIcon(icon, pos);
	if (text != nullptr)
		overlay->AddIconText(*text, pos);
}

void CWaitCommandsAI::PostLoad()
{
	// keys made from now on come after every loaded one
	for (const WaitMap* table : {&waitMap, &unackedMap}) {
		for (const auto& [k, w] : *table) {
			const uint32_t loaded = std::bit_cast<uint32_t>(k) & ~0xFFu;
			Wait::keySource = std::max(Wait::keySource, loaded);
		}
	}
	for (const auto& [alias, k] : keyAliases)
		Wait::keySource = std::max(Wait::keySource, std::bit_cast<uint32_t>(k) & ~0xFFu);
	if (!waitMap.empty() || !unackedMap.empty())
		Listen();
}
