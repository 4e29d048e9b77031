// The mobile command AI's life and its movement orders: construction with its
// menu entries, accepting and finishing orders, the slow update's dispatch,
// moves, patrols and fights, and the command proposed under the cursor.
#include "Sim/Units/CommandAI/MobileCAI.h"

#include "Map/ReadMap.h"
#include "Sim/MoveTypes/AAirMoveType.h"
#include "Sim/MoveTypes/HoverAirMoveType.h"
#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Weapons/TorpedoLauncher.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/GlobalSynced.h"
#include "System/GlobalRNG.h"
#include "System/Log/ILog.h"
#include "System/TarnelMath.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

// preparedFight is registered as ignored, not as a member: it holds a search result for one frame,
// and PrepareFightSearch makes it anew.
CR_BIND_DERIVED(CMobileCAI, CCommandAI)
CR_REG_METADATA(CMobileCAI,
                (CR_MEMBER(lastBuggerGoalPos), CR_MEMBER(lastUserGoal), CR_MEMBER(commandPos1), CR_MEMBER(commandPos2),
                 CR_MEMBER(buggerOffPos), CR_MEMBER(buggerOffRadius), CR_MEMBER(repairBelowHealth), CR_MEMBER(tempOrder),
                 CR_MEMBER(slowGuard), CR_MEMBER(moveDir), CR_MEMBER(cancelDistance), CR_MEMBER(lastCommandFrame),
                 CR_MEMBER(lastCloseInTry), CR_MEMBER(lastBuggerOffTime), CR_MEMBER(buggerOffAttempts),
                 CR_MEMBER(lastIdleCheck), CR_IGNORED_ADDED(preparedFight)))

namespace {
/// The log line of a patrol or fight order with too few parameters.
void LogTooFewParams(const char* func, const CUnit* owner, const Command& c)
{
	LOG_L(L_ERROR, "[MobileCAI::%s][f=%d][id=%d][#c.params=%d min=3]", func, gs->frameNum, owner->id,
	      static_cast<int>(c.GetNumParams()));
}
} // namespace

CMobileCAI::CMobileCAI()
{
	// the saved value replaces this one; the move type is not known while loading
	cancelDistance = MinCancelDistance;
}

CMobileCAI::CMobileCAI(CUnit* owner) : CCommandAI(owner)
{
	if (owner == nullptr)
		return;
	lastUserGoal = owner->pos;
	// Takes one number from gsRNG, so adding, dropping or moving this call shifts the numbers that
	// later users of the generator get.
	moveDir = gsRNG.NextFloat() > 0.5f;
	CalculateCancelDistance();
	AddMenuEntries();
	UpdateNonQueueingCommands();
}

CMobileCAI::~CMobileCAI()
{
	if (owner != nullptr)
		SetTransportee(nullptr);
}

