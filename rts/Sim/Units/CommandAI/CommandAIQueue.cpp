// The queueing rules of the command AI: how an accepted order replaces, joins,
// cancels or edits the queue, and the death dependences of queued orders.
#include "LuaHosting/EventHandler.h"
#include "Records/GlobalConstants.h"
#include "Sim/Units/CommandAI/BuildInfo.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/CommandAI/FactoryCAI.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Weapons/Weapon.h"

#include <algorithm>

namespace {
/// Squared horizontal distance below which two positional orders are the same spot.
constexpr float NearDistSq = 17.0f * 17.0f;

float AbsF(float v)
{
	return (v < 0.0f) ? -v : v;
}

// Compares x and z and ignores the height. Offsets of 10 and 13 give 269, below 289, and match; 12
// and 13 give 313 and do not. The options are read from newCmd, so the argument order matters.
bool IsNearPosition(const Command& a, const Command& newCmd)
{
	if ((newCmd.GetOpts() & SHIFT_KEY) != 0 && (newCmd.GetOpts() & INTERNAL_ORDER) != 0)
		return false;
	const float dx = a.GetParam(0) - newCmd.GetParam(0);
	const float dz = a.GetParam(2) - newCmd.GetParam(2);
	return dx * dx + dz * dz < NearDistSq;
}

// Distances are in world units, sizes in squares. An order that does not decode leaves valid
// false, and both tests below then fail.
struct BuildPair {
	bool valid = false;
	float dx = 0.0f, dz = 0.0f;
	int ax = 0, az = 0, bx = 0, bz = 0;
};

BuildPair DecodeBuilds(const Command& a, const Command& b)
{
	BuildInfo ia;
	BuildInfo ib;
	BuildPair p;
	if (!ia.Parse(a) || !ib.Parse(b) || ia.def == nullptr || ib.def == nullptr)
		return p;
	p.valid = true;
	p.dx = AbsF(ia.pos.x - ib.pos.x);
	p.dz = AbsF(ia.pos.z - ib.pos.z);
	p.ax = ia.GetXSize(), p.az = ia.GetZSize(), p.bx = ib.GetXSize(), p.bz = ib.GetZSize();
	return p;
}

// On each axis the centres may lie up to half the larger footprint apart. Footprints 4 and 6
// squares wide count as one spot up to 3 squares.
bool IsSameSpot(const BuildPair& p)
{
	return p.valid && p.dx * 2 <= std::max(p.ax, p.bx) * SQUARE_SIZE && p.dz * 2 <= std::max(p.az, p.bz) * SQUARE_SIZE;
}

// Past the same spot but still sharing ground: widths of 4 and 6 squares overlap below a distance
// of 5. At exactly 5 they merely touch, which is allowed.
bool IsFootprintOverlap(const BuildPair& p)
{
	return p.valid && !IsSameSpot(p) && p.dx * 2 < (p.ax + p.bx) * SQUARE_SIZE &&
	       p.dz * 2 < (p.az + p.bz) * SQUARE_SIZE;
}

bool SameKind(const Command& a, const Command& b)
{
	return a.GetID() == b.GetID() || (a.GetID() < 0 && b.GetID() < 0);
}
} // namespace

