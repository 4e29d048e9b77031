/*
 * Takes the orders of one unit from arrival to acceptance and maintains the command menu that the
 * unit offers. An order first meets the event handler's veto, is then announced, copied and
 * checked against the unit's definition, its target and the map, and goes on towards the queue if
 * it passes. Menu entries are counted references into a shared description cache, so replacing or
 * removing one hands its reference back, while the set of non-queueing ids and the build options
 * follow the same edits. Death dependences tie the AI to its order target and to the objects that
 * queued orders name.
 */
#include "Sim/Units/CommandAI/CommandAI.h"

#include "LuaHosting/EventHandler.h"
#include "Map/Ground.h"
#include "Map/MapDamage.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureDef.h"
#include "Sim/SkirmishAIHooks.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CommandAI/BuilderCAI.h"
#include "Sim/Units/CommandAI/FactoryCAI.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Weapons/Weapon.h"

#include <algorithm>
#include <string>

CR_BIND_DERIVED(CCommandAI, CObject)
CR_REG_METADATA(CCommandAI, (CR_MEMBER(stockpileWeapon), CR_MEMBER(possibleCommands), CR_MEMBER(nonQueingCommands),
                             CR_MEMBER(commandQue), CR_MEMBER(lastUserCommand), CR_MEMBER(selfDCountdown),
                             CR_MEMBER(lastFinishCommand), CR_MEMBER(owner), CR_MEMBER(orderTarget),
                             CR_MEMBER(targetDied), CR_MEMBER(repeatOrders), CR_MEMBER(lastSelectedCommandPage),
                             CR_MEMBER(inCommand), CR_MEMBER(commandDeathDependences), CR_IGNORED(hearingOfDeath),
                             CR_MEMBER(targetLostTimer), CR_CONTAINER(owner)))

namespace {
SCommandDescription HiddenEntry(SCommandDescription cd)
{
	cd.hidden = true;
	return cd;
}

// Clearing the flag is what makes UpdateNonQueueingCommands put the entry's id into
// nonQueingCommands.
SCommandDescription ModeEntry(SCommandDescription cd)
{
	cd.queueing = false;
	return cd;
}

// Slot 0 is read without a size check, so a definition must have one; a null def in it means there
// is no first weapon.
bool HasFirstWeapon(const UnitDef* ud)
{
	return ud->weapons[0].def != nullptr;
}
} // namespace

CCommandAI::CCommandAI() = default;

CCommandAI::CCommandAI(CUnit* owner) : owner(owner)
{
	// Without an owner there is no definition to read, so the menu stays empty and the members
	// keep their defaults.
	if (owner == nullptr)
		return;
	AddDefaultMenuEntries();
	// Such a unit gets no move state entry, and AllowedCommand refuses it CMD_MOVE_STATE, so the
	// state set here is not open to orders.
	if (!owner->unitDef->canMove && !owner->unitDef->builder)
		owner->moveState = CUnit::MOVESTATE_HOLDPOS;
	// Has to follow AddDefaultMenuEntries, because the set is derived from the finished menu.
	UpdateNonQueueingCommands();
}

CCommandAI::~CCommandAI()
{
	// Both kinds of dependence are undone here, while calls still reach this class's
	// DeleteDeathDependence; in the base destructor the override no longer applies.
	SetOrderTarget(nullptr);
	ClearCommandDependencies();
	commandDescriptionCache.DecRef(possibleCommands);
}

void CCommandAI::InitCommandDescriptionCache()
{
	commandDescriptionCache.Init();
}