void CMobileCAI::AddMenuEntries()
{
	const UnitDef* ud = owner->unitDef;
	std::vector<SCommandDescription> entries;
	SCommandDescription loadOnto =
	    SCommandDescription::MenuEntry(CMD_LOAD_ONTO, SCommandDescription::ICON_UNIT, "loadonto", "Load units",
	                                   ": Sets the unit to load itself onto a transport");
	loadOnto.hidden = true;
	entries.push_back(std::move(loadOnto));
	if (ud->canMove)
		entries.push_back(SCommandDescription::MenuEntry(CMD_MOVE, SCommandDescription::ICON_FRONT, "move", "Move",
		                                                 ": Order the unit to move to a position", {"1000000"}));
	if (ud->canPatrol)
		entries.push_back(SCommandDescription::MenuEntry(CMD_PATROL, SCommandDescription::ICON_MAP, "patrol", "Patrol",
		                                                 ": Order the unit to patrol to one or more waypoints"));
	if (ud->canFight)
		entries.push_back(SCommandDescription::MenuEntry(CMD_FIGHT, SCommandDescription::ICON_FRONT, "fight", "Fight",
		                                                 ": Order the unit to take action while moving to a position"));
	if (ud->canGuard)
		entries.push_back(
		    SCommandDescription::MenuEntry(CMD_GUARD, SCommandDescription::ICON_UNIT, "guard", "Guard",
		                                   ": Order a unit to guard another unit and attack units attacking it"));
	if (ud->canFly) {
		// The first parameter is the selected mode, the others are the labels of modes 0 to 3.
		// GiveAircraftModeCommand turns those modes into 0, 0.3, 0.5 and 0.8, so the two lists
		// must stay in step.
		SCommandDescription repair = SCommandDescription::MenuEntry(
		    CMD_AUTOREPAIRLEVEL, SCommandDescription::ICON_MODE, "autorepairlevel", "Repair level",
		    ": Sets at which health level an aircraft will try to find a repair pad",
		    {"1", "LandAt 0", "LandAt 30", "LandAt 50", "LandAt 80"});
		repair.queueing = false;
		entries.push_back(std::move(repair));
		SCommandDescription idle =
		    SCommandDescription::MenuEntry(CMD_IDLEMODE, SCommandDescription::ICON_MODE, "idlemode", "Land mode",
		                                   ": Sets what aircraft will do on idle", {"1", " Fly ", "Land"});
		idle.queueing = false;
		entries.push_back(std::move(idle));
	}
	if (ud->IsTransportUnit()) {
		entries.push_back(SCommandDescription::MenuEntry(
		    CMD_LOAD_UNITS, SCommandDescription::ICON_UNIT_OR_AREA, "loadunits", "Load units",
		    ": Sets the transport to load a unit or units within an area"));
		entries.push_back(SCommandDescription::MenuEntry(CMD_UNLOAD_UNITS, SCommandDescription::ICON_AREA,
		                                                 "unloadunits", "Unload units",
		                                                 ": Sets the transport to unload units in an area"));
	}
	for (SCommandDescription& cd : entries)
		possibleCommands.push_back(commandDescriptionCache.GetPtr(std::move(cd)));
}

// The result is a squared distance, compared with another squared distance in ExecuteMove: a turn
// radius of 40 gives (40 + 16) * (40 + 16) = 3136, which is then held between the two limits. The
// upper limit is tested before int(d), since converting a float too large for int is undefined.
void CMobileCAI::CalculateCancelDistance()
{
	const AMoveType* mt = owner->moveType;
	const float r = (mt != nullptr) ? mt->CalcStaticTurnRadius() : 0.0f;
	const float d = (r + 16.0f) * (r + 16.0f);
	// NaN (a speed Lua broke) takes the floor, like every other value below it
	if (!(d > float(MinCancelDistance)))
		cancelDistance = MinCancelDistance;
	else if (d > float(MaxCancelDistance))
		cancelDistance = MaxCancelDistance;
	else
		cancelDistance = int(d);
}

// Rewrites the goal of the front MOVE in place, so the order keeps its tag, options and place in
// the queue. Another front order or an empty queue gives false and changes nothing.
bool CMobileCAI::SetFrontMoveCommandPos(const float3& pos)
{
	if (commandQue.empty() || commandQue.front().GetID() != CMD_MOVE)
		return false;
	Command& c = commandQue.front();
	c.SetParam(0, pos.x);
	c.SetParam(1, pos.y);
	c.SetParam(2, pos.z);
	return true;
}

float CMobileCAI::SqDistance2D(const float3& pos) const
{
	return (float3(owner->pos) - pos).SqLength2D();
}

void CMobileCAI::GiveCommandReal(const Command& c, bool fromSynced)
{
	Command cmd(c);
	if (!AllowedCommand(cmd, fromSynced))
		return;
	if (GiveAircraftModeCommand(cmd))
		return;
	// A queueing order without SHIFT replaces what the unit is doing, so the temporary state, the
	// transportee and the slow guard are dropped before the order is taken. SHIFT orders and mode
	// switches leave them alone.
	if ((cmd.GetOpts() & SHIFT_KEY) == 0 && nonQueingCommands.count(cmd.GetID()) == 0) {
		tempOrder = false;
		SetTransportee(nullptr);
		StopSlowGuard();
	}
	GiveAllowedCommand(cmd, true);
}

