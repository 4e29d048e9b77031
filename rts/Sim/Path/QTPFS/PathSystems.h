// The small systems of the quad-tree finder that run at the start of every
// path manager update, in the order they were initialised: the synced path
// update (waits for the last update's background searches and applies their
// results, last group member first), the removal of deleted paths (in batches
// every 15 frames), and the requeue of paths whose owner passed the re-search
// point. Their state lives on the finder's system entity. Main thread only,
// inside the manager's update. Synced.
#pragma once

namespace QTPFS {
class SyncUpdatedPathsSystem {
public:
	static void Init();
	static void Update();
	static void Shutdown();
};

class RemoveDeadPathsSystem {
public:
	static void Init();
	static void Update();
	static void Shutdown();
};

class RequeuePathsSystem {
public:
	static void Init();
	static void Update();
	static void Shutdown();
};
} // namespace QTPFS
