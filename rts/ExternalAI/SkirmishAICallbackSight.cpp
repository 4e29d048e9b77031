#include "ExternalAI/SkirmishAICallbackSight.h"

#include "ExternalAI/AICallback.h"
#include "ExternalAI/AICallbackThread.h"
#include "ExternalAI/SkirmishAICallback.h"
#include "Map/ReadMap.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Sight/LosHandler.h"

#include <algorithm>

namespace {
/// The raster's cell count as the AI sees it: the map's size at the type's mip level.
int SightCells(const ILosType& type)
{
	const int width = std::max(1, mapDims.mapx >> type.mipLevel);
	const int height = std::max(1, mapDims.mapy >> type.mipLevel);
	return width * height;
}

/// The jammer rasters of one ally team hide units for all when the rules keep no separate ones:
/// the AI then reads the common raster, the one the handler tests against.
int CopySightMap(int skirmishAIId, const ILosType* (*pick)(const CLosHandler&), int* values, int maxSize,
                 bool jammer = false)
{
	const CAICallback* own = skirmishAiCallback_GetLegacyCallback(skirmishAIId);
	if (own == nullptr || losHandler == nullptr)
		return 0;
	const ILosType& type = *pick(*losHandler);
	const int count = SightCells(type);
	if (values == nullptr)
		return count;
	if (maxSize <= 0)
		return maxSize;
	const int copied = std::min(maxSize, count);
	const int allyTeam = (jammer && !modInfo.separateJammers) ? 0 : own->GetMyAllyTeam();
	// a raster the handler does not hold for the ally team (or holds smaller) reads as no coverage
	const std::vector<uint16_t>* cells = (allyTeam >= 0 && static_cast<size_t>(allyTeam) < type.losMaps.size())
	                                         ? &type.losMaps[static_cast<size_t>(allyTeam)].losmap
	                                         : nullptr;
	for (int i = 0; i < copied; ++i)
		values[i] = (cells != nullptr && static_cast<size_t>(i) < cells->size()) ? (*cells)[static_cast<size_t>(i)] : 0;
	return copied;
}
} // namespace

extern "C" {
int skirmishAiCallback_Map_getLosMap(int skirmishAIId, int* losValues, int losValuesMaxSize)
{
	return CopySightMap(
	    skirmishAIId, [](const CLosHandler& handler) { return &handler.los; }, losValues, losValuesMaxSize);
}

int skirmishAiCallback_Map_getRadarMap(int skirmishAIId, int* radarValues, int radarValuesMaxSize)
{
	return CopySightMap(
	    skirmishAIId, [](const CLosHandler& handler) { return &handler.radar; }, radarValues, radarValuesMaxSize);
}

int skirmishAiCallback_Map_getAirLosMap(int skirmishAIId, int* airLosValues, int airLosValuesMaxSize)
{
	return CopySightMap(
	    skirmishAIId, [](const CLosHandler& handler) { return &handler.airLos; }, airLosValues, airLosValuesMaxSize);
}

int skirmishAiCallback_Map_getSonarMap(int skirmishAIId, int* sonarValues, int sonarValuesMaxSize)
{
	return CopySightMap(
	    skirmishAIId, [](const CLosHandler& handler) { return &handler.sonar; }, sonarValues, sonarValuesMaxSize);
}

int skirmishAiCallback_Map_getSeismicMap(int skirmishAIId, int* seismicValues, int seismicValuesMaxSize)
{
	return CopySightMap(
	    skirmishAIId, [](const CLosHandler& handler) { return &handler.seismic; }, seismicValues, seismicValuesMaxSize);
}

int skirmishAiCallback_Map_getJammerMap(int skirmishAIId, int* jammerValues, int jammerValuesMaxSize)
{
	return CopySightMap(
	    skirmishAIId, [](const CLosHandler& handler) { return &handler.jammer; }, jammerValues, jammerValuesMaxSize,
	    true);
}

int skirmishAiCallback_Map_getSonarJammerMap(int skirmishAIId, int* sonarJammerValues, int sonarJammerValuesMaxSize)
{
	return CopySightMap(
	    skirmishAIId, [](const CLosHandler& handler) { return &handler.sonarJammer; }, sonarJammerValues,
	    sonarJammerValuesMaxSize, true);
}
}
