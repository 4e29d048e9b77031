// The one mouse handler, `mouse`: the pointer's place and the ray through it,
// ten button records with the press pixel, camera position and ray of each
// press and the movement since, the drag thresholds the command menu compares
// with, the scroll mode, and the cursors. A press goes to the documents, the
// receiver that owns the mouse, the map drawing, LuaUI and the receiver list in
// that order; an unclaimed left release becomes a box or click selection.
// Null while no mouse handler exists (headless clients). Main thread only.
// Unsynced.
#pragma once

#include "Interface/UI/MouseCursor.h"
#include "System/InstalledHooks.h"
#include "System/float3.h"
#include "System/type2.h"

#include <string>
#include <unordered_map>
#include <vector>

class CInputReceiver;
class CUnit;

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

/// The active camera as the mouse needs it.
struct SMouseCamera {
	bool valid = false;
	float3 pos;
	float3 forward = {0.0f, 0.0f, 1.0f};
	float3 right = {1.0f, 0.0f, 0.0f};
	float3 up = {0.0f, 1.0f, 0.0f};
	float nearDist = 1.0f;
	float farDist = 1.0f;
};

/// What the mouse reaches in the layers above it, handed to the handler by the program when
/// it builds the game's interface (SetGameHooks), or by a test when it makes the handler.
/// Without them no game runs, there is no camera, no document or map drawing takes anything
/// and the camera stays where it is.
struct SMouseHooks {
	/// A game exists and is not over: presses and motion count in the player's statistics.
	bool (*gameRunning)() = [] { return false; };
	/// A game exists, over or not: its panels (the end-game window among them) take presses.
	bool (*gameExists)() = [] { return false; };
	/// A game exists and its interface is hidden.
	bool (*interfaceHidden)() = [] { return false; };
	/// The local player's statistics.
	void (*countClick)() = [] {};
	void (*countPixels)(int pixels) = [](int) {};

	SMouseCamera (*camera)() = [] { return SMouseCamera(); };
	/// The active camera's ray direction through a pixel (y from the top).
	float3 (*pixelDir)(int x, int y) = [](int, int) { return float3(0.0f, 0.0f, 1.0f); };
	/// The current camera controller.
	void (*cameraMove)(const float3& move) = [](const float3&) {};
	void (*cameraWheel)(float move) = [](float) {};
	/// The camera's rotate move key is held.
	bool (*rotateHeld)() = [] { return false; };
	void (*stopTracking)() = [] {};

	/// The active controller's own input receiver, or null.
	CInputReceiver* (*controllerReceiver)() = []() -> CInputReceiver* { return nullptr; };
	bool (*controllerRelease)(int x, int y, int button) = [](int, int, int) { return false; };

	/// The map drawing while it is in drawing mode.
	bool (*mapDrawing)() = [] { return false; };
	bool (*mapDrawPress)(int x, int y, int button) = [](int, int, int) { return false; };
	void (*mapDrawMove)(int x, int y, int dx, int dy, int button) = [](int, int, int, int, int) {};
	void (*mapDrawRelease)(int x, int y, int button) = [](int, int, int) {};

	/// The documents' interface: whether it takes the event.
	bool (*docPress)(int x, int y, int button) = [](int, int, int) { return false; };
	bool (*docRelease)(int x, int y, int button) = [](int, int, int) { return false; };
	bool (*docMove)(int x, int y, int dx, int dy, int button) = [](int, int, int, int, int) { return false; };
	bool (*docWheel)(float delta) = [](float) { return false; };
	bool (*docInteracting)() = [] { return false; };
	/// The cursor the documents ask for, empty for none.
	std::string (*docCursor)() = [] { return std::string(); };

	/// The system cursor and relative mode; the window has the input focus.
	void (*showSystemCursor)(bool show) = [](bool) {};
	void (*setRelativeMode)(bool on) = [](bool) {};
	bool (*windowActive)() = [] { return true; };
	/// The platform reports the button physically held.
	bool (*buttonHeld)(int button) = [](int) { return false; };
};

