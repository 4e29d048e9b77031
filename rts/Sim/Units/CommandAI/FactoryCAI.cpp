/*
 * Sorts a factory's orders into two queues and keeps the numbers on its build buttons in step with
 * the first. GiveCommandReal sends build options to GiveBuildCommand, which edits commandQue and
 * runs SlowUpdate at once; moves, guards and the like go to newUnitCommands. SlowUpdate offers the
 * front of commandQue to the factory until the queue is empty or keeps its size. Finished and
 * dropped builds both pass through DecreaseQueueCount. buildOptions links these steps: an id is a
 * build order if it is a key there, and its value is the count on the button.
 */
#include "Sim/Units/CommandAI/FactoryCAI.h"

#include "LuaHosting/EventHandler.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CommandAI/BuilderCAI.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitTypes/Factory.h"
#include "Sim/World/GlobalSynced.h"

#include <algorithm>
#include <vector>

CR_BIND_DERIVED(CFactoryCAI, CCommandAI)
CR_REG_METADATA(CFactoryCAI, (CR_MEMBER(newUnitCommands), CR_MEMBER(buildOptions)))

namespace {
/// Build orders per click: 5 with SHIFT, 20 with CTRL, 100 with both.
int OrdersPerClick(uint8_t opts)
{
	int n = 1;
	if ((opts & SHIFT_KEY) != 0)
		n *= 5;
	if ((opts & CONTROL_KEY) != 0)
		n *= 20;
	return n;
}

bool IsWaitOrSelfD(int id)
{
	return id == CMD_WAIT || id == CMD_SELFD;
}
} // namespace

CFactoryCAI::CFactoryCAI()
{
	commandQue.SetType(CCommandQueue::BuildQueueType);
	newUnitCommands.SetType(CCommandQueue::NewUnitQueueType);
}

CFactoryCAI::CFactoryCAI(CUnit* owner) : CCommandAI(owner)
{
	commandQue.SetType(CCommandQueue::BuildQueueType);
	newUnitCommands.SetType(CCommandQueue::NewUnitQueueType);
	if (owner == nullptr)
		return;
	AddMenuEntries();
	UpdateNonQueueingCommands();
}

void CFactoryCAI::AddMenuEntries()
{
	const UnitDef* ud = owner->unitDef;
	std::vector<SCommandDescription> entries;
	if (ud->canMove)
		entries.push_back(SCommandDescription::MenuEntry(CMD_MOVE, SCommandDescription::ICON_MAP, "move", "Move",
		                                                 ": Order ready built units to move to a position"));
	if (ud->canPatrol)
		entries.push_back(
		    SCommandDescription::MenuEntry(CMD_PATROL, SCommandDescription::ICON_MAP, "patrol", "Patrol",
		                                   ": Order ready built units to patrol to one or more waypoints"));
	if (ud->canFight)
		entries.push_back(
		    SCommandDescription::MenuEntry(CMD_FIGHT, SCommandDescription::ICON_MAP, "fight", "Fight",
		                                   ": Order ready built units to take action while moving to a position"));
	if (ud->canGuard)
		entries.push_back(SCommandDescription::MenuEntry(
		    CMD_GUARD, SCommandDescription::ICON_UNIT, "guard", "Guard",
		    ": Order ready built units to guard another unit and attack units attacking it"));
	for (SCommandDescription& cd : entries)
		possibleCommands.push_back(commandDescriptionCache.GetPtr(std::move(cd)));

	for (SCommandDescription& cd : GetBuildOptionDescriptions(ud, SCommandDescription::ICON)) {
		// The key makes this id a build order for GiveCommandReal, even at count 0. The id must be
		// read before the next line moves cd away.
		buildOptions[cd.id] = 0;
		possibleCommands.push_back(commandDescriptionCache.GetPtr(std::move(cd)));
	}
}

void CFactoryCAI::GiveCommandReal(const Command& c, bool fromSynced)
{
	Command cmd(c);
	const int id = cmd.GetID();
	// new units take a move whether or not the factory itself could move
	if (id != CMD_MOVE && !AllowedCommand(cmd, fromSynced))
		return;
	// Build options are tested first, so a negative id that gets past this test is a build the
	// factory does not offer, and the next test drops it.
	if (buildOptions.find(id) != buildOptions.end()) {
		GiveBuildCommand(cmd);
		return;
	}
	if (id < 0)
		return;
	if (nonQueingCommands.count(id) != 0 || id == CMD_INSERT || id == CMD_REMOVE) {
		GiveAllowedCommand(cmd, true);
		return;
	}
	// Without SHIFT a WAIT or SELFD goes to the factory itself; with SHIFT it joins the new-unit
	// orders.
	if ((cmd.GetOpts() & SHIFT_KEY) == 0 && IsWaitOrSelfD(id)) {
		GiveAllowedCommand(cmd, true);
		return;
	}
	GiveNewUnitCommand(cmd);
	DropLeadingWaits();
}

