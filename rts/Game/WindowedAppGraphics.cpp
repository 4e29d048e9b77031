#include "Game/WindowedAppGraphics.h"

#include "Game/Setup/GlobalUnsynced.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/SDLCalls.h"
#include "System/Threading/Threading.h"

#include <SDL2/SDL.h>

bool WindowedAppGraphics::InitWindow(const std::string& title, bool windowFlag, bool fullscreenFlag)
{
	CGlobalRendering::InitStatic();
	globalRendering->SetFullScreen(windowFlag, fullscreenFlag);

	Threading::SetThreadName("gpu-driver");
	if (!globalRendering->CreateWindowAndContext(title.c_str())) {
		sdlCalls.Quit();
		return false;
	}
	Threading::SetThreadName("unknown");

	globalRendering->PostInit();
	globalRendering->UpdateGLConfigs();
	globalRendering->UpdateGLGeometry();
	globalRendering->InitGLState();
	return true;
}

void WindowedAppGraphics::WaitWithSplash(const std::function<bool()>& done)
{
	waiting.WaitWithSplash(done);
}

void WindowedAppGraphics::PumpEvents()
{
	// Until the input handlers exist only the requests to close reach the shell.
	SDL_Event event;
	while (SDL_PollEvent(&event) != 0) {
		const bool close = event.type == SDL_QUIT ||
		                   (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE);
		if (close)
			gu->globalQuit.store(true);
	}
}

void WindowedAppGraphics::BeginFrame()
{
	globalRendering->UpdateWindow();
	globalRendering->UpdateTimer();
}

void WindowedAppGraphics::SwapBuffers(bool drawn)
{
	globalRendering->SwapBuffers(drawn, false);
}

void WindowedAppGraphics::SaveWindowState()
{
	if (globalRendering == nullptr)
		return;
	globalRendering->ReadWindowPosAndSize();
	globalRendering->SaveWindowPosAndSize();
}

void WindowedAppGraphics::Kill()
{
	CGlobalRendering::KillStatic();
}
