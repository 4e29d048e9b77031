// Following units with the camera, as far as the players switch it off when the
// local player changes team or starts spectating. One instance. Main thread
// only. Unsynced.
#pragma once

class CUnitTracker {
public:
	void Disable() { enabled = false; }

private:
	bool enabled = false;
};

inline CUnitTracker unitTracker;
