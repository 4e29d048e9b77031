// A unit script double that records the call-ins it receives (name and
// arguments, in order) and otherwise does nothing, except that a builder
// reports its build stance at creation and the death script ends at once.
// Tests give it to every unit through the world's unit-script service. Main
// thread only.
#pragma once

#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"

#include <new>
#include <string>
#include <vector>

class CRecordingUnitScript : public CUnitScript {
public:
	struct Call {
		std::string name;
		std::vector<float> args;
	};

	explicit CRecordingUnitScript(CUnit* unit = nullptr) : CUnitScript(unit) { hasSetSFXOccupy = true; }

	/// Builds one in the unit's script storage (the factory's script maker).
	static CUnitScript* Make(CUnit* unit)
	{
		static_assert(sizeof(CRecordingUnitScript) <= CUnit::UnitScriptBytes, "the unit script storage is too small");
		return new (unit->usMemBuffer.data()) CRecordingUnitScript(unit);
	}
	/// The calls a unit's script recorded; the unit's script must be a recording one.
	static const std::vector<Call>& CallsOf(const CUnit* unit)
	{
		return static_cast<const CRecordingUnitScript*>(unit->script)->calls;
	}

	void ShowScriptError(const std::string& message) override { errors.push_back(message); }
	void RawCall(int functionId) override { Record("RawCall", static_cast<float>(functionId)); }
	void Create() override
	{
		Record("Create");
		if (unit != nullptr && unit->unitDef != nullptr && unit->unitDef->IsBuilderUnit())
			SetUnitVal(INBUILDSTANCE, 1);
	}
	/// Records the call, then ends the death sequence with `killedWreckLevel`.
	void Killed() override
	{
		Record("Killed");
		if (unit != nullptr)
			unit->DeathScriptFinished(killedWreckLevel);
	}
	void WindChanged(float heading, float speed) override { Record("WindChanged", heading, speed); }
	void ExtractionRateChanged(float rate) override { Record("ExtractionRateChanged", rate); }
	void WorldRockUnit(const float3&) override { Record("WorldRockUnit"); }
	void RockUnit(const float3&) override { Record("RockUnit"); }
	void WorldHitByWeapon(const float3& dir, int weaponDefID, float& damage) override
	{
		(void)dir;
		Record("WorldHitByWeapon", static_cast<float>(weaponDefID), damage);
	}
	void HitByWeapon(const float3&, int weaponDefID, float& damage) override
	{
		Record("HitByWeapon", static_cast<float>(weaponDefID), damage);
	}
	void SetSFXOccupy(int terrainType) override { Record("SetSFXOccupy", static_cast<float>(terrainType)); }
	void QueryLandingPads(std::vector<int>&) override { Record("QueryLandingPads"); }
	void BeginTransport(const CUnit*) override { Record("BeginTransport"); }
	int QueryTransport(const CUnit*) override { return Answer("QueryTransport"); }
	void TransportPickup(const CUnit*) override { Record("TransportPickup"); }
	void TransportDrop(const CUnit*, const float3&) override { Record("TransportDrop"); }
	void StartBuilding(float heading, float pitch) override { Record("StartBuilding", heading, pitch); }
	int QueryNanoPiece() override { return Answer("QueryNanoPiece"); }
	int QueryBuildInfo() override { return Answer("QueryBuildInfo"); }
	void Destroy() override { Record("Destroy"); }
	void StartMoving(bool reversing) override { Record("StartMoving", reversing ? 1.0f : 0.0f); }
	void StopMoving() override { Record("StopMoving"); }
	void StartSkidding(const float3&) override { Record("StartSkidding"); }
	void StopSkidding() override { Record("StopSkidding"); }
	void ChangeHeading(short deltaHeading) override { Record("ChangeHeading", static_cast<float>(deltaHeading)); }
	void StartUnload() override { Record("StartUnload"); }
	void EndTransport() override { Record("EndTransport"); }
	void StartBuilding() override { Record("StartBuilding"); }
	void StopBuilding() override { Record("StopBuilding"); }
	void Falling() override { Record("Falling"); }
	void Landed() override { Record("Landed"); }
	void Activate() override { Record("Activate"); }
	void Deactivate() override { Record("Deactivate"); }
	void MoveRate(int rate) override { Record("MoveRate", static_cast<float>(rate)); }
	void FireWeapon(int weaponNum) override { Record("FireWeapon", static_cast<float>(weaponNum)); }
	void EndBurst(int weaponNum) override { Record("EndBurst", static_cast<float>(weaponNum)); }
	int QueryWeapon(int weaponNum) override { return Answer("QueryWeapon", weaponNum); }
	void AimWeapon(int weaponNum, float heading, float pitch) override
	{
		calls.push_back({"AimWeapon", {static_cast<float>(weaponNum), heading, pitch}});
	}
	void AimShieldWeapon(CPlasmaRepulser*) override { Record("AimShieldWeapon"); }
	int AimFromWeapon(int weaponNum) override { return Answer("AimFromWeapon", weaponNum); }
	void Shot(int weaponNum) override { Record("Shot", static_cast<float>(weaponNum)); }
	bool BlockShot(int weaponNum, const CUnit*, bool userTarget) override
	{
		Record("BlockShot", static_cast<float>(weaponNum), userTarget ? 1.0f : 0.0f);
		return false;
	}
	float TargetWeight(int weaponNum, const CUnit*) override
	{
		Record("TargetWeight", static_cast<float>(weaponNum));
		return 1.0f;
	}
	void AnimFinished(AnimType type, int piece, int axis) override
	{
		calls.push_back({"AnimFinished", {static_cast<float>(type), static_cast<float>(piece), static_cast<float>(axis)}});
	}

	/// Every call-in received, in order.
	std::vector<Call> calls;
	/// Every error report, in order.
	std::vector<std::string> errors;
	/// The wreck level the killed call-in reports (-1: no wreck).
	int killedWreckLevel = -1;

private:
	void Record(const char* name, float a = 0.0f, float b = 0.0f) { calls.push_back({name, {a, b}}); }
	int Answer(const char* name, int a = 0)
	{
		Record(name, static_cast<float>(a));
		return -1;
	}
};