/// The command menu as the mouse and the minimap reach it, handed to each with the game's
/// interface (GuiHandlerPeers.h makes them). Without them there is no menu.
struct SMouseMenuHooks {
	/// The menu as a receiver, null while there is none.
	CInputReceiver* (*menu)() = []() -> CInputReceiver* { return nullptr; };
	/// A negative button is a click made through the minimap.
	bool (*mousePress)(int x, int y, int button) = [](int, int, int) { return false; };
	void (*mouseRelease)(int x, int y, int button, const float3& camPos,
	                     const float3& dir) = [](int, int, int, const float3&, const float3&) {};
	std::string (*buildTooltip)() = [] { return std::string(); };
	/// The armed command's index, -1 when none.
	int (*armedCommand)() = [] { return -1; };
	bool (*queueKeystate)() = [] { return false; };
	void (*drawMapStuff)(bool onMiniMap) = [](bool) {};
	void (*drawCentroidCursor)() = [] {};
};

class CMouseHandler;

/// The handler's entry points that the mouse source, the shell and Lua's debug input call:
/// the handler's own module installs them when a handler is made, so that those callers
/// link no mouse code. Until then they do nothing.
struct SMouseEntryHooks {
	void (*press)(CMouseHandler& m, int x, int y, int button) = [](CMouseHandler&, int, int, int) {};
	void (*release)(CMouseHandler& m, int x, int y, int button) = [](CMouseHandler&, int, int, int) {};
	void (*move)(CMouseHandler& m, int x, int y, int dx, int dy) = [](CMouseHandler&, int, int, int, int) {};
	void (*wheel)(CMouseHandler& m, float delta) = [](CMouseHandler&, float) {};
	void (*windowLeave)(CMouseHandler& m) = [](CMouseHandler&) {};
	void (*setButtonEmulated)(CMouseHandler& m, int button, bool on) = [](CMouseHandler&, int, bool) {};
	void (*hide)(CMouseHandler& m) = [](CMouseHandler&) {};
	void (*show)(CMouseHandler& m) = [](CMouseHandler&) {};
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

	explicit CMouseHandler(const SMouseHooks& game = {}, const SMouseMenuHooks& menu = {});
	~CMouseHandler();
	CMouseHandler(const CMouseHandler&) = delete;
	CMouseHandler& operator=(const CMouseHandler&) = delete;

	void ConfigUpdate();
	/// The game and the command menu the handler reaches from here on.
	void SetGameHooks(const SMouseHooks& game, const SMouseMenuHooks& menu)
	{
		gameHooks = game;
		menuHooks = menu;
	}
	const SMouseHooks& Hooks() const { return gameHooks; }
	const SMouseMenuHooks& Menu() const { return menuHooks; }

	// The platform's events: pixels, y from the top of the window.
	void MousePress(int x, int y, int button) { InstalledHooks<SMouseEntryHooks>().press(*this, x, y, button); }
	void MouseRelease(int x, int y, int button) { InstalledHooks<SMouseEntryHooks>().release(*this, x, y, button); }
	void MouseMove(int x, int y, int dx, int dy) { InstalledHooks<SMouseEntryHooks>().move(*this, x, y, dx, dy); }
	/// Positive upwards.
	void MouseWheel(float delta) { InstalledHooks<SMouseEntryHooks>().wheel(*this, delta); }
	void WindowEnter() { outsideWindow = false; }
	void WindowLeave() { InstalledHooks<SMouseEntryHooks>().windowLeave(*this); }

	/// Any button down.
	bool ButtonPressed() const { return pressedMask != 0; }
	bool ButtonPressed(int button) const { return button >= 1 && button <= NumButtons && buttons[button].pressed; }
	int2 GetViewMouseCenter() const;
	float3 GetCursorCameraDir(int x, int y) const;
	void UpdateCursorCameraDir() { cursorDir = GetCursorCameraDir(lastX, lastY); }
	/// The ground under the pointer, or (-1, -1, -1).
	float3 GetWorldMapPos() const;
	std::string GetCurrentTooltip() const;
	/// The drag box's corners in the world; false when no box is being dragged.
	bool GetSelectionBoxVertices(float3& bl, float3& br, float3& tl, float3& tr) const;
	/// The box between two rays, in the camera's right and up over its forward axis.
	void GetSelectionBoxCoeff(const float3& pos1, const float3& dir1, const float3& pos2, const float3& dir2,
	                          float2& topRight, float2& bottomLeft) const;

