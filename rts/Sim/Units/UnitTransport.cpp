// Transports: whether a unit may be carried, loading and unloading on the ground
// or from the air, drops, the fate of passengers when their transport dies or
// one of them dies, their per-frame placement on the transport's pieces, and the
// heights and headings at which the transport orders set passengers down.
#include "LuaHosting/EventHandler.h"
#include "Map/Ground.h"
#include "Map/ReadMap.h"
#include "Sim/MoveTypes/HoverAirMoveType.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Rules/DamageArray.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CommandAI/BuildInfo.h"
#include "Records/Command.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/DamageCause.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/QuadField.h"
#include "System/GlobalRNG.h"
#include "System/Sync/SyncChecker.h"

#include <algorithm>
#include <vector>

namespace {
// Compared with the id at the front of a passenger's queue when it is set down on the ground.
constexpr int TransportCmdWait = 5;
constexpr int TransportCmdMove = 10;
constexpr int ReleaseSpotTries = 10;
constexpr float TransportKillDamage = 1000000.0f;

// Tells by the type of the move type, not by the definition; a null transport or one without a
// move type gives false.
bool InHoverTransport(const CUnit* transport)
{
	return transport != nullptr && dynamic_cast<const CHoverAirMoveType*>(transport->moveType) != nullptr;
}

/// A passenger set free is stunned again only by the paralysis it still carries.
void RestorePassengerStun(CUnit* u)
{
	// The rule decides what the paralysis is measured against. With 300 paralysis on a unit at 200
	// of 1000 health, the limit is 1000 and it wakes, or 200 and it stays stunned.
	const float limit = modInfo.paralyzeOnMaxHealth ? u->maxHealth : u->health;
	u->SetStunned(u->paralyzeDamage > limit);
}

void SyncCarriedAxis(const float3& v)
{
	CSyncChecker::Sync(v.x);
	CSyncChecker::Sync(v.y);
	CSyncChecker::Sync(v.z);
}

// A passenger without a command AI silently gets no order.
void GivePassengerCommand(CUnit* u, const Command& c)
{
	if (u->commandAI != nullptr)
		u->commandAI->GiveCommand(c, -1, true, false);
}
} // namespace

// Walks up the chain of carriers, so a soldier in a truck in a ship is carried by both. A unit is
// not carried by itself. The walk ends because AttachUnit refuses to close a cycle.
bool CUnit::CarriedBy(const CUnit* unit) const
{
	for (const CUnit* t = transporter; t != nullptr; t = t->transporter) {
		if (t == unit)
			return true;
	}
	return false;
}

// Checks only and changes nothing. AttachUnit asks it for loads that are not forced.
bool CUnit::CanTransport(const CUnit* unit) const
{
	if (unitDef == nullptr || !unitDef->IsTransportUnit() || unit->transporter != nullptr || unit->isDead)
		return false;
	// Lua is asked before the size, mass and terrain rules, so it also sees pairs that those rules
	// go on to refuse.
	if (!eventHandler.AllowUnitTransport(this, unit))
		return false;
	const UnitDef* ud = unit->unitDef;
	const bool allied = teamHandler.TeamsAllied(unit->team, team);
	if (!ud->transportByEnemy && !allied)
		return false;
	if (transportCapacityUsed >= unitDef->transportCapacity)
		return false;
	if (ud->cantBeTransported)
		return false;
	// A cloaked enemy cannot be picked up, whatever its definition allows.
	if (unit->isCloaked && !allied)
		return false;
	// The definition's sizes are doubled to compare with xsize: a transportSize of 3 takes units
	// with an xsize of up to 6.
	if (unit->xsize < 2 * unitDef->minTransportSize || unit->xsize > 2 * unitDef->transportSize)
		return false;
	if (unit->mass >= CSolidObject::DefaultMass)
		return false;
	if (unit->beingBuilt)
		return false;
	// The upper limit counts what is already aboard: with a transportMass of 500 and 300 used, a
	// mass of 200 still fits and 201 does not.
	if (unit->mass < unitDef->minTransportMass || unit->mass + transportMassUsed > unitDef->transportMass)
		return false;
	// The unit has no transporter at this point, so the terrain tests for a set-down are skipped
	// and only a transport without a moveDef can be refused here.
	if (!CanLoadUnloadAtPos(unit->pos, unit))
		return false;
	// Neither itself nor anything that carries it, however deep: a cycle of carriers would
	// pass masses and impulses round for ever.
	return unit != this && !CarriedBy(unit);
}

