#include "ExternalAI/SkirmishAICallbackSight.h"

#include "ExternalAI/AICallback.h"
#include "ExternalAI/AICallbackThread.h"
#include "ExternalAI/SkirmishAICallback.h"
#include "Map/ReadMap.h"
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

int CopySightMap(int skirmishAIId, const ILosType* (*pick)(const CLosHandler&), int* values, int maxSize)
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
	const int allyTeam = own->GetMyAllyTeam();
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
}
