// The functions through which a skirmish AI plug-in reads units beyond its first
// view: the units and features inside an area, the local player's selection, a
// unit's stockpile and top speed, the commands its own units take and the state
// of their shields. Visibility follows the AI's own view, or its cheating view
// while its cheats are on. Each checks the AI id, ids and indices first and
// answers its failure value. Main thread or game-load thread only. Unsynced.
#pragma once

extern "C" {
/// This engine offers AIs no cheat that changes the game: always true.
bool skirmishAiCallback_Cheats_isOnlyPassive(int skirmishAIId);

/// The units of the kind inside the sphere (or, not spherical, the cylinder) around the position,
/// by the list rule: a negative maximum counts up to 32000 without writing.
int skirmishAiCallback_getEnemyUnitsIn(int skirmishAIId, float* pos_posF3, float radius, bool spherical, int* unitIds,
                                       int unitIdsMaxSize);
int skirmishAiCallback_getFriendlyUnitsIn(int skirmishAIId, float* pos_posF3, float radius, bool spherical,
                                          int* unitIds, int unitIdsMaxSize);
int skirmishAiCallback_getNeutralUnitsIn(int skirmishAIId, float* pos_posF3, float radius, bool spherical, int* unitIds,
                                         int unitIdsMaxSize);
/// The visible features in the area, counted while below the maximum; every feature there while
/// cheating, by the copy rule.
int skirmishAiCallback_getFeaturesIn(int skirmishAIId, float* pos_posF3, float radius, bool spherical, int* featureIds,
                                     int featureIdsMaxSize);
/// The local player's selected units when the player is of the AI's ally team; else 0.
int skirmishAiCallback_getSelectedUnits(int skirmishAIId, int* unitIds, int unitIdsMaxSize);

/// The stockpile of an allied unit's stockpile weapon; -1 for a unit without one or not seen.
int skirmishAiCallback_Unit_getStockpile(int skirmishAIId, int unitId);
int skirmishAiCallback_Unit_getStockpileQueued(int skirmishAIId, int unitId);
/// The move type's current top speed; -1.0 for a unit not seen.
float skirmishAiCallback_Unit_getMaxSpeed(int skirmishAIId, int unitId);

/// The commands one of the AI's own units takes; 0 for any other unit.
int skirmishAiCallback_Unit_getSupportedCommands(int skirmishAIId, int unitId);
int skirmishAiCallback_Unit_SupportedCommand_getId(int skirmishAIId, int unitId, int supportedCommandId);
const char* skirmishAiCallback_Unit_SupportedCommand_getName(int skirmishAIId, int unitId, int supportedCommandId);
const char* skirmishAiCallback_Unit_SupportedCommand_getToolTip(int skirmishAIId, int unitId, int supportedCommandId);
bool skirmishAiCallback_Unit_SupportedCommand_isShowUnique(int skirmishAIId, int unitId, int supportedCommandId);
bool skirmishAiCallback_Unit_SupportedCommand_isDisabled(int skirmishAIId, int unitId, int supportedCommandId);
/// Copy rule over the command's parameter texts.
int skirmishAiCallback_Unit_SupportedCommand_getParams(int skirmishAIId, int unitId, int supportedCommandId,
                                                       const char** params, int paramsMaxSize);

/// The shield of that weapon index when it is one, else the unit's own shield (any index
/// outside the weapons): whether it is on, and its power; false and -1.0 without one.
bool skirmishAiCallback_Unit_Weapon_isShieldEnabled(int skirmishAIId, int unitId, int weaponId);
float skirmishAiCallback_Unit_Weapon_getShieldPower(int skirmishAIId, int unitId, int weaponId);
}
