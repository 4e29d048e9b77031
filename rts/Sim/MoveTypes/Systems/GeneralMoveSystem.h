// Runs every unit's move type once per frame, in the unit handler's order.
// The parallel ground-movement phases arrive with the movement subsystem.
// Synced; main thread only.
#pragma once

class GeneralMoveSystem {
public:
	static void Init() {}
	/// Every active unit's move type, in list order.
	static void Update();
};
