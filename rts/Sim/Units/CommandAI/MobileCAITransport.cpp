// The mobile command AI's transport orders: claiming and picking up one unit or
// every unit of an area, boarding a transport, and setting passengers down one
// at a time or over an area by the transport's unloading method.
#include "LuaHosting/EventHandler.h"
#include "Map/Ground.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/MoveTypes/HoverAirMoveType.h"
#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Units/CommandAI/MobileCAI.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/QuadField.h"
#include "System/Sync/SyncChecker.h"

#include <cstdlib>

namespace {
// The values are compared directly with the unit definition's transportUnloadMethod, so they must
// keep their numbers.
enum UnloadMethod { UnloadMethodLand = 0, UnloadMethodDrop = 1, UnloadMethodLandFlood = 2 };

// Null for any other move type; callers use that to choose between the script-driven ground path
// and the hovering path.
CHoverAirMoveType* HoverOf(const CUnit* unit)
{
	return dynamic_cast<CHoverAirMoveType*>(unit->moveType);
}

UnloadMethod MethodOf(const UnitDef* ud)
{
	// Dropping needs a transport that can fly; without that it falls through to landing, as do
	// unknown method numbers.
	if (ud->transportUnloadMethod == UnloadMethodDrop && ud->canFly)
		return UnloadMethodDrop;
	if (ud->transportUnloadMethod == UnloadMethodLandFlood)
		return UnloadMethodLandFlood;
	return UnloadMethodLand;
}

/// The hovering transport's wanted height over the ground at pos for a spot at height y.
void HoldHeightOver(CHoverAirMoveType* hover, const float3& pos)
{
	// A spot 30 above the ground gives a wanted height of 30; a difference of exactly 0 restores
	// the transport's normal height.
	const float diff = pos.y - CGround::GetHeightAboveWater(pos.x, pos.z, true);
	hover->wantedHeight = (diff != 0.0f) ? diff : hover->orgWantedHeight;
	hover->maxDrift = 1.0f;
}

bool HeadingWithin(short a, short b, int limit)
{
	// The cast to short makes headings wrap: 32760 and -32760 differ by 65520, which becomes -16,
	// so they count as 16 apart.
	return std::abs(static_cast<short>(a - b)) < limit;
}

CUnit* TransportOfClaim(const CUnit* unit)
{
	// The id may be -1 for no claim, so the range is tested before the lookup; the result can
	// still be null.
	const int id = unit->loadingTransportId;
	if (id < 0 || id >= unitHandler->MaxUnits())
		return nullptr;
	return unitHandler->GetUnit(id);
}
} // namespace

// Moves this transport's claim from its previous order target to unit. Null just releases the
// claim and clears the target.
void CMobileCAI::SetTransportee(CUnit* unit)
{
	if (!owner->unitDef->IsTransportUnit())
		return;
	// A claim that has meanwhile passed to another transport is left alone.
	if (orderTarget != nullptr && orderTarget->loadingTransportId == owner->id)
		orderTarget->loadingTransportId = -1;
	SetOrderTarget(unit);
	if (unit == nullptr)
		return;
	// An existing claim is taken over only by a strictly nearer transport. The order target is set
	// either way, so a transport may head for a unit that another one has claimed.
	const CUnit* other = TransportOfClaim(unit);
	if (other == nullptr || other == owner ||
	    owner->pos.SqDistance(unit->pos) < other->pos.SqDistance(unit->pos))
		unit->SetLoadingTransportId(owner->id);
}

// Checks a self-queued pick-up against the order behind it. With nothing behind it is no longer
// valid; behind an area order the unit must still be near that area.
bool CMobileCAI::LoadStillValid(const CUnit* unit) const
{
	if (commandQue.size() <= 1)
		return false;
	const Command& next = commandQue[1];
	if (next.GetID() != CMD_LOAD_UNITS || next.GetNumParams() != 4)
		return true;
	const float3 centre = next.GetPos(0);
	const float radius = next.GetParam(3);
	// Allows twice the area's radius, so a unit that wanders a little is still fetched: for radius
	// 100, up to 200 from the centre.
	return owner->CanLoadUnloadAtPos(centre, unit) && (unit->pos - centre).SqLength2D() <= 4.0f * radius * radius;
}

