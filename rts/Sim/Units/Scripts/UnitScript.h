// The script every unit holds: the call-ins the simulation reaches it through
// (in table order), and what every script kind shares: the script-piece table,
// the running piece animations and the error report. `CNullUnitScript` is the
// one shared script of units without another. A script lives in its unit's
// script storage. Synced; main thread only, except TickAllAnims, which pool
// workers may run for distinct scripts.
#pragma once

#include "System/creg/Creg.h"
#include "System/float3.h"

#include <cstdint>
#include <string>
#include <vector>

class CUnit;
class CPlasmaRepulser;
struct LocalModelPiece;

class CUnitScript {
	CR_DECLARE(CUnitScript)
public:
	enum AnimType : std::int32_t { AnimNone = -1, AnimTurn = 0, AnimSpin = 1, AnimMove = 2, AnimScale = 3 };

	/// One running piece animation; at most one per (animType, piece, axis).
	struct AnimInfo {
		CR_DECLARE_STRUCT(AnimInfo)

		AnimType animType = AnimNone;
		/// 0 x, 1 y, 2 z; -1 for a scale.
		std::int32_t axis = -1;
		std::int32_t piece = -1;
		/// Per second: radians for turns and spins (a spin's current, signed), distance, scale.
		float speed = 0.0f;
		/// Turn: radians in [0, 2 pi); move: position on the axis; scale: factor; spin: target speed.
		float dest = 0.0f;
		/// Spin only: speed change per 1/30 s while ramping.
		float accel = 0.0f;
		bool done = false;
		bool hasWaiting = false;
	};

	/// The value index of the build stance (`CUnit::inBuildStance`).
	static constexpr int INBUILDSTANCE = 5;

	explicit CUnitScript(CUnit* unit = nullptr) : unit(unit) {}
	CUnitScript(const CUnitScript&) = delete;
	CUnitScript& operator=(const CUnitScript&) = delete;

	// Call-ins, in the order of their slots.
	virtual void ShowScriptError(const std::string& message) = 0;
	virtual ~CUnitScript();
	virtual bool HasBlockShot(int weaponNum) const
	{
		(void)weaponNum;
		return false;
	}
	virtual bool HasTargetWeight(int weaponNum) const
	{
		(void)weaponNum;
		return false;
	}
	virtual void RawCall(int functionId) = 0;
	virtual void Create() = 0;
	/// Starts the death script; its end reaches the unit's DeathScriptFinished.
	virtual void Killed() = 0;
	virtual void WindChanged(float heading, float speed) = 0;
	virtual void ExtractionRateChanged(float rate) = 0;
	/// World-space direction; kinds convert it and call RockUnit.
	virtual void WorldRockUnit(const float3& rockDir) = 0;
	virtual void RockUnit(const float3& rockDir) = 0;
	/// World-space direction of the hit; the script may change the damage.
	virtual void WorldHitByWeapon(const float3& hitDir, int weaponDefId, float& inoutDamage) = 0;
	virtual void HitByWeapon(const float3& hitDir, int weaponDefId, float& inoutDamage) = 0;
	virtual void SetSFXOccupy(int curTerrainType) = 0;
	virtual void QueryLandingPads(std::vector<int>& outPieces) = 0;
	virtual void BeginTransport(const CUnit* unit) = 0;
	virtual int QueryTransport(const CUnit* unit) = 0;
	virtual void TransportPickup(const CUnit* unit) = 0;
	virtual void TransportDrop(const CUnit* unit, const float3& pos) = 0;
	/// Heading and pitch in radians, relative to the unit.
	virtual void StartBuilding(float heading, float pitch) = 0;
	virtual int QueryNanoPiece() = 0;
	virtual int QueryBuildInfo() = 0;
	virtual void Destroy() = 0;
	virtual void StartMoving(bool reversing) = 0;
	virtual void StopMoving() = 0;
	virtual void StartSkidding(const float3& vel) = 0;
	virtual void StopSkidding() = 0;
	/// In heading units.
	virtual void ChangeHeading(short deltaHeading) = 0;
	virtual void StartUnload() = 0;
	virtual void EndTransport() = 0;
	virtual void StartBuilding() = 0;
	virtual void StopBuilding() = 0;
	virtual void Falling() = 0;
	virtual void Landed() = 0;
	virtual void Activate() = 0;
	virtual void Deactivate() = 0;
	/// Speed class 0 to 3.
	virtual void MoveRate(int curRate) = 0;
	// Weapon numbers are the unit's weapon indices from 0; pieces are script pieces, -1 none.
	virtual void FireWeapon(int weaponNum) = 0;
	virtual void EndBurst(int weaponNum) = 0;
	virtual int QueryWeapon(int weaponNum) = 0;
	/// Heading and pitch in radians; the answer reaches the weapon as its angleGood.
	virtual void AimWeapon(int weaponNum, float heading, float pitch) = 0;
	virtual void AimShieldWeapon(CPlasmaRepulser* weapon) = 0;
	virtual int AimFromWeapon(int weaponNum) = 0;
	virtual void Shot(int weaponNum) = 0;
	/// True forbids the shot; targetUnit may be null.
	virtual bool BlockShot(int weaponNum, const CUnit* targetUnit, bool userTarget) = 0;
	virtual float TargetWeight(int weaponNum, const CUnit* targetUnit) = 0;
	virtual void AnimFinished(AnimType type, int piece, int axis) = 0;

