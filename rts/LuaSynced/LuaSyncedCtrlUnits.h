// The control functions of the synced Lua API that tune live units: economy,
// health and sensors; weapons, shields, damage and targets; movement goals and
// motion state; placement, physics, collision and pieces; COB calls, transport
// attachment and moving aside. Installed with the rest of the control table
// into synced environments only; plain Lua C functions on the thread that runs
// the game's Lua code, each taking effect at once.
#pragma once

struct lua_State;

class LuaSyncedCtrlUnits {
public:
	/// Registers every function below into the table on top of the stack.
	static void PushEntries(lua_State* L);

	// Economy, health and sensors.
	static int SetUnitCosts(lua_State* L);
	static int SetUnitResourcing(lua_State* L);
	static int SetUnitStorage(lua_State* L);
	static int SetUnitHarvestStorage(lua_State* L);
	static int SetUnitHealth(lua_State* L);
	static int SetUnitMaxHealth(lua_State* L);
	static int SetUnitExperience(lua_State* L);
	static int AddUnitExperience(lua_State* L);
	static int AddUnitResource(lua_State* L);
	static int UseUnitResource(lua_State* L);
	static int SetUnitMetalExtraction(lua_State* L);
	static int SetUnitBuildSpeed(lua_State* L);
	static int SetUnitBuildParams(lua_State* L);
	static int SetUnitNanoPieces(lua_State* L);
	static int SetUnitLosMask(lua_State* L);
	static int SetUnitLosState(lua_State* L);
	static int SetUnitCloak(lua_State* L);
	static int SetUnitStealth(lua_State* L);
	static int SetUnitSonarStealth(lua_State* L);
	static int SetUnitSeismicSignature(lua_State* L);
	static int SetUnitLeavesGhost(lua_State* L);
	static int SetUnitAlwaysVisible(lua_State* L);
	static int SetUnitUseAirLos(lua_State* L);
	static int SetUnitSensorRadius(lua_State* L);
	static int SetUnitPosErrorParams(lua_State* L);
	static int AddUnitSeismicPing(lua_State* L);
	static int SetUnitNeutral(lua_State* L);
	static int AddObjectDecal(lua_State* L);
	static int RemoveObjectDecal(lua_State* L);

	// Weapons, shields, damage and targets.
	static int SetUnitStockpile(lua_State* L);
	static int SetUnitUseWeapons(lua_State* L);
	static int SetUnitWeaponState(lua_State* L);
	static int SetUnitWeaponDamages(lua_State* L);
	static int SetUnitMaxRange(lua_State* L);
	static int SetUnitShieldState(lua_State* L);
	static int SetUnitShieldRechargeDelay(lua_State* L);
	static int SetUnitArmored(lua_State* L);
	static int SetUnitFlanking(lua_State* L);
	static int SetUnitTarget(lua_State* L);
	static int UnitWeaponFire(lua_State* L);
	static int UnitWeaponHoldFire(lua_State* L);
	static int AddUnitDamage(lua_State* L);

	// Movement goals and motion state.
	static int SetUnitMoveGoal(lua_State* L);
	static int SetUnitLandGoal(lua_State* L);
	static int ClearUnitGoal(lua_State* L);
	static int SetUnitCrashing(lua_State* L);
	static int SetUnitTravel(lua_State* L);
	static int SetUnitFuel(lua_State* L);
	static int GetUnitPhysicalState(lua_State* L);
	static int SetUnitPhysicalStateBit(lua_State* L);
	static int ForceUnitCollisionUpdate(lua_State* L);
	static int AddUnitImpulse(lua_State* L);

	// Placement, physics, collision and pieces.
	static int SetUnitPosition(lua_State* L);
	static int SetUnitVelocity(lua_State* L);
	static int SetUnitRotation(lua_State* L);
	static int SetUnitDirection(lua_State* L);
	static int SetUnitHeadingAndUpDir(lua_State* L);
	static int SetUnitPhysics(lua_State* L);
	static int SetUnitMass(lua_State* L);
	static int SetUnitBlocking(lua_State* L);
	static int SetUnitMidAndAimPos(lua_State* L);
	static int SetUnitRadiusAndHeight(lua_State* L);
	static int SetUnitBuildeeRadius(lua_State* L);
	static int SetUnitCollisionVolumeData(lua_State* L);
	static int SetUnitPieceCollisionVolumeData(lua_State* L);
	static int SetUnitPieceVisible(lua_State* L);
	static int SetUnitPieceParent(lua_State* L);
	static int SetUnitPieceMatrix(lua_State* L);

	// COB calls, transport attachment and moving aside.
	static int CallCOBScript(lua_State* L);
	static int GetCOBScriptID(lua_State* L);
	static int UnitAttach(lua_State* L);
	static int UnitDetach(lua_State* L);
	static int UnitDetachFromAir(lua_State* L);
	static int SetUnitLoadingTransport(lua_State* L);
	static int SetFactoryBuggerOff(lua_State* L);
	static int BuggerOff(lua_State* L);
};
