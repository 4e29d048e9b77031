// The command AI of fixed-wing aircraft: moves that end within a turning
// circle, fights along a line, attacks that end on crashing targets, guards
// that chase the guardee's attacker, area attacks on random targets or ground
// points, and targets of its own choosing while idle. The unit's air move type
// is always a fixed-wing one. Lives in its unit's command-AI storage. Synced;
// main thread only.
#pragma once

#include "Sim/Units/CommandAI/MobileCAI.h"

class AAirMoveType;

class CAirCAI : public CMobileCAI {
	CR_DECLARE_DERIVED(CAirCAI)
public:
	/// For loading: the members read back from the save.
	CAirCAI();
	/// Adds the "Area attack" entry for units that can attack.
	explicit CAirCAI(CUnit* owner);

	int GetDefaultCmd(const CUnit* pointed, const CFeature* feature, int viewerAllyTeam) override;
	void SlowUpdate() override;
	/// The repair level and idle mode stay here; moves outside the map are dropped.
	void GiveCommandReal(const Command& c, bool fromSynced = true) override;
	void FinishCommand() override;
	/// Under move control steps aside; else takes off.
	void BuggerOff(const float3& pos, float radius) override;
	void ExecuteAttack(Command& c) override;
	bool SelectNewAreaAttackTargetOrPos(const Command& c) override;
	void ExecuteGuard(Command& c) override;
	void ExecuteFight(Command& c) override;
	void ExecuteMove(Command& c) override;
	/// Crashing units never; flying units only for fighters.
	bool IsValidTarget(const CUnit* enemy, const CWeapon* weapon) const override;

	void ExecuteAreaAttack(Command& c);
	/// Pushes an attack on a target of its own choosing; false when it did not.
	bool AirAutoGenerateTarget(AAirMoveType* airMT);

	float3 basePos;
	float3 baseDir;
	int activeCommand = 0;
	/// ExecuteAttack calls of the current attack.
	int targetAge = 0;
	/// Frames of the last slow updates run after a fight attack on an aircraft (1) or
	/// another target (2).
	int lastPC1 = -1;
	int lastPC2 = -1;

private:
	/// The air move type: the regular one while Lua move control holds the unit.
	AAirMoveType* AirMoveType() const;
	/// Pushes an attack on the unit in front of the queue.
	void PushAttack(const CUnit* target, uint8_t opts);
	/// The order's own checks: false drops it.
	bool AcceptCommand(const Command& c);
};