// The order of the pushes is the order of the menu. The conditions mirror those in AllowedCommand,
// so a change to one side needs the same change on the other, or the menu offers orders that are
// then refused.
void CCommandAI::AddDefaultMenuEntries()
{
	const UnitDef* ud = owner->unitDef;
	std::vector<SCommandDescription> entries;
	entries.push_back(SCommandDescription::MenuEntry(CMD_STOP, SCommandDescription::ICON, "stop", "Stop",
	                                                 ": Cancel the units current actions"));
	if (IsAttackCapable())
		entries.push_back(SCommandDescription::MenuEntry(CMD_ATTACK, SCommandDescription::ICON_UNIT_OR_MAP, "attack",
		                                                 "Attack", ": Attacks a unit or a position on the ground"));
	if (ud->canManualFire)
		entries.push_back(SCommandDescription::MenuEntry(CMD_MANUALFIRE, SCommandDescription::ICON_MAP, "manualfire",
		                                                 "ManualFire", ": Attacks with manually-fired weapon"));
	entries.push_back(SCommandDescription::MenuEntry(CMD_WAIT, SCommandDescription::ICON, "wait", "Wait",
	                                                 ": Tells the unit to wait processing its command-queue"));
	entries.push_back(
	    HiddenEntry(SCommandDescription::MenuEntry(CMD_TIMEWAIT, SCommandDescription::NUMBER, "timewait", "TimeWait",
	                                               ": Wait for a period of time before continuing", {"1", "60"})));
	entries.push_back(HiddenEntry(
	    SCommandDescription::MenuEntry(CMD_DEATHWAIT, SCommandDescription::ICON_UNIT_OR_RECTANGLE, "deathwait",
	                                   "DeathWait", ": Wait until units die before continuing")));
	entries.push_back(HiddenEntry(
	    SCommandDescription::MenuEntry(CMD_SQUADWAIT, SCommandDescription::NUMBER, "squadwait", "SquadWait",
	                                   ": Wait for a number of units to arrive before continuing", {"2", "100"})));
	entries.push_back(
	    HiddenEntry(SCommandDescription::MenuEntry(CMD_GATHERWAIT, SCommandDescription::ICON, "gatherwait",
	                                               "GatherWait", ": Wait until all units arrive before continuing")));
	if (ud->canSelfDestruct)
		entries.push_back(HiddenEntry(SCommandDescription::MenuEntry(CMD_SELFD, SCommandDescription::ICON, "selfd",
		                                                             "SelfD", ": Tells the unit to self destruct")));
	// In a mode entry the first parameter is the current mode and the labels follow it: "2"
	// selects the third label, "Fire at will". UpdateCommandDescription later overwrites just that
	// first parameter.
	if (CanChangeFireState())
		entries.push_back(ModeEntry(SCommandDescription::MenuEntry(
		    CMD_FIRE_STATE, SCommandDescription::ICON_MODE, "firestate", "Fire state",
		    ": Sets under what conditions an\nunit will start to fire at enemy units\nwithout an explicit attack order",
		    {"2", "Hold fire", "Return fire", "Fire at will"})));
	if (ud->canMove || ud->builder)
		entries.push_back(ModeEntry(
		    SCommandDescription::MenuEntry(CMD_MOVE_STATE, SCommandDescription::ICON_MODE, "movestate", "Move state",
		                                   ": Sets how far out of its way\nan unit will move to attack enemies",
		                                   {"1", "Hold pos", "Maneuver", "Roam"})));
	if (ud->canRepeat)
		entries.push_back(ModeEntry(
		    SCommandDescription::MenuEntry(CMD_REPEAT, SCommandDescription::ICON_MODE, "repeat", "Repeat",
		                                   ": If on, the unit will continuously\npush finished orders to the end "
		                                   "of its\norder queue",
		                                   {"0", "Repeat off", "Repeat on"})));
	if (ud->highTrajectoryType > 1)
		entries.push_back(ModeEntry(
		    SCommandDescription::MenuEntry(CMD_TRAJECTORY, SCommandDescription::ICON_MODE, "trajectory", "Trajectory",
		                                   ": If set to high, weapons that\nsupport it will try to fire in a "
		                                   "higher\ntrajectory than usual (experimental)",
		                                   {"0", "Low traj", "High traj"})));
	if (ud->onOffable)
		entries.push_back(ModeEntry(SCommandDescription::MenuEntry(
		    CMD_ONOFF, SCommandDescription::ICON_MODE, "onoff", "Active state",
		    ": Sets the active state of the unit to on or off", {ud->activateWhenBuilt ? "1" : "0", " Off ", " On "})));
	if (ud->canCloak)
		entries.push_back(ModeEntry(SCommandDescription::MenuEntry(
		    CMD_CLOAK, SCommandDescription::ICON_MODE, "cloak", "Cloak state",
		    ": Sets whether the unit is cloaked or not", {ud->startCloaked ? "1" : "0", "UnCloaked", "Cloaked"})));
	// Each GetPtr takes a reference that the destructor or a later menu edit gives back with
	// DecRef.
	for (SCommandDescription& cd : entries)
		possibleCommands.push_back(commandDescriptionCache.GetPtr(std::move(cd)));
}

