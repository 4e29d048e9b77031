// Unit scripts written in synced Lua: each call-in runs the Lua function a
// synced handle registered under the call-in's name (pieces, axes and weapons
// counted from 1), and a function that fails or answers badly is dropped. The
// script lives in its unit's script storage and holds registry references into
// its handle's state; the "UnitScript" table (LuaUnitScriptApi.cpp) acts on the
// unit whose call-in runs. Synced; simulation thread only.
#pragma once

#include "Sim/Units/Scripts/UnitScript.h"

#include <array>
#include <map>
#include <string>
#include <vector>

struct lua_State;
class CLuaHandle;

/// The fixed table of Lua call-in names, numbered as the script's index.
class CLuaUnitScriptNames {
public:
	enum Callin {
		LUAFN_Destroy = 0, LUAFN_StartMoving, LUAFN_StopMoving, LUAFN_StartSkidding, LUAFN_StopSkidding,
		LUAFN_ChangeHeading, LUAFN_Activate, LUAFN_Killed, LUAFN_Deactivate, LUAFN_WindChanged,
		LUAFN_ExtractionRateChanged, LUAFN_RockUnit, LUAFN_MoveRate, LUAFN_SetSFXOccupy, LUAFN_HitByWeapon,
		LUAFN_QueryLandingPads, LUAFN_Falling, LUAFN_Landed, LUAFN_BeginTransport, LUAFN_QueryTransport,
		LUAFN_TransportPickup, LUAFN_StartUnload, LUAFN_EndTransport, LUAFN_TransportDrop, LUAFN_StartBuilding,
		LUAFN_StopBuilding, LUAFN_QueryNanoPiece, LUAFN_QueryBuildInfo, LUAFN_MoveFinished, LUAFN_TurnFinished,
		LUAFN_ScaleFinished, LUAFN_QueryWeapon, LUAFN_AimWeapon, LUAFN_AimShield, LUAFN_AimFromWeapon,
		LUAFN_FireWeapon, LUAFN_EndBurst, LUAFN_Shot, LUAFN_BlockShot, LUAFN_TargetWeight,
		LUAFN_Last
	};

	/// Idempotent.
	static void InitScriptNames();
	static const std::array<std::string, LUAFN_Last>& GetScriptNames();
	static const std::map<std::string, int>& GetScriptMap();
	/// Exact match; -1 for any other name.
	static int GetScriptNumber(const std::string& name);
	/// An empty string from LUAFN_Last on.
	static const std::string& GetScriptName(unsigned number);
};

class CLuaUnitScript : public CUnitScript {
	CR_DECLARE_DERIVED(CLuaUnitScript)
public:
	/// The registry's value for no reference.
	static constexpr int NoRef = -2;

	/// For the class registry only.
	CLuaUnitScript() = default;
	/// Takes the call-in table at stack position 2 of L (string keys, function values,
	/// checked by the caller); the functions move into the registry. L may be a coroutine:
	/// the script keeps its handle's main state, which outlives any coroutine.
	CLuaUnitScript(lua_State* L, CUnit* unit);
	/// Runs "Destroy" and releases every reference while the state is there.
	~CLuaUnitScript() override;

	/// Registers the "UnitScript" table into the table on top of the stack, and
	/// "GetUnitCOBValue" and "SetUnitCOBValue" beside it.
	static bool PushEntries(lua_State* L);
	/// Every unit whose Lua script belongs to the dying handle gets the null script; no Lua runs.
	static void HandleFreed(CLuaHandle* handle);

	/// The unit and script the table's functions act on; null outside call-ins and CallAsUnit.
	static CUnit* activeUnit;
	static CUnitScript* activeScript;

	/// Makes a unit and script active for one Lua call and restores the previous pair
	/// however the call ends: Lua errors unwind as exceptions.
	struct SActiveScope {
		SActiveScope(CUnit* unit, CUnitScript* script) : unit(activeUnit), script(activeScript)
		{
			activeUnit = unit;
			activeScript = script;
		}
		~SActiveScope()
		{
			activeUnit = unit;
			activeScript = script;
		}
		SActiveScope(const SActiveScope&) = delete;
		SActiveScope& operator=(const SActiveScope&) = delete;
		CUnit* unit;
		CUnitScript* script;
	};

