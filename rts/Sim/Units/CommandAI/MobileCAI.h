// The command AI of units that move, as far as the base command AI needs it:
// its fight-line members, stopping the move type, dropping expired orders and
// leaving movement orders at the front for the movement code. Lives in its
// unit's command-AI storage. Synced; main thread only.
#pragma once

#include "Sim/Units/CommandAI/CommandAI.h"
#include "System/float3.h"

class CWeapon;

class CMobileCAI : public CCommandAI {
	CR_DECLARE(CMobileCAI)
public:
	CMobileCAI() = default;
	explicit CMobileCAI(CUnit* owner) : CCommandAI(owner) {}

	void SlowUpdate() override;
	void FinishCommand() override;
	void ExecuteStop(Command& c) override;
	void StopMove() override;
	/// Whether the unit may be attacked: not none, not the owner, not of a no-chase category,
	/// not neutral, and a target the weapon (without one: any weapon of the owner) may take.
	bool IsValidTarget(const CUnit* enemy, const CWeapon* weapon) const;

	float3 commandPos1;
	float3 commandPos2;
	float repairBelowHealth = 0.0f;
	int cancelDistance = 1024;
	bool tempOrder = false;
	bool slowGuard = false;

protected:
	/// Orders that move the unit: they stay at the front until movement carries them out.
	static bool IsMovementOrder(int cmdID);
};