	void WarpMouse(int x, int y);
	void HideMouse() { InstalledHooks<SMouseEntryHooks>().hide(*this); }
	void ShowMouse() { InstalledHooks<SMouseEntryHooks>().show(*this); }
	void ToggleMiddleClickScroll();
	/// Buttons 1 to 10: a press or release at the pointer unless the button is really held.
	void SetButtonEmulated(int button, bool set)
	{
		InstalledHooks<SMouseEntryHooks>().setButtonEmulated(*this, button, set);
	}
	bool IsButtonEmulated(int button) const { return button >= 1 && button <= NumButtons && buttons[button].emulated; }
	/// Drops every button's emulated flag without a release (the interface is going away).
	void ClearEmulatedButtons()
	{
		for (MouseButtonState& b : buttons)
			b.emulated = false;
	}

	void Update();

	// Cursors.
	/// The cursor to show from the next update on; a negative scale draws it beside the normal one.
	void ChangeCursor(const std::string& name, float scale = 1.0f)
	{
		requestedCursor = name;
		cursorScale = scale;
	}
	void SetCursor(const std::string& name, bool force = false);
	/// Throws a content error when the normal cursor cannot be loaded.
	void ReloadCursors();
	bool AssignMouseCursor(const std::string& cmdName, const std::string& fileName, CMouseCursor::HotSpot hotSpot,
	                       bool overwrite);
	bool ReplaceMouseCursor(const std::string& oldName, const std::string& newName, CMouseCursor::HotSpot hotSpot);
	void ToggleHwCursor(bool enable);
	void UpdateCursors();
	void DrawCursor();
	void DrawSelectionBox() const;
	/// The scroll reticle in reticle units, y upwards: three vertices per triangle.
	struct ReticleVertex {
		float x, y;
		unsigned char r, g, b, a;
	};
	void GetScrollCursorVertices(std::vector<ReticleVertex>& out) const;
	void GetFPSCursorVertices(std::vector<ReticleVertex>& out) const;
	const CMouseCursor* GetCurrentCursor() const;
	int FindCommandCursor(const std::string& cmdName) const;
	int FindFileCursor(const std::string& fileName) const;
	const std::vector<CMouseCursor>& GetLoadedCursors() const { return loadedCursors; }

	/// The last pointer pixel, y from the top of the view.
	int lastX = 0;
	int lastY = 0;
	/// -1 before the first press; a release keeps it.
	int lastPressedButton = -1;
	int cursorIndex = -1;
	bool scrollLocked = false;
	bool outsideWindow = false;
	/// What Lua reports as the scroll mode.
	bool scrollModeOn = false;
	/// Bit n while button n is down.
	unsigned pressedMask = 0;
	/// The pointer is hidden and relative mode on.
	bool hidden = true;
	bool systemCursorHidden = true;
	bool useHardwareCursor = false;
	bool invertMouse = false;
	bool ignoreNextMove = false;
	float cursorScale = 1.0f;
	/// The hidden mouse's motion, which sizes the scroll reticle's arrows.
	float2 scrollAccum = {0.0f, 0.0f};
	float crossSize = 12.0f;
	float crossAlpha = 0.5f;
	float crossMoveScale = 0.005f;
	/// Seconds.
	float doubleClickTime = 0.2f;
	float scrollWheelSpeed = -25.0f;
	/// Seconds.
	float dragScrollThreshold = 0.3f;
	bool miniMapMouseWheel = false;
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
	std::string currentCursorName;

	std::vector<CMouseCursor> loadedCursors;
	std::unordered_map<std::string, size_t> cursorFileMap;
	std::unordered_map<std::string, size_t> cursorCommandMap;

	/// The unit hit by the previous left click, by id (-1 for none), so that a new unit in a
	/// dead one's place is not the same unit.
	int lastClickedUnit = -1;

	/// The mouse-look lock of direct control, with its copy taken when control began.
	bool locked = false;
	bool wasLocked = false;

private:
	SMouseHooks gameHooks;
	SMouseMenuHooks menuHooks;

	void DoMousePress(int x, int y, int button);
	void DoMouseRelease(int x, int y, int button);
	void DoMouseMove(int x, int y, int dx, int dy);
	void DoMouseWheel(float delta);
	void DoWindowLeave();
	void DoSetButtonEmulated(int button, bool set);
	void DoHideMouse();
	void DoShowMouse();
	/// The last step of a left release that nobody took.
	void LeftReleaseSelection(int prevClicked);
	static bool FirstPersonModeForCursor();
	void DrawScrollCursor() const;
	void DrawFPSCursor() const;
	void ConfigNotify(const std::string& key, const std::string& value);
};

inline CMouseHandler* mouse = nullptr;
