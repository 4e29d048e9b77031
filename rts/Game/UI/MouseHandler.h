// The mouse as direct control uses it: the lock flag (captured, cursor hidden)
// with the copy taken when control starts, and the pressed state of the left
// and right buttons. `mouse` is null while no mouse handler exists (headless
// clients). Main thread only. Unsynced.
#pragma once

class CMouseHandler {
public:
	static constexpr int LeftButton = 1;
	static constexpr int RightButton = 3;

	void HideMouse() { cursorHidden = true; }
	void ShowMouse() { cursorHidden = false; }
	bool ButtonPressed(int button) const { return button >= 0 && button < 4 && pressed[button]; }

	bool locked = false;
	/// `locked` when direct control began.
	bool wasLocked = false;
	bool cursorHidden = false;
	bool pressed[4] = {};
};

inline CMouseHandler* mouse = nullptr;
