// The engine's functions that skirmish AI plug-ins call, and the per-AI state
// they share: each AI slot (id 0 to 254) holds the team its AI plays, its own
// view and its cheating view, and its cheat switches. Every function takes the
// caller's AI id first and answers its failure value, never indexing a table,
// for a bad id, index, count or unit. Main thread or game-load thread only; no
// lock. Unsynced.
#pragma once

class CAICallback;
class CAICheats;
class CSkirmishAIWrapper;
struct SSkirmishAICallback;

/// Binds the wrapper's AI id to its team (fresh views, cheats off) and returns the id's table,
/// every offered slot filled; the same address for every binding of the id. Null for an id
/// outside 0 to 254.
const SSkirmishAICallback* skirmishAiCallback_GetInstance(const CSkirmishAIWrapper* ai);
/// The same for an AI id and team as the wrapper would give them.
const SSkirmishAICallback* skirmishAiCallback_GetInstance(int skirmishAIId, int teamId);
/// Every order of the wrapper's AI is refused from now on; its queries still answer.
void skirmishAiCallback_BlockOrders(const CSkirmishAIWrapper* ai);
/// The wrapper's AI id is free again: team -1, cheats off. Its table stays as it was.
void skirmishAiCallback_Release(const CSkirmishAIWrapper* ai);

/// A float an AI's numbers turned into an int: NaN gives 0, values beyond the range its end.
int skirmishAiCallback_ToIntSaturating(float value);

/// Binds the slot to the team with fresh views and both cheat switches off; false for an id
/// outside 0 to 254 or a team that does not exist.
bool skirmishAiCallback_BindSlot(int skirmishAIId, int teamId);
/// Every order of the slot's AI is refused from now on.
void skirmishAiCallback_BlockOrders(int skirmishAIId);
/// The slot is free again.
void skirmishAiCallback_Release(int skirmishAIId);
/// The bound slot's views; null for a free slot or a bad id.
CAICallback* skirmishAiCallback_GetLegacyCallback(int skirmishAIId);
CAICheats* skirmishAiCallback_GetCheats(int skirmishAIId);

extern "C" {
bool skirmishAiCallback_Cheats_isEnabled(int skirmishAIId);
/// Logs a notice the first time a slot enables them; true for a bound slot.
bool skirmishAiCallback_Cheats_setEnabled(int skirmishAIId, bool enable);
/// Takes effect only while the cheats are enabled; returns whether it did.
bool skirmishAiCallback_Cheats_setEventsEnabled(int skirmishAIId, bool enabled);

int skirmishAiCallback_getNumTeams(int skirmishAIId);
/// The simulation frame; -1 before the game starts.
int skirmishAiCallback_Game_getCurrentFrame(int skirmishAIId);
int skirmishAiCallback_Game_getMyTeam(int skirmishAIId);
int skirmishAiCallback_Game_getMyAllyTeam(int skirmishAIId);
/// The unit limit of the AI's team; -1 for a free slot.
int skirmishAiCallback_Unit_getLimit(int skirmishAIId);
/// The game's number of unit ids.
int skirmishAiCallback_Unit_getMax(int skirmishAIId);
/// Unit lists: a negative maximum counts up to 32000 without writing; else at most maximum.
int skirmishAiCallback_getEnemyUnits(int skirmishAIId, int* unitIds, int unitIdsMaxSize);
int skirmishAiCallback_getEnemyUnitsInRadarAndLos(int skirmishAIId, int* unitIds, int unitIdsMaxSize);
int skirmishAiCallback_getFriendlyUnits(int skirmishAIId, int* unitIds, int unitIdsMaxSize);
int skirmishAiCallback_getNeutralUnits(int skirmishAIId, int* unitIds, int unitIdsMaxSize);

int skirmishAiCallback_Unit_getDef(int skirmishAIId, int unitId);
int skirmishAiCallback_Unit_getTeam(int skirmishAIId, int unitId);
int skirmishAiCallback_Unit_getAllyTeam(int skirmishAIId, int unitId);
float skirmishAiCallback_Unit_getHealth(int skirmishAIId, int unitId);
float skirmishAiCallback_Unit_getMaxHealth(int skirmishAIId, int unitId);
float skirmishAiCallback_Unit_getPower(int skirmishAIId, int unitId);
float skirmishAiCallback_Unit_getExperience(int skirmishAIId, int unitId);
/// Three floats x, y, z; (0, 0, 0) when not seen. Nothing written through a null array.
void skirmishAiCallback_Unit_getPos(int skirmishAIId, int unitId, float* return_posF3_out);
void skirmishAiCallback_Unit_getVel(int skirmishAIId, int unitId, float* return_posF3_out);
bool skirmishAiCallback_Unit_isNeutral(int skirmishAIId, int unitId);
/// The weapons by their index in the unit's list, with no visibility rule; -1 (-1.0) for a unit
/// or index that does not exist.
int skirmishAiCallback_Unit_Weapon_getDef(int skirmishAIId, int unitId, int weaponId);
/// Frames: the weapon's reload time over the unit's reload speed, saturating.
int skirmishAiCallback_Unit_Weapon_getReloadTime(int skirmishAIId, int unitId, int weaponId);
float skirmishAiCallback_Unit_Weapon_getRange(int skirmishAIId, int unitId, int weaponId);

/// Resource 0 is metal, 1 energy; -1.0 for any other id.
float skirmishAiCallback_Economy_getCurrent(int skirmishAIId, int resourceId);
float skirmishAiCallback_Economy_getIncome(int skirmishAIId, int resourceId);
float skirmishAiCallback_Economy_getUsage(int skirmishAIId, int resourceId);
float skirmishAiCallback_Economy_getStorage(int skirmishAIId, int resourceId);
/// Another team's current amount: for an allied team, or with cheats; else -1.0.
float skirmishAiCallback_Game_getTeamResourceCurrent(int skirmishAIId, int otherTeamId, int resourceId);

int skirmishAiCallback_Map_getWidth(int skirmishAIId);
int skirmishAiCallback_Map_getHeight(int skirmishAIId);
/// Copy rule: a null array gives the full count; otherwise min(maximum, count) values are
/// written and returned; a maximum of 0 or less writes nothing and is itself the result.
int skirmishAiCallback_Map_getHeightMap(int skirmishAIId, float* heights, int heightsMaxSize);
int skirmishAiCallback_Map_getCornersHeightMap(int skirmishAIId, float* cornerHeights, int cornerHeightsMaxSize);
int skirmishAiCallback_Map_getSlopeMap(int skirmishAIId, float* slopes, int slopesMaxSize);
}
