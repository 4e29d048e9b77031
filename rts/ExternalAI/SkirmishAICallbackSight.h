// The sight maps a skirmish AI may read: its own ally team's line-of-sight and
// radar coverage, one int per cell of each sensor type's raster, by the copy
// rule. Main thread or game-load thread only. Unsynced.
#pragma once

extern "C" {
/// Copy rule: a null array gives the cell count; otherwise min(maximum, count) cells are
/// written and returned; a maximum of 0 or less writes nothing and is itself the result.
int skirmishAiCallback_Map_getLosMap(int skirmishAIId, int* losValues, int losValuesMaxSize);
int skirmishAiCallback_Map_getRadarMap(int skirmishAIId, int* radarValues, int radarValuesMaxSize);
}