// Sorts an order that has passed the permission check: switches act at once, wait, insert, remove
// and self-destruct have their own rules, and the rest replaces the queue or, with SHIFT_KEY,
// joins it. Joining may instead cancel a matching order or drop the new one.
void CCommandAI::GiveAllowedCommand(const Command& c, bool fromSynced)
{
	if (ExecuteStateCommand(c))
		return;

	switch (c.GetID()) {
	case CMD_WAIT:
		GiveWaitCommand(c);
		return;
	case CMD_INSERT:
		ExecuteInsert(c, fromSynced);
		return;
	case CMD_REMOVE:
		ExecuteRemove(c);
		return;
	case CMD_SELFD: {
		const UnitDef* ud = owner->unitDef;
		if (!ud->canSelfDestruct)
			return;
		if ((c.GetOpts() & SHIFT_KEY) == 0 || commandQue.empty()) {
			owner->selfDCountdown = (owner->selfDCountdown == 0) ? (ud->selfDestructCountdown * 2 + 1) : 0;
			return;
		}
		// Queued self-destructs toggle: a second one straight after the first takes it back.
		if (commandQue.back().GetID() == CMD_SELFD)
			commandQue.pop_back();
		else
			commandQue.push_back(c);
		return;
	}
	default:
		break;
	}

	if ((c.GetOpts() & SHIFT_KEY) == 0) {
		// Listeners are told and the target lock is cleared while the old orders still exist; both
		// need the queue as it was.
		eventHandler.UnitQueueCleared(owner, commandQue);
		if (!commandQue.empty())
			ClearTargetLock(commandQue.front());
		ClearCommandDependencies();
		SetOrderTarget(nullptr);
		commandQue.clear();
		inCommand = 0;
	}

	AddCommandDependency(c);
	// Must precede the push below, so that the patrol's starting point lies ahead of its
	// destination.
	PushPatrolOrigin(c);

	bool first = false;
	if (CancelCommands(c, commandQue, first) > 0) {
		if (first) {
			// Cancelling merely erases the front order. Running a stop in its place drops the
			// targets and resets the order state through FinishCommand.
			commandQue.push_front(Command(CMD_STOP));
			SlowUpdate();
		}
		return;
	}
	// Nothing was cancelled, so a build order that partly covers a queued one is dropped here.
	if (!GetOverlapQueued(c, commandQue).empty())
		return;

	if (c.GetID() == CMD_ATTACK && owner->weapons.empty() && !owner->unitDef->canKamikaze)
		commandQue.push_back(Command(CMD_STOP));
	else
		commandQue.push_back(c);

	// With more than one order queued, the front one is already under way and the new one waits
	// its turn.
	if (commandQue.size() == 1 && !owner->beingBuilt && !owner->stunned)
		SlowUpdate();
}

// Gives the first patrol order a second point to return to: the position of the last queued order
// that has one, otherwise the unit's own. After a queued move to (500, 0, 500), the patrol starts
// from there.
void CCommandAI::PushPatrolOrigin(const Command& c)
{
	if (c.GetID() != CMD_PATROL)
		return;
	for (const Command& q : commandQue) {
		if (q.GetID() == CMD_PATROL)
			return;
	}
	Command origin(CMD_PATROL, c.GetOpts());
	for (auto it = commandQue.rbegin(); it != commandQue.rend(); ++it) {
		if (it->GetNumParams() >= 3) {
			origin.CopyParams(*it);
			commandQue.push_back(origin);
			return;
		}
	}
	origin.PushPos(owner->pos);
	commandQue.push_back(origin);
}

// Searches from the back, so the newest match is found; the end iterator means none. An attack
// also matches a fight order on the same single target.
CCommandQueue::const_iterator CCommandAI::GetCancelQueued(const Command& c, const CCommandQueue& q) const
{
	for (auto rit = q.rbegin(); rit != q.rend(); ++rit) {
		const Command& t = *rit;
		// The base of a reverse iterator points one element further on, hence the step before the
		// conversion.
		const auto here = std::next(rit).base();
		if (c.GetID() == CMD_ATTACK && t.GetID() == CMD_FIGHT) {
			if (c.GetNumParams() == 1 && t.GetNumParams() == 1 && c.GetParam(0) == t.GetParam(0))
				return here;
			continue;
		}
		if (c.GetNumParams() != t.GetNumParams() || !SameKind(c, t))
			continue;
		const unsigned n = c.GetNumParams();
		if (n == 1 && c.GetParam(0) == t.GetParam(0))
			return here;
		if (n >= 3) {
			if (c.GetID() < 0 ? IsSameSpot(DecodeBuilds(c, t)) : IsNearPosition(t, c))
				return here;
		}
	}
	return q.end();
}