// Returns true only for a new load. Force skips CanTransport, but not the tests for a dead
// passenger or a cycle of carriers.
bool CUnit::AttachUnit(CUnit* passenger, int piece, bool force)
{
	// Already aboard: only the piece changes, with no new bookkeeping and no event, and the answer
	// is false.
	if (passenger->transporter == this) {
		for (TransportedUnit& tu : transportedUnits) {
			if (tu.unit == passenger)
				tu.piece = piece;
		}
		if (piece < 0)
			passenger->SetVoidState();
		else
			passenger->ClearVoidState();
		return false;
	}
	// Even a forced load never closes a cycle of carriers.
	if (passenger == this || passenger->isDead || CarriedBy(passenger))
		return false;
	// Has to come before CanTransport, which refuses a unit that still has a transporter. A
	// passenger refused after this step stays detached from its old carrier.
	if (passenger->transporter != nullptr)
		passenger->transporter->DetachUnit(passenger);
	if (!force && !CanTransport(passenger))
		return false;

	// The tie runs both ways, so each side learns of the other's death. Whoever separates the two
	// has to delete both halves.
	AddDeathDependence(passenger, DependenceType::Transportee);
	passenger->AddDeathDependence(this, DependenceType::Transporter);
	passenger->SetTransporter(this);
	passenger->SetLoadingTransportId(-1);

	// Passengers keep acting on a fire platform or when the capacity is below 1; elsewhere they
	// are stunned if the transport has any mass allowance. RestorePassengerStun undoes this on
	// release.
	if (unitDef->isFirePlatform || unitDef->transportCapacity < 1)
		passenger->SetStunned(false);
	else
		passenger->SetStunned(unitDef->transportMass > 0.0f);
	// A negative piece means the passenger is hung on no piece, and it is put in the void state
	// for as long as that lasts.
	if (piece < 0)
		passenger->SetVoidState();
	else
		passenger->ClearVoidState();

	passenger->UnBlock();
	if (passenger->unitDef->IsBuildingUnit())
		CUnitLoader::GetInstance()->RestoreGround(passenger);
	// DetachUnitCore switches the use of the heading on again under the same condition, so the two
	// have to change together.
	const bool hovering = InHoverTransport(this);
	if (hovering && passenger->moveType != nullptr)
		passenger->moveType->SetUseHeading(false);

	// A passenger takes half its xsize in capacity, so an xsize of 4 uses 2. DetachUnitCore and
	// TransporteeKilled subtract the same amounts; a change here has to be made there too, or the
	// counters drift.
	transportCapacityUsed += passenger->xsize / 2;
	transportMassUsed += passenger->mass;
	SetMass(mass + passenger->mass);
	transportedUnits.push_back({passenger, piece});
	unitHandler->WakeUnit(this, CUnitHandler::TransporteePass);

	if (passenger->moveType != nullptr)
		passenger->moveType->StopMoving(true, true);
	passenger->CalculateTerrainType();
	passenger->UpdateTerrainType();
	eventHandler.UnitLoaded(passenger, this);
	if (commandAI != nullptr)
		commandAI->BuggerOff(pos, -1.0f);
	return true;
}

// The part that both ways of unloading share. It neither blocks the ground nor gives an order:
// DetachUnit and DetachUnitFromAir do what fits their case afterwards.
bool CUnit::DetachUnitCore(CUnit* passenger)
{
	if (passenger->transporter != this || passenger->IsDetached())
		return false;
	// Looked up before anything is changed, so a passenger missing from the list leaves both units
	// as they were.
	const auto it = std::find_if(transportedUnits.begin(), transportedUnits.end(),
	                             [passenger](const TransportedUnit& tu) { return tu.unit == passenger; });
	if (it == transportedUnits.end())
		return false;

	DeleteDeathDependence(passenger, DependenceType::Transportee);
	passenger->DeleteDeathDependence(this, DependenceType::Transporter);
	passenger->SetTransporter(nullptr);
	passenger->SetUnloadingTransportId(id);
	if (InHoverTransport(this) && passenger->moveType != nullptr)
		passenger->moveType->SetUseHeading(true);
	RestorePassengerStun(passenger);
	if (passenger->moveType != nullptr) {
		passenger->moveType->SlowUpdate();
		passenger->moveType->LeaveTransport();
	}
	if (passenger->unitDef->IsBuildingUnit())
		passenger->ForcedMove(passenger->pos);

	transportCapacityUsed -= passenger->xsize / 2;
	transportMassUsed -= passenger->mass;
	// Through SetMass, so that a transport carrying this one loses the mass too.
	SetMass(std::clamp(mass - passenger->mass, CSolidObject::MinMass, CSolidObject::MaxMass));
	*it = transportedUnits.back();
	// The last entry has just been copied over the removed one, so nothing is shifted, but the
	// order of the passengers may change.
	transportedUnits.pop_back();

	passenger->ClearVoidState();
	passenger->CalculateTerrainType();
	passenger->UpdateTerrainType();
	// Sent when the counters, the mass and the list are already updated. DetachUnit blocks the
	// ground only after this, so listeners see the passenger not yet blocking.
	eventHandler.UnitUnloaded(passenger, this);
	return true;
}

