// The one mouse handler, `mouse`: the pointer's place and the ray through it,
// ten button records with the press pixel, camera position and ray of each
// press and the movement since, the drag thresholds the command menu compares
// with, the scroll mode and the cursor the menu asks for. Null while no mouse
// handler exists (headless clients). Main thread only. Unsynced.
#pragma once

#include "System/float3.h"

#include <string>

struct MouseButtonState {
	bool pressed = false;
	/// Held down by an emulated press.
	bool emulated = false;
	/// The left or the right button was already down when this one was pressed.
	bool chorded = false;
	int pressX = 0;
	int pressY = 0;
	float3 pressCamPos;
	/// The ray through the press pixel (the camera's forward axis while the mouse is hidden).
	float3 pressDir;
	/// Game time in seconds.
	float pressTime = 0.0f;
	/// Game time of the last left click or box selection.
	float lastRelease = -20.0f;
	/// Pixels moved since the press; only the left and the right button count them.
	int movement = 0;
};

class CMouseHandler {
public:
	static constexpr int LeftButton = 1;
	static constexpr int MiddleButton = 2;
	static constexpr int RightButton = 3;
	static constexpr int NumButtons = 10;

	/// The mouse source (with the "MouseRelativeModeWarp" setting), then the handler in `mouse`.
	static void InitStatic();
	/// The handler (`mouse` null first), then the mouse source.
	static void KillStatic();

	void HideMouse() { hidden = true; }
	void ShowMouse() { hidden = false; }
	/// Any button down.
	bool ButtonPressed() const { return pressedMask != 0; }
	bool ButtonPressed(int button) const { return button >= 1 && button <= NumButtons && buttons[button].pressed; }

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
			buttons[button].emulated = set;
	}
	bool IsButtonEmulated(int button) const { return button >= 1 && button <= NumButtons && buttons[button].emulated; }
	/// Drops every button's emulated flag without a release (the interface is going away).
	void ClearEmulatedButtons()
	{
		for (MouseButtonState& b : buttons)
			b.emulated = false;
	}

	/// The cursor to show from the next update on; a negative scale draws it beside the normal one.
	void ChangeCursor(const std::string& name, float scale = 1.0f)
	{
		requestedCursor = name;
		cursorScale = scale;
	}

	/// The last pointer pixel, y from the top of the view.
	int lastX = 0;
	int lastY = 0;
	/// -1 before the first press; a release keeps it.
	int lastPressedButton = -1;
	bool scrollLocked = false;
	bool outsideWindow = false;
	/// Bit n while button n is down.
	unsigned pressedMask = 0;
	bool hidden = false;
	float cursorScale = 1.0f;
	float crossSize = 12.0f;
	float crossAlpha = 0.5f;
	float crossMoveScale = 0.005f;
	/// Pixels; the last three are the command menu's.
	int dragSelectionThreshold = 4;
	int dragBoxCommandThreshold = 16;
	int dragCircleCommandThreshold = 4;
	int dragFrontCommandThreshold = 30;
	/// Indexed by button number; 0 is unused.
	MouseButtonState buttons[NumButtons + 1] = {};
	/// Unit direction of the ray from the eye through the pointer.
	float3 cursorDir = {0.0f, 0.0f, 1.0f};
	std::string requestedCursor;

	/// The mouse-look lock of direct control, with its copy taken when control began.
	bool locked = false;
	bool wasLocked = false;

private:
	void SetLast(int x, int y)
	{
		lastX = x;
		lastY = y;
	}
};

inline CMouseHandler* mouse = nullptr;