// Picks the candidate nearest to the transport, not to the centre of the area, or null if none
// fits.
CUnit* CMobileCAI::FindUnitToTransport(const float3& centre, float radius) const
{
	QuadFieldQuery qfq;
	quadField.GetUnitsExact(qfq, centre, radius, true);
	CUnit* best = nullptr;
	float bestSqDist = std::numeric_limits<float>::infinity();
	for (CUnit* u : *qfq.units) {
		// Units claimed by another allied transport are passed over, so several transports sharing
		// an area spread out; an enemy's claim does not count.
		const CUnit* claimer = TransportOfClaim(u);
		if (claimer != nullptr && claimer != owner && claimer->unitDef->IsTransportUnit() &&
		    teamHandler.IsAlly(owner->allyteam, claimer->allyteam))
			continue;
		const float sqDist = SqDistance2D(u->pos);
		// The distance test comes before the sight and capacity tests, so those run just for units
		// that would be a new best. On a tie the first one found stays.
		if (!(sqDist < bestSqDist))
			continue;
		if ((u->losStatus[owner->allyteam] & (CUnit::LOS_INLOS | CUnit::LOS_INRADAR)) == 0)
			continue;
		if (!owner->CanTransport(u))
			continue;
		best = u;
		bestSqDist = sqDist;
	}
	return best;
}

// While the script is busy the order stays as it is; once it is idle the order is finished here,
// so callers must not touch the order afterwards.
bool CMobileCAI::WaitingForScript()
{
	if (owner->script->busy)
		return true;
	StopMoveAndFinishCommand();
	return false;
}

// An area order of four parameters turns into a one-unit order pushed in front of it, and is run
// again when that one is done, until no unit is left to fetch.
void CMobileCAI::ExecuteLoadUnits(Command& c)
{
	if (c.GetNumParams() == 4) {
		// SlowUpdate below can lead back to this area order in the same frame; this stops it from
		// running twice.
		if (lastCommandFrame == gs->frameNum)
			return;
		lastCommandFrame = gs->frameNum;
		CUnit* unit = FindUnitToTransport(c.GetPos(0), c.GetParam(3));
		if (unit == nullptr || !owner->CanTransport(unit)) {
			StopMoveAndFinishCommand();
			return;
		}
		commandQue.push_front(Command(CMD_LOAD_UNITS, c.GetOpts() | INTERNAL_ORDER, static_cast<float>(unit->id)));
		inCommand = 0;
		SlowUpdate();
		return;
	}
	if (c.GetNumParams() != 1)
		return;

	CUnit* unit = UnitFromParam(c.GetParam(0));
	if (unit == nullptr) {
		StopMoveAndFinishCommand();
		return;
	}
	// Orders given directly by a user skip these tests; they concern pick-ups queued by an area
	// order or by ExecuteLoadOnto.
	if ((c.GetOpts() & INTERNAL_ORDER) != 0) {
		// Mutual means the passenger's front order is to board this very transport, so both are on
		// their way to each other.
		const CCommandQueue& theirs = unit->commandAI->commandQue;
		const bool mutual = !theirs.empty() && theirs.front().GetID() == CMD_LOAD_ONTO &&
		                    CommandParam::ToUInt(theirs.front().GetParam(0)) == uint32_t(owner->id);
		if (mutual) {
			const bool theyFailed = unit->moveType != nullptr && unit->moveType->GetProgressState() == AMoveType::Failed;
			const bool weFailed = owner->moveType != nullptr && owner->moveType->GetProgressState() == AMoveType::Failed;
			// One side failing is tolerated since the other may still arrive; when both have
			// failed, both orders end.
			if (theyFailed && weFailed) {
				unit->commandAI->FinishCommand();
				StopMoveAndFinishCommand();
				return;
			}
		} else if (!LoadStillValid(unit)) {
			StopMoveAndFinishCommand();
			return;
		}
	}
	// Set in LoadUnitNear once the pick-up script has started, so what remains is to wait for the
	// script.
	if (inCommand == CMD_LOAD_UNITS) {
		WaitingForScript();
		return;
	}
	if (!owner->CanTransport(unit) || UpdateTargetLostTimer(uint32_t(unit->id)) == 0) {
		StopMoveAndFinishCommand();
		return;
	}
	LoadUnitNear(c, unit);
}

