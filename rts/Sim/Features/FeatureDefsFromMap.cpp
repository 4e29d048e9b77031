// The feature type names of the loaded map, for the feature definition handler:
// apart from the handler because reading the map needs the map library, which
// itself links the definitions.
#include "Map/ReadMap.h"
#include "Sim/Features/FeatureDefHandler.h"

#include <string>
#include <vector>

void CFeatureDefHandler::LoadFeatureDefsFromMap()
{
	std::vector<std::string> typeNames;
	for (int i = 0, n = readMap->GetNumFeatureTypes(); i < n; ++i)
		typeNames.emplace_back(readMap->GetFeatureTypeName(i));
	LoadFeatureDefsFromMap(typeNames);
}
