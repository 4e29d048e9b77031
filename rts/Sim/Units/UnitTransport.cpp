// Transport attachment in its small form: passengers are attached to and
// detached from a transporter, with the capacity test, the stun of a real
// transport's passengers, the void state of passengers without a piece, the
// load events, and the heights and headings at which the transport orders set
// passengers down. The unload test asks the ground of the passenger's movement
// class only: it tests neither the build squares a building passenger would stand
// on nor terrain limits of the transport itself.
#include "Lua/EventHandler.h"
#include "Map/Ground.h"
#include "Sim/MoveTypes/HoverAirMoveType.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"

#include <algorithm>
#include <vector>

bool CUnit::CarriedBy(const CUnit* unit) const
{
	for (const CUnit* t = transporter; t != nullptr; t = t->transporter) {
		if (t == unit)
			return true;
	}
	return false;
}

bool CUnit::CanTransport(const CUnit* unit) const
{
	if (unit == this || unit->isDead || isDead || unitDef == nullptr || !unitDef->IsTransportUnit())
		return false;
	if (unit->transporter != nullptr || !unit->transportedUnits.empty() || CarriedBy(unit))
		return false;
	if (transportCapacityUsed >= unitDef->transportCapacity)
		return false;
	if (transportMassUsed + unit->mass > unitDef->transportMass)
		return false;
	return eventHandler.AllowUnitTransport(this, unit);
}

bool CUnit::AttachUnit(CUnit* passenger, int piece, bool force)
{
	// A unit cannot carry itself, nor a unit that carries it, however far up.
	if (passenger == this || passenger->isDead || CarriedBy(passenger))
		return false;
	if (passenger->transporter != nullptr)
		passenger->transporter->DetachUnit(passenger);
	if (!force && !CanTransport(passenger))
		return false;

	passenger->transporter = this;
	passenger->loadingTransportId = -1;
	AddDeathDependence(passenger, DependenceType::Transporter);
	transportedUnits.push_back({passenger, piece});
	transportCapacityUsed += 1;
	transportMassUsed += passenger->mass;
	passenger->SetStunned(unitDef != nullptr && unitDef->IsTransportUnit() && !unitDef->isFirePlatform);
	if (piece < 0)
		passenger->SetVoidState();
	passenger->PlaceOnTransport(pos);
	eventHandler.UnitLoaded(passenger, this);
	return true;
}

bool CUnit::DetachUnit(CUnit* passenger)
{
	return DetachUnitFromAir(passenger, passenger->pos);
}

bool CUnit::DetachUnitFromAir(CUnit* passenger, const float3& dropPos)
{
	if (passenger->transporter != this)
		return false;
	std::erase_if(transportedUnits, [passenger](const TransportedUnit& tu) { return tu.unit == passenger; });
	DeleteDeathDependence(passenger, DependenceType::Transporter);
	transportCapacityUsed = std::max(0, transportCapacityUsed - 1);
	transportMassUsed = std::max(0.0f, transportMassUsed - passenger->mass);
	passenger->transporter = nullptr;
	passenger->ClearVoidState();
	passenger->SetStunned(passenger->paralyzeDamage > passenger->maxHealth);
	passenger->ForcedMove(dropPos);
	eventHandler.UnitUnloaded(passenger, this);
	return true;
}

bool CUnit::CanLoadUnloadAtPos(const float3& pos, const CUnit* unit, float* outWantedHeight) const
{
	bool allowed = false;
	const float wanted = GetTransporteeWantedHeight(pos, unit, &allowed);
	if (outWantedHeight != nullptr)
		*outWantedHeight = wanted;
	return allowed;
}

float CUnit::GetTransporteeWantedHeight(const float3& pos, const CUnit* unit, bool* outAllowed) const
{
	float height = unit->pos.y;
	bool allowed = true;
	if (unit->transporter != nullptr) {
		const float ground = CGround::GetHeightReal(pos.x, pos.z, true);
		const MoveDef* md = unit->moveDef;
		if (md == nullptr) {
			height = unit->unitDef->floatOnWater ? std::max(ground, 0.0f) : ground;
		} else if (md->speedModClass == MoveDef::Hover) {
			height = std::max(ground, 0.0f);
		} else if (md->speedModClass == MoveDef::Ship) {
			// a ship needs water at least as deep as its class asks
			allowed = (ground <= -md->depth);
			height = std::max(ground, -unit->moveType->GetWaterline());
		} else {
			allowed = (ground >= -md->depth);
			height = ground;
		}
	}
	if (outAllowed != nullptr)
		*outAllowed = allowed;
	return height + unit->height;
}

short CUnit::GetTransporteeWantedHeading(const CUnit* unit) const
{
	if (unit->transporter != nullptr && unit->unitDef->IsBuildingUnit() &&
	    dynamic_cast<const CHoverAirMoveType*>(moveType) != nullptr)
		return GetHeadingFromFacing(unit->buildFacing);
	return unit->heading;
}