void CFactoryCAI::GiveNewUnitCommand(const Command& c)
{
	const int id = c.GetID();
	// Without SHIFT the new order replaces the list, and a STOP does no more than empty it. The
	// event is sent before the clear, while the old orders can still be read.
	if ((c.GetOpts() & SHIFT_KEY) == 0) {
		eventHandler.UnitQueueCleared(owner, newUnitCommands);
		ClearCommandDependencies();
		newUnitCommands.clear();
		AddCommandDependency(c);
		if (id == CMD_STOP)
			return;
	} else {
		AddCommandDependency(c);
		if (id == CMD_STOP)
			return;
		// On an empty list the order is added here, but GiveCommandReal calls DropLeadingWaits
		// next, which takes it off again.
		if (IsWaitOrSelfD(id)) {
			// a second one takes the first away again
			if (!newUnitCommands.empty() && newUnitCommands.back().GetID() == id) {
				if (id == CMD_WAIT)
					eventHandler.UnitWaitCommandRemoved(owner, newUnitCommands.back());
				newUnitCommands.pop_back();
			} else {
				newUnitCommands.push_back(c);
			}
			return;
		}
	}
	bool first = false;
	if (CancelCommands(c, newUnitCommands, first) > 0)
		return;
	if (GetOverlapQueued(c, newUnitCommands).empty())
		newUnitCommands.push_back(c);
}

void CFactoryCAI::DropLeadingWaits()
{
	while (!newUnitCommands.empty() && IsWaitOrSelfD(newUnitCommands.front().GetID())) {
		if (newUnitCommands.front().GetID() == CMD_WAIT)
			eventHandler.UnitWaitCommandRemoved(owner, newUnitCommands.front());
		newUnitCommands.pop_front();
	}
}

void CFactoryCAI::GiveBuildCommand(const Command& c)
{
	const int id = c.GetID();
	const int perClick = OrdersPerClick(c.GetOpts());
	// A copy of the count: it must be stored before SlowUpdate below, which may lower the stored
	// value again.
	int32_t count = buildOptions[id];
	if ((c.GetOpts() & RIGHT_MOUSE_KEY) != 0) {
		// With 3 queued, a right click with SHIFT gives max(0, 3 - 5) = 0 and blanks 3 entries,
		// the newest first, or with ALT the oldest.
		count = std::max(0, count - perClick);
		int replaced = 0;
		// entries are replaced in place; the slow update disposes of them
		const auto replace = [&](Command& q) {
			if (replaced < perClick && q.GetID() == id) {
				q = Command();
				++replaced;
			}
		};
		if ((c.GetOpts() & ALT_KEY) != 0)
			std::for_each(commandQue.begin(), commandQue.end(), replace);
		else
			std::for_each(commandQue.rbegin(), commandQue.rend(), replace);
	} else if ((c.GetOpts() & ALT_KEY) != 0) {
		Command once(c);
		// Under repeat, INTERNAL_ORDER makes DecreaseQueueCount lower the count for these copies.
		// They go behind the front order, so the build in progress is kept.
		once.SetOpts(c.GetOpts() | INTERNAL_ORDER);
		for (int i = 0; i < perClick; ++i) {
			if (!repeatOrders)
				commandQue.push_front(c);
			else if (commandQue.empty())
				commandQue.push_front(once);
			else
				commandQue.insert(commandQue.begin() + 1, once);
		}
		BuildeeChangeCheck();
		count += perClick;
	} else {
		for (int i = 0; i < perClick; ++i)
			commandQue.push_back(c);
		count += perClick;
	}
	buildOptions[id] = count;
	UpdateIconName(id, count);
	SlowUpdate();
}

void CFactoryCAI::SlowUpdate()
{
	if (gs->paused || commandQue.empty() || owner->beingBuilt)
		return;
	CFactory* factory = static_cast<CFactory*>(owner);
	for (;;) {
		const std::size_t size = commandQue.size();
		const Command front = commandQue.front();
		const int id = front.GetID();
		if (const auto entry = buildOptions.find(id); entry != buildOptions.end()) {
			const UnitDef* def = (id < 0) ? unitDefHandler->GetUnitDefByID(-id) : nullptr;
			// a build option added later may name no definition: the factory cannot take it
			const CFactory::BuildOrderResult result =
			    (def != nullptr) ? factory->QueueBuild(def, front) : CFactory::BuildOrderDrop;
			// the count is used before the order finishes, and finishing inserts no option
			if (result == CFactory::BuildOrderDrop)
				DecreaseQueueCount(front, entry->second);
		} else if (id != CMD_STOP) {
			CCommandAI::SlowUpdate();
		} else if (size != 1 && commandQue[1].GetID() == CMD_STOP) {
			commandQue.pop_front();
		} else {
			ExecuteStop(commandQue.front());
		}
		// A changed size gives the next front order its turn in this same update; an unchanged
		// size ends the loop, which would otherwise spin on an order still in work.
		if (commandQue.empty() || commandQue.size() == size)
			return;
	}
}

