// The dispatch of the events about units, features and projectiles: each
// reads the object's ally team for the bus's read filter, so these bodies live
// here, where the object types are complete, and the bus's header stays free of
// the simulation's object headers. Main thread only, as the whole bus.
#include "LuaHosting/EventHandler.h"

#include "Sim/Features/Feature.h"
#include "Sim/Projectiles/Projectile.h"
#include "Sim/Units/Unit.h"

// The client list, the ally team to filter by and the client method go to one shared walker,
// followed by the arguments the client gets. Only unit is dereferenced here, so it must not be
// null; builder is just handed on, and a client has to cope with whatever the caller passed.
void CEventHandler::UnitCreated(const CUnit* unit, const CUnit* builder)
{
	IterateAllyTeam(listUnitCreated, unit->allyteam, &CEventClient::UnitCreated, unit, builder);
}

void CEventHandler::UnitFinished(const CUnit* unit)
{
	IterateAllyTeam(listUnitFinished, unit->allyteam, &CEventClient::UnitFinished, unit);
}

void CEventHandler::UnitReverseBuilt(const CUnit* unit)
{
	IterateAllyTeam(listUnitReverseBuilt, unit->allyteam, &CEventClient::UnitReverseBuilt, unit);
}

// The ally team comes from the decaying unit. The three floats must keep the order of the client
// method's parameters, since swapping two of them would still compile.
void CEventHandler::UnitConstructionDecayed(const CUnit* unit, float timeSinceLastBuild, float decayPeriod,
                                            float partRemoved)
{
	IterateAllyTeam(listUnitConstructionDecayed, unit->allyteam, &CEventClient::UnitConstructionDecayed, unit,
	                timeSinceLastBuild, decayPeriod, partRemoved);
}

void CEventHandler::UnitFromFactory(const CUnit* unit, const CUnit* factory, bool userOrders)
{
	IterateAllyTeam(listUnitFromFactory, unit->allyteam, &CEventClient::UnitFromFactory, unit, factory, userOrders);
}

// The destroyed unit must still be a readable object when this runs, as its ally team is read
// first. The filter asks about the victim alone: the attacker is neither dereferenced nor checked,
// so clients receive the pointer as the caller gave it.
void CEventHandler::UnitDestroyed(const CUnit* unit, const CUnit* attacker, int weaponDefID)
{
	IterateAllyTeam(listUnitDestroyed, unit->allyteam, &CEventClient::UnitDestroyed, unit, attacker, weaponDefID);
}

// The filter uses the ally team the unit has at the moment of the call, not one worked out from
// oldTeam or newTeam. When the two teams belong to different ally teams, it therefore matters
// whether the caller raises this before or after changing unit->allyteam.
void CEventHandler::UnitTaken(const CUnit* unit, int oldTeam, int newTeam)
{
	IterateAllyTeam(listUnitTaken, unit->allyteam, &CEventClient::UnitTaken, unit, oldTeam, newTeam);
}

void CEventHandler::UnitGiven(const CUnit* unit, int oldTeam, int newTeam)
{
	IterateAllyTeam(listUnitGiven, unit->allyteam, &CEventClient::UnitGiven, unit, oldTeam, newTeam);
}

void CEventHandler::UnitIdle(const CUnit* unit)
{
	IterateAllyTeam(listUnitIdle, unit->allyteam, &CEventClient::UnitIdle, unit);
}

void CEventHandler::UnitCommand(const CUnit* unit, const Command& command, int playerNum, bool fromSynced, bool fromLua)
{
	IterateAllyTeam(listUnitCommand, unit->allyteam, &CEventClient::UnitCommand, unit, command, playerNum, fromSynced,
	                fromLua);
}

void CEventHandler::UnitCmdDone(const CUnit* unit, const Command& command)
{
	IterateAllyTeam(listUnitCmdDone, unit->allyteam, &CEventClient::UnitCmdDone, unit, command);
}

// Filtered by the unit that takes the damage, not by the attacker. weaponDefID and projectileID
// are both plain ints, so exchanging them would compile and mislead the clients.
void CEventHandler::UnitDamaged(const CUnit* unit, const CUnit* attacker, float damage, int weaponDefID,
                                int projectileID, bool paralyzer)
{
	IterateAllyTeam(listUnitDamaged, unit->allyteam, &CEventClient::UnitDamaged, unit, attacker, damage, weaponDefID,
	                projectileID, paralyzer);
}

void CEventHandler::UnitStunned(const CUnit* unit, bool stunned)
{
	IterateAllyTeam(listUnitStunned, unit->allyteam, &CEventClient::UnitStunned, unit, stunned);
}

void CEventHandler::UnitExperience(const CUnit* unit, float oldExperience)
{
	IterateAllyTeam(listUnitExperience, unit->allyteam, &CEventClient::UnitExperience, unit, oldExperience);
}

// Two ally teams meet here: the pinging unit's own selects the readers, while allyTeam is only an
// argument for the clients. Putting allyTeam in the filter's place would change who is told.
void CEventHandler::UnitSeismicPing(const CUnit* unit, int allyTeam, const float3& pos, float strength)
{
	IterateAllyTeam(listUnitSeismicPing, unit->allyteam, &CEventClient::UnitSeismicPing, unit, allyTeam, pos, strength);
}

void CEventHandler::UnitEnteredUnderwater(const CUnit* unit)
{
	IterateAllyTeam(listUnitEnteredUnderwater, unit->allyteam, &CEventClient::UnitEnteredUnderwater, unit);
}

void CEventHandler::UnitEnteredWater(const CUnit* unit)
{
	IterateAllyTeam(listUnitEnteredWater, unit->allyteam, &CEventClient::UnitEnteredWater, unit);
}