bool CUnit::DetachUnit(CUnit* passenger)
{
	if (!DetachUnitCore(passenger))
		return false;
	passenger->Block();
	// A passenger whose first order is the wait command keeps its queue; any other, even one with
	// an empty queue, is told to stop.
	if (unitDef->IsTransportUnit() && passenger->commandAI != nullptr) {
		const auto& queue = passenger->commandAI->commandQue;
		if (queue.empty() || queue.front().GetID() != TransportCmdWait)
			GivePassengerCommand(passenger, Command(CMD_STOP));
	}
	return true;
}

// Unlike DetachUnit this does not block the ground, since the passenger starts to fall from under
// the transport. The order towards dropPos is given only to units that can move.
bool CUnit::DetachUnitFromAir(CUnit* passenger, const float3& dropPos)
{
	if (!DetachUnitCore(passenger))
		return false;
	passenger->Drop(pos, frontdir, this);
	if (unitDef->IsTransportUnit() && passenger->unitDef->canMove)
		GivePassengerCommand(passenger, Command(TransportCmdMove, 0, dropPos));
	return true;
}

void CUnit::Drop(const float3& parentPos, const float3& parentDir, CUnit* parent)
{
	// The passenger's own fall speed wins when it is positive; at 0 the speed set by the
	// transport's definition is used.
	fallSpeed = (unitDef->unitFallSpeed > 0.0f) ? unitDef->unitFallSpeed : parent->unitDef->fallSpeed;
	CSyncChecker::Sync(parentDir.x);
	CSyncChecker::Sync(parentDir.z);
	// Height is taken out of both the direction and the velocity: the unit falls level and keeps
	// only its sideways drift.
	SetFrontDir(float3(parentDir.x, 0.0f, parentDir.z));
	SetVelocityAndSpeed(float3(speed.x, 0.0f, speed.z));
	// A relative move that puts the unit's top at the transport's position. With the transport at
	// 200, a height of 30 and the unit at 180, the step is -10 and the unit starts at 170.
	Move(float3(0.0f, parentPos.y - height - pos.y, 0.0f), true);
	UpdateMidAndAimPos();
	SetPhysicalStateBits(PHYS_FALLING);
	if (!script->IsNullScript())
		script->Falling();
}

// Settles every passenger of a dying transport: set free through ReleaseHeld when the definition
// says so, otherwise killed along with it.
void CUnit::ReleaseTransportees(CUnit* attacker, bool selfDestruct, bool reclaimed)
{
	// A copy: the damage dealt below may kill other passengers, whose deaths edit the list.
	const std::vector<TransportedUnit> passengers = transportedUnits;
	for (const TransportedUnit& tu : passengers) {
		CUnit* u = tu.unit;
		// Tested again for each entry, because an earlier passenger's death may have killed this
		// one or taken it off the transport since the copy was made.
		if (u == nullptr || u->isDead || u->transporter != this)
			continue;
		// The ties are cut in both directions first, so whatever follows treats the passenger as a
		// free unit.
		u->SetTransporter(nullptr);
		u->DeleteDeathDependence(this, DependenceType::Transporter);
		DeleteDeathDependence(u, DependenceType::Transportee);
		u->ClearVoidState();
		if (unitDef->releaseHeld) {
			ReleaseHeld(u);
			continue;
		}
		if (!selfDestruct) {
			u->DoDamage(DamageArray(TransportKillDamage), float3(), nullptr, DamageCause::TransportKilled, -1);
		}
		// Called whether or not damage was dealt before, so the passenger's end does not depend on
		// the damage; the attacker is passed on here.
		u->KillUnit(attacker, selfDestruct, reclaimed, DamageCause::TransportKilled);
	}
	transportedUnits.clear();
}

