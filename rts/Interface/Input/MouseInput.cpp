/*
 * Turns SDL mouse and window events into calls on the mouse handler and keeps the last cursor
 * position in mousePos. The constructor registers HandleSDLMouseEvent with the event pump, and
 * each press, release or motion updates mousePos before the mouse handler is called. SetPos
 * changes only the record, while WarpPos moves the real cursor and leaves the record alone. A hook
 * installed at start-up lets Lua's emulated motion go through SetPos too.
 */
#include "Interface/Input/MouseInput.h"

#include "Interface/UI/MouseHandler.h"
#include "Interface/Lua/LuaDebugExtra.h"
#include "Rendering/GlobalRendering.h"
#include "System/InstalledHooks.h"

#include <SDL2/SDL.h>

#include <memory>

namespace {
std::unique_ptr<IMouseInput> mouseInputMem;
/// The motion events a warp causes are read into this and dropped.
SDL_Event events[100];

bool ButtonEmulated(int button)
{
	// The range test comes first, so a button number outside 1 to NumButtons counts as not
	// emulated and is never looked up; callers have already checked that mouse is set.
	return button >= 1 && button <= CMouseHandler::NumButtons && mouse->IsButtonEmulated(button);
}

// Lua's emulated motion moves the recorded cursor as a real motion would.
const bool debugMouseHooksInstalled = [] {
	InstallHooks(SDebugMouseInputHooks{[](int x, int y, int& outLastX, int& outLastY) {
		if (mouseInput == nullptr)
			return false;
		// The old position has to be read before SetPos overwrites it, since the caller computes
		// the movement from it. The result says that a mouse input exists, not that the position
		// changed.
		outLastX = mouseInput->mousePos.x;
		outLastY = mouseInput->mousePos.y;
		mouseInput->SetPos(int2(x, y));
		return true;
	}});
	return true;
}();
} // namespace

IMouseInput::IMouseInput(bool relModeWarp)
{
	// The handler captures this, which is why the object can't be copied and the token must be
	// dropped before the object is gone.
	inputHandlerToken = input.AddHandler([this](const SDL_Event& event) { return HandleSDLMouseEvent(event); });
	SDL_SetHint("SDL_MOUSE_RELATIVE_MODE_WARP", relModeWarp ? "1" : "0");
}

IMouseInput::~IMouseInput()
{
	// The hint belongs to the whole process and would outlive this object, so it is set back to
	// "0".
	SDL_SetHint("SDL_MOUSE_RELATIVE_MODE_WARP", "0");
	inputHandlerToken.Reset();
}

IMouseInput* IMouseInput::GetInstance(bool relModeWarp)
{
	if (mouseInputMem == nullptr)
		mouseInputMem = std::make_unique<IMouseInput>(relModeWarp);
	mouseInput = mouseInputMem.get();
	return mouseInput;
}

void IMouseInput::FreeInstance(IMouseInput* instance)
{
	// Only the instance owned here is destroyed; for a null or foreign pointer the owned one stays
	// alive.
	if (instance != nullptr && instance == mouseInputMem.get())
		mouseInputMem.reset();
	mouseInput = nullptr;
}

bool IMouseInput::SetPos(int2 pos)
{
	if (globalRendering == nullptr || !globalRendering->active)
		return false;
	if (pos == mousePos)
		return false;
	mousePos = pos;
	return true;
}

bool IMouseInput::WarpPos(int2 pos)
{
	// The caller gives pixels but SDL warps in window points, the reverse of the conversion the
	// event pump makes.
	const int2 point = (globalRendering != nullptr) ? globalRendering->PixelToPoint(pos) : pos;
	if (globalRendering != nullptr && globalRendering->sdlWindow != nullptr)
		SDL_WarpMouseInWindow(globalRendering->sdlWindow, point.x, point.y);
	// SDL_PeepEvents looks only at what is already queued, so the warp's motion must be pumped in
	// first. The type range limits the removal to motion events, at most 100; clicks and keys stay
	// queued for the event pump.
	SDL_PumpEvents();
	SDL_PeepEvents(events, 100, SDL_GETEVENT, SDL_MOUSEMOTION, SDL_MOUSEMOTION);
	return true;
}

bool IMouseInput::HandleSDLMouseEvent(const SDL_Event& event)
{
	switch (event.type) {
	case SDL_WINDOWEVENT:
		if (event.window.event == SDL_WINDOWEVENT_ENTER) {
			if (mouse != nullptr)
				mouse->WindowEnter();
		} else if (event.window.event == SDL_WINDOWEVENT_LEAVE) {
			if (globalRendering != nullptr) {
				// Once the cursor has left, the view's centre stands as its position: a view at x
				// 0 that is 1920 wide gives x = 960.
				mousePos = int2(globalRendering->viewPosX + (globalRendering->viewSizeX >> 1),
				                globalRendering->viewWindowOffsetY + (globalRendering->viewSizeY >> 1));
			}
			if (mouse != nullptr)
				mouse->WindowLeave();
		}
		break;
	case SDL_MOUSEMOTION:
		mousePos = int2(event.motion.x, event.motion.y);
		if (mouse != nullptr)
			mouse->MouseMove(event.motion.x, event.motion.y, event.motion.xrel, event.motion.yrel);
		break;
	case SDL_MOUSEBUTTONDOWN:
		mousePos = int2(event.button.x, event.button.y);
		// A button Lua holds down ignores the real one.
		if (mouse != nullptr && !ButtonEmulated(event.button.button))
			mouse->MousePress(event.button.x, event.button.y, event.button.button);
		break;
	case SDL_MOUSEBUTTONUP:
		mousePos = int2(event.button.x, event.button.y);
		if (mouse != nullptr && !ButtonEmulated(event.button.button))
			mouse->MouseRelease(event.button.x, event.button.y, event.button.button);
		break;
	case SDL_MOUSEWHEEL:
		if (mouse != nullptr)
			mouse->MouseWheel(static_cast<float>(event.wheel.y));
		break;
	default:
		break;
	}
	// Returning true would stop the event pump from offering the event to the handlers in later
	// slots.
	return false;
}