void CEventHandler::UnitEnteredAir(const CUnit* unit)
{
	IterateAllyTeam(listUnitEnteredAir, unit->allyteam, &CEventClient::UnitEnteredAir, unit);
}

void CEventHandler::UnitLeftUnderwater(const CUnit* unit)
{
	IterateAllyTeam(listUnitLeftUnderwater, unit->allyteam, &CEventClient::UnitLeftUnderwater, unit);
}

void CEventHandler::UnitLeftWater(const CUnit* unit)
{
	IterateAllyTeam(listUnitLeftWater, unit->allyteam, &CEventClient::UnitLeftWater, unit);
}

void CEventHandler::UnitLeftAir(const CUnit* unit)
{
	IterateAllyTeam(listUnitLeftAir, unit->allyteam, &CEventClient::UnitLeftAir, unit);
}

// Two sides may learn of a loading, so this goes through IterateTransport, which reads both
// objects: transport must not be null here.
void CEventHandler::UnitLoaded(const CUnit* unit, const CUnit* transport)
{
	IterateTransport(listUnitLoaded, unit, transport, &CEventClient::UnitLoaded);
}

void CEventHandler::UnitUnloaded(const CUnit* unit, const CUnit* transport)
{
	IterateTransport(listUnitUnloaded, unit, transport, &CEventClient::UnitUnloaded);
}

void CEventHandler::UnitCloaked(const CUnit* unit)
{
	IterateAllyTeam(listUnitCloaked, unit->allyteam, &CEventClient::UnitCloaked, unit);
}

void CEventHandler::UnitDecloaked(const CUnit* unit)
{
	IterateAllyTeam(listUnitDecloaked, unit->allyteam, &CEventClient::UnitDecloaked, unit);
}

void CEventHandler::RenderUnitPreCreated(const CUnit* unit)
{
	IterateAllyTeam(listRenderUnitPreCreated, unit->allyteam, &CEventClient::RenderUnitPreCreated, unit);
}

void CEventHandler::RenderUnitDestroyed(const CUnit* unit)
{
	IterateAllyTeam(listRenderUnitDestroyed, unit->allyteam, &CEventClient::RenderUnitDestroyed, unit);
}

void CEventHandler::UnitMoved(const CUnit* unit)
{
	IterateAllyTeam(listUnitMoved, unit->allyteam, &CEventClient::UnitMoved, unit);
}

void CEventHandler::UnitMoveFailed(const CUnit* unit)
{
	IterateAllyTeam(listUnitMoveFailed, unit->allyteam, &CEventClient::UnitMoveFailed, unit);
}

void CEventHandler::UnitArrivedAtGoal(const CUnit* unit)
{
	IterateAllyTeam(listUnitArrivedAtGoal, unit->allyteam, &CEventClient::UnitArrivedAtGoal, unit);
}

// Features go through IterateObject rather than the walker the unit events use, though the
// arguments follow the same order: list, ally team, client method, then what the client receives.
void CEventHandler::FeatureCreated(const CFeature* feature)
{
	IterateObject(listFeatureCreated, feature->allyteam, &CEventClient::FeatureCreated, feature);
}

void CEventHandler::FeatureDestroyed(const CFeature* feature)
{
	IterateObject(listFeatureDestroyed, feature->allyteam, &CEventClient::FeatureDestroyed, feature);
}

void CEventHandler::FeatureDamaged(const CFeature* feature, const CUnit* attacker, float damage, int weaponDefID,
                                   int projectileID)
{
	IterateObject(listFeatureDamaged, feature->allyteam, &CEventClient::FeatureDamaged, feature, attacker, damage,
	              weaponDefID, projectileID);
}

void CEventHandler::FeatureMoved(const CFeature* feature, const float3& oldPos)
{
	IterateObject(listFeatureMoved, feature->allyteam, &CEventClient::FeatureMoved, feature, oldPos);
}

void CEventHandler::ProjectileCreated(const CProjectile* projectile)
{
	IterateObject(listProjectileCreated, projectile->allyteamID, &CEventClient::ProjectileCreated, projectile);
}

void CEventHandler::ProjectileDestroyed(const CProjectile* projectile)
{
	IterateObject(listProjectileDestroyed, projectile->allyteamID, &CEventClient::ProjectileDestroyed, projectile);
}

// The weapon is passed on unread; the ally team to filter by is the unit's.
void CEventHandler::StockpileChanged(const CUnit* unit, const CWeapon* weapon, int oldCount)
{
	IterateAllyTeam(listStockpileChanged, unit->allyteam, &CEventClient::StockpileChanged, unit, weapon, oldCount);
}

// Calls fn for each client that may read the unit or its transport. With the unit in ally team 0
// and the transport in 1, a client that can read only 1 is still told; one that can read both is
// called once, because the two tests share a single condition.
void CEventHandler::IterateTransport(EventClientList& list, const CUnit* unit, const CUnit* transport,
                                     void (CEventClient::*fn)(const CUnit*, const CUnit*))
{
	// Both teams are copied before the walk, so a client that changes either object's ally team in
	// its handler does not alter the filter for those after it.
	const int unitAllyTeam = unit->allyteam;
	const int transportAllyTeam = transport->allyteam;
	SnapshotIterate(list, [&](CEventClient* c) {
		if (CanRead(c, unitAllyTeam) || CanRead(c, transportAllyTeam))
			(c->*fn)(unit, transport);
	});
}

void CEventHandler::UnitHarvestStorageFull(const CUnit* unit)
{
	// Here the ally team is read again for each client, inside the walk, so the unit has to stay
	// valid until the walk ends.
	SnapshotIterate(listUnitHarvestStorageFull, [&](CEventClient* c) {
		if (CanRead(c, unit->allyteam))
			c->UnitHarvestStorageFull(unit);
	});
}
