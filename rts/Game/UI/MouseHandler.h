// The mouse as direct control, the window's focus handling and the camera use
// it: the lock flag (captured, cursor hidden: the mouse-look mode) with the copy
// taken when control starts, the pressed state of buttons 1 to 10, and the last
// cursor position with the direction of the ray from the eye through it.
// `mouse` is null while no mouse handler exists (headless clients). Main thread
// only. Unsynced.
#pragma once

#include "System/float3.h"

class CMouseHandler {
public:
	static constexpr int LeftButton = 1;
	static constexpr int RightButton = 3;
	static constexpr int NumButtons = 10;

	void HideMouse() { cursorHidden = true; }
	void ShowMouse() { cursorHidden = false; }
	bool ButtonPressed(int button) const { return button >= 0 && button <= NumButtons && pressed[button]; }

	bool locked = false;
	/// `locked` when direct control began.
	bool wasLocked = false;
	bool cursorHidden = false;
	/// Indexed by button number; 0 is unused.
	bool pressed[NumButtons + 1] = {};
	/// Window pixels; y counts from the top of the 3D view.
	int lastx = 0;
	int lasty = 0;
	/// Unit direction of the ray from the eye through the cursor.
	float3 dir = {0.0f, 0.0f, 1.0f};
};

inline CMouseHandler* mouse = nullptr;
