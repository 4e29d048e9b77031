// The view of an AI whose cheats are enabled: every unit as it is, with no line
// of sight, radar error or decoy, the switch for the events such an AI
// receives, and the active cheats. Only reads the simulation: an active cheat
// goes out as a message that every client and the replay apply in the same
// frame. The AI callback table keeps one per AI slot; main thread or game-load
// thread only. Unsynced.
#pragma once

#include "System/float3.h"

struct UnitDef;

class CAICheats {
public:
	CAICheats(int skirmishAIId, int teamId) : aiId(skirmishAIId), team(teamId) {}

	int GetMyTeam() const { return team; }
	/// Whether unit events reach the AI without the line-of-sight filter.
	bool CheatEventsEnabled() const { return cheatEvents; }
	void EnableCheatEvents(bool enable) { cheatEvents = enable; }

	/// The raw values; 0 for a unit that does not exist.
	int GetUnitTeam(int unitId) const;
	int GetUnitAllyTeam(int unitId) const;
	float GetUnitHealth(int unitId) const;
	float GetUnitMaxHealth(int unitId) const;
	float GetUnitPower(int unitId) const;
	float GetUnitExperience(int unitId) const;
	/// The real definition, never the decoy; null for a unit that does not exist.
	const UnitDef* GetUnitDef(int unitId) const;
	/// Without any error; (0, 0, 0) for a unit that does not exist.
	float3 GetUnitPos(int unitId) const;
	float3 GetUnitVelocity(int unitId) const;

	/// Lists by the same counting rule as the AI's own view, over every enemy or neutral unit.
	int GetEnemyUnits(int* unitIds, int maxUnits) const;
	int GetNeutralUnits(int* unitIds, int maxUnits) const;

	/// True unless this process hosts the game server and the game has exactly one player:
	/// only then do the active cheats below act.
	bool OnlyPassiveCheats() const;
	/// Each sends its cheat and answers whether it did; nothing is sent while only passive
	/// cheats are allowed. The income factor becomes 0 where it is not positive; the amounts
	/// have no limit (a negative one takes resources away); non-finite values are not sent.
	bool SetMyIncomeMultiplier(float factor) const;
	bool GiveMeMetal(float amount) const;
	bool GiveMeEnergy(float amount) const;
	/// A finished unit of the definition for the AI's team at the position, facing 0. Its id
	/// is known only once every client has made it, through the unit's creation event.
	bool CreateUnit(int unitDefId, const float3& pos) const;

	/// Trace rays (ids 8 and 12) without any visibility rule: the hit id is -1 when nothing was
	/// hit. True for those and for id 0; every other id is the AI's own view's to handle.
	bool HandleCommand(int commandId, void* data) const;

private:
	bool SendCheat(unsigned char kind, float amount, int unitDefId, const float3& pos) const;

	int aiId;
	int team;
	bool cheatEvents = false;
};