// Beyond canAttack the unit needs some means of attack: kamikaze, a first weapon, or being a
// factory, which qualifies without a weapon.
bool CCommandAI::IsAttackCapable() const
{
	const UnitDef* ud = owner->unitDef;
	return ud->canAttack && (ud->canKamikaze || HasFirstWeapon(ud) || ud->IsFactoryUnit());
}

// Rests on canFireControl where IsAttackCapable rests on canAttack, so a unit can have either
// ability without the other. It also tolerates a missing owner or definition.
bool CCommandAI::CanChangeFireState() const
{
	if (owner == nullptr || owner->unitDef == nullptr)
		return false;
	const UnitDef* ud = owner->unitDef;
	return ud->canFireControl && (ud->canKamikaze || HasFirstWeapon(ud) || ud->IsFactoryUnit());
}

// Rebuilds the set from scratch; the methods that edit single menu entries adjust it in place
// instead.
void CCommandAI::UpdateNonQueueingCommands()
{
	nonQueingCommands.clear();
	for (const SCommandDescription* cd : possibleCommands) {
		if (!cd->queueing)
			nonQueingCommands.insert(cd->id);
	}
}

// The old dependence is dropped before the pointer changes, so at most one OrderTarget dependence
// is held at a time. Passing null just clears the target.
void CCommandAI::SetOrderTarget(CUnit* target)
{
	if (orderTarget != nullptr)
		DeleteDeathDependence(orderTarget, DependenceType::OrderTarget);
	orderTarget = target;
	if (orderTarget != nullptr)
		AddDeathDependence(orderTarget, DependenceType::OrderTarget);
}

void CCommandAI::GiveCommand(const Command& c, int playerNum, bool fromSynced, bool fromLua)
{
	if (!eventHandler.AllowCommand(owner, c, playerNum, fromSynced, fromLua))
		return;
	// Raised before AllowedCommand runs, so listeners also hear of orders that validation then
	// drops; a vetoed order raises no event.
	eventHandler.UnitCommand(owner, c, playerNum, fromSynced, fromLua);
	GiveCommandReal(c, fromSynced);
}

void CCommandAI::GiveCommand(const Command& c, bool fromSynced)
{
	// A unit whose team is not valid gives its orders under player -1.
	const int leader = teamHandler.ValidTeam(owner->team) ? teamHandler.Team(owner->team)->leader : -1;
	GiveCommand(c, leader, fromSynced, false);
}

void CCommandAI::GiveCommandReal(const Command& c, bool fromSynced)
{
	// Validation may lower the height of a ground attack, so it works on a copy. The queue
	// receives the adjusted order, while the event carried the original.
	Command allowed(c);
	if (AllowedCommand(allowed, fromSynced))
		GiveAllowedCommand(allowed, fromSynced);
}

bool CCommandAI::IsCommandInMap(const Command& c) const
{
	const unsigned n = c.GetNumParams();
	// Fewer than three parameters cannot hold a position, so there is nothing to test.
	if (n < 3)
		return true;
	const int id = c.GetID();
	// These three put the target id first when they carry five parameters, so the position starts
	// at index 1. A reclaim with 1007, x, y, z, radius is tested at x, y, z; starting at 0 would
	// take the id for x.
	const bool areaFirst = (n == 5 && (id == CMD_REPAIR || id == CMD_RECLAIM || id == CMD_CAPTURE));
	return c.GetPos(areaFirst ? 1 : 0).IsInBounds();
}

