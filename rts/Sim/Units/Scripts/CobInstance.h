// The unit script of a unit whose definition names a COB file: every call-in
// runs the file's function of that call-in on a COB thread, converting values
// to and from the integers COB code works in; threads alive after their first
// tick belong to the COB engine. Holds the script's static variables and the
// ids of its threads. Lives in its unit's script storage. Synced; main thread
// only.
#pragma once

#include "Sim/Units/Scripts/UnitScript.h"

#include <array>
#include <string>
#include <vector>

class CCobFile;
class LocalModel;

class CCobInstance : public CUnitScript {
	CR_DECLARE(CCobInstance)
public:
	/// Most arguments one call takes.
	static constexpr int MaxArgs = 16;
	/// Entry 0 is the number of arguments, entries 1 to 16 the arguments. After a call that
	/// ended within its tick the array holds the function's final parameters from entry 0.
	using CallArgs = std::array<int, MaxArgs + 1>;

	/// Call statuses: no such function, ended within the tick, still running.
	static constexpr int NoFunction = -1;
	static constexpr int Finished = 0;
	static constexpr int Running = 1;

	enum ThreadCallbackType { CallbackNone = 0, CallbackKilled = 1, CallbackAimWeapon = 2, CallbackAimShield = 3 };

	explicit CCobInstance(CUnit* unit = nullptr, CCobFile* file = nullptr) : CUnitScript(unit), cobFile(file) {}
	~CCobInstance() override;

	/// Binds the pieces, the has-flags and zeroed static variables; does not run Create.
	void Init();
	void InitCommon();
	void PostLoad();
	void MapScriptToModelPieces(LocalModel* lm);

	virtual int GetFunctionId(const std::string& name) const;
	/// The one path of every call: -1 without the function, 0 finished, 1 still running.
	int RealCall(int functionId, CallArgs& args, int cbType, int cbParam, int* outRetCode);
	int Call(int callinNumber);
	int Call(int callinNumber, int p);
	int Call(int callinNumber, CallArgs& args);
	int Call(int callinNumber, CallArgs& args, int cbType, int cbParam, int* outRetCode);
	int Call(const std::string& name, CallArgs& args);
	void RawCall(int functionId) override;
	virtual int RawCall(int functionId, CallArgs& args);

	void ThreadCallback(int cbType, int retCode, int cbParam);
	void Signal(int signal);
	void PlayUnitSound(int soundNum, int volume);
	const CCobFile* GetFile() const { return cobFile; }

	void ShowScriptError(const std::string& message) override;
	bool HasBlockShot(int weaponNum) const override;
	bool HasTargetWeight(int weaponNum) const override;
	void Create() override;
	void Killed() override;
	void WindChanged(float heading, float speed) override;
	void ExtractionRateChanged(float rate) override;
	void WorldRockUnit(const float3& rockDir) override;
	void RockUnit(const float3& rockDir) override;
	void WorldHitByWeapon(const float3& hitDir, int weaponDefId, float& inoutDamage) override;
	void HitByWeapon(const float3& hitDir, int weaponDefId, float& inoutDamage) override;
	void SetSFXOccupy(int curTerrainType) override;
	void QueryLandingPads(std::vector<int>& outPieces) override;
	void BeginTransport(const CUnit* unit) override;
	int QueryTransport(const CUnit* unit) override;
	void TransportPickup(const CUnit* unit) override;
	void TransportDrop(const CUnit* unit, const float3& pos) override;
	void StartBuilding(float heading, float pitch) override;
	int QueryNanoPiece() override;
	int QueryBuildInfo() override;
	void Destroy() override;
	void StartMoving(bool reversing) override;
	void StopMoving() override;
	void StartSkidding(const float3&) override {}
	void StopSkidding() override {}
	void ChangeHeading(short) override {}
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

	/// Shared by the units of the definition; owned by the COB file handler.
	CCobFile* cobFile = nullptr;
	std::vector<int> staticVars;
	/// The engine's threads owned by this script, in the order the engine took them.
	std::vector<int> threadIDs;

private:
	bool HasFunction(int callinNumber) const;
	/// Runs the weapon's call-in of that kind; NoFunction for a weapon outside 0..31.
	int WeaponCall(int kind, int weaponNum, CallArgs& args, int cbType = CallbackNone, int cbParam = 0);
};
