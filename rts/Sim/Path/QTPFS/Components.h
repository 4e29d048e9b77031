// The components of the quad-tree finder's registry: the records a path or a
// search carries in each of its kinds, the markers that move paths through
// their life, the shared-result chains, and the singletons of the speed-mod
// survey. Plain data owned by `QTPFS::registry`; see Registry.h for who may
// change them. Synced (the unsynced kinds excepted).
#pragma once

#include "Sim/Ecs/EntityRegistry.h"
#include "Sim/Path/QTPFS/Path.h"
#include "Sim/Path/QTPFS/PathSearch.h"
#include "Sim/Path/QTPFS/Registry.h"

#include <array>
#include <climits>
#include <memory>

class ITaskGroup;

namespace QTPFS {
/// A path requested by unsynced code: never shared, never invalidated by map changes.
struct UnsyncedIPath : IPath {};
/// A synced path whose search runs at once for the caller.
struct ExternallyManagedSyncedIPath : IPath {};
/// The working copy of a synced path that its search thread fills.
struct SearchModeIPath : IPath {};

struct UnsyncedPathSearch : PathSearch {};
struct ExternallyManagedPathSearch : PathSearch {};

/// The path has no search result yet.
struct PathIsTemp {};
/// A map change invalidated the path.
struct PathIsDirty {};
/// The dirty path waits for its turn to be searched again.
struct PathIsToBeUpdated {};
/// The next finished search counts as a path update.
struct PathUpdatedCounterIncrease {};
/// The search initialised and scheduled to run.
struct ProcessPath {};

struct PathSearchRef {
	ecs::Entity value = NullEntity;
};
struct PathRequeueSearch {
	bool value = false;
};
struct PathDelayedDelete {
	int deleteFrame = 0;
};
/// Circular lists of the paths sharing one full (or partial) search result.
struct SharedPathChain {
	ecs::Entity prev = NullEntity;
	ecs::Entity next = NullEntity;
};
struct PartialSharedPathChain {
	ecs::Entity prev = NullEntity;
	ecs::Entity next = NullEntity;
};
struct SyncUpdatedPathsComponent {
	std::shared_ptr<ITaskGroup> searchTaskGroup;
};
/// The schedule of the removal of deleted paths.
struct RemoveDeadPathsComponent {
	int refreshRate = 15;
	int refreshOffset = 1;
	/// Destroy every marked path now, whatever its frame.
	bool forceUpdate = false;
};

struct LayerSpeedInfo {
	float meanRelSpeed = 0.0f;
	float maxRelSpeed = 0.0f;
};

/// The published mean and maximum relative speeds of every layer, and the scan schedule.
struct PathSpeedModInfoSystemComponent {
	static constexpr int ScanStateIdle = 1;
	static constexpr int ScanStateScanning = 2;

	std::array<LayerSpeedInfo, 256> layerSpeedInfo = {};
	int scanFrames = 0;
	int nextScanFrame = 0;
	int scanDelay = 0;
	int scanState = 0;
};

/// One layer's running scan.
struct NodeLayerSpeedInfoSweep {
	int indexLimit = 0;
	float maxRelSpeed = 0.0f;
	float relSpeedSum = 0.0f;
	float leafTally = 0.0f;
	int layerNumber = 0;
	bool inProgress = false;
};
} // namespace QTPFS
