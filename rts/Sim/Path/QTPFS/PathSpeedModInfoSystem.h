// The survey of relative speeds: for every node layer, the mean and the
// largest 1 / cost of its leaves, which scale the searches' heuristic. A whole
// scan runs when the finder is initialised; afterwards a background scan is
// spread over 900 frames and publishes on its last one. State lives in the
// finder's registry (Components.h). Main thread, inside the manager's
// per-frame update; the scan's loop over layers may use the pool. Synced.
#pragma once

namespace QTPFS {
class PathSpeedModInfoSystem {
public:
	static constexpr int ScanFrames = 900;
	static constexpr int ScanDelayFrames = 30;

	/// The first call creates the state and registers Update; later calls rescan at once.
	static void Init();
	/// The per-frame step, registered in the finder's system callbacks.
	static void Update();
	static void Shutdown();
};

/// One step of the scan of every layer; a step below 1 restarts the sweeps.
void ScanForPathSpeedModInfo(int step);
/// Every step at once.
void ScanWholeMap();
/// One sweep entity per move definition.
void InitLayers();
} // namespace QTPFS
