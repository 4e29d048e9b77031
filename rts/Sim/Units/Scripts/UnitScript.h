// A unit's script as the simulation calls it. Until scripts are interpreted, a
// script answers no call-in except that, for builders, it reports the build
// stance at creation as a script would, so builders and factories are not left
// idle. `CNullUnitScript` is the one shared script of units without one. A
// script lives in its unit's script storage. Synced; main thread only.
#pragma once

#include "System/Object.h"
#include "System/float3.h"

#include <vector>

class CUnit;
struct LocalModelPiece;

class CUnitScript : public CObject {
	CR_DECLARE(CUnitScript)
public:
	/// The value index of the build stance (`CUnit::inBuildStance`).
	static constexpr int INBUILDSTANCE = 5;

	explicit CUnitScript(CUnit* unit = nullptr) : unit(unit) {}
	~CUnitScript() override = default;

	virtual bool IsNullScript() const { return false; }

	virtual void Create();
	/// The death sequence. Until scripts run one, it ends at once and leaves no wreck.
	virtual void Killed();
	/// The hit call-in: the direction the hit came from and the weapon; may change the damage.
	virtual void WorldHitByWeapon(const float3& dir, int weaponDefID, float& damage)
	{
		(void)dir, (void)weaponDefID, (void)damage;
	}
	virtual void SetSFXOccupy(int terrainType) { (void)terrainType; }
	virtual void WindChanged(float heading, float speed) { (void)heading, (void)speed; }
	virtual void Activate() {}
	virtual void Deactivate() {}
	virtual void StartMoving(bool reversing) { (void)reversing; }
	virtual void StopMoving() {}
	virtual void ChangeHeading(short deltaHeading) { (void)deltaHeading; }
	/// Whether the script has the terrain-occupation call-in.
	virtual bool HasSetSFXOccupy() const { return true; }

	// The weapons' call-ins; weapon numbers count from 0, pieces are script pieces (-1 none).
	virtual bool HasBlockShot(int weaponNum) const { return ((void)weaponNum, false); }
	virtual bool HasTargetWeight(int weaponNum) const { return ((void)weaponNum, false); }
	/// Rocks the unit away from the world-space direction (only while hasRockUnit is set).
	virtual void WorldRockUnit(const float3& direction) { (void)direction; }
	virtual void FireWeapon(int weaponNum) { (void)weaponNum; }
	virtual void EndBurst(int weaponNum) { (void)weaponNum; }
	virtual int QueryWeapon(int weaponNum) { return ((void)weaponNum, -1); }
	/// Starts aiming; the answer reaches the weapon later as its `angleGood`.
	virtual void AimWeapon(int weaponNum, float heading, float pitch) { (void)weaponNum, (void)heading, (void)pitch; }
	virtual int AimFromWeapon(int weaponNum) { return ((void)weaponNum, -1); }
	virtual void Shot(int weaponNum) { (void)weaponNum; }
	/// True forbids the shot; the target may be null.
	virtual bool BlockShot(int weaponNum, const CUnit* target, bool userTarget)
	{
		return ((void)weaponNum, (void)target, (void)userTarget, false);
	}
	virtual float TargetWeight(int weaponNum, const CUnit* target) { return ((void)weaponNum, (void)target, 1.0f); }

	/// Sets one of the unit's values by index; only the build stance is known so far.
	void SetUnitVal(int index, int value);

	/// The script piece that emits nano particles; -1 when the script names none.
	virtual int QueryNanoPiece() { return -1; }
	/// The model piece index of a script piece (its own index while scripts name model pieces
	/// directly); -1 outside the piece table.
	int ScriptToModel(int scriptPiece) const { return PieceExists(scriptPiece) ? scriptPiece : -1; }
	/// A valid index into the piece table whose entry exists.
	bool PieceExists(int scriptPiece) const
	{
		return scriptPiece >= 0 && static_cast<size_t>(scriptPiece) < pieces.size() && pieces[scriptPiece] != nullptr;
	}

	CUnit* unit = nullptr;
	/// The script implements RockUnit.
	bool hasRockUnit = false;
	/// The script's piece table: the local-model piece of each script piece, or null.
	std::vector<LocalModelPiece*> pieces;
};

class CNullUnitScript : public CUnitScript {
	CR_DECLARE(CNullUnitScript)
public:
	bool IsNullScript() const override { return true; }
	void Create() override {}
	bool HasSetSFXOccupy() const override { return false; }

	/// The shared instance.
	static CNullUnitScript value;
};
