// Transport attachment in its small form: passengers are attached to and
// detached from a transporter, with the capacity test, the stun of a real
// transport's passengers, the void state of passengers without a piece and the
// load events. Loading and unloading orders arrive with the transport AI.
#include "Lua/EventHandler.h"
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
