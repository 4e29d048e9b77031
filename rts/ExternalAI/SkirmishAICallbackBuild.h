// The functions through which a skirmish AI plans its base: its team's units,
// what a definition builds, extracts and makes, the raw metal map, its start
// position and the nearest legal site for a building. Each checks the AI id,
// the definition id and the counts first and answers its failure value.
// Main thread or game-load thread only. Unsynced.
#pragma once

extern "C" {
/// The AI team's units in the unit handler's order, no visibility rule: counted while fewer than
/// the maximum, written when the array is not null; a maximum of 0 or less gives 0.
int skirmishAiCallback_getTeamUnits(int skirmishAIId, int* unitIds, int unitIdsMaxSize);
/// Copy rule over the ids of the definitions the unit builds (-1 for a name no definition has).
int skirmishAiCallback_UnitDef_getBuildOptions(int skirmishAIId, int unitDefId, int* unitDefIds, int unitDefIdsMaxSize);
/// Metal extraction depth for the metal id, else 0.
float skirmishAiCallback_UnitDef_getExtractsResource(int skirmishAIId, int unitDefId, int resourceId);
/// What the unit makes of the resource (0 metal, 1 energy), else 0.
float skirmishAiCallback_UnitDef_getResourceMake(int skirmishAIId, int unitDefId, int resourceId);
/// The metal map's values, widened; 0 for another resource, the size with a null array.
int skirmishAiCallback_Map_getResourceMapRaw(int skirmishAIId, int resourceId, short* resources, int resourcesMaxSize);
/// The AI team's start position.
void skirmishAiCallback_Map_getStartPos(int skirmishAIId, float* return_posF3_out);
/// The legal site nearest to the position within the radius, keeping minDist squares from other
/// buildings; (-1, 0, 0) when there is none or the id names no definition.
void skirmishAiCallback_Map_findClosestBuildSite(int skirmishAIId, int unitDefId, float* pos_posF3, float searchRadius,
                                                 int minDist, int facing, float* return_posF3_out);
}