// True means the order was dealt with here and goes no further, also when it lacks its parameter.
// Units with a path type, units that cannot fly and other commands get false and take the normal
// way.
bool CMobileCAI::GiveAircraftModeCommand(const Command& c)
{
	const UnitDef* ud = owner->unitDef;
	const int id = c.GetID();
	if (ud->pathType != -1 || !ud->canFly || (id != CMD_AUTOREPAIRLEVEL && id != CMD_IDLEMODE))
		return false;
	if (c.GetNumParams() == 0)
		return true;
	const int mode = CommandParam::ToInt(c.GetParam(0));
	AMoveType* regular = (owner->prevMoveType != nullptr) ? owner->prevMoveType : owner->moveType;
	if (id == CMD_AUTOREPAIRLEVEL) {
		constexpr float Levels[] = {0.0f, 0.3f, 0.5f, 0.8f};
		if (mode >= 0 && mode < 4)
			repairBelowHealth = Levels[mode];
	} else if (AAirMoveType* air = dynamic_cast<AAirMoveType*>(regular); air != nullptr) {
		air->autoLand = (mode == 1);
		if (!owner->beingBuilt) {
			if (air->autoLand)
				air->Land();
			else
				air->Takeoff();
		}
	}
	for (unsigned i = 0; i < possibleCommands.size(); ++i) {
		if (possibleCommands[i]->id == id) {
			UpdateCommandDescription(i, c);
			break;
		}
	}
	NotifyPossibleCommandChange();
	return true;
}

void CMobileCAI::FinishCommand()
{
	SetTransportee(nullptr);
	// Done before the base class call, which retires the front order. Orders marked
	// INTERNAL_ORDER, such as the fight ExecutePatrol makes, leave lastUserGoal alone here.
	if (!commandQue.empty() && (commandQue.front().GetOpts() & INTERNAL_ORDER) == 0)
		lastUserGoal = owner->pos;
	tempOrder = false;
	StopSlowGuard();
	CCommandAI::FinishCommand();

	// Tested after the base class call, when the queue shows what is left. A hovering transport
	// with no more orders is told to stop and gets its original height back.
	if (!owner->unitDef->IsTransportUnit() || !commandQue.empty())
		return;
	if (CHoverAirMoveType* hover = dynamic_cast<CHoverAirMoveType*>(owner->moveType); hover != nullptr) {
		hover->wantToStop = true;
		hover->wantedHeight = hover->orgWantedHeight;
	}
}

void CMobileCAI::ExecuteStop(Command& c)
{
	StopMove();
	CCommandAI::ExecuteStop(c);
}

void CMobileCAI::StopMove()
{
	if (owner->moveType != nullptr)
		owner->moveType->StopMoving(false, false, false);
}

void CMobileCAI::SetGoal(const float3& pos, const float3& curPos, float goalRadius)
{
	(void)curPos;
	AMoveType* mt = owner->moveType;
	if (mt == nullptr || mt->IsMovingTowards(pos, goalRadius, true))
		return;
	mt->StartMoving(pos, goalRadius);
}

void CMobileCAI::SetGoal(const float3& pos, const float3& curPos, float goalRadius, float speed)
{
	(void)curPos;
	AMoveType* mt = owner->moveType;
	if (mt == nullptr || mt->IsMovingTowards(pos, goalRadius, true))
		return;
	mt->StartMoving(pos, goalRadius, speed);
}

void CMobileCAI::SlowUpdate()
{
	if (gs->paused)
		return;
	if (commandQue.empty()) {
		MobileAutoGenerateTarget();
		// a generated attack starts at the next slow update
		if (commandQue.empty() || commandQue.front().GetID() == CMD_ATTACK)
			return;
	}
	// A command with time-out 900 still runs in frame 900 and is ended from frame 901 on. The
	// queue cannot be empty here, as the block above returns if nothing was generated.
	if (gs->frameNum > commandQue.front().GetTimeOut()) {
		StopMoveAndFinishCommand();
		return;
	}
	Execute();
}

void CMobileCAI::SlowUpdateOncePerFrame()
{
	if (lastCommandFrame == gs->frameNum)
		return;
	// Set before the call: SlowUpdate can come back here through ExecuteFight, and the nested call
	// then returns at once, so this path runs at most once a frame.
	lastCommandFrame = gs->frameNum;
	SlowUpdate();
}