void CFactoryCAI::DecreaseQueueCount(const Command& c, int32_t& count)
{
	const Command front = commandQue.empty() ? Command() : commandQue.front();
	// With repeat on, an ordinary order keeps its count and an INTERNAL_ORDER one lowers it; with
	// repeat off, 3 becomes 2 either way. The options of c decide, not those of the queue's front,
	// which may be a WAIT.
	if (!repeatOrders || (c.GetOpts() & INTERNAL_ORDER) != 0)
		count -= 1;
	UpdateIconName(c.GetID(), count);
	// a unit finished behind a WAIT leaves from behind it, and the factory keeps waiting
	if (front.GetID() == CMD_WAIT) {
		// FinishCommand works on the front of the queue, so the WAIT is lifted off for the call
		// and put back after it. push_front gives it a new tag.
		commandQue.pop_front();
		if (!commandQue.empty())
			FinishCommand();
		commandQue.push_front(front);
		return;
	}
	if (!commandQue.empty())
		FinishCommand();
}

void CFactoryCAI::FactoryFinishBuild(const Command& c)
{
	DecreaseQueueCount(c, buildOptions[c.GetID()]);
}

void CFactoryCAI::UpdateIconName(int cmdID, int32_t count)
{
	for (const SCommandDescription*& stored : possibleCommands) {
		if (stored->id != cmdID)
			continue;
		// Descriptions are held by pointer into a cache, so this one is copied, changed and
		// exchanged, not edited in place. The copy comes before DecRef, while the old pointer may
		// still be read.
		SCommandDescription cd = *stored;
		cd.params.clear();
		if (count > 0) {
			// the button holds nine characters at most
			std::string text = std::to_string(count);
			text.resize(std::min<std::size_t>(text.size(), 9));
			cd.params.push_back(text);
		}
		commandDescriptionCache.DecRef(*stored);
		stored = commandDescriptionCache.GetPtr(std::move(cd));
		break;
	}
	NotifyPossibleCommandChange();
}

void CFactoryCAI::BuildeeChangeCheck()
{
	CFactory* factory = static_cast<CFactory*>(owner);
	if (!factory->IsCurrentBuildeeMatchingBuildQueueFront(commandQue))
		factory->StopBuild();
}

void CFactoryCAI::InsertBuildCommand(CCommandQueue::iterator& it, const Command& c)
{
	const int perClick = OrdersPerClick(c.GetOpts());
	if (const auto entry = buildOptions.find(c.GetID()); entry != buildOptions.end()) {
		entry->second += perClick;
		UpdateIconName(c.GetID(), entry->second);
	}
	// Inserting into a deque invalidates its iterators, so the iterator is taken anew from each
	// result.
	for (int i = 0; i < perClick; ++i)
		it = commandQue.insert(it, c);
	BuildeeChangeCheck();
}

bool CFactoryCAI::RemoveBuildCommand(CCommandQueue::iterator& it)
{
	if (const auto entry = buildOptions.find(it->GetID()); entry != buildOptions.end()) {
		entry->second -= 1;
		UpdateIconName(it->GetID(), entry->second);
	}
	// ExecuteStop pops the front, so after a true result the iterator is invalid and the caller
	// must not erase it.
	if (!commandQue.empty() && it == commandQue.begin()) {
		ExecuteStop(*it);
		return true;
	}
	if (it->GetID() < 0)
		*it = Command();
	return false;
}

// The argument may be the front entry itself, as in SlowUpdate, and pop_front destroys it; callers
// must not use it afterwards.
void CFactoryCAI::ExecuteStop(Command& c)
{
	(void)c;
	static_cast<CFactory*>(owner)->StopBuild();
	if (!commandQue.empty())
		commandQue.pop_front();
}

int CFactoryCAI::GetDefaultCmd(const CUnit* pointed, const CFeature* feature, int viewerAllyTeam)
{
	(void)feature;
	if (pointed == nullptr)
		return CMD_MOVE;
	const bool allied = teamHandler.ValidAllyTeam(viewerAllyTeam) && teamHandler.ValidAllyTeam(pointed->allyteam) &&
	                    teamHandler.IsAlly(viewerAllyTeam, pointed->allyteam);
	return (allied && owner->unitDef->canGuard) ? CMD_GUARD : CMD_MOVE;
}
