// The command AI carrying out its front order in the unit's slow update:
// state switches, stop, attack with target tracking, repeat mode and the
// events of finished orders and idle units.
#include "LuaHosting/EventHandler.h"
#include "Sim/Features/FeatureHandler.h"
#include "Records/GlobalConstants.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/CommandAI/FactoryCAI.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/GlobalSynced.h"
#include "System/TarnelMath.h"

#include <algorithm>

namespace {
constexpr uint8_t LosInLos = 1;
constexpr uint8_t LosInRadar = 2;

bool IsMoveLike(int id)
{
	// Negative ids are build orders, and they count as moving the unit too.
	if (id < 0)
		return true;
	switch (id) {
	case CMD_MOVE:
	case CMD_PATROL:
	case CMD_FIGHT:
	case CMD_ATTACK:
	case CMD_AREA_ATTACK:
	case CMD_GUARD:
	case CMD_REPAIR:
	case CMD_LOAD_UNITS:
	case CMD_UNLOAD_UNITS:
	case CMD_UNLOAD_UNIT:
	case CMD_RECLAIM:
	case CMD_MANUALFIRE:
	case CMD_RESTORE:
	case CMD_RESURRECT:
	case CMD_CAPTURE:
		return true;
	default:
		return false;
	}
}
} // namespace

CUnit* CCommandAI::UnitFromParam(float param)
{
	const uint32_t id = CommandParam::ToUInt(param);
	if (id >= uint32_t(unitHandler->MaxUnits()))
		return nullptr;
	return unitHandler->GetUnit(int(id));
}

// Units and features share one number range in orders, with features starting at the unit limit.
// With a limit of 1000, parameter 1003 names feature 3, while 999 gives index -1 and so null.
CFeature* CCommandAI::FeatureFromParam(float param)
{
	if (featureHandler == nullptr)
		return nullptr;
	// in 64 bits: the unit limit subtracted from any 32-bit id stays in range
	const int64_t index = int64_t(CommandParam::ToInt(param)) - unitHandler->MaxUnits();
	if (index < 0 || index >= int64_t(featureHandler->GetFeatures().size()))
		return nullptr;
	return featureHandler->GetFeature(static_cast<int>(index));
}

// Works on the front order and is re-entered from FinishCommand, so the next order can start
// within the same call. c refers into the queue, so it must not be read again once FinishCommand
// has popped the front.
void CCommandAI::SlowUpdate()
{
	if (gs->paused || commandQue.empty())
		return;
	Command& c = commandQue.front();
	switch (c.GetID()) {
	case CMD_STOP:
		ExecuteStop(c);
		return;
	// A wait is not finished here, so it holds back the orders behind it until it is taken out of
	// the queue.
	case CMD_WAIT:
		return;
	case CMD_ATTACK:
	case CMD_MANUALFIRE:
		ExecuteAttack(c);
		return;
	case CMD_SELFD:
		// A second self-destruct order calls off a running countdown. A setting of 5 starts it at
		// 11, and even a setting of 0 starts it at 1, since 0 means that none is running.
		if (owner->selfDCountdown != 0)
			owner->selfDCountdown = 0;
		else if (owner->unitDef->canSelfDestruct)
			owner->selfDCountdown = owner->unitDef->selfDestructCountdown * 2 + 1;
		FinishCommand();
		return;
	default:
		break;
	}
	if (ExecuteStateCommand(c)) {
		FinishCommand();
		return;
	}
	// A copy: a Lua client may edit the queue while it answers.
	const Command offered(c);
	if (eventHandler.CommandFallback(owner, offered))
		FinishCommand();
}

