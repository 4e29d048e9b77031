#include "Game/MainEventHandler.h"

#include "Interface/GameController.h"
#include "Game/GameControllerTextInput.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Interface/UI/KeyBindings.h"
#include "Records/Keys/KeyCodes.h"
#include "Records/Keys/KeyInput.h"
#include "Interface/UI/MouseHandler.h"
#include "Records/Keys/ScanCodes.h"
#include "Interface/Lua/LuaDebugExtra.h"
#include "Interface/Menu/agui/Gui.h"
#include "Rendering/GL/FBO.h"
#include "Rendering/GlobalRendering.h"
#include "System/Log/ILog.h"
#include "System/Platform/Watchdog.h"
#include "System/Sound/ISound.h"
#include "System/TimeProfiler.h"

#include <SDL2/SDL.h>

namespace MainEventHandler {
namespace {
	/// Num Lock, Caps Lock and Mode: states of the keyboard, not keys held down.
	constexpr unsigned int KeptModifiers = 0x7000;

	bool FullScreen()
	{
		return globalRendering != nullptr && globalRendering->fullScreen;
	}

	void WindowShown(bool shown)
	{
		const char* name = shown ? "SDL_WINDOWEVENT_SHOWN" : "SDL_WINDOWEVENT_HIDDEN";
		LOG_L(L_NOTICE, "%s", "");
		LOG_L(L_NOTICE, "[TarnelApp::%s][%s][1] fullScreen=%d", "MainEventHandler", name, FullScreen() ? 1 : 0);
		if (globalRendering != nullptr)
			globalRendering->active = shown;
		// A full-screen window that goes away may take the context's memory with it.
		if (FullScreen()) {
			if (shown)
				FBO::GLContextReinit();
			else
				FBO::GLContextLost();
		}
		LOG_L(L_NOTICE, "[TarnelApp::%s][%s][2]\n", "MainEventHandler", name);
	}

	/// The context's settings and geometry after the window changed size or display.
	void UpdateGL()
	{
		globalRendering->UpdateGLConfigs();
		globalRendering->UpdateGLGeometry();
		agui::Gui::UpdateScreenGeometry(globalRendering->viewSizeX, globalRendering->viewSizeY,
		                                globalRendering->viewPosX, globalRendering->viewWindowOffsetY);
		globalRendering->InitGLState();
	}

	void LogGeometry(int step)
	{
		const CGlobalRendering& gr = *globalRendering;
		LOG_L(L_NOTICE,
		      "[TarnelApp::%s][SDL_WINDOWEVENT_MOVED][%d] di=%d, ssx=%d, ssy=%d, wsx=%d, wsy=%d, wpx=%d, wpy=%d",
		      "MainEventHandler", step, gr.GetCurrentDisplayIndex(), gr.screenSizeX, gr.screenSizeY, gr.winSizeX,
		      gr.winSizeY, gr.winPosX, gr.winPosY);
	}

	/// The next start opens the window where the player left it.
	void WindowMoved()
	{
		if (globalRendering == nullptr)
			return;
		LogGeometry(1);
		globalRendering->ReadWindowPosAndSize();
		globalRendering->SaveWindowPosAndSize();
		// Two displays drawn as one: the views depend on where the window sits.
		if (globalRendering->numDisplays > 1 && globalRendering->dualScreenMode) {
			const ScopedOnceTimer timer("GlobalRendering::UpdateGL");
			UpdateGL();
		}
		LogGeometry(2);
	}

	void WindowResized()
	{
		LOG_L(L_NOTICE, "[TarnelApp::%s][SDL_WINDOWEVENT_SIZE_CHANGED][1] fullScreen=%d", "MainEventHandler",
		      FullScreen() ? 1 : 0);
		// Rebuilding the views may take longer than a hang.
		Watchdog::ClearTimer(WDT_MAIN, true);
		if (globalRendering != nullptr) {
			const ScopedOnceTimer timer("GlobalRendering::UpdateGL");
			globalRendering->ReadWindowPosAndSize();
			globalRendering->SaveWindowPosAndSize();
			UpdateGL();
		}
		{
			const ScopedOnceTimer timer("ActiveController::ResizeEvent");
			if (activeController != nullptr)
				activeController->ResizeEvent();
		}
		LOG_L(L_NOTICE, "[TarnelApp::%s][SDL_WINDOWEVENT_SIZE_CHANGED][2]\n", "MainEventHandler");
	}

	void DisplayChanged(int display)
	{
		LOG_L(L_NOTICE, "[TarnelApp::%s][SDL_WINDOWEVENT_DISPLAY_CHANGED] to display %d\n", "MainEventHandler",
		      display);
		if (globalRendering != nullptr)
			globalRendering->MakeCurrentContext(false);
	}