bool CCommandAI::AllowedAttack(Command& c) const
{
	const unsigned n = c.GetNumParams();
	if (n == 1) {
		const uint32_t targetID = CommandParam::ToUInt(c.GetParam(0));
		return targetID < uint32_t(unitHandler->MaxUnits()) && unitHandler->GetUnit(int(targetID)) != nullptr;
	}
	if (n < 3)
		return true;
	// The count is tested first so that parameter 3 is read only when it exists. With a fourth
	// parameter other than zero, the position may lie off the map.
	if ((n == 3 || c.GetParam(3) == 0.0f) && !c.GetPos(0).IsInBounds())
		return false;
	// Without an AI on the team, a ground target is lowered onto the ground or water surface.
	if (!InstalledHooks<SSkirmishAIHooks>().teamHasAI(owner->team)) {
		const float ground = CGround::GetHeightAboveWater(c.GetParam(0), c.GetParam(2), true);
		// The minimum can lower a target but never raise it: over ground at 120, a height of 300
		// becomes 120 and a height of 50 stays.
		c.SetParam(1, std::min(c.GetParam(1), ground));
	}
	return true;
}

bool CCommandAI::AllowedRepair(const Command& c) const
{
	const UnitDef* ud = owner->unitDef;
	if (!ud->canRepair && !ud->canAssist)
		return false;
	// Neither form names a target: no parameters at all, or four for an area.
	if (c.GetNumParams() == 0 || c.GetNumParams() == 4)
		return true;
	const uint32_t targetID = CommandParam::ToUInt(c.GetParam(0));
	// An id that names no existing unit passes here, so this check refuses an order only over a
	// unit it can look at.
	if (targetID >= uint32_t(unitHandler->MaxUnits()))
		return true;
	const CUnit* target = unitHandler->GetUnit(int(targetID));
	if (target == nullptr)
		return true;
	if (!target->pos.IsInBounds())
		return false;
	// Work on an unfinished unit counts as assisting, so a builder with just canAssist may help to
	// build but may not repair a finished unit.
	return target->beingBuilt ? ud->canAssist : ud->canRepair;
}

bool CCommandAI::AllowedReclaim(const Command& c) const
{
	if (c.GetNumParams() == 4)
		return true;
	if (!owner->unitDef->canReclaim)
		return false;
	if (c.GetNumParams() == 0)
		return true;
	const int32_t objectID = CommandParam::ToInt(c.GetParam(0));
	// A negative (or invalid) id names nothing: the builder reports it when it gets there.
	if (objectID < 0)
		return true;
	// The unit limit splits the ids: with a limit of 1000, 999 names a unit and 1000 names feature
	// 0. A free unit slot is let through, whereas a feature that does not exist is refused below.
	if (objectID < unitHandler->MaxUnits()) {
		const CUnit* target = unitHandler->GetUnit(int(objectID));
		if (target == nullptr)
			return true;
		return target->unitDef->reclaimable && target->AllowedReclaim(owner) && target->pos.IsInBounds();
	}
	// Past the units the reference names a feature: one that exists, may be reclaimed and
	// lies on the map.
	const CFeature* feature = FeatureFromParam(c.GetParam(0));
	return feature != nullptr && feature->def->reclaimable && feature->pos.IsInBounds();
}

bool CCommandAI::AllowedCapture(const Command& c) const
{
	if (!owner->unitDef->canCapture)
		return false;
	const unsigned n = c.GetNumParams();
	if (n == 0 || n == 4)
		return true;
	const uint32_t targetID = CommandParam::ToUInt(c.GetParam(0));
	if (targetID >= uint32_t(unitHandler->MaxUnits()))
		return true;
	const CUnit* target = unitHandler->GetUnit(int(targetID));
	// Just an existing target outside the map is refused; an empty slot passes, as in
	// AllowedRepair.
	return target == nullptr || target->pos.IsInBounds();
}