std::vector<Command> CCommandAI::GetOverlapQueued(const Command& c, const CCommandQueue& q) const
{
	std::vector<Command> overlaps;
	for (auto rit = q.rbegin(); rit != q.rend(); ++rit) {
		const Command& t = *rit;
		if (c.GetNumParams() != t.GetNumParams() || !SameKind(c, t))
			continue;
		const unsigned n = c.GetNumParams();
		bool overlap = false;
		if (n == 1)
			overlap = (c.GetParam(0) == t.GetParam(0));
		else if (n >= 3 && t.GetID() < 0)
			overlap = IsFootprintOverlap(DecodeBuilds(c, t));
		else if (n >= 3)
			overlap = IsNearPosition(t, c);
		if (overlap)
			overlaps.push_back(t);
	}
	return overlaps;
}

// Counts what it erases, including a wait directly behind a cancelled order, which would otherwise
// hold up the queue for nothing. A build order cancels every match, other orders just the newest.
// outFirst tells whether the front order was among them.
int CCommandAI::CancelCommands(const Command& c, CCommandQueue& q, bool& outFirst)
{
	outFirst = false;
	int count = 0;
	for (;;) {
		const auto found = GetCancelQueued(c, q);
		if (found == q.end())
			return count;
		auto ci = q.begin() + (found - q.begin());
		outFirst = outFirst || (ci == q.begin());
		++count;
		auto last = std::next(ci);
		if (last != q.end() && last->GetID() == CMD_WAIT) {
			eventHandler.UnitWaitCommandRemoved(owner, *last);
			++count;
			++last;
		}
		q.erase(ci, last);
		if (c.GetID() >= 0)
			return count;
	}
}

// Toggles a wait: at the front without SHIFT_KEY, at the back with it.
void CCommandAI::GiveWaitCommand(const Command& c)
{
	if (commandQue.empty()) {
		commandQue.push_back(c);
		return;
	}
	if ((c.GetOpts() & SHIFT_KEY) == 0) {
		if (commandQue.front().GetID() == CMD_WAIT) {
			eventHandler.UnitWaitCommandRemoved(owner, commandQue.front());
			commandQue.pop_front();
			return;
		}
		// Clearing inCommand makes the interrupted order start afresh, target included, once the
		// wait is gone.
		owner->DropCurrentAttackTarget();
		StopMove();
		targetDied = false;
		inCommand = 0;
		commandQue.push_front(c);
		return;
	}
	if (commandQue.back().GetID() != CMD_WAIT) {
		commandQue.push_back(c);
		return;
	}
	eventHandler.UnitWaitCommandRemoved(owner, commandQue.back());
	commandQue.pop_back();
	if (!commandQue.empty()) {
		SlowUpdate();
		return;
	}
	if (owner->GetGroup() == nullptr)
		eventHandler.SkirmishAIUnitIdle(owner);
	eventHandler.UnitIdle(owner);
}

// Ends the work on the front order but leaves it queued, so that another can be put before it. The
// queue must not be empty.
void CCommandAI::ShutDownFrontCommand()
{
	targetDied = false;
	inCommand = 0;
	SetOrderTarget(nullptr);
	const Command& front = commandQue.front();
	eventHandler.SkirmishAICommandFinished(owner, front);
	eventHandler.UnitCmdDone(owner, front);
	ClearTargetLock(front);
}