// The queue must not be empty. LOAD_UNITS and the unload orders, given to a unit that is no
// transport, fall through to the base class like the ids not listed.
void CMobileCAI::Execute()
{
	Command& c = commandQue.front();
	const bool transport = owner->unitDef->IsTransportUnit();
	switch (c.GetID()) {
	case CMD_MOVE:
		ExecuteMove(c);
		return;
	case CMD_PATROL:
		ExecutePatrol(c);
		return;
	case CMD_FIGHT:
		ExecuteFight(c);
		return;
	case CMD_GUARD:
		ExecuteGuard(c);
		return;
	case CMD_LOAD_ONTO:
		ExecuteLoadOnto(c);
		return;
	case CMD_LOAD_UNITS:
		if (transport) {
			ExecuteLoadUnits(c);
			return;
		}
		break;
	case CMD_UNLOAD_UNITS:
		if (transport) {
			ExecuteUnloadUnits(c);
			return;
		}
		break;
	case CMD_UNLOAD_UNIT:
		if (transport) {
			ExecuteUnloadUnit(c);
			return;
		}
		break;
	default:
		break;
	}
	CCommandAI::SlowUpdate();
}

// Also does the moving for ExecuteFight, so c need not be a MOVE. Finishing can remove the order c
// refers to, so nothing here reads c after that.
void CMobileCAI::ExecuteMove(Command& c)
{
	AMoveType* mt = owner->moveType;
	if (mt == nullptr) {
		FinishCommand();
		return;
	}
	const float3 goal = c.GetPos(0);
	const float sqDist = SqDistance2D(goal);
	if (!mt->IsMovingTowards(goal, mt->GetGoalRadius(0.0f), false))
		SetGoal(goal, owner->pos, 8.0f);

	const float arrival = mt->GetGoalRadius(1.0f);
	if (sqDist < arrival * arrival || mt->IsAtGoal()) {
		if (!HasMoreMoveCommands(true))
			StopMove();
		FinishCommand();
		return;
	}
	if (mt->GetProgressState() == AMoveType::Failed) {
		StopMoveAndFinishCommand();
		return;
	}
	// Near enough to the goal, the order may end early so that the unit goes on into the next move
	// without halting. Both sides are squared: a cancelDistance of 1024 means within 32.
	if (sqDist >= float(cancelDistance))
		return;
	const int id = c.GetID();
	// An internal MOVE runs on to its goal, but internal fights and attacks may still be cut
	// short, among them the fights ExecutePatrol makes.
	const bool runsToGoal =
	    (c.GetOpts() & INTERNAL_ORDER) != 0 && id != CMD_FIGHT && id != CMD_ATTACK && id != CMD_AREA_ATTACK;
	if (!runsToGoal && HasMoreMoveCommands(true))
		FinishCommand();
}

// Keeps a patrol going round by sending the order to the back and fighting towards its position:
// PATROL A, PATROL B becomes FIGHT A, PATROL B, PATROL A. The order is copied first because
// pop_front destroys the entry c refers to, and ExecuteFight is handed the queue's new front
// instead.
void CMobileCAI::ExecutePatrol(Command& c)
{
	if (c.GetNumParams() < 3) {
		LogTooFewParams("ExecutePatrol", owner, c);
		return;
	}
	const Command patrol(c);
	commandQue.push_back(patrol);
	commandQue.pop_front();
	Command fight(CMD_FIGHT, static_cast<uint8_t>(patrol.GetOpts() | INTERNAL_ORDER), patrol.GetPos(0));
	commandQue.push_front(fight);

	NotifyCommandFinished(Command(CMD_PATROL));
	ExecuteFight(commandQue.front());
}

