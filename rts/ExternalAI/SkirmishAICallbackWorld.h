// The functions through which a skirmish AI plug-in reads more of units,
// features, teams and the economy than its first view offered: unit states and
// progress, weapons, command queues, features and their lists, the teams allied
// or not, other teams' resources and the game's pause and speed. Each checks the
// AI id, ids and indices first and answers its failure value; visibility follows
// the AI's own view, or its cheating view while its cheats are on. Main thread
// or game-load thread only. Unsynced.
#pragma once

extern "C" {
float skirmishAiCallback_Unit_getMaxRange(int skirmishAIId, int unitId);
bool skirmishAiCallback_Unit_isActivated(int skirmishAIId, int unitId);
bool skirmishAiCallback_Unit_isBeingBuilt(int skirmishAIId, int unitId);
bool skirmishAiCallback_Unit_isCloaked(int skirmishAIId, int unitId);
bool skirmishAiCallback_Unit_isParalyzed(int skirmishAIId, int unitId);
/// -1 when not seen; 0 for a missing unit while cheating.
int skirmishAiCallback_Unit_getBuildingFacing(int skirmishAIId, int unitId);
/// Allied or cheating: the raw value; an enemy in line of sight: scaled as its decoy shows it.
float skirmishAiCallback_Unit_getParalyzeDamage(int skirmishAIId, int unitId);
float skirmishAiCallback_Unit_getCaptureProgress(int skirmishAIId, int unitId);
float skirmishAiCallback_Unit_getBuildProgress(int skirmishAIId, int unitId);
/// Allied: its move type's current top speed; an enemy in line of sight: its (decoy's) speed.
float skirmishAiCallback_Unit_getSpeed(int skirmishAIId, int unitId);
/// -1.0 when not seen or for a resource other than metal and energy.
float skirmishAiCallback_Unit_getResourceUse(int skirmishAIId, int unitId, int resourceId);
float skirmishAiCallback_Unit_getResourceMake(int skirmishAIId, int unitId, int resourceId);
/// The frame of the last order its player gave; only for the local player's own team.
int skirmishAiCallback_Unit_getLastUserOrderFrame(int skirmishAIId, int unitId);
int skirmishAiCallback_Unit_getWeapons(int skirmishAIId, int unitId);
int skirmishAiCallback_Unit_getWeapon(int skirmishAIId, int unitId, int weaponId);
int skirmishAiCallback_Unit_Weapon_getReloadFrame(int skirmishAIId, int unitId, int weaponId);

/// The command queue of one of the AI's units (any unit while cheating); 0 for none.
int skirmishAiCallback_Unit_getCurrentCommands(int skirmishAIId, int unitId);
/// 0 for an ordinary queue, 2 for a factory's; -1 without a queue.
int skirmishAiCallback_Unit_CurrentCommand_getType(int skirmishAIId, int unitId);
int skirmishAiCallback_Unit_CurrentCommand_getId(int skirmishAIId, int unitId, int commandId);
short skirmishAiCallback_Unit_CurrentCommand_getOptions(int skirmishAIId, int unitId, int commandId);
int skirmishAiCallback_Unit_CurrentCommand_getTag(int skirmishAIId, int unitId, int commandId);
int skirmishAiCallback_Unit_CurrentCommand_getTimeOut(int skirmishAIId, int unitId, int commandId);
/// Copy rule over the command's parameters; -1 for no such command.
int skirmishAiCallback_Unit_CurrentCommand_getParams(int skirmishAIId, int unitId, int commandId, float* params,
                                                     int paramsMaxSize);

/// The visible features (every feature while cheating), at most the maximum, ids written when
/// the array is not null; a maximum of 0 or less gives 0.
int skirmishAiCallback_getFeatures(int skirmishAIId, int* featureIds, int featureIdsMaxSize);
int skirmishAiCallback_Feature_getDef(int skirmishAIId, int featureId);
float skirmishAiCallback_Feature_getHealth(int skirmishAIId, int featureId);
float skirmishAiCallback_Feature_getReclaimLeft(int skirmishAIId, int featureId);
void skirmishAiCallback_Feature_getPosition(int skirmishAIId, int featureId, float* return_posF3_out);
int skirmishAiCallback_Feature_getResurrectDef(int skirmishAIId, int featureId);
int skirmishAiCallback_Feature_getBuildingFacing(int skirmishAIId, int featureId);

/// Whether an AI hosted in this process plays the team.
bool skirmishAiCallback_Team_hasAIController(int skirmishAIId, int teamId);
/// The teams, in id order, whose ally team counts the AI's as an ally (its own among them), or
/// the others; the count with a null array, else the number written, at most the maximum.
int skirmishAiCallback_getAlliedTeams(int skirmishAIId, int* teamIds, int teamIdsMaxSize);
int skirmishAiCallback_getEnemyTeams(int skirmishAIId, int* teamIds, int teamIdsMaxSize);

int skirmishAiCallback_Game_getTeams(int skirmishAIId);
/// -1 for a team that does not exist.
int skirmishAiCallback_Game_getTeamAllyTeam(int skirmishAIId, int otherTeamId);
float skirmishAiCallback_Game_getTeamIncomeMultiplier(int skirmishAIId, int otherTeamId);
/// Another team's figures as for its current amount: allied teams, or every team while cheating.
float skirmishAiCallback_Game_getTeamResourceIncome(int skirmishAIId, int otherTeamId, int resourceId);
float skirmishAiCallback_Game_getTeamResourceUsage(int skirmishAIId, int otherTeamId, int resourceId);
float skirmishAiCallback_Game_getTeamResourceStorage(int skirmishAIId, int otherTeamId, int resourceId);
float skirmishAiCallback_Game_getTeamResourcePull(int skirmishAIId, int otherTeamId, int resourceId);
float skirmishAiCallback_Game_getTeamResourceShare(int skirmishAIId, int otherTeamId, int resourceId);
float skirmishAiCallback_Game_getTeamResourceSent(int skirmishAIId, int otherTeamId, int resourceId);
float skirmishAiCallback_Game_getTeamResourceReceived(int skirmishAIId, int otherTeamId, int resourceId);
float skirmishAiCallback_Game_getTeamResourceExcess(int skirmishAIId, int otherTeamId, int resourceId);
/// Whether the first ally team counts the second as allied; false for one that does not exist.
bool skirmishAiCallback_Game_isAllied(int skirmishAIId, int firstAllyTeamId, int secondAllyTeamId);
bool skirmishAiCallback_Game_isPaused(int skirmishAIId);
float skirmishAiCallback_Game_getSpeedFactor(int skirmishAIId);

/// The bit of a category name the game knows (letter case and surrounding blanks aside); 0 for
/// a name it does not know, which is not registered: that would change only this host's bits.
int skirmishAiCallback_Game_getCategoryFlag(int skirmishAIId, const char* categoryName);
/// The bits of the blank-separated names.
int skirmishAiCallback_Game_getCategoriesFlag(int skirmishAIId, const char* categoryNames);
/// The name of the lowest bit of the flag that has one, or the empty string, cut to the capacity.
void skirmishAiCallback_Game_getCategoryName(int skirmishAIId, int categoryFlag, char* name, int nameMaxSize);

float skirmishAiCallback_Map_getMinHeight(int skirmishAIId);
float skirmishAiCallback_Map_getMaxHeight(int skirmishAIId);
/// The synced ground height; 0 for a coordinate that is not finite.
float skirmishAiCallback_Map_getElevationAt(int skirmishAIId, float x, float z);
/// For metal; -1.0 for any other resource.
float skirmishAiCallback_Map_getMaxResource(int skirmishAIId, int resourceId);
float skirmishAiCallback_Map_getExtractorRadius(int skirmishAIId, int resourceId);
float skirmishAiCallback_Map_getMinWind(int skirmishAIId);
float skirmishAiCallback_Map_getMaxWind(int skirmishAIId);
float skirmishAiCallback_Map_getCurWind(int skirmishAIId);
float skirmishAiCallback_Map_getTidalStrength(int skirmishAIId);
/// World units per frame squared, downwards negative.
float skirmishAiCallback_Map_getGravity(int skirmishAIId);
float skirmishAiCallback_Map_getWaterDamage(int skirmishAIId);
bool skirmishAiCallback_Map_isDeformable(int skirmishAIId);
float skirmishAiCallback_Map_getHardness(int skirmishAIId);
const char* skirmishAiCallback_Map_getName(int skirmishAIId);
/// The map info's human-readable name (its description, which defaults to the name).
const char* skirmishAiCallback_Map_getHumanName(int skirmishAIId);
/// The ground under this machine's mouse when the local player is of the AI's ally
/// team, else (0, 0, 0). Unsynced: the AI's host's view.
void skirmishAiCallback_Map_getMousePos(int skirmishAIId, float* return_posF3_out);
/// Whether the sphere is in this machine's active camera's view; false without a view.
bool skirmishAiCallback_Map_isPosInCamera(int skirmishAIId, float* pos_posF3, float radius);
/// Whether this machine's renderer draws its debug view; false without a renderer.
bool skirmishAiCallback_Game_isDebugModeEnabled(int skirmishAIId);

/// Always 1: the one version of this table.
int skirmishAiCallback_Game_getAiInterfaceVersion(int skirmishAIId);
/// The team's side name; null for a team that does not exist.
const char* skirmishAiCallback_Game_getTeamSide(int skirmishAIId, int otherTeamId);
/// Red, green and blue of the team's colour (0 to 255); nothing written for a team that does not exist.
void skirmishAiCallback_Game_getTeamColor(int skirmishAIId, int otherTeamId, short* return_colorS3_out);
/// The game's whole start script; the empty string for a free slot.
const char* skirmishAiCallback_Game_getSetupScript(int skirmishAIId);
/// The registered resources: metal is 0, energy 1.
int skirmishAiCallback_getResources(int skirmishAIId);
/// -1 for a name no resource has (compared exactly).
int skirmishAiCallback_getResourceByName(int skirmishAIId, const char* resourceName);
/// Null (the optimum 0.0) for an id no resource has.
const char* skirmishAiCallback_Resource_getName(int skirmishAIId, int resourceId);
float skirmishAiCallback_Resource_getOptimum(int skirmishAIId, int resourceId);

/// The AI team's own figures; -1.0 for a resource other than metal and energy.
float skirmishAiCallback_Economy_getPull(int skirmishAIId, int resourceId);
float skirmishAiCallback_Economy_getShare(int skirmishAIId, int resourceId);
float skirmishAiCallback_Economy_getSent(int skirmishAIId, int resourceId);
float skirmishAiCallback_Economy_getReceived(int skirmishAIId, int resourceId);
float skirmishAiCallback_Economy_getExcess(int skirmishAIId, int resourceId);
}