// Run repeatedly until the unit is aboard: approach first, then either hand over to the pick-up
// script or, when hovering, line up above the unit and attach it directly.
void CMobileCAI::LoadUnitNear(Command& c, CUnit* unit)
{
	(void)c;
	SetTransportee(unit);
	AMoveType* mt = owner->moveType;
	CHoverAirMoveType* hover = HoverOf(owner);
	const float loadRadius = owner->unitDef->loadingRadius;
	const float sqDist = SqDistance2D(unit->pos);
	const float3 goal = mt->GetGoalPos();
	// The goal may lie up to 8 less than the loading radius from the unit: with radius 100, a unit
	// that has moved more than 92 from the goal gets a new path.
	const float goalSlack = loadRadius - 8.0f;
	const bool goalNearUnit = (goal - unit->pos).SqLength2D() <= goalSlack * goalSlack;

	if (sqDist > loadRadius * loadRadius) {
		const bool moving = (owner->physicalState & CSolidObject::PHYS_MOVING) != 0;
		if (!(moving && (hover == nullptr || hover->IsFlying()) && goalNearUnit))
			SetGoal(unit->pos, owner->pos, std::min(loadRadius, 64.0f));
		// Within 200 of the unit a failed path is retried with the point halfway between both,
		// which may be reachable when the unit's own place is not.
		if (mt->GetProgressState() == AMoveType::Failed && sqDist < 40000.0f)
			SetGoal((owner->pos + unit->pos) * 0.5f, owner->pos, 8.0f);
		return;
	}
	if (!goalNearUnit)
		SetGoal(unit->pos, owner->pos, std::min(loadRadius, 64.0f));

	if (hover == nullptr) {
		// A refusal leaves inCommand unset, so the handler is asked again on the next run.
		if (eventHandler.AllowUnitTransportLoad(owner, unit, unit->pos, true)) {
			inCommand = CMD_LOAD_UNITS;
			StopMove();
			owner->script->TransportPickup(unit);
		}
		return;
	}
	// From here the goal is the transport's own place with the unit hanging below it, hence the
	// height asked from the owner.
	float3 wanted = unit->pos;
	wanted.y = owner->GetTransporteeWantedHeight(wanted, unit);
	SetGoal(wanted, owner->pos, 1.0f);
	hover->ForceHeading(owner->GetTransporteeWantedHeading(unit));
	HoldHeightOver(hover, wanted);
	// In position means within 16 of the wanted place, headings less than 50 apart out of 65536
	// for a full turn, and almost level. The handler gets the result and decides.
	const bool inPosition = owner->pos.SqDistance(wanted) < 256.0f &&
	                        HeadingWithin(owner->heading, unit->heading, 50) && owner->updir.y > 0.995f;
	if (!eventHandler.AllowUnitTransportLoad(owner, unit, wanted, inPosition))
		return;
	hover->SetAllowLanding(false);
	hover->wantedHeight = hover->orgWantedHeight;
	owner->script->BeginTransport(unit);
	// Releases the claim before attaching, so the loaded unit no longer names a transport as
	// coming for it.
	SetTransportee(nullptr);
	const int piece = owner->script->QueryTransport(unit);
	owner->AttachUnit(unit, piece, false);
	StopMoveAndFinishCommand();
}