namespace {
/// Integer truncation of parameter 0 admitted by the on/off switches: -1, 0 and 1.
bool PassesParity(const Command& c)
{
	const int v = CommandParam::ToInt(c.GetParam(0));
	// The remainder keeps the sign in C++, so -1 and 1 map to themselves, while 2 gives 0 and is
	// refused. Parameter 0 is read unchecked, which is why callers test the parameter count first.
	return v == v % 2;
}
} // namespace

// Judges an order in stages: negative ids need the right kind of AI, a fixed list of commands
// needs a position on the map, and then each command meets its own test. Ids without a case of
// their own are accepted.
bool CCommandAI::AllowedCommand(Command& c, bool fromSynced)
{
	(void)fromSynced;
	const UnitDef* ud = owner->unitDef;
	const int id = c.GetID();
	const unsigned n = c.GetNumParams();

	// Negative ids are build orders, which only a builder or factory AI can carry out.
	if (id < 0) {
		if (!IsCommandInMap(c))
			return false;
		if (dynamic_cast<const CBuilderCAI*>(this) == nullptr && dynamic_cast<const CFactoryCAI*>(this) == nullptr)
			return false;
	}
	// CMD_ATTACK is not listed because AllowedAttack does its own bounds test. Manual fire passes
	// through both, so its position must be on the map whatever its fourth parameter says.
	switch (id) {
	case CMD_MOVE:
	case CMD_PATROL:
	case CMD_FIGHT:
	case CMD_AREA_ATTACK:
	case CMD_REPAIR:
	case CMD_UNLOAD_UNITS:
	case CMD_UNLOAD_UNIT:
	case CMD_RECLAIM:
	case CMD_MANUALFIRE:
	case CMD_RESTORE:
	case CMD_RESURRECT:
		if (!IsCommandInMap(c))
			return false;
		break;
	default:
		break;
	}

	switch (id) {
	case CMD_MOVE:
		return ud->canMove;
	case CMD_PATROL:
		return ud->canPatrol;
	case CMD_FIGHT:
		return ud->canFight;
	case CMD_GUARD:
		return ud->canGuard;
	case CMD_ATTACK:
		return IsAttackCapable() && AllowedAttack(c);
	case CMD_MANUALFIRE:
		return ud->canManualFire && AllowedAttack(c);
	case CMD_REPAIR:
		return AllowedRepair(c);
	case CMD_RECLAIM:
		return AllowedReclaim(c);
	case CMD_CAPTURE:
		return AllowedCapture(c);
	case CMD_RESTORE:
		return ud->canRestore && mapDamage != nullptr && !mapDamage->Disabled();
	case CMD_RESURRECT:
		return ud->canResurrect;
	case CMD_FIRE_STATE:
		// The count is tested because a mode command carries its new mode in parameter 0.
		return n > 0 && CanChangeFireState();
	case CMD_MOVE_STATE:
		return n > 0 && (ud->canMove || ud->builder);
	case CMD_ONOFF:
		// The switch is also refused while the unit is still under construction.
		return n > 0 && ud->onOffable && !owner->beingBuilt && PassesParity(c);
	case CMD_CLOAK:
		return n > 0 && ud->canCloak && PassesParity(c);
	case CMD_REPEAT:
		return n > 0 && ud->canRepeat && PassesParity(c);
	case CMD_TRAJECTORY:
		return n > 0 && ud->highTrajectoryType > 1;
	case CMD_STOCKPILE:
		return stockpileWeapon != nullptr;
	default:
		return true;
	}
}

void CCommandAI::AddDeathDependence(CObject* o, DependenceType dep)
{
	// The emplace doubles as the duplicate test: several queued orders naming one object share a
	// single entry and a single base dependence. Other dependence types skip the map.
	if (dep == DependenceType::CommandQueue && !commandDeathDependences.emplace(o->GetSyncID(), o).second)
		return;
	CObject::AddDeathDependence(o, dep);
}

void CCommandAI::DeleteDeathDependence(CObject* o, DependenceType dep)
{
	if (dep == DependenceType::CommandQueue) {
		const auto it = commandDeathDependences.find(o->GetSyncID());
		// An object without an entry is ignored, so a repeated deletion does nothing. Entries are
		// not counted: one deletion ends the dependence for all orders that name the object.
		if (it == commandDeathDependences.end() || it->second != o)
			return;
		commandDeathDependences.erase(it);
	}
	CObject::DeleteDeathDependence(o, dep);
}

