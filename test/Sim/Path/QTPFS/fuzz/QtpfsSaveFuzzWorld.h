// The world of the quad-tree finder's saved-state program and of the tool that
// writes its seeds: a small map with a structure and two move definitions, a
// finder over it, walkers that are saveable solid objects, and the package
// root that holds the walkers and then the finder's state. The program reads
// what the tool wrote only on the very same world.
#pragma once

#include "Sim/Objects/SolidObject.h"
#include "Sim/Path/QTPFS/PathManager.h"
#include "Sim/Path/QTPFS/QtpfsTestWorld.h"

#include <memory>
#include <string>
#include <vector>

namespace qtpfs_save_fuzz {
class CWalker : public CSolidObject {
	CR_DECLARE_DERIVED(CWalker)

public:
	void ForcedMove(const float3& newPos) override { Move(newPos, false); }
	CMatrix44f GetTransformMatrix() const override { return CMatrix44f(pos, -rightdir, updir, frontdir); }
};

struct SRoot {
	CR_DECLARE_STRUCT(SRoot)
	std::vector<CWalker*> walkers;
	void Serialize(creg::ISerializer* s);
};

/// Builds the world and a finder over it (installed as `pathManager`).
void Build(qtpfs_test::CWorld& world, std::unique_ptr<QTPFS::PathManager>& manager);
/// Drops the finder and empties its registries.
void Drop(qtpfs_test::CWorld& world, std::unique_ptr<QTPFS::PathManager>& manager);
} // namespace qtpfs_save_fuzz