// Runs on the passenger's side: it puts a matching pick-up order on the transport and walks
// towards it, which ExecuteLoadUnits recognises as mutual.
void CMobileCAI::ExecuteLoadOnto(Command& c)
{
	CUnit* transport = UnitFromParam(c.GetParam(0));
	if (transport == nullptr || !transport->CanTransport(owner)) {
		StopMoveAndFinishCommand();
		return;
	}
	// inCommand serves as a marker here, so the transport gets one pick-up order and not a new one
	// at each run.
	if (inCommand == 0) {
		inCommand = CMD_LOAD_UNITS;
		transport->commandAI->commandQue.push_front(
		    Command(CMD_LOAD_UNITS, SHIFT_KEY | INTERNAL_ORDER, static_cast<float>(owner->id)));
	}
	if (owner->transporter == transport) {
		StopMoveAndFinishCommand();
		return;
	}
	// cancelDistance is compared with a squared distance: its default of 1024 means the passenger
	// stops within 32 and waits.
	if (SqDistance2D(transport->pos) < float(cancelDistance)) {
		StopMove();
		return;
	}
	SetGoal(transport->pos, owner->pos, 8.0f);
}

// Null when nothing is aboard or the named unit has left; without a fourth parameter the first
// passenger is meant.
CUnit* CMobileCAI::PassengerOf(const Command& c) const
{
	if (owner->transportedUnits.empty())
		return nullptr;
	if (c.GetNumParams() <= 3)
		return owner->transportedUnits.front().unit;
	const int id = CommandParam::ToInt(c.GetParam(3));
	for (const CUnit::TransportedUnit& tu : owner->transportedUnits) {
		if (tu.unit->id == id)
			return tu.unit;
	}
	return nullptr;
}

void CMobileCAI::ExecuteUnloadUnit(Command& c)
{
	// The drop script was started on an earlier run, so the order waits for it and is not issued
	// again.
	if (inCommand == CMD_UNLOAD_UNIT) {
		WaitingForScript();
		return;
	}
	if (owner->transportedUnits.empty()) {
		StopMoveAndFinishCommand();
		return;
	}
	switch (MethodOf(owner->unitDef)) {
	case UnloadMethodDrop:
		UnloadDrop(c);
		return;
	case UnloadMethodLandFlood:
		UnloadLandFlood(c);
		return;
	default:
		UnloadLand(c);
		return;
	}
}