// Carries out orders that need no place in the queue: GiveAllowedCommand tries it before queueing,
// SlowUpdate for the front order. False, for another id or for a parameter that on/off, cloak or
// repeat does not accept, leaves the order to the caller.
bool CCommandAI::ExecuteStateCommand(const Command& c)
{
	const float p0 = c.GetParam(0);
	switch (c.GetID()) {
	case CMD_FIRE_STATE:
		owner->fireState = CommandParam::ToInt(p0);
		break;
	case CMD_MOVE_STATE:
		owner->moveState = CommandParam::ToInt(p0);
		break;
	case CMD_ONOFF:
		if (p0 == 1.0f)
			owner->Activate();
		else if (p0 == 0.0f)
			owner->Deactivate();
		else
			return false;
		break;
	case CMD_CLOAK:
		if (p0 != 1.0f && p0 != 0.0f)
			return false;
		owner->wantCloak = (p0 == 1.0f);
		break;
	case CMD_REPEAT:
		if (p0 != 1.0f && p0 != 0.0f)
			return false;
		repeatOrders = (p0 == 1.0f);
		break;
	case CMD_TRAJECTORY:
		owner->useHighTrajectory = (p0 != 0.0f);
		break;
	case CMD_STOCKPILE:
		ExecuteStockpile(c);
		return true;
	default:
		if (nonQueingCommands.count(c.GetID()) == 0)
			return false;
		// A game's own switch: Lua carries it out, whatever it answers.
		eventHandler.CommandFallback(owner, c);
		return true;
	}
	for (unsigned i = 0; i < possibleCommands.size(); ++i) {
		if (possibleCommands[i]->id == c.GetID()) {
			UpdateCommandDescription(i, c);
			break;
		}
	}
	eventHandler.UnitPossibleCommandsChanged(owner);
	return true;
}

void CCommandAI::ExecuteStockpile(const Command& c)
{
	if (stockpileWeapon == nullptr)
		return;
	// The keys multiply: shift gives 5, control 20, both 100, and the right button turns the sign.
	// With 3 queued, right button and shift give max(0, 3 - 5) = 0.
	int change = ((c.GetOpts() & RIGHT_MOUSE_KEY) != 0) ? -1 : 1;
	if ((c.GetOpts() & SHIFT_KEY) != 0)
		change *= 5;
	if ((c.GetOpts() & CONTROL_KEY) != 0)
		change *= 20;
	stockpileWeapon->numStockpileQued = std::max(0, stockpileWeapon->numStockpileQued + change);
	UpdateStockpileIcon();
}

void CCommandAI::FinishCommand()
{
	// Copied because the pop destroys the front order, while the repeat, the events and
	// ClearTargetLock still need it.
	const Command cmd = commandQue.front();
	const int id = cmd.GetID();
	// The repeated order is appended before the front is popped, so a lone order in repeat mode
	// does not leave the queue empty and cause idle events.
	if (repeatOrders && id != CMD_STOP && id != CMD_PATROL && (cmd.GetOpts() & INTERNAL_ORDER) == 0)
		commandQue.push_back(cmd);
	commandQue.pop_front();

	targetDied = false;
	inCommand = 0;
	SetOrderTarget(nullptr);

	eventHandler.SkirmishAICommandFinished(owner, cmd);
	eventHandler.UnitCmdDone(owner, cmd);
	ClearTargetLock(cmd);

	if (commandQue.empty()) {
		if (owner->GetGroup() == nullptr)
			eventHandler.SkirmishAIUnitIdle(owner);
		eventHandler.UnitIdle(owner);
	}
	// Orders that finish at once would otherwise recurse through the whole queue in one frame.
	// While a dying object's listeners hear of it, the owner's target and weapons may still
	// name that half-destroyed object: the next order starts at the next slow update.
	if (lastFinishCommand != gs->frameNum && !hearingOfDeath) {
		// Set before SlowUpdate, because that call may finish the next order and come back here;
		// the nested call then finds this frame taken and starts nothing more.
		lastFinishCommand = gs->frameNum;
		if (!owner->stunned)
			SlowUpdate();
	}
}

void CCommandAI::NotifyCommandFinished(const Command& c) const
{
	eventHandler.SkirmishAICommandFinished(owner, c);
}

void CCommandAI::ClearTargetLock(const Command& c)
{
	if ((c.GetID() == CMD_ATTACK || c.GetID() == CMD_MANUALFIRE) && (c.GetOpts() & META_KEY) == 0)
		owner->DropCurrentAttackTarget();
}

void CCommandAI::ExecuteStop(Command& c)
{
	(void)c;
	owner->DropCurrentAttackTarget();
	for (CWeapon* w : owner->weapons)
		w->DropCurrentTarget();
	FinishCommand();
}

