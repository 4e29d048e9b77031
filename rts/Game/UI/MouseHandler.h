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

	/// The platform's events, positions in pixels; for now only the pointer's place is kept.
	void MouseMove(int x, int y, int /*dx*/, int /*dy*/) { SetLast(x, y); }
	void MousePress(int x, int y, int /*button*/) { SetLast(x, y); }
	void MouseRelease(int x, int y, int /*button*/) { SetLast(x, y); }
	void MouseWheel(float /*delta*/) {}
	void WindowEnter() { outsideWindow = false; }
	void WindowLeave() { outsideWindow = true; }
	/// While set, the real presses and releases of the button (1 to 10) are not forwarded.
	void SetButtonEmulated(int button, bool set)
	{
		if (button >= 1 && button <= NumButtons)
			emulated[button] = set;
	}
	bool IsButtonEmulated(int button) const { return button >= 1 && button <= NumButtons && emulated[button]; }

	bool locked = false;
	/// `locked` when direct control began.
	bool wasLocked = false;
	bool cursorHidden = false;
	/// Indexed by button number; 0 is unused.
	bool pressed[NumButtons + 1] = {};
	/// The last pointer position, in pixels.
	int lastx = 0;
	int lasty = 0;
	bool outsideWindow = false;

private:
	void SetLast(int x, int y)
	{
		lastx = x;
		lasty = y;
	}

	bool emulated[NumButtons + 1] = {};
};

inline CMouseHandler* mouse = nullptr;
