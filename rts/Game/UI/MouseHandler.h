// The mouse as direct control and the window's focus handling use it: the lock
// flag (captured, cursor hidden) with the copy taken when control starts, and
// the pressed state of buttons 1 to 10. `mouse` is null while no mouse handler exists (headless
// clients). Main thread only. Unsynced.
#pragma once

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
};

inline CMouseHandler* mouse = nullptr;
