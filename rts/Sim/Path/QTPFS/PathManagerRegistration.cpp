#include "Sim/Path/QTPFS/PathManager.h"

namespace QTPFS {
namespace {
	// The quad-tree finder is path finder type 1.
	const bool factoryRegistered =
	    (IPathManager::SetFinderFactory(
	         IPathManager::QuadTreePathFinder,
	         [](IPathManager::LoadTextSink loadTexts, const SClientLink*) -> IPathManager* {
			     return new PathManager(loadTexts);
		     }),
	     true);
} // namespace
} // namespace QTPFS