// The first call for an order picks the target and sets inCommand; later calls find it set and
// decide whether the attack is over. Manual fire stores CMD_ATTACK there as well, so both ids
// share this path.
void CCommandAI::ExecuteAttack(Command& c)
{
	const bool userTarget = (c.GetOpts() & INTERNAL_ORDER) == 0;
	const bool manualFire = (c.GetID() == CMD_MANUALFIRE);
	if (inCommand == CMD_ATTACK) {
		const bool ended =
		    targetDied || (c.GetNumParams() == 1 && UpdateTargetLostTimer(CommandParam::ToUInt(c.GetParam(0))) == 0);
		if (!ended) {
			// ALT_KEY keeps the unit on a target that SkipParalyzeTarget would let it leave.
			if ((c.GetOpts() & ALT_KEY) != 0 || !SkipParalyzeTarget(orderTarget))
				return;
		}
		FinishCommand();
		return;
	}
	if (c.GetNumParams() == 1) {
		CUnit* target = UnitFromParam(c.GetParam(0));
		if (target == nullptr || target == owner ||
		    (target->transporter != nullptr && !modInfo.targetableTransportedUnits)) {
			FinishCommand();
			return;
		}
		SetOrderTarget(target);
		owner->AttackUnit(target, userTarget, manualFire);
		inCommand = CMD_ATTACK;
		return;
	}
	owner->AttackGround(c.GetPos(0), userTarget, manualFire);
	inCommand = CMD_ATTACK;
}

// Counts down the slow updates for which a mobile target has been out of radar; 0 means lost.
// Radar contact refills the timer, so the misses must come in a row. The field itself may fall
// below zero, the result does not.
int CCommandAI::UpdateTargetLostTimer(unsigned targetUnitID)
{
	const CUnit* target =
	    (targetUnitID < unsigned(unitHandler->MaxUnits())) ? unitHandler->GetUnit(int(targetUnitID)) : nullptr;
	if (target == nullptr) {
		targetLostTimer = 0;
		return 0;
	}
	const bool inRadar =
	    owner->allyteam >= 0 && owner->allyteam < MAX_TEAMS && (target->losStatus[owner->allyteam] & LosInRadar) != 0;
	if (target->unitDef->IsImmobileUnit() || inRadar)
		targetLostTimer = TargetLostSlowUpdates;
	else
		--targetLostTimer;
	return std::max(targetLostTimer, 0);
}

// Lets a unit whose first weapon paralyzes leave a target it can see is stunned already, provided
// a move-like order waits behind the front one. Without such an order it goes on attacking.
bool CCommandAI::SkipParalyzeTarget(const CUnit* target) const
{
	if (target == nullptr || owner->weapons.empty())
		return false;
	const WeaponDef* wd = owner->weapons[0]->weaponDef;
	if (wd == nullptr || !wd->paralyzer)
		return false;
	const bool inLos =
	    owner->allyteam >= 0 && owner->allyteam < MAX_TEAMS && (target->losStatus[owner->allyteam] & LosInLos) != 0;
	return inLos && target->stunned && HasMoreMoveCommands(true);
}

bool CCommandAI::HasMoreMoveCommands(bool skipFirst) const
{
	auto it = commandQue.begin();
	if (skipFirst && it != commandQue.end())
		++it;
	return std::any_of(it, commandQue.end(), [](const Command& c) { return IsMoveLike(c.GetID()); });
}

// Looks at the front order alone; a negative cmdID asks for any build order, not for that one.
bool CCommandAI::HasCommand(int cmdID) const
{
	if (commandQue.empty())
		return false;
	if (cmdID < 0)
		return commandQue.front().GetID() < 0;
	return commandQue.front().GetID() == cmdID;
}

// The decision is gathered in nextOrder and acted on last, so the fired event precedes the finish
// events and c is not read after the queue has changed.
void CCommandAI::WeaponFired(CWeapon* weapon, bool searchForNewTarget, bool weaponFired)
{
	if (inCommand != CMD_ATTACK || commandQue.empty())
		return;
	const Command& c = commandQue.front();
	const bool meta = (c.GetOpts() & META_KEY) != 0;
	bool nextOrder = false;
	if (searchForNewTarget) {
		if (weapon->weaponDef->manualfire)
			nextOrder = !meta;
		else if (weapon->noAutoTarget && c.GetID() == CMD_ATTACK && c.GetNumParams() >= 3 && !meta)
			nextOrder = HasMoreMoveCommands(true);
		// Overrides the choice above: an area attack goes on as long as another target or position
		// is found.
		if (c.GetID() == CMD_AREA_ATTACK)
			nextOrder = !SelectNewAreaAttackTargetOrPos(c);
	}
	if (weaponFired)
		eventHandler.SkirmishAIWeaponFired(owner, weapon->weaponDef);
	if (nextOrder)
		FinishCommand();
}

