// Advances every ground move type by one frame in phases: each phase runs for
// all ground units before the next starts. Planning, position integration and
// collision detection run on the thread pool and touch only the unit's own move
// type and components; turning, events and the final update run serially on
// the main thread in the fixed reverse order of the component array, so results
// do not depend on the worker count. Holds no state. Synced; main thread only.
#pragma once

class GroundMoveSystem {
public:
	static void Init() {}
	static void Shutdown() {}
	static void Update();
};
