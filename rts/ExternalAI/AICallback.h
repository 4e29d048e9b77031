// What one skirmish AI may see of the world and do in it, bound to its team: it
// sees as the team's ally team does (allied units fully, enemies in line of sight
// with their decoy definitions, radar contacts by position only), and every
// action that changes the game leaves as a network message that takes effect on
// every client alike. Nothing here changes synced state. The AI callback table
// keeps one per AI slot; main thread or game-load thread only. Unsynced.
#pragma once

#include "System/float3.h"

class CUnit;
class Command;
struct UnitDef;

class CAICallback {
public:
	explicit CAICallback(int teamId) : team(teamId) {}

	int GetMyTeam() const { return team; }
	int GetMyAllyTeam() const;
	bool AreOrdersAccepted() const { return ordersAccepted; }
	/// From now on every order is refused.
	void BlockOrders() { ordersAccepted = false; }

	/// The unit when it exists and is allied (as its ally team sees it) or its sight entry
	/// for this AI's ally team shares a bit with the mask; else null.
	const CUnit* GetInSensorRangeUnit(int unitId, unsigned mask) const;

	int GetUnitTeam(int unitId) const;
	int GetUnitAllyTeam(int unitId) const;
	float GetUnitHealth(int unitId) const;
	float GetUnitMaxHealth(int unitId) const;
	float GetUnitPower(int unitId) const;
	float GetUnitExperience(int unitId) const;
	float GetUnitMaxRange(int unitId) const;
	/// Enemies in line of sight, or typed, show their decoy definition.
	const UnitDef* GetUnitDef(int unitId) const;
	/// With the radar error of this AI's ally team; (0, 0, 0) when not seen.
	float3 GetUnitPos(int unitId) const;
	float3 GetUnitVelocity(int unitId) const;
	bool IsUnitNeutral(int unitId) const;
	bool IsUnitCloaked(int unitId) const;
	bool IsUnitParalyzed(int unitId) const;
	bool IsUnitActivated(int unitId) const;
	bool UnitBeingBuilt(int unitId) const;
	int GetBuildingFacing(int unitId) const;

	/// Unit lists: a negative maximum counts (up to 32000) without writing; otherwise at
	/// most maximum ids are counted, and written when the array is not null.
	int GetEnemyUnits(int* unitIds, int maxUnits) const;
	int GetEnemyUnitsInRadarAndLos(int* unitIds, int maxUnits) const;
	int GetFriendlyUnits(int* unitIds, int maxUnits) const;
	int GetNeutralUnits(int* unitIds, int maxUnits) const;

	float GetMetal() const;
	float GetEnergy() const;
	float GetMetalIncome() const;
	float GetEnergyIncome() const;
	float GetMetalUsage() const;
	float GetEnergyUsage() const;
	float GetMetalStorage() const;
	float GetEnergyStorage() const;

	/// 0 when sent; -1 no command or an id outside the unit table, -2 orders blocked, -3 no
	/// such unit, -4 a parameter that is not a finite number, -5 a unit of another team.
	int GiveOrder(int unitId, const Command* command) const;
	/// Sends what the team holds of the amounts (at least 0) to the other team; false, with
	/// nothing sent, for an invalid or dead team, this AI's own team or a non-finite amount.
	bool SendResources(float metal, float energy, int toTeam) const;

private:
	int team;
	bool ordersAccepted = true;
};
