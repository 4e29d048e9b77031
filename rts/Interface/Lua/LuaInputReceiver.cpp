/*
 * Connects the interface's input chain to the event bus that serves Lua. The receiver's methods
 * pass their arguments on unchanged and return the bus's answer where there is one. Two constants,
 * initialised at start-up, install hooks through which lower layers get the window geometry and
 * this receiver without depending on either.
 */
#include "Interface/Lua/LuaInputReceiver.h"

#include "LuaHosting/EventHandler.h"
#include "LuaSynced/LuaHandle.h"
#include "Rendering/GlobalRendering.h"
#include "System/InstalledHooks.h"

namespace {
// The Lua call-ins pass the window and view geometry on; they sit below the window's state.
const bool viewHooksInstalled = [] {
	// The geometry is read anew on each call, so a resized or moved window shows in the next
	// query.
	InstallHooks(SLuaViewHooks{[] {
		SLuaViewGeometry g;
		// Before the rendering state exists, or after it is gone, callers get the struct's default
		// values rather than a failure.
		if (globalRendering == nullptr)
			return g;
		g.screenSizeX = globalRendering->screenSizeX;
		g.screenSizeY = globalRendering->screenSizeY;
		g.screenPosX = globalRendering->screenPosX;
		g.screenPosY = globalRendering->screenPosY;
		g.winSizeX = globalRendering->winSizeX;
		g.winSizeY = globalRendering->winSizeY;
		g.winPosX = globalRendering->winPosX;
		g.winPosY = globalRendering->winPosY;
		g.winBorder = globalRendering->winBorder;
		g.viewSizeX = globalRendering->viewSizeX;
		g.viewSizeY = globalRendering->viewSizeY;
		g.viewPosX = globalRendering->viewPosX;
		g.viewPosY = globalRendering->viewPosY;
		return g;
	}});
	return true;
}();

// The receiver base finds the LuaUI bridge and the view's geometry through these.
const bool receiverHooksInstalled = [] {
	SInputReceiverHooks hooks;
	// GetInstance runs when the hook is called, not when it is installed, so the receiver isn't
	// built during static initialisation.
	hooks.luaBridge = []() -> CInputReceiver* { return CLuaInputReceiver::GetInstance(); };
	hooks.viewGeometry = [] {
		SReceiverViewGeometry g;
		if (globalRendering == nullptr)
			return g;
		g.posX = globalRendering->viewPosX;
		g.posY = globalRendering->viewPosY;
		g.sizeX = globalRendering->viewSizeX;
		g.sizeY = globalRendering->viewSizeY;
		return g;
	};
	// Both functions are set before the struct is handed over, so the base class gets them
	// together.
	InstallHooks(hooks);
	return true;
}();
} // namespace

CLuaInputReceiver* CLuaInputReceiver::GetInstance()
{
	// As a local static it is built by the first caller, after the hooks and globals of that
	// moment, and needs no explicit release.
	static CLuaInputReceiver instance;
	return &instance;
}

bool CLuaInputReceiver::KeyPressed(int keyCode, int scanCode, bool isRepeat)
{
	// A true result means the bus reports the key as taken, and the caller decides what that
	// stops.
	return eventHandler.KeyPress(keyCode, scanCode, isRepeat);
}

bool CLuaInputReceiver::KeyReleased(int keyCode, int scanCode)
{
	return eventHandler.KeyRelease(keyCode, scanCode);
}

bool CLuaInputReceiver::MousePress(int x, int y, int button)
{
	return eventHandler.MousePress(x, y, button);
}

void CLuaInputReceiver::MouseMove(int x, int y, int dx, int dy, int button)
{
	// Motion and releases return nothing, so Lua can't hold them back through this receiver.
	eventHandler.MouseMove(x, y, dx, dy, button);
}

void CLuaInputReceiver::MouseRelease(int x, int y, int button)
{
	eventHandler.MouseRelease(x, y, button);
}

bool CLuaInputReceiver::IsAbove(int x, int y)
{
	return eventHandler.IsAbove(x, y);
}

void CLuaInputReceiver::Draw()
{
	eventHandler.DrawScreen();
}

std::string CLuaInputReceiver::GetTooltip(int x, int y)
{
	return eventHandler.GetTooltip(x, y);
}