// Approaches the spot, then either lets the script set the passenger down or lowers a hovering
// transport, detaches the passenger and moves on. A blocked spot is replaced and the order tried
// again.
void CMobileCAI::UnloadLand(Command& c)
{
	float3 spot = c.GetPos(0);
	SetGoal(spot, owner->pos, 8.0f);
	CUnit* passenger = PassengerOf(c);
	if (passenger == nullptr) {
		StopMoveAndFinishCommand();
		return;
	}
	// Closing in to 0.9 of the loading radius leaves a margin: with a radius of 100, lowering
	// starts inside 90.
	const float reach = 0.9f * owner->unitDef->loadingRadius;
	if (SqDistance2D(spot) >= reach * reach)
		return;
	spot.y = owner->GetTransporteeWantedHeight(spot, passenger);

	CHoverAirMoveType* hover = HoverOf(owner);
	if (hover == nullptr) {
		if (eventHandler.AllowUnitTransportUnload(owner, passenger, spot, true)) {
			inCommand = CMD_UNLOAD_UNIT;
			StopMove();
			owner->script->TransportDrop(passenger, spot);
		}
		return;
	}
	SetGoal(spot, owner->pos, 8.0f);
	HoldHeightOver(hover, spot);
	hover->ForceHeading(owner->GetTransporteeWantedHeading(passenger));
	const bool inPosition = owner->pos.SqDistance(spot) < 256.0f &&
	                        HeadingWithin(owner->heading, hover->forcedHeading, 50) && owner->updir.y > 0.99f;
	if (!eventHandler.AllowUnitTransportUnload(owner, passenger, spot, inPosition))
		return;

	// A point 20 ahead, used after the order to move the transport off the place where it was
	// unloading.
	const float3 ahead = owner->pos + float3(owner->frontdir) * 20.0f;
	if (SpotIsClearIgnoreSelf(float3(spot.x, spot.y - passenger->radius, spot.z), passenger)) {
		owner->DetachUnit(passenger);
		// Landing is allowed and the script told of the end only after the last passenger has
		// left.
		if (owner->transportedUnits.empty()) {
			hover->SetAllowLanding(true);
			owner->script->EndTransport();
		}
		SetGoal(ahead, owner->pos, 8.0f);
		FinishCommand();
		return;
	}
	float3 other;
	// Searches at least 128 around the blocked spot, more for passengers with a radius above 32.
	// If nothing is free the order ends with the passenger still aboard.
	if (!FindEmptySpot(passenger, spot, std::max(4.0f * passenger->radius, 128.0f), passenger->radius, other, true)) {
		SetGoal(ahead, owner->pos, 8.0f);
		FinishCommand();
		return;
	}
	// Writing the new spot into the order makes the next run continue there.
	c.SetParam(0, other.x);
	c.SetParam(1, other.y);
	c.SetParam(2, other.z);
	const float modelHeight = (passenger->model != nullptr) ? passenger->model->height : passenger->height;
	SetGoal(other + float3(0.0f, modelHeight, 0.0f), owner->pos, 8.0f);
}

void CMobileCAI::UnloadDrop(Command& c)
{
	float3 spot = c.GetPos(0);
	// Takes the first passenger, since UnloadUnits_Drop queues its orders without a passenger id.
	CUnit* passenger = owner->transportedUnits.front().unit;
	// Sets a new goal only when the present one is more than 20 off, so that the approach is not
	// restarted at each run.
	if ((owner->moveType->GetGoalPos() - spot).SqLength2D() > 400.0f)
		SetGoal(spot, owner->pos, 8.0f);

	CHoverAirMoveType* hover = HoverOf(owner);
	if (hover == nullptr) {
		inCommand = CMD_UNLOAD_UNIT;
		StopMove();
		owner->script->TransportDrop(passenger, spot);
		return;
	}
	spot.y = CGround::GetHeightAboveWater(spot.x, spot.z, true);
	hover->maxDrift = 1.0f;
	const float sqDist = SqDistance2D(spot);
	const float3 towards = (spot - owner->pos).SafeNormalize();
	// For unit vectors a squared difference of 0.25 is an angle of about 29 degrees, height
	// included. Within 205 this releases the passenger even if the transport is passing the spot
	// and would miss the 40 circle.
	const bool turning = (float3(owner->frontdir) - towards).SqLength() > 0.25f;
	if (sqDist < 40.0f * 40.0f || (sqDist < 205.0f * 205.0f && turning)) {
		hover->SetAllowLanding(false);
		owner->script->EndTransport();
		owner->DetachUnitFromAir(passenger, spot);
		FinishCommand();
	}
}

