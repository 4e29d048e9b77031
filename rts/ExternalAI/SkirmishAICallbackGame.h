// The functions through which a skirmish AI plug-in reads the engine's version,
// the game's rules and archive texts, the players' teams, the game's files, and
// the rules parameters that synced Lua attaches to the game, teams, units and
// features, each parameter only as far as its access bits let the AI's ally team
// see it (every bit while cheating). The version and rules getters ignore the AI
// id; the others answer their failure value for a bad id or object. Main thread
// or game-load thread only. Unsynced.
#pragma once

extern "C" {
const char* skirmishAiCallback_Engine_Version_getMajor(int skirmishAIId);
const char* skirmishAiCallback_Engine_Version_getMinor(int skirmishAIId);
const char* skirmishAiCallback_Engine_Version_getPatchset(int skirmishAIId);
const char* skirmishAiCallback_Engine_Version_getCommits(int skirmishAIId);
const char* skirmishAiCallback_Engine_Version_getHash(int skirmishAIId);
const char* skirmishAiCallback_Engine_Version_getBranch(int skirmishAIId);
const char* skirmishAiCallback_Engine_Version_getAdditional(int skirmishAIId);
/// Always "".
const char* skirmishAiCallback_Engine_Version_getBuildTime(int skirmishAIId);
bool skirmishAiCallback_Engine_Version_isRelease(int skirmishAIId);
const char* skirmishAiCallback_Engine_Version_getNormal(int skirmishAIId);
const char* skirmishAiCallback_Engine_Version_getSync(int skirmishAIId);
const char* skirmishAiCallback_Engine_Version_getFull(int skirmishAIId);

const char* skirmishAiCallback_Mod_getFileName(int skirmishAIId);
/// The first four bytes of the game archive's complete checksum, in memory order.
int skirmishAiCallback_Mod_getHash(int skirmishAIId);
const char* skirmishAiCallback_Mod_getHumanName(int skirmishAIId);
const char* skirmishAiCallback_Mod_getShortName(int skirmishAIId);
const char* skirmishAiCallback_Mod_getVersion(int skirmishAIId);
const char* skirmishAiCallback_Mod_getMutator(int skirmishAIId);
const char* skirmishAiCallback_Mod_getDescription(int skirmishAIId);
bool skirmishAiCallback_Mod_getConstructionDecay(int skirmishAIId);
/// In frames.
int skirmishAiCallback_Mod_getConstructionDecayTime(int skirmishAIId);
float skirmishAiCallback_Mod_getConstructionDecaySpeed(int skirmishAIId);
int skirmishAiCallback_Mod_getMultiReclaim(int skirmishAIId);
int skirmishAiCallback_Mod_getReclaimMethod(int skirmishAIId);
int skirmishAiCallback_Mod_getReclaimUnitMethod(int skirmishAIId);
float skirmishAiCallback_Mod_getReclaimUnitEnergyCostFactor(int skirmishAIId);
float skirmishAiCallback_Mod_getReclaimUnitEfficiency(int skirmishAIId);
float skirmishAiCallback_Mod_getReclaimFeatureEnergyCostFactor(int skirmishAIId);
bool skirmishAiCallback_Mod_getReclaimAllowEnemies(int skirmishAIId);
bool skirmishAiCallback_Mod_getReclaimAllowAllies(int skirmishAIId);
float skirmishAiCallback_Mod_getRepairEnergyCostFactor(int skirmishAIId);
float skirmishAiCallback_Mod_getResurrectEnergyCostFactor(int skirmishAIId);
float skirmishAiCallback_Mod_getCaptureEnergyCostFactor(int skirmishAIId);
bool skirmishAiCallback_Mod_getTransportGround(int skirmishAIId);
bool skirmishAiCallback_Mod_getTransportHover(int skirmishAIId);
bool skirmishAiCallback_Mod_getTransportShip(int skirmishAIId);
bool skirmishAiCallback_Mod_getTransportAir(int skirmishAIId);
bool skirmishAiCallback_Mod_getFireAtKilled(int skirmishAIId);
bool skirmishAiCallback_Mod_getFireAtCrashing(int skirmishAIId);
int skirmishAiCallback_Mod_getFlankingBonusModeDefault(int skirmishAIId);
int skirmishAiCallback_Mod_getLosMipLevel(int skirmishAIId);
int skirmishAiCallback_Mod_getAirMipLevel(int skirmishAIId);
int skirmishAiCallback_Mod_getRadarMipLevel(int skirmishAIId);
bool skirmishAiCallback_Mod_getRequireSonarUnderWater(int skirmishAIId);

/// -1 for a player id outside the game or a spectator.
int skirmishAiCallback_Game_getPlayerTeam(int skirmishAIId, int playerId);
/// The size of a file of the game's file system (raw files, the map, the game, the base
/// content); -1 when it cannot be opened.
int skirmishAiCallback_File_getSize(int skirmishAIId, const char* fileName);
/// The whole file into the buffer when it is found and fits the capacity; else false, nothing read.
bool skirmishAiCallback_File_getContent(int skirmishAIId, const char* fileName, void* buffer, int bufferLen);
/// The engine has no AI debug drawer: always false.
bool skirmishAiCallback_Debug_GraphDrawer_isEnabled(int skirmishAIId);

/// A readable bool gives 1.0 or 0.0, a number itself; a text, a hidden or a missing parameter
/// the default. The string getters give a readable text, else the default pointer.
float skirmishAiCallback_Game_getRulesParamFloat(int skirmishAIId, const char* name, float defaultValue);
const char* skirmishAiCallback_Game_getRulesParamString(int skirmishAIId, const char* name, const char* defaultValue);
float skirmishAiCallback_Unit_getRulesParamFloat(int skirmishAIId, int unitId, const char* name, float defaultValue);
const char* skirmishAiCallback_Unit_getRulesParamString(int skirmishAIId, int unitId, const char* name,
                                                        const char* defaultValue);
float skirmishAiCallback_Team_getRulesParamFloat(int skirmishAIId, int teamId, const char* name, float defaultValue);
const char* skirmishAiCallback_Team_getRulesParamString(int skirmishAIId, int teamId, const char* name,
                                                        const char* defaultValue);
float skirmishAiCallback_Feature_getRulesParamFloat(int skirmishAIId, int featureId, const char* name,
                                                    float defaultValue);
const char* skirmishAiCallback_Feature_getRulesParamString(int skirmishAIId, int featureId, const char* name,
                                                           const char* defaultValue);
}
