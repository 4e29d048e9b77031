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

	/// The mouse source (with the "MouseRelativeModeWarp" setting), then the handler in `mouse`.
	static void InitStatic();
	/// The handler (`mouse` null first), then the mouse source.
	static void KillStatic();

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
	/// Drops every button's emulated flag without a release (the interface is going away).
	void ClearEmulatedButtons()
	{
		for (bool& e : emulated)
			e = false;
	}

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
	/// Unit direction of the ray from the eye through the cursor.
	float3 dir = {0.0f, 0.0f, 1.0f};

private:
	void SetLast(int x, int y)
	{
		lastx = x;
		lasty = y;
	}

	bool emulated[NumButtons + 1] = {};
};

inline CMouseHandler* mouse = nullptr;
