/*
 * Keeps descriptions and analyzers in two parallel lists, where a resource's id is its index in
 * both. The map queries all go through GetResourceMap, so a refused map also has width, height and
 * size 0. Analyzers are created idle and do their search when first asked for.
 */
#include "Sim/Teams/ResourceHandler.h"

#include "Map/MapInfo.h"
#include "Map/MetalMap.h"
#include "Map/ReadMap.h"

#include <limits>

CR_BIND(CResourceHandler)
// Both lists are rebuilt from the map after loading, so only the ids are saved.
CR_REG_METADATA(CResourceHandler, (CR_IGNORED(resourceDescriptions), CR_IGNORED(resourceMapAnalyzers),
                                   CR_MEMBER(metalResourceId), CR_MEMBER(energyResourceId), CR_POSTLOAD(PostLoad)))

namespace {

/// The metal map's bytes when they cover the map's metal-map squares exactly.
const std::vector<uint8_t>* MetalBytes()
{
	const std::vector<uint8_t>& bytes = metalMap.GetDistributionMap();
	// Sizes of zero or less are refused before the casts below, which would turn a negative one
	// into a huge number.
	if (bytes.empty() || mapDims.hmapx <= 0 || mapDims.hmapy <= 0)
		return nullptr;
	if (bytes.size() != static_cast<size_t>(mapDims.hmapx) * static_cast<size_t>(mapDims.hmapy))
		return nullptr;
	return &bytes;
}
} // namespace

// The stored ids keep their values, but with empty lists GetResource and GetResourceMapAnalyzer
// return null for them.
void CResourceHandler::Kill()
{
	resourceDescriptions.clear();
	resourceMapAnalyzers.clear();
}

void CResourceHandler::AddResources()
{
	// Clearing first lets Init and PostLoad both come here without doubling the entries; metal is
	// added first and so gets id 0, energy id 1.
	resourceDescriptions.clear();
	resourceMapAnalyzers.clear();
	resourceDescriptions.reserve(2);
	resourceMapAnalyzers.reserve(2);

	CResourceDescription metal;
	metal.name = "Metal";
	metal.optimum = std::numeric_limits<float>::max();
	if (mapInfo != nullptr) {
		metal.extractorRadius = mapInfo->map.extractorRadius;
		metal.maxWorth = mapInfo->map.maxMetal;
	}
	metalResourceId = AddResource(metal);

	CResourceDescription energy;
	energy.name = "Energy";
	energy.optimum = std::numeric_limits<float>::max();
	energyResourceId = AddResource(energy);
}

// Appending may move both lists, so pointers handed out earlier by GetResource or
// GetResourceMapAnalyzer must not be kept across this call.
int CResourceHandler::AddResource(const CResourceDescription& desc)
{
	const int id = static_cast<int>(resourceDescriptions.size());
	resourceDescriptions.push_back(desc);
	resourceMapAnalyzers.emplace_back(id);
	return id;
}

const CResourceDescription* CResourceHandler::GetResource(int id) const
{
	return IsValidId(id) ? &resourceDescriptions[id] : nullptr;
}

int CResourceHandler::GetResourceId(const std::string& name) const
{
	for (size_t i = 0; i < resourceDescriptions.size(); ++i) {
		if (resourceDescriptions[i].name == name)
			return static_cast<int>(i);
	}
	return -1;
}

const CResourceDescription* CResourceHandler::GetResourceByName(const std::string& name) const
{
	// An unknown name becomes id -1, which GetResource answers with null.
	return GetResource(GetResourceId(name));
}

const unsigned char* CResourceHandler::GetResourceMap(int id) const
{
	// Before any resource is registered metalResourceId is itself -1, so comparing the ids alone
	// would let -1 through.
	if (id != metalResourceId || id < 0)
		return nullptr;
	const std::vector<uint8_t>* bytes = MetalBytes();
	return (bytes != nullptr) ? bytes->data() : nullptr;
}

size_t CResourceHandler::GetResourceMapSize(int id) const
{
	return GetResourceMapWidth(id) * GetResourceMapHeight(id);
}

size_t CResourceHandler::GetResourceMapWidth(int id) const
{
	return (GetResourceMap(id) != nullptr) ? static_cast<size_t>(mapDims.hmapx) : 0;
}

size_t CResourceHandler::GetResourceMapHeight(int id) const
{
	return (GetResourceMap(id) != nullptr) ? static_cast<size_t>(mapDims.hmapy) : 0;
}

CResourceMapAnalyzer* CResourceHandler::GetResourceMapAnalyzer(int id)
{
	if (!IsValidId(id))
		return nullptr;
	CResourceMapAnalyzer* analyzer = &resourceMapAnalyzers[id];
	// The analyzer's Init reads its description and map back from this registry, so the resource
	// has to be in the lists by now.
	analyzer->Init();
	return analyzer;
}