	/// The model piece index behind a valid script piece; -1 otherwise.
	int ScriptToModel(int scriptPiece) const;
	/// The script index of the unit's model piece; -1 past the piece count. Needs a unit.
	int ModelToScript(int modelPiece) const;
	bool PieceExists(int scriptPiece) const
	{
		return static_cast<unsigned>(scriptPiece) < pieces.size() && pieces[scriptPiece] != nullptr;
	}
	/// Reports through ShowScriptError, naming the unit and its definition.
	void ShowUnitScriptError(const std::string& message);
	/// Whether this is the shared null script.
	bool IsNullScript() const;

	// Piece animation (UnitScriptAnims.cpp). Speeds are per second, angles radians.
	void Move(int piece, int axis, float speed, float destination);
	void Turn(int piece, int axis, float speed, float destination);
	void Scale(int piece, float speed, float destination);
	void Spin(int piece, int axis, float speed, float accel);
	void StopSpin(int piece, int axis, float decel);
	void MoveNow(int piece, int axis, float destination);
	void TurnNow(int piece, int axis, float destination);
	void ScaleNow(int piece, float destination);
	void AddAnim(AnimType type, int piece, int axis, float speed, float dest, float accel);
	std::vector<AnimInfo>::iterator FindAnim(AnimType type, int piece, int axis);
	/// Tells a waiter first, then drops the record without keeping the order.
	void RemoveAnim(AnimType type, std::vector<AnimInfo>::iterator it);
	/// True when the animation runs and is not done; it is then marked as waited for.
	bool NeedsWait(AnimType type, int piece, int axis);
	/// One animation step of all records, then the transforms of changed pieces.
	void TickAllAnims(int deltaTimeMs);
	/// Tells the waiters of the last step's finished animations; false once nothing runs.
	bool TickAnimFinished();

	static bool TickMoveAnim(int tickRate, LocalModelPiece& piece, AnimInfo& ai);
	static bool TickTurnAnim(int tickRate, LocalModelPiece& piece, AnimInfo& ai);
	static bool TickSpinAnim(int tickRate, LocalModelPiece& piece, AnimInfo& ai);
	static bool TickScaleAnim(int tickRate, LocalModelPiece& piece, AnimInfo& ai);
	static bool MoveToward(float& cur, float dest, float speed);
	static bool TurnToward(float& cur, float dest, float speed);
	static bool ScaleToward(float& cur, float dest, float speed);
	static bool DoSpin(float& cur, float dest, float& speed, float accel, int tickRate);
	/// The angle in [0, 2 pi).
	static float WrapTwoPi(float angle);

	// Effects and piece state (UnitScriptEffects.cpp).
	/// The effect of an effect code at a piece; false for an invalid piece and for a wake
	/// out of water.
	bool EmitSfx(int sfxType, int piece);
	/// The same at a position and direction in unit space.
	bool EmitRelSFX(int sfxType, const float3& relPos, const float3& relDir);
	/// The same in world space; the answer depends only on synced state.
	bool EmitAbsSFX(int sfxType, const float3& absPos, const float3& absDir, const float3& relDir);
	void ShowFlare(int piece);
	/// A heat cloud, then the piece thrown or shattered, as the flags say.
	void Explode(int piece, int flags);
	/// The piece's debris, made with the chance the particle budget leaves; the piece
	/// number is not checked.
	void Shatter(int piece, const float3& pos, const float3& speed);
	void SetVisibility(int piece, bool visible);
	/// A negative piece attaches without a piece check.
	void AttachUnit(int piece, int unitId);
	void DropUnit(int unitId);

