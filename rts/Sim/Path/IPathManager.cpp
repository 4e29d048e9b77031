/*
 * Turns a path finder type into the manager that callers reach through `pathManager`. Finders put
 * their factories into a two-slot table with SetFinderFactory, GetInstance calls the chosen slot,
 * and FreeInstance goes back to the null manager. A factory has to be installed before GetInstance
 * runs, or the null manager stays in place.
 */
#include "Sim/Path/IPathManager.h"

#include "System/Log/ILog.h"

#include <array>

namespace {
// Indexed by path finder type 0 and 1; filled by the finders' own sources.
std::array<IPathManager::FinderFactory, 2> finderFactories = {};

const char* FinderWord(int type)
{
	switch (type) {
	case IPathManager::HierarchicalPathFinder:
		return "HA";
	case IPathManager::QuadTreePathFinder:
		return "QT";
	case IPathManager::NoPathFinder:
		return "NO";
	default:
		return "";
	}
}
} // namespace

IPathManager::FinderFactory IPathManager::SetFinderFactory(int type, FinderFactory factory)
{
	// Type -1 must stop here: cast to unsigned it would index far outside the two slots.
	if (type != HierarchicalPathFinder && type != QuadTreePathFinder)
		return nullptr;
	const FinderFactory previous = finderFactories[static_cast<unsigned>(type)];
	finderFactories[static_cast<unsigned>(type)] = factory;
	return previous;
}

IPathManager* IPathManager::GetInstance(int type, LoadTextSink loadTexts, const SClientLink* link)
{
	if (pathManager != &nullPathManager)
		return pathManager;

	const char* word = FinderWord(type);
	if (type == HierarchicalPathFinder || type == QuadTreePathFinder) {
		const FinderFactory factory = finderFactories[static_cast<unsigned>(type)];
		IPathManager* finder = (factory != nullptr) ? factory(loadTexts, link) : nullptr;
		if (finder != nullptr) {
			pathManager = finder;
		} else {
			// A game asking for a finder this build lacks still runs: its units find no paths.
			LOG_L(L_WARNING, "[IPathManager::%s] path finder type %d is not available", "GetInstance", type);
			word = FinderWord(NoPathFinder);
		}
	}
	LOG_L(L_NOTICE, "[IPathManager::%s] using %sPFS", "GetInstance", word);
	return pathManager;
}

void IPathManager::FreeInstance(IPathManager* manager)
{
	// The null manager is a static object and must not be deleted. The pointer is reset whatever
	// was passed, null included.
	if (manager != nullptr && manager != &nullPathManager)
		delete manager;
	pathManager = &nullPathManager;
}