void CMobileCAI::ExecuteFight(Command& c)
{
	// One parameter means a unit id, not a position. If the first weapon refuses orderTarget, the
	// closest valid target takes its place in the order, provided the weapon accepts that one, and
	// inCommand is reset before ExecuteAttack runs.
	if (c.GetNumParams() == 1) {
		if (owner->weapons.empty()) {
			if (tempOrder) {
				tempOrder = false;
				inCommand = CMD_FIGHT;
			}
			LogTooFewParams("ExecuteFight", owner, c);
			return;
		}
		CWeapon* first = owner->weapons[0];
		if (orderTarget != nullptr && !first->Attack(SWeaponTarget(orderTarget, false))) {
			CUnit* other = CGameHelper::GetClosestValidTarget(owner->pos, owner->maxRange, owner->allyteam, this);
			if (other != nullptr && first->Attack(SWeaponTarget(other, false))) {
				c.SetParam(0, static_cast<float>(other->id));
				inCommand = 0;
			}
		}
		ExecuteAttack(c);
		return;
	}
	// A tempOrder still set here means the fight was interrupted by an attack of its own; it goes
	// on along its line and does not count as fresh below.
	if (tempOrder) {
		inCommand = CMD_FIGHT;
		tempOrder = false;
	}
	if (c.GetNumParams() < 3) {
		LogTooFewParams("ExecuteFight", owner, c);
		return;
	}
	FollowFightLine(c, inCommand == 0, commandPos1, commandPos2);
	if (inCommand == 0) {
		inCommand = CMD_FIGHT;
		lastUserGoal = commandPos2;
	}

	const UnitDef* ud = owner->unitDef;
	if (ud->canAttack && owner->fireState >= CUnit::FIRESTATE_FIREATWILL && !owner->weapons.empty()) {
		const float3 nearest = ClosestPointOnLine(commandPos1, commandPos2, owner->pos);
		if (CUnit* enemy = FightTarget(nearest, FightSearchRadius()); enemy != nullptr) {
			// Pushed before the attack so that the unit has a fight to return to once the attack
			// is over. The attack takes its options from the queue's front, which may by now be
			// that return fight and not c.
			PushOrUpdateReturnFight(commandPos1, commandPos2);
			Command attack(CMD_ATTACK, commandQue.front().GetOpts(), static_cast<float>(enemy->id));
			commandQue.push_front(attack);
			inCommand = 0;
			tempOrder = true;
			SlowUpdateOncePerFrame();
			return;
		}
	}
	ExecuteMove(c);
}

// Sets the line the fight follows. Six parameters carry their own start, read when fresh; with
// fewer, the start is the point of the earlier line nearest the unit, or the unit itself if that
// is over 96 away (100 off: 10000 > 9216). pos2 is replaced last because the projection needs the
// old one. ExecuteFight passes the members, PrepareFightSearch passes copies.
void CMobileCAI::FollowFightLine(const Command& c, bool fresh, float3& pos1, float3& pos2) const
{
	if (c.GetNumParams() >= 6) {
		if (fresh)
			pos1 = c.GetPos(3);
	} else {
		pos1 = ClosestPointOnLine(pos1, pos2, owner->pos);
		if (SqDistance2D(pos1) > 96.0f * 96.0f)
			pos1 = owner->pos;
	}
	if (fresh)
		pos2 = c.GetPos(0);
}

// The margin grows with the square of the move state: 0 adds nothing to the weapon range, 1 adds
// 100, 2 adds 400.
float CMobileCAI::FightSearchRadius() const
{
	const float moveState = float(owner->moveState);
	return owner->maxRange + 100.0f * moveState * moveState;
}

// Foretells whether the coming turn will reach the search in ExecuteFight, by repeating tests that
// SlowUpdate and ExecuteFight make; a change there belongs here too. A needless no costs just
// time, as FightTarget then searches itself.
bool CMobileCAI::HasFightSearchToPrepare() const
{
	if (gs->paused || commandQue.empty())
		return false;
	// Mostly the fight comes back once an attack it pushed ended with its target's death: the
	// turn finishes the attack and runs the fight next, with a fresh state.
	const bool afterAttack = commandQue.front().GetID() == CMD_ATTACK && targetDied && commandQue.size() >= 2;
	const Command& c = afterAttack ? commandQue[1] : commandQue.front();
	if (c.GetID() != CMD_FIGHT || c.GetNumParams() < 3 || gs->frameNum > c.GetTimeOut())
		return false;
	const UnitDef* ud = owner->unitDef;
	if (!ud->canAttack || owner->fireState < CUnit::FIRESTATE_FIREATWILL || owner->weapons.empty())
		return false;
	// A holding unit's validity test turns the unit and its weapons for a moment; a torpedo
	// launcher's reads its muzzle, which its unit's own turn may move first.
	if (owner->moveState == CUnit::MOVESTATE_HOLDPOS)
		return false;
	return std::none_of(owner->weapons.begin(), owner->weapons.end(),
	                    [](const CWeapon* w) { return dynamic_cast<const CTorpedoLauncher*>(w) != nullptr; });
}