	/// Nothing held when the focus leaves may stay held: the release would go to another window.
	void FocusLost()
	{
		Watchdog::ClearTimer(WDT_MAIN, true);
		// what Lua holds down is let go with the rest, and the interface hears it
		LuaDebugExtra::ClearEmulatedInput(true);
		KeyInput::ReleaseAllKeys();
		SDL_SetModState(static_cast<SDL_Keymod>(SDL_GetModState() & KeptModifiers));
		if (mouse != nullptr) {
			for (int button = 1; button <= CMouseHandler::NumButtons; ++button) {
				if (!mouse->ButtonPressed(button))
					continue;
				SDL_Event up{};
				up.type = SDL_MOUSEBUTTONUP;
				up.button.type = SDL_MOUSEBUTTONUP;
				up.button.which = 0;
				up.button.button = static_cast<Uint8>(button);
				up.button.state = SDL_RELEASED;
				up.button.x = -1;
				up.button.y = -1;
				SDL_PushEvent(&up);
			}
		}
		if (globalRendering != nullptr)
			globalRendering->SetWindowInputGrabbing(false);
	}

	void WindowEvent(const SDL_WindowEvent& event)
	{
		switch (event.event) {
		case SDL_WINDOWEVENT_SHOWN:
		case SDL_WINDOWEVENT_MAXIMIZED:
		case SDL_WINDOWEVENT_RESTORED:
			WindowShown(true);
			ISound::GetInstance()->Iconified(false);
			break;
		case SDL_WINDOWEVENT_HIDDEN:
		case SDL_WINDOWEVENT_MINIMIZED:
			WindowShown(false);
			ISound::GetInstance()->Iconified(true);
			break;
		case SDL_WINDOWEVENT_MOVED:
			WindowMoved();
			break;
		case SDL_WINDOWEVENT_SIZE_CHANGED:
			WindowResized();
			break;
		case SDL_WINDOWEVENT_DISPLAY_CHANGED:
			DisplayChanged(event.data1);
			break;
		case SDL_WINDOWEVENT_FOCUS_LOST:
			FocusLost();
			break;
		case SDL_WINDOWEVENT_FOCUS_GAINED:
			KeyInput::Update(keyBindings.GetFakeMetaKey());
			break;
		case SDL_WINDOWEVENT_CLOSE:
			gu->globalQuit.store(true);
			break;
		default:
			break;
		}
	}
} // namespace

bool Handle(const SDL_Event& event)
{
	switch (event.type) {
	case SDL_QUIT:
		gu->globalQuit.store(true);
		break;
	case SDL_WINDOWEVENT:
		WindowEvent(event.window);
		break;
	case SDL_KEYDOWN: {
		// The event's own modifiers: one pump may have taken Shift's press and release
		// together with this key's, and the keyboard's mask is then already past them.
		KeyInput::Update(keyBindings.GetFakeMetaKey(), event.key.keysym.mod);
		const int keyCode = CKeyCodes::GetNormalizedSymbol(event.key.keysym.sym);
		const int scanCode = CScanCodes::GetNormalizedSymbol(event.key.keysym.scancode);
		// A key Lua holds down ignores the real one.
		if (activeController != nullptr && !KeyInput::IsKeyEmulated(keyCode))
			activeController->KeyPressed(keyCode, scanCode, event.key.repeat != 0);
		break;
	}
	case SDL_KEYUP: {
		KeyInput::Update(keyBindings.GetFakeMetaKey(), event.key.keysym.mod);
		// The character of a key that ran a line command has arrived by now, or never will.
		gameTextInput.skipNextChar = false;
		const int keyCode = CKeyCodes::GetNormalizedSymbol(event.key.keysym.sym);
		const int scanCode = CScanCodes::GetNormalizedSymbol(event.key.keysym.scancode);
		if (activeController != nullptr && !KeyInput::IsKeyEmulated(keyCode))
			activeController->KeyReleased(keyCode, scanCode);
		break;
	}
	case SDL_TEXTEDITING:
		if (activeController != nullptr)
			activeController->TextEditing(event.edit.text, event.edit.start, event.edit.length);
		break;
	case SDL_TEXTINPUT:
		if (activeController != nullptr)
			activeController->TextInput(event.text.text);
		break;
	case SDL_AUDIODEVICEADDED:
	case SDL_AUDIODEVICEREMOVED:
		ISound::GetInstance()->DeviceChanged(event.adevice.which);
		break;
	case SDL_KEYMAPCHANGED:
		if (activeController != nullptr)
			activeController->KeyMapChanged();
		break;
	default:
		break;
	}
	return false;
}
} // namespace MainEventHandler