void CCommandAI::AddCommandDependency(const Command& c)
{
	int cpos = 0;
	if (!c.IsObjectCommand(cpos))
		return;
	const float param = c.GetParam(cpos);
	// Unit and feature ids do not overlap, so at most one of the two lookups succeeds; a parameter
	// that names neither adds no dependence.
	if (CUnit* unit = UnitFromParam(param); unit != nullptr) {
		AddDeathDependence(unit, DependenceType::CommandQueue);
		return;
	}
	// The order goes when the feature it names does, as with a unit.
	if (CFeature* feature = FeatureFromParam(param); feature != nullptr)
		AddDeathDependence(feature, DependenceType::CommandQueue);
}

void CCommandAI::ClearCommandDependencies()
{
	// The loop ends because DeleteDeathDependence erases the entry it is given. The first entry is
	// fetched anew each round, as the erased iterator is no longer valid.
	while (!commandDeathDependences.empty())
		DeleteDeathDependence(commandDeathDependences.begin()->second, DependenceType::CommandQueue);
}

// The result tells whether the id is a build option by its sign, not whether something was stored:
// an AI that is neither builder nor factory also returns true.
bool CCommandAI::HandleBuildOptionInsertion(int cmdID)
{
	if (cmdID >= 0)
		return false;
	if (CBuilderCAI* builder = dynamic_cast<CBuilderCAI*>(this); builder != nullptr)
		builder->buildOptions.insert(cmdID);
	if (CFactoryCAI* factory = dynamic_cast<CFactoryCAI*>(this); factory != nullptr)
		factory->buildOptions.emplace(cmdID, 0);
	return true;
}

bool CCommandAI::HandleBuildOptionRemoval(int cmdID)
{
	if (cmdID >= 0)
		return false;
	CBuilderCAI* builder = dynamic_cast<CBuilderCAI*>(this);
	CFactoryCAI* factory = dynamic_cast<CFactoryCAI*>(this);
	if (builder == nullptr && factory == nullptr)
		return true;
	// Queued orders for the removed option go with it, or the unit would still build what its menu
	// no longer offers.
	for (auto it = commandQue.begin(); it != commandQue.end();) {
		if (it->GetID() == cmdID)
			it = commandQue.erase(it);
		else
			++it;
	}
	if (builder != nullptr)
		builder->buildOptions.erase(cmdID);
	if (factory != nullptr)
		factory->buildOptions.erase(cmdID);
	return true;
}

void CCommandAI::AddStockpileWeapon(CWeapon* weapon)
{
	// This pointer is also what makes AllowedCommand accept CMD_STOCKPILE.
	stockpileWeapon = weapon;
	SCommandDescription cd;
	cd.id = CMD_STOCKPILE;
	cd.type = SCommandDescription::ICON;
	cd.action = "stockpile";
	cd.name = "0/0";
	cd.tooltip = cd.name + ": Queue up ammunition for later use";
	cd.iconname = "bitmaps/armsilo1.bmp";
	possibleCommands.push_back(commandDescriptionCache.GetPtr(std::move(cd)));
}

void CCommandAI::UpdateStockpileIcon()
{
	for (unsigned i = 0; i < possibleCommands.size(); ++i) {
		if (possibleCommands[i]->id != CMD_STOCKPILE)
			continue;
		// Cached descriptions are shared and const, so the change is made on a copy that then
		// replaces the entry.
		SCommandDescription cd = *possibleCommands[i];
		const int stocked = (stockpileWeapon != nullptr) ? stockpileWeapon->numStockpiled : 0;
		const int queued = (stockpileWeapon != nullptr) ? stockpileWeapon->numStockpileQued : 0;
		// Shows the stock against stock plus queue: 3 stored and 2 queued give "3/5". The sum is
		// taken in 64 bits so that it cannot overflow.
		cd.name = std::to_string(stocked) + "/" + std::to_string(int64_t(stocked) + queued);
		UpdateCommandDescription(i, std::move(cd));
		eventHandler.UnitPossibleCommandsChanged(owner);
		return;
	}
}

