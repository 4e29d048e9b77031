// The mouse source: its event handler forwards the platform's mouse and window
// enter/leave events to the mouse handler, keeps the last cursor position and
// warps the cursor. One instance, created by GetInstance and reached through
// `mouseInput` while it exists; main thread only. Unsynced.
#pragma once

#include "Interface/Input/InputHandler.h"
#include "System/type2.h"

class IMouseInput {
public:
	explicit IMouseInput(bool relModeWarp);
	virtual ~IMouseInput();
	IMouseInput(const IMouseInput&) = delete;
	IMouseInput& operator=(const IMouseInput&) = delete;

	virtual void InstallWndCallback() {}
	virtual void SetWMMouseCursor(void* /*cursor*/) {}

	/// The instance; the argument counts only for the first call.
	static IMouseInput* GetInstance(bool relModeWarp);
	static void FreeInstance(IMouseInput* instance);

	/// Records a position while the window is active; whether it changed.
	bool SetPos(int2 pos);
	/// Moves the system cursor (pixels) and drops the motion events that causes; always true.
	bool WarpPos(int2 pos);
	/// Always false: the handlers after this one see every event too.
	bool HandleSDLMouseEvent(const SDL_Event& event);

	int2 mousePos{0, 0};
	InputHandlerToken inputHandlerToken;
};

inline IMouseInput* mouseInput = nullptr;