void CMobileCAI::PrepareFightSearch(int thread, unsigned writes)
{
	// The old result is made unusable first, and the frame number is written last, once key and
	// target are complete. An early return thus leaves nothing that FightTarget would take.
	preparedFight.frame = -1;
	if (!HasFightSearchToPrepare())
		return;
	const bool afterAttack = commandQue.front().GetID() == CMD_ATTACK && targetDied && commandQue.size() >= 2;
	const Command& c = afterAttack ? commandQue[1] : commandQue.front();
	// The line as ExecuteFight leaves it before its search: a key only, compared bit for bit
	// with the circle the turn searches.
	const int fightState = afterAttack ? 0 : (tempOrder ? CMD_FIGHT : inCommand);
	float3 pos1 = commandPos1;
	float3 pos2 = commandPos2;
	FollowFightLine(c, fightState == 0, pos1, pos2);
	preparedFight.centre = ClosestPointOnLine(pos1, pos2, owner->pos);
	preparedFight.radius = FightSearchRadius();
	preparedFight.writes = writes;
	preparedFight.terrain = CReadMap::GetSyncedTerrainRevision();
	preparedFight.allyTeam = owner->allyteam;
	preparedFight.moveState = owner->moveState;
	preparedFight.target = CGameHelper::GetClosestValidTargetOnThread(preparedFight.centre, preparedFight.radius,
	                                                                  owner->allyteam, this, thread);
	preparedFight.frame = gs->frameNum;
}

// Takes the prepared target if its whole key still matches: frame, write count, terrain, allyteam,
// move state and circle. Centre and radius are compared by their bits, so a radius of 0.0 would
// not match -0.0; a mismatch leads to a fresh search.
CUnit* CMobileCAI::FightTarget(const float3& centre, float radius)
{
	const PreparedFightSearch& p = preparedFight;
	const bool prepared = p.frame == gs->frameNum && gs->searchedWritesCounted && p.writes == gs->searchedWrites &&
	                      p.terrain == CReadMap::GetSyncedTerrainRevision() && p.allyTeam == owner->allyteam &&
	                      p.moveState == owner->moveState && p.centre.binarySame(centre) &&
	                      std::bit_cast<uint32_t>(p.radius) == std::bit_cast<uint32_t>(radius);
	if (!prepared)
		return CGameHelper::GetClosestValidTarget(centre, radius, owner->allyteam, this);
#if defined(TARNEL_SANITIZE) || !defined(NDEBUG)
	// Test builds search again: a write that did not count shows here.
	CUnit* serial = CGameHelper::GetClosestValidTarget(centre, radius, owner->allyteam, this);
	if (serial != p.target) {
		LOG_L(L_FATAL, "[MobileCAI] unit %d's prepared fight search found unit %d, the search in its turn %d: a "
		               "write of what it read did not count",
		      owner->id, (p.target != nullptr) ? p.target->id : -1, (serial != nullptr) ? serial->id : -1);
		std::abort();
	}
	return serial;
#else
	// The search in the turn would have taken one main-thread visit tag.
	(void)gs->NextTempNum();
	return p.target;
#endif
}

int CMobileCAI::GetDefaultCmd(const CUnit* pointed, const CFeature* feature, int viewerAllyTeam)
{
	(void)feature;
	if (pointed == nullptr)
		return CMD_MOVE;
	const UnitDef* ud = owner->unitDef;
	const bool allied = teamHandler.ValidAllyTeam(viewerAllyTeam) && teamHandler.ValidAllyTeam(pointed->allyteam) &&
	                    teamHandler.IsAlly(viewerAllyTeam, pointed->allyteam);
	// The order of the tests matters for allies: loading comes before being loaded, and both
	// before GUARD, so a transport pointed at a unit it can carry proposes LOAD_UNITS even if it
	// could guard it.
	if (allied) {
		if (owner->CanTransport(pointed))
			return CMD_LOAD_UNITS;
		if (pointed->CanTransport(owner))
			return CMD_LOAD_ONTO;
		return ud->canGuard ? CMD_GUARD : CMD_MOVE;
	}
	if (ud->canAttack)
		return CMD_ATTACK;
	return owner->CanTransport(pointed) ? CMD_LOAD_UNITS : CMD_MOVE;
}
