// Running one quad-tree search by hand, as the manager will: set-up on the
// simulation thread, the worker thread's part with an optional old path to
// repair or a head path to share, execution and finalisation. Header only;
// no GoogleTest (the benchmarks use it too).
#pragma once

#include "Sim/Path/QTPFS/NodeLayer.h"
#include "Sim/Path/QTPFS/Path.h"
#include "Sim/Path/QTPFS/PathSearch.h"

namespace qtpfs_test {
struct SSearchSetup {
	float radius = 8.0f;
	const CSolidObject* owner = nullptr;
	bool raw = false;
	bool sharing = true;
	bool repair = false;
};

inline float3 SquareCentre(int x, int z)
{
	return {float(x * 8 + 4), 0.0f, float(z * 8 + 4)};
}

inline QTPFS::PathSearch MakeSearch(QTPFS::NodeLayer& layer, const float3& start, const float3& goal,
                                    const SSearchSetup& setup = {})
{
	QTPFS::PathSearch s;
	s.goalDistance = setup.radius;
	s.rawPathCheck = setup.raw;
	s.allowPathSharing = setup.sharing;
	s.doPathRepair = setup.repair;
	s.synced = true;
	s.pathType = int(layer.GetLayerNumber());
	s.Initialize(&layer, start, goal, setup.owner);
	s.initialised = true;
	return s;
}

/// The worker thread's part: `old` is repaired when asked for, `head` shared from. True
/// when a path was found; then `path` holds it.
inline bool RunSearch(QTPFS::PathSearch& s, QTPFS::SearchThreadData& td, QTPFS::IPath& path,
                      const QTPFS::IPath* old = nullptr, const QTPFS::IPath* head = nullptr)
{
	s.InitializeThread(&td, old);
	if (head != nullptr) {
		s.usePartialSharedPath = true;
		s.LoadPartialPath(*head);
	} else if (s.repairActive && old != nullptr) {
		s.LoadRepairPath(*old);
	}
	if (!s.Execute())
		return false;
	s.Finalize(path);
	return true;
}
} // namespace qtpfs_test