	/// Sets the call-in entry of a call-in name (NoRef clears it); other names are ignored.
	void UpdateCallIn(const std::string& name, int ref);
	/// UnitScript.UpdateCallIn with the name at 2 and the function or nil at 3 of the
	/// calling state (of this script's handle); pushes one result there.
	void UpdateCallIn(lua_State* caller);
	/// Releases the name's function; unknown names are ignored.
	void RemoveCallIn(const std::string& name);
	/// Runs the function and its nArgs arguments, pushed above the traceback
	/// handler (PushFunction pushes both); on failure logs, drops the function
	/// and returns false. The handler is gone afterwards, whatever the outcome.
	bool RawRunCallIn(int ref, int nArgs, int nResults);
	/// The name holding the reference, else "<unnamed: ref>".
	std::string GetScriptName(int ref) const;
	lua_State* GetLuaState() const { return L; }
	CLuaHandle* GetLuaHandle() const { return handle; }
	bool InKilled() const { return inKilled; }

	void PostLoad();

	void ShowScriptError(const std::string& message) override;
	bool HasBlockShot(int weaponNum) const override;
	bool HasTargetWeight(int weaponNum) const override;
	void RawCall(int functionId) override;
	void Create() override {}
	void Killed() override;
	void WindChanged(float heading, float speed) override;
	void ExtractionRateChanged(float rate) override;
	void WorldRockUnit(const float3& rockDir) override;
	void RockUnit(const float3& rockDir) override;
	void WorldHitByWeapon(const float3& hitDir, int weaponDefId, float& inoutDamage) override;
	void HitByWeapon(const float3& hitDir, int weaponDefId, float& inoutDamage) override;
	void SetSFXOccupy(int curTerrainType) override;
	void QueryLandingPads(std::vector<int>& outPieces) override;
	void BeginTransport(const CUnit* passenger) override;
	int QueryTransport(const CUnit* passenger) override;
	void TransportPickup(const CUnit* passenger) override;
	void TransportDrop(const CUnit* passenger, const float3& pos) override;
	void StartBuilding(float heading, float pitch) override;
	int QueryNanoPiece() override;
	int QueryBuildInfo() override;
	void Destroy() override;
	void StartMoving(bool reversing) override;
	void StopMoving() override;
	void StartSkidding(const float3& vel) override;
	void StopSkidding() override;
	void ChangeHeading(short deltaHeading) override;
	void StartUnload() override;
	void EndTransport() override;
	void StartBuilding() override;
	void StopBuilding() override;
	void Falling() override;
	void Landed() override;
	void Activate() override;
	void Deactivate() override;
	void MoveRate(int curRate) override;
	void FireWeapon(int weaponNum) override;
	void EndBurst(int weaponNum) override;
	int QueryWeapon(int weaponNum) override;
	void AimWeapon(int weaponNum, float heading, float pitch) override;
	void AimShieldWeapon(CPlasmaRepulser* weapon) override;
	int AimFromWeapon(int weaponNum) override;
	void Shot(int weaponNum) override;
	bool BlockShot(int weaponNum, const CUnit* targetUnit, bool userTarget) override;
	float TargetWeight(int weaponNum, const CUnit* targetUnit) override;
	void AnimFinished(AnimType type, int piece, int axis) override;

private:
	void BindPieces();
	void SetFlag(int fn, bool value);
	void Serialize(creg::ISerializer* s);
	/// Pushes the traceback handler and the function of call-in fn after making
	/// room for them and nArgs more; false (nothing pushed) without one.
	bool PushFunction(int fn, int nArgs);
	void Call(int fn);
	void Call(int fn, float a);
	void Call(int fn, float a, float b);
	/// Runs a query whose answer is a piece number; -1 when missing, failed or bad.
	int RunQuery(int fn, int nArgs);

	CLuaHandle* handle = nullptr;
	lua_State* L = nullptr;
	std::array<int, CLuaUnitScriptNames::LUAFN_Last> scriptIndex = {};
	/// Ordered: releases happen in name order, which shapes the registry's free list.
	std::map<std::string, int> scriptNames;
	bool inKilled = false;
};