// Sets one passenger free where its transport died. The caller has already cut the ties and
// cleared the void state.
void CUnit::ReleaseHeld(CUnit* u)
{
	float3 p = u->pos;
	p.ClampInMap();
	u->Move(p, false);
	// A passenger held below the surface needs a place on the ground, so random spots around it
	// are tried.
	if (u->pos.y < CGround::GetHeightReal(u->pos.x, u->pos.z)) {
		// The spread can widen the search but never narrow it: radii of 40 and 10 give 50 with a
		// spread of 0.5, and 100 with a spread of 2.
		const float r = (radius + u->radius) * std::max(1.0f, unitDef->unloadSpread);
		for (int i = 0; i < ReleaseSpotTries; ++i) {
			// One draw per statement: the order of the two axes is fixed.
			const float ux = gsRNG.NextFloat();
			const float uz = gsRNG.NextFloat();
			// Each draw is stretched to both sides: with r at 100, a draw of 0.75 moves the spot
			// by +50 and one of 0.25 by -50.
			float3 spot(u->pos.x + r * (2.0f * ux - 1.0f), 0.0f, u->pos.z + r * (2.0f * uz - 1.0f));
			spot.y = CGround::GetHeightReal(spot.x, spot.z);
			if (!spot.IsInMap())
				continue;
			// The first free spot is taken. If every try fails, the passenger stays at its
			// position clamped to the map.
			if (quadField.NoSolidsExact(spot, u->radius + 2.0f, ~0u, CSolidObject::COLL_SOLID_OBJECTS)) {
				u->Move(spot, false);
				break;
			}
		}
	} else if (u->moveDef != nullptr && !u->unitDef->canFly) {
		// A ground unit that was held at or above the surface is flung off instead of being
		// placed.
		u->SetPhysicalStateBits(PHYS_FLYING | PHYS_SKIDDING);
	}
	u->UpdateMidAndAimPos();
	if (u->moveType != nullptr) {
		u->moveType->SlowUpdate();
		u->moveType->LeaveTransport();
	}
	if (unitDef->canFly && u->unitDef->canMove)
		GivePassengerCommand(u, Command(TransportCmdMove, 0, float3(u->pos)));
	RestorePassengerStun(u);
	// The passenger inherits at least half of the transport's velocity: a draw of 0.4 gives a
	// share of 0.7.
	const float share = 0.5f + 0.5f * gsRNG.NextFloat();
	u->SetVelocityAndSpeed(float3(speed) * share);
	eventHandler.UnitUnloaded(u, this);
}

// Takes a dead passenger off the books without touching the passenger itself. An object that is
// not in the list is ignored.
void CUnit::TransporteeKilled(const CObject* object)
{
	const auto it = std::find_if(transportedUnits.begin(), transportedUnits.end(),
	                             [object](const TransportedUnit& tu) { return tu.unit == object; });
	if (it == transportedUnits.end())
		return;
	const CUnit* u = it->unit;
	transportCapacityUsed -= u->xsize / 2;
	transportMassUsed -= u->mass;
	SetMass(mass - u->mass);
	*it = transportedUnits.back();
	transportedUnits.pop_back();
}

