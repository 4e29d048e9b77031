// The functions through which a skirmish AI plug-in reads more of the map than
// its first view: the map's identity, the terrain types' hardness and speed per
// square, the extraction spots of a resource and whether a building fits a site.
// Arrays follow the copy rule: a null array gives the full count, else at most
// the maximum is written and counted, and a maximum of 0 or less is the answer
// itself. Each checks the AI id first and answers its failure value. Main thread
// or game-load thread only. Unsynced.
#pragma once

extern "C" {
/// The low 32 bits of the loaded map's checksum; 0 without a map.
int skirmishAiCallback_Map_getChecksum(int skirmishAIId);
/// The first four bytes of the map archive's complete checksum, in memory order.
int skirmishAiCallback_Map_getHash(int skirmishAIId);
/// Per terrain-type square (half the height map's resolution): its type's hardness.
int skirmishAiCallback_Map_getHardnessModMap(int skirmishAIId, float* hardMods, int hardModsMaxSize);
/// Per terrain-type square: its type's speed for move class 0 tank, 1 kbot, 2 hover or 3 ship;
/// any other class writes nothing and still answers the count.
int skirmishAiCallback_Map_getSpeedModMap(int skirmishAIId, int speedModClass, float* speedMods, int speedModsMaxSize);
/// x, y, z of each spot of the resource in spot order, stopping at the maximum even inside a
/// spot; 0 for a resource that does not exist.
int skirmishAiCallback_Map_getResourceMapSpotsPositions(int skirmishAIId, int resourceId, float* spots,
                                                        int spotsMaxSize);
float skirmishAiCallback_Map_getResourceMapSpotsAverageIncome(int skirmishAIId, int resourceId);
/// The spot worth most from the position (worth over 150 plus the distance); (-1, 0, 0) for none.
void skirmishAiCallback_Map_getResourceMapSpotsNearest(int skirmishAIId, int resourceId, float* pos_posF3,
                                                       float* return_posF3_out);
/// Whether the building fits at the position with the facing, as the AI's ally team knows the
/// ground; false for an id that names no definition.
bool skirmishAiCallback_Map_isPossibleToBuildAt(int skirmishAIId, int unitDefId, float* pos_posF3, int facing);
}