// pred receives null when the parameter names no unit and must cope with it, as the one in
// StopAttackingAllyTeam does.
void CCommandAI::StopAttackingTargetIf(const std::function<bool(const CUnit*)>& pred)
{
	for (auto it = commandQue.begin(); it != commandQue.end();) {
		const bool attack = (it->GetID() == CMD_ATTACK || it->GetID() == CMD_FIGHT) && it->GetNumParams() == 1;
		if (attack && pred(UnitFromParam(it->GetParam(0))))
			it = commandQue.erase(it);
		else
			++it;
	}
}

void CCommandAI::StopAttackingAllyTeam(int allyTeam)
{
	StopAttackingTargetIf([allyTeam](const CUnit* u) { return u != nullptr && u->allyteam == allyTeam; });
}

CCommandQueue& CCommandAI::EditedQueue(bool buildQueue)
{
	CFactoryCAI* factory = dynamic_cast<CFactoryCAI*>(this);
	return (factory != nullptr && !buildQueue) ? factory->newUnitCommands : commandQue;
}

void CCommandAI::DependentDied(CObject* o)
{
	if (o == orderTarget && o != nullptr) {
		orderTarget = nullptr;
		targetDied = true;
	}
	const auto dep = commandDeathDependences.find(o->GetSyncID());
	if (dep == commandDeathDependences.end() || dep->second != o)
		return;
	// A dying object is no unit or feature any more when its listeners hear of it: its
	// handler tells the id that orders name it by.
	const int32_t refID = CSolidObject::deletingRefID;
	commandDeathDependences.erase(dep);
	if (o == owner || refID < 0)
		return;

	// This must be the queue that ExecuteRemove picks for an order without CONTROL_KEY, because
	// the tag found here is looked up there.
	CCommandQueue& queue = EditedQueue(false);
	// Holds hearingOfDeath for the rest of the function and clears it on every way out, so a
	// removal below cannot make FinishCommand start the next order.
	struct Hearing {
		bool& flag;
		explicit Hearing(bool& f) : flag(f) { flag = true; }
		~Hearing() { flag = false; }
	} const hearing(hearingOfDeath);
	uint32_t lastTag = 0;
	// A removal invalidates the iterators, so each pass searches anew. Meeting the same tag twice
	// in a row means the removal had no effect, and the loop ends instead of spinning.
	for (bool firstPass = true;; firstPass = false) {
		const auto it = std::find_if(queue.begin(), queue.end(), [refID](const Command& c) {
			int cpos = 0;
			return c.IsObjectCommand(cpos) && c.GetParam(cpos) == static_cast<float>(refID);
		});
		if (it == queue.end())
			return;
		const uint32_t tag = it->GetTag();
		if (!firstPass && tag == lastTag)
			return;
		lastTag = tag;
		ExecuteRemove(Command(CMD_REMOVE, 0, static_cast<float>(tag)));
	}
}

// Sends the unit back to the nearest point of its fight line. The queue must not be empty. More
// than five parameters mean that the front order already starts with a return point, which is then
// overwritten.
void CCommandAI::PushOrUpdateReturnFight(const float3& cmdPos1, const float3& cmdPos2)
{
	const float3 r = ClosestPointOnLine(cmdPos1, cmdPos2, owner->pos);
	Command& front = commandQue.front();
	if (front.GetNumParams() > 5) {
		front.SetParam(0, r.x);
		front.SetParam(1, r.y);
		front.SetParam(2, r.z);
		return;
	}
	// If the front order holds just its goal (900, 0, 500), it stays behind the new order, whose
	// six parameters are the return point and then that goal.
	Command fight(CMD_FIGHT, front.GetOpts(), r);
	fight.PushPos(front.GetPos(0));
	commandQue.push_front(fight);
}