// The parameters are a position or tag, the id and the options of the inner order, then that
// order's own parameters. The inner order has to pass AllowedCommand itself.
void CCommandAI::ExecuteInsert(const Command& c, bool fromSynced)
{
	if (c.GetNumParams() < 3)
		return;
	Command newCmd(CommandParam::ToInt(c.GetParam(1)), static_cast<uint8_t>(CommandParam::ToUInt(c.GetParam(2))));
	for (unsigned i = 3; i < c.GetNumParams(); ++i)
		newCmd.PushParam(c.GetParam(i));
	if (!AllowedCommand(newCmd, fromSynced))
		return;

	CFactoryCAI* factory = dynamic_cast<CFactoryCAI*>(this);
	const bool buildQueue = (factory != nullptr && (c.GetOpts() & CONTROL_KEY) != 0);
	if (buildQueue && newCmd.GetID() != CMD_STOP && newCmd.GetID() != CMD_WAIT &&
	    (newCmd.GetID() >= 0 || factory->buildOptions.count(newCmd.GetID()) == 0))
		return;
	CCommandQueue& queue = (factory != nullptr && !buildQueue) ? factory->newUnitCommands : commandQue;

	std::size_t pos = 0;
	if ((c.GetOpts() & ALT_KEY) != 0) {
		// In 64 bits: a position of INT_MIN plus the size must not wrap.
		int64_t p = CommandParam::ToInt(c.GetParam(0));
		// Negative positions count from the end. In a queue of 3, -1 becomes 3, behind the last
		// order, and -4 becomes 0; 10 is clamped to 3.
		if (p < 0)
			p += int64_t(queue.size()) + 1;
		pos = static_cast<std::size_t>(std::clamp<int64_t>(p, 0, int64_t(queue.size())));
	} else {
		if (queue.empty())
			return;
		const uint32_t tag = CommandParam::ToUInt(c.GetParam(0));
		const auto it = std::find_if(queue.begin(), queue.end(), [tag](const Command& q) { return q.GetTag() == tag; });
		if (it == queue.end())
			return;
		pos = static_cast<std::size_t>(it - queue.begin()) + (((c.GetOpts() & RIGHT_MOUSE_KEY) != 0) ? 1 : 0);
	}

	if (buildQueue) {
		auto at = queue.begin() + std::ptrdiff_t(pos);
		factory->InsertBuildCommand(at, newCmd);
	} else {
		// Only the unit's own queue has a front order in progress, and it must be wound up before
		// another takes its place.
		if (!queue.empty() && pos == 0 && &queue == &commandQue)
			ShutDownFrontCommand();
		queue.insert(queue.begin() + pos, newCmd);
	}
	if (!owner->stunned)
		SlowUpdate();
}

void CCommandAI::ExecuteRemove(const Command& c)
{
	CFactoryCAI* factory = dynamic_cast<CFactoryCAI*>(this);
	const bool buildQueue = (factory != nullptr && (c.GetOpts() & CONTROL_KEY) != 0);
	CCommandQueue& queue = (factory != nullptr && !buildQueue) ? factory->newUnitCommands : commandQue;
	if (c.GetNumParams() == 0 || queue.empty())
		return;

	const bool byID = (c.GetOpts() & ALT_KEY) != 0;
	const bool savedRepeat = repeatOrders;
	// With repeat on, FinishCommand would append the removed order again, and the search below
	// would keep finding it.
	repeatOrders = false;
	bool active = false;

	for (unsigned p = 0; p < c.GetNumParams(); ++p) {
		const int v = CommandParam::ToInt(c.GetParam(p));
		if (buildQueue && !byID && v == 0)
			continue;
		for (;;) {
			auto it = std::find_if(queue.begin(), queue.end(), [&](const Command& q) {
				return byID ? (q.GetID() == v) : (q.GetTag() == static_cast<uint32_t>(v));
			});
			if (it == queue.end())
				break;
			if (it->GetID() == CMD_WAIT)
				eventHandler.UnitWaitCommandRemoved(owner, *it);
			if (buildQueue) {
				if (!factory->RemoveBuildCommand(it))
					queue.erase(it);
			} else if (factory == nullptr && it == queue.begin() && !active) {
				// The order in progress ends through FinishCommand, so its state is reset and its
				// end reported. That call changes the queue, hence the fresh search on each round.
				FinishCommand();
				active = true;
			} else {
				queue.erase(it);
			}
		}
	}
	repeatOrders = savedRepeat;
}