	// Unit values (UnitScriptValues.cpp, UnitScriptSetValues.cpp); ids in CobDefines.h.
	/// The value of id val; some ids act (play a sound, kill, give a weapon a target).
	int GetUnitVal(int val, int p1, int p2, int p3, int p4);
	void SetUnitVal(int val, int param);

	CUnit* unit = nullptr;
	/// Running hash of the animation state, folded into the frame's sync check.
	std::uint32_t checksum = 0;
	std::vector<AnimInfo> anims;
	/// Records that finished in the latest step and had a waiter.
	std::vector<AnimInfo> doneAnims;
	bool busy = false;

	// Filled by the script kind when bound to its unit and after loading.
	bool hasSetSFXOccupy = false;
	bool hasRockUnit = false;
	bool hasStartBuilding = false;
	LocalModelPiece* rootPiece = nullptr;
	/// The unit's model piece for each script piece number, or null.
	std::vector<LocalModelPiece*> pieces;

	/// Call-ins, thread ticks and finish deliveries of this script now running: a script
	/// must not be replaced while it is above 0.
	int runningDepth = 0;
	/// Counts one running level for its lifetime.
	struct SRunning {
		explicit SRunning(CUnitScript* s) : script(s) { ++script->runningDepth; }
		~SRunning() { --script->runningDepth; }
		SRunning(const SRunning&) = delete;
		SRunning& operator=(const SRunning&) = delete;
		CUnitScript* script;
	};

private:
	/// A valid piece's position in the world.
	float3 PieceWorldPos(int piece) const;
	int PlaySound(int sound, int volume, int audience, int nonPositional);
	int KillUnitVal(int p1, int p2, int p3);
	int WeaponTargetVal(int val, int p1, int p2, int p3, int p4);
	int WeaponVal(int val, int p1, int p2);
	int FlankDirVal(int p1, int p2, int p3, int p4);
	int PieceVal(int val, int p1);
	bool CheckAxis(int axis, const char* operation);
	void TickAnims(int tickRate);
	void UpdatePieceTransforms() const;
};

class CNullUnitScript : public CUnitScript {
	CR_DECLARE_DERIVED(CNullUnitScript)
public:
	explicit CNullUnitScript(CUnit* unit = nullptr) : CUnitScript(unit) {}

	void ShowScriptError(const std::string& message) override;

	void RawCall(int) override {}
	void Create() override {}
	void Killed() override {}
	void WindChanged(float, float) override {}
	void ExtractionRateChanged(float) override {}
	void WorldRockUnit(const float3&) override {}
	void RockUnit(const float3&) override {}
	void WorldHitByWeapon(const float3&, int, float&) override {}
	void HitByWeapon(const float3&, int, float&) override {}
	void SetSFXOccupy(int) override {}
	void QueryLandingPads(std::vector<int>&) override {}
	void BeginTransport(const CUnit*) override {}
	int QueryTransport(const CUnit*) override { return -1; }
	void TransportPickup(const CUnit*) override {}
	void TransportDrop(const CUnit*, const float3&) override {}
	void StartBuilding(float, float) override {}
	int QueryNanoPiece() override { return -1; }
	int QueryBuildInfo() override { return -1; }
	void Destroy() override {}
	void StartMoving(bool) override {}
	void StopMoving() override {}
	void StartSkidding(const float3&) override {}
	void StopSkidding() override {}
	void ChangeHeading(short) override {}
	void StartUnload() override {}
	void EndTransport() override {}
	void StartBuilding() override {}
	void StopBuilding() override {}
	void Falling() override {}
	void Landed() override {}
	void Activate() override {}
	void Deactivate() override {}
	void MoveRate(int) override {}
	void FireWeapon(int) override {}
	void EndBurst(int) override {}
	int QueryWeapon(int) override { return -1; }
	void AimWeapon(int, float, float) override {}
	void AimShieldWeapon(CPlasmaRepulser*) override {}
	int AimFromWeapon(int) override { return -1; }
	void Shot(int) override {}
	bool BlockShot(int, const CUnit*, bool) override { return false; }
	float TargetWeight(int, const CUnit*) override { return 1.0f; }
	void AnimFinished(AnimType, int, int) override {}

	/// A loaded instance with a unit maps script piece n to model piece n.
	void PostLoad();

	/// The shared instance.
	static CNullUnitScript value;
};