// Like landing, but the passenger leaves near the ground without a test for a clear spot, so
// several can be set down in quick succession.
void CMobileCAI::UnloadLandFlood(Command& c)
{
	float3 spot = c.GetPos(0);
	SetGoal(spot, owner->pos, 8.0f);
	CUnit* passenger = PassengerOf(c);
	if (passenger == nullptr) {
		FinishCommand();
		return;
	}
	const float reach = 0.9f * owner->unitDef->loadingRadius;
	if (SqDistance2D(spot) >= reach * reach)
		return;
	spot.y = owner->GetTransporteeWantedHeight(spot, passenger);

	CHoverAirMoveType* hover = HoverOf(owner);
	if (hover == nullptr) {
		// The script and the detaching both happen now; with inCommand set, the next run just
		// waits for the script and finishes.
		inCommand = CMD_UNLOAD_UNIT;
		StopMove();
		owner->script->TransportDrop(passenger, spot);
		owner->DetachUnitFromAir(passenger, spot);
		if (owner->transportedUnits.empty())
			owner->script->EndTransport();
		return;
	}
	SetGoal(spot, owner->pos, 8.0f);
	HoldHeightOver(hover, spot);
	hover->ForceHeading(owner->GetTransporteeWantedHeading(passenger));
	hover->SetAllowLanding(true);
	// Still 8 or more above the ground at the spot: the descent goes on and the order is run again
	// later.
	if (owner->pos.y - CGround::GetHeightAboveWater(spot.x, spot.z, true) >= 8.0f)
		return;
	hover->SetState(AAirMoveType::AircraftState::Landed);
	owner->script->TransportDrop(passenger, spot);
	owner->DetachUnitFromAir(passenger, spot);
	if (owner->transportedUnits.empty()) {
		hover->SetAllowLanding(true);
		owner->script->EndTransport();
		hover->UpdateLanded();
	}
	FinishCommand();
}

// Splits an area order into single unloading orders by method. Each of those then goes through
// ExecuteUnloadUnit.
void CMobileCAI::ExecuteUnloadUnits(Command& c)
{
	// The unloading methods call SlowUpdate, which may come back to this order in the same frame;
	// it then waits for a later one.
	if (lastCommandFrame == gs->frameNum)
		return;
	lastCommandFrame = gs->frameNum;
	if (owner->transportedUnits.empty()) {
		StopMoveAndFinishCommand();
		return;
	}
	switch (MethodOf(owner->unitDef)) {
	case UnloadMethodDrop:
		UnloadUnits_Drop(c);
		return;
	case UnloadMethodLandFlood:
		UnloadUnits_LandFlood(c);
		return;
	default:
		UnloadUnits_Land(c);
		return;
	}
}

void CMobileCAI::PushUnload(const Command& area, const float3& spot, int passengerID)
{
	Command unload(CMD_UNLOAD_UNIT, area.GetOpts() | INTERNAL_ORDER, spot);
	// A negative id leaves the parameter out, and PassengerOf then takes the first passenger.
	if (passengerID >= 0)
		unload.PushParam(static_cast<float>(passengerID));
	commandQue.push_front(unload);
}

// Queues one passenger at a time and leaves the area order behind it, so the next run looks for a
// spot for those still aboard.
void CMobileCAI::UnloadUnits_Land(Command& c)
{
	const float3 centre = c.GetPos(0);
	const float radius = c.GetParam(3);
	for (const CUnit::TransportedUnit& tu : owner->transportedUnits) {
		float3 spot;
		if (FindEmptySpot(tu.unit, centre, radius, owner->unitDef->unloadSpread * tu.unit->radius, spot, true)) {
			PushUnload(c, spot, tu.unit->id);
			// SlowUpdate may change the passenger list being walked here, so the loop must be left
			// at once.
			SlowUpdate();
			return;
		}
	}
	StopMoveAndFinishCommand();
}

void CMobileCAI::UnloadUnits_LandFlood(Command& c)
{
	const float3 centre = c.GetPos(0);
	const float radius = c.GetParam(3);
	// Stops where the loading radius still covers the area, but no nearer than 64: loading radius
	// 220 and area 100 give 120, while area 300 would give -80 and so uses 64.
	const float approach = std::max(owner->unitDef->loadingRadius - radius, 64.0f);
	if (SqDistance2D(centre) > approach * approach) {
		SetGoal(centre, owner->pos, approach);
		return;
	}
	const CUnit* first = owner->transportedUnits.front().unit;
	float3 spot;
	// Tests the first passenger alone; if that one finds no place the whole order ends, even if a
	// smaller one would fit.
	if (!FindEmptySpot(first, centre, radius, owner->unitDef->unloadSpread * first->radius, spot, true)) {
		StopMoveAndFinishCommand();
		return;
	}
	PushUnload(c, spot, -1);
	SlowUpdate();
}