void CUnit::UpdateTransportees()
{
	for (const TransportedUnit& tu : transportedUnits) {
		CUnit* u = tu.unit;
		u->mapSquare = mapSquare;
		// Without a valid piece the passenger is placed at the transport's own position.
		const bool hasPiece = tu.piece >= 0 && script->PieceExists(tu.piece);
		float3 attach = pos;
		if (hasPiece) {
			const float3 t = script->pieces[tu.piece]->GetModelSpaceTransform().t;
			// The model's x axis points against rightdir, hence the minus: an offset of (2, 5, 10)
			// means 10 forward, 5 up and 2 away from rightdir.
			attach = float3(pos) + float3(frontdir) * t.z + float3(rightdir) * (-t.x) + float3(updir) * t.y;
		}
		// Without holdSteady the passenger copies the transport's orientation; with it, the
		// passenger follows the piece's own rotation, and one on no piece keeps the orientation it
		// has.
		if (!unitDef->holdSteady) {
			u->SetHeadingUntraced(heading);
			u->SetUpDir(updir);
			u->SetFrontDir(frontdir);
			u->SetRightDir(rightdir);
		} else if (tu.piece >= 0) {
			const CMatrix44f piece = hasPiece ? script->pieces[tu.piece]->GetModelSpaceMatrix() : CMatrix44f();
			const CMatrix44f m = GetTransformMatrix() * piece;
			const float3 right = -m.GetX();
			const float3 up = m.GetY();
			const float3 front = m.GetZ();
			SyncCarriedAxis(right);
			SyncCarriedAxis(up);
			SyncCarriedAxis(front);
			u->SetRightDir(right);
			u->SetUpDir(up);
			u->SetFrontDir(front);
		}
		u->Move(attach, false);
		u->UpdateMidAndAimPos();
		u->SetHeadingFromDirection();
		if (u->stunned)
			quadField.MovedUnit(u);
	}
}

// The height is written even when the answer is false, so the caller has to look at the result
// before using it.
bool CUnit::CanLoadUnloadAtPos(const float3& pos, const CUnit* unit, float* outWantedHeight) const
{
	bool allowed = false;
	const float wanted = GetTransporteeWantedHeight(pos, unit, &allowed);
	if (outWantedHeight != nullptr)
		*outWantedHeight = wanted;
	return allowed;
}

// Gives the height of the passenger's top, where the transport has to hang: standing at 50 with a
// height of 20 gives 70. A unit not yet carried counts where it is now; a carried one counts where
// it would stand at pos.
float CUnit::GetTransporteeWantedHeight(const float3& pos, const CUnit* unit, bool* outAllowed) const
{
	float height = unit->pos.y;
	bool allowed = true;
	const UnitDef* ud = unit->unitDef;
	if (unit->transporter != nullptr) {
		const float ground = CGround::GetHeightReal(pos.x, pos.z, true);
		const float slope = CGround::GetSlope(pos.x, pos.z, true);
		const MoveDef* md = unit->moveDef;
		allowed = CGameHelper::CheckTerrainConstraints(ud, md, ground, ground, slope, &height);
		if (allowed) {
			// Hovercraft rest on the ground or the water surface, whichever is higher. Ships sink
			// in by their waterline: over ground at -30 with a waterline of 5, the height is -5.
			// Other move classes keep the height from the terrain check.
			if (md != nullptr && md->speedModClass == MoveDef::Hover)
				height = std::max(ground, 0.0f);
			else if (md != nullptr && md->speedModClass == MoveDef::Ship)
				height = std::max(ground, -unit->moveType->GetWaterline());
			else if (md == nullptr)
				height = ud->floatOnWater ? 0.0f : ground;
		}
		// For a building the site test replaces the terrain verdict. A feature on the site also
		// refuses it, even where the squares are not blocked.
		if (ud->IsBuildingUnit()) {
			const BuildInfo bi(ud, pos, unit->buildFacing);
			BuildInfo placed = bi;
			placed.pos = CGameHelper::Pos2BuildPos(bi, true);
			CFeature* feature = nullptr;
			allowed = CGameHelper::TestUnitBuildSquare(placed, feature, -1, true) != CGameHelper::SQUARE_BLOCKED &&
			          feature == nullptr;
		}
	}
	float wanted = height + unit->height;
	// An aircraft transport has limits of its own on where it may hang.
	if (moveDef == nullptr) {
		// The check stands before the && so that it runs, and can correct the wanted height, even
		// when the place has already been refused.
		allowed = CGameHelper::CheckTerrainConstraints(unitDef, nullptr, wanted, wanted, 90.0f, &wanted) && allowed;
	}
	if (outAllowed != nullptr)
		*outAllowed = allowed;
	return wanted;
}

// Only a building already hanging from a hovering transport is turned to its build facing; any
// other unit keeps the heading it has.
short CUnit::GetTransporteeWantedHeading(const CUnit* unit) const
{
	if (unit->transporter != nullptr && unit->unitDef->IsBuildingUnit() && InHoverTransport(this))
		return GetHeadingFromFacing(unit->buildFacing);
	return unit->heading;
}
