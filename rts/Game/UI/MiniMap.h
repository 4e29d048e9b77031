// The minimap as the overview camera uses it: its minimised flag, which it
// announces on the event bus when it changes. `minimap` is null while no
// minimap exists (headless clients). Main thread only. Unsynced.
#pragma once

#include "Lua/EventHandler.h"

class CMiniMap {
public:
	bool GetMinimized() const { return minimized; }
	void SetMinimized(bool value)
	{
		if (value == minimized)
			return;
		minimized = value;
		eventHandler.MiniMapStateChanged(minimized, maximized, slaveDrawMode);
	}

private:
	bool minimized = false;
	bool maximized = false;
	bool slaveDrawMode = false;
};

inline CMiniMap* minimap = nullptr;