void CCommandAI::NotifyPossibleCommandChange() const
{
	eventHandler.UnitPossibleCommandsChanged(owner);
}

void CCommandAI::InsertCommandDescription(unsigned idx, SCommandDescription&& cd)
{
	// The flag and id are read first because cd is moved into the cache below.
	const bool queueing = cd.queueing;
	const int id = cd.id;
	const SCommandDescription* p = commandDescriptionCache.GetPtr(std::move(cd));
	// An index past the end is clamped, so index 10 in a menu of 4 entries appends.
	possibleCommands.insert(possibleCommands.begin() + std::min<std::size_t>(idx, possibleCommands.size()), p);
	HandleBuildOptionInsertion(p->id);
	if (!queueing)
		nonQueingCommands.insert(id);
	eventHandler.UnitPossibleCommandsChanged(owner);
}

// Replaces the entry at idx, which must be valid. A changed id counts as removing one option and
// adding another, so for a build option the queued orders of the old id are erased; with the same
// id they stay.
void CCommandAI::UpdateCommandDescription(unsigned idx, SCommandDescription&& cd)
{
	const SCommandDescription* old = possibleCommands[idx];
	const int oldID = old->id;
	const bool idChanged = (cd.id != oldID);
	if (!old->queueing)
		nonQueingCommands.erase(oldID);
	if (idChanged)
		HandleBuildOptionRemoval(oldID);
	if (!cd.queueing)
		nonQueingCommands.insert(cd.id);
	// The old entry gives up its reference only after its id and flag have been used.
	commandDescriptionCache.DecRef(*old);
	possibleCommands[idx] = commandDescriptionCache.GetPtr(std::move(cd));
	if (idChanged)
		HandleBuildOptionInsertion(possibleCommands[idx]->id);
	eventHandler.UnitPossibleCommandsChanged(owner);
}

// Only the mode text changes, so the id, build options and non-queueing set need no update, and no
// event is raised. The order must carry at least one parameter.
void CCommandAI::UpdateCommandDescription(unsigned idx, const Command& c)
{
	SCommandDescription cd = *possibleCommands[idx];
	const std::string mode = std::to_string(CommandParam::ToInt(c.GetParam(0)));
	// Lua may have emptied the entry's parameters; the mode then becomes the first one.
	if (cd.params.empty())
		cd.params.push_back(mode);
	else
		cd.params[0] = mode;
	commandDescriptionCache.DecRef(*possibleCommands[idx]);
	possibleCommands[idx] = commandDescriptionCache.GetPtr(std::move(cd));
}

bool CCommandAI::RemoveCommandDescription(unsigned idx)
{
	if (idx >= possibleCommands.size())
		return false;
	const SCommandDescription* cd = possibleCommands[idx];
	// Runs while cd still holds its reference, since the id and the flag are read from it. The
	// event comes last, so listeners see the shortened menu.
	HandleBuildOptionRemoval(cd->id);
	if (!cd->queueing)
		nonQueingCommands.erase(cd->id);
	commandDescriptionCache.DecRef(*cd);
	possibleCommands.erase(possibleCommands.begin() + idx);
	eventHandler.UnitPossibleCommandsChanged(owner);
	return true;
}

int CCommandAI::GetDefaultCmd(const CUnit* pointed, const CFeature* feature, int viewerAllyTeam)
{
	(void)feature;
	if (pointed == nullptr || !IsAttackCapable())
		return CMD_STOP;
	// Both ally teams are validated before IsAlly is asked about them. The viewer's side decides,
	// not the owner's, and CMD_STOP is the answer whenever attacking is not the obvious choice.
	if (!teamHandler.ValidAllyTeam(viewerAllyTeam) || !teamHandler.ValidAllyTeam(pointed->allyteam) ||
	    teamHandler.IsAlly(viewerAllyTeam, pointed->allyteam))
		return CMD_STOP;
	return CMD_ATTACK;
}
