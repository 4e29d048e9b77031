// A unit script double that records the call-ins it receives (name and
// arguments, in order) and otherwise behaves as the game's script. Tests give
// it to every unit through the world's unit-script service. Main thread only.
#pragma once

#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/Unit.h"
#include "Sim/Weapons/Weapon.h"

#include <new>
#include <string>
#include <vector>

class CRecordingUnitScript : public CUnitScript {
public:
	struct Call {
		std::string name;
		std::vector<float> args;
	};

	explicit CRecordingUnitScript(CUnit* unit = nullptr) : CUnitScript(unit) {}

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

	void Create() override
	{
		Record("Create");
		CUnitScript::Create();
	}
	/// Records the call, then ends the death sequence with `killedWreckLevel`.
	void Killed() override
	{
		Record("Killed");
		if (unit != nullptr)
			unit->DeathScriptFinished(killedWreckLevel);
	}
	void WorldHitByWeapon(const float3& dir, int weaponDefID, float& damage) override
	{
		(void)dir;
		Record("WorldHitByWeapon", static_cast<float>(weaponDefID), damage);
	}
	void SetSFXOccupy(int terrainType) override { Record("SetSFXOccupy", static_cast<float>(terrainType)); }
	void WindChanged(float heading, float speed) override { Record("WindChanged", heading, speed); }
	void Activate() override { Record("Activate"); }
	void Deactivate() override { Record("Deactivate"); }
	void StartMoving(bool reversing) override { Record("StartMoving", reversing ? 1.0f : 0.0f); }
	void StopMoving() override { Record("StopMoving"); }
	void ChangeHeading(short deltaHeading) override { Record("ChangeHeading", static_cast<float>(deltaHeading)); }

	// The weapons' call-ins (the piece queries are answered, not recorded: every slow update asks).
	int QueryWeapon(int weaponNum) override { return ((void)weaponNum, muzzlePiece); }
	int AimFromWeapon(int weaponNum) override
	{
		++aimFromQueries;
		return ((void)weaponNum, aimFromPiece);
	}
	/// Records the request; with `answerAim` the aim is done at once.
	void AimWeapon(int weaponNum, float heading, float pitch) override
	{
		Record("AimWeapon", static_cast<float>(weaponNum), heading, pitch);
		if (answerAim && unit != nullptr && static_cast<size_t>(weaponNum) < unit->weapons.size())
			unit->weapons[static_cast<size_t>(weaponNum)]->angleGood = true;
	}
	void FireWeapon(int weaponNum) override { Record("FireWeapon", static_cast<float>(weaponNum)); }
	void Shot(int weaponNum) override { Record("Shot", static_cast<float>(weaponNum)); }
	void EndBurst(int weaponNum) override { Record("EndBurst", static_cast<float>(weaponNum)); }
	bool HasBlockShot(int weaponNum) const override { return ((void)weaponNum, blockShot); }
	bool BlockShot(int weaponNum, const CUnit* target, bool userTarget) override
	{
		(void)target;
		Record("BlockShot", static_cast<float>(weaponNum), userTarget ? 1.0f : 0.0f);
		return blockShot;
	}
	void WorldRockUnit(const float3& direction) override { Record("WorldRockUnit", direction.x, direction.z); }

	/// Every call-in received, in order.
	std::vector<Call> calls;
	/// The wreck level the killed call-in reports (-1: no wreck).
	int killedWreckLevel = -1;
	/// Weapons: whether aim requests are answered at once, whether shots are blocked, the
	/// pieces named, and how often the aim-from piece was asked.
	bool answerAim = false;
	bool blockShot = false;
	int muzzlePiece = -1;
	int aimFromPiece = -1;
	int aimFromQueries = 0;

private:
	void Record(const char* name, float a = 0.0f, float b = 0.0f, float c = 0.0f) { calls.push_back({name, {a, b, c}}); }
};