void CMobileCAI::UnloadUnits_Drop(Command& c)
{
	const float3 centre = c.GetPos(0);
	const float radius = c.GetParam(3);
	// The row of drops follows the flight direction, starting at the centre and reaching at least
	// 16 beyond it.
	const float3 dir = (centre - owner->pos).SafeNormalize();
	std::vector<float3> spots;
	const bool found = FindEmptyDropSpots(centre, centre + dir * std::max(radius, 16.0f), spots);

	// The drops go in behind the area order, nearest the centre first: finishing the area
	// order then hands over to them, and nothing queued after it runs in between.
	const Command area(c);
	// Three spots and five passengers give three drops; the other two stay aboard.
	const std::size_t drops = found ? std::min(spots.size(), owner->transportedUnits.size()) : 0;
	for (std::size_t i = 0; i < drops; ++i) {
		Command drop(CMD_UNLOAD_UNIT, area.GetOpts() | INTERNAL_ORDER, spots[i]);
		commandQue.insert(commandQue.begin() + std::ptrdiff_t(1 + i), drop);
	}
	// Read before finishing, which may change it. SlowUpdate is called here just when an order had
	// already finished in this frame and there are drops to start.
	const bool finishStepsOn = (lastFinishCommand != gs->frameNum);
	StopMoveAndFinishCommand();
	if (drops > 0 && !finishStepsOn)
		SlowUpdate();
}

// Runs the base test first and lets through anything but an unloading order of a transport with
// passengers; AllowedUnload can thus rely on a filled passenger list.
bool CMobileCAI::AllowedCommand(Command& c, bool fromSynced)
{
	if (!CCommandAI::AllowedCommand(c, fromSynced))
		return false;
	const int id = c.GetID();
	if ((id != CMD_UNLOAD_UNITS && id != CMD_UNLOAD_UNIT) || !owner->unitDef->IsTransportUnit() ||
	    owner->transportedUnits.empty())
		return true;
	return AllowedUnload(c, fromSynced);
}

// Besides testing, a synced order with five parameters sets the passengers' facing, and does so
// even if the order is then refused.
bool CMobileCAI::AllowedUnload(Command& c, bool fromSynced)
{
	if (fromSynced && c.GetNumParams() == 5) {
		// in 64 bits: the absolute value of INT32_MIN (an invalid parameter) does not fit 32
		const int64_t facing = std::llabs(int64_t(CommandParam::ToInt(c.GetParam(4)))) % 4;
		for (const CUnit::TransportedUnit& tu : owner->transportedUnits) {
			// The facing is brought into 0 to 3: a parameter of 6 gives 2, and -5 gives 1.
			tu.unit->buildFacing = static_cast<short>(facing);
			CSyncChecker::Sync(static_cast<uint32_t>(facing));
		}
	}
	if (c.GetNumParams() <= 3)
		return true;
	// The fourth parameter is a radius for an area but a passenger id for a single spot, so the
	// latter must be tested with radius 0.
	const float radius = (c.GetID() == CMD_UNLOAD_UNITS) ? c.GetParam(3) : 0.0f;
	// Landing accepts the order if any passenger finds a place, matching the loop in
	// UnloadUnits_Land; the other methods are judged by the first passenger.
	const bool everyPassenger = (MethodOf(owner->unitDef) == UnloadMethodLand);
	for (const CUnit::TransportedUnit& tu : owner->transportedUnits) {
		float3 spot;
		const float spread = owner->unitDef->unloadSpread * tu.unit->radius;
		if (FindEmptySpot(tu.unit, c.GetPos(0), radius, spread, spot, fromSynced))
			return true;
		if (!everyPassenger)
			break;
	}
	return false;
}
