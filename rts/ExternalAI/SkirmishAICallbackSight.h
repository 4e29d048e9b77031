// The sight maps a skirmish AI may read: its own ally team's coverage of every
// sensor type (line of sight, air line of sight, radar, sonar, seismic and both
// jammers), one int per cell of each type's raster, by the copy rule. Jammer
// maps are the common ones unless the rules keep them per ally team. Main
// thread or game-load thread only. Unsynced.
#pragma once

extern "C" {
/// Copy rule: a null array gives the cell count; otherwise min(maximum, count) cells are
/// written and returned; a maximum of 0 or less writes nothing and is itself the result.
int skirmishAiCallback_Map_getLosMap(int skirmishAIId, int* losValues, int losValuesMaxSize);
int skirmishAiCallback_Map_getAirLosMap(int skirmishAIId, int* airLosValues, int airLosValuesMaxSize);
int skirmishAiCallback_Map_getRadarMap(int skirmishAIId, int* radarValues, int radarValuesMaxSize);
int skirmishAiCallback_Map_getSonarMap(int skirmishAIId, int* sonarValues, int sonarValuesMaxSize);
int skirmishAiCallback_Map_getSeismicMap(int skirmishAIId, int* seismicValues, int seismicValuesMaxSize);
int skirmishAiCallback_Map_getJammerMap(int skirmishAIId, int* jammerValues, int jammerValuesMaxSize);
int skirmishAiCallback_Map_getSonarJammerMap(int skirmishAIId, int* sonarJammerValues, int sonarJammerValuesMaxSize);
}
