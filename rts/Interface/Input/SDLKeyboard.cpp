/*
 * Answers the key snapshot's questions straight from SDL and queues made-up key releases, keeping
 * no state of its own.
 */
#include "Interface/Input/SDLKeyboard.h"

#include <SDL2/SDL.h>

std::vector<bool> CSDLKeyboard::GetState() const
{
	int count = 0;
	const Uint8* state = SDL_GetKeyboardState(&count);
	// SDL owns the state array and keeps updating it, so the caller gets a copy, indexed by scan
	// code.
	std::vector<bool> held(static_cast<size_t>(count));
	for (int scan = 0; scan < count; ++scan)
		held[static_cast<size_t>(scan)] = state[scan] != 0;
	return held;
}

int CSDLKeyboard::GetModState() const
{
	return static_cast<int>(SDL_GetModState());
}

int CSDLKeyboard::GetKeyFromScancode(int scanCode) const
{
	return static_cast<int>(SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scanCode)));
}

int CSDLKeyboard::GetScancodeFromKey(int keyCode) const
{
	return static_cast<int>(SDL_GetScancodeFromKey(static_cast<SDL_Keycode>(keyCode)));
}

void CSDLKeyboard::PushKeyUp(int keyCode, int scanCode)
{
	SDL_Event event{};
	event.type = SDL_KEYUP;
	event.key.type = SDL_KEYUP;
	event.key.state = SDL_RELEASED;
	event.key.repeat = 0;
	event.key.keysym.sym = static_cast<SDL_Keycode>(keyCode);
	event.key.keysym.scancode = static_cast<SDL_Scancode>(scanCode);
	event.key.keysym.mod = 0;
	// The release is only queued here; handlers see it when the event queue is next drained, like
	// a real one.
	SDL_PushEvent(&event);
}
