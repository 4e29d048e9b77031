/*
 * Translates SDL key codes, mouse buttons and modifier flags into the document library's values
 * and hands each event to the one context given. InputEventHandler takes a raw SDL_Event, while
 * the Event functions take values already split out; both end in the same context calls. Keys for
 * EventKeyDown and EventKeyUp must already have gone through ConvertKey, whereas mouse buttons
 * arrive as SDL numbers and are converted here. Modifiers come from the replaceable platform at
 * the moment of handling, not from the event.
 */
#include "Interface/UIDocs/SDLInput.h"

#include "lib/uidoc/Context.h"

#include <SDL2/SDL.h>

#include <unordered_map>

namespace RmlSDLQuenor {
namespace {
	// Shared by all callers and swapped by SetInputPlatform. Either pointer may be null: modifiers
	// then read as 0 and mouse capture is skipped.
	InputPlatform platform = {SDL_GetModState, SDL_CaptureMouse};

	using namespace Rml::Input;

	const std::unordered_map<int, KeyIdentifier>& KeyMap()
	{
		// Built once, on the first call, and only read afterwards. The loops rely on both
		// enumerations running without gaps over the range: SDLK_a + 2 is the C key and maps to
		// KI_A + 2.
		static const std::unordered_map<int, KeyIdentifier> map = [] {
			std::unordered_map<int, KeyIdentifier> m;
			for (int i = 0; i < 26; ++i)
				m[SDLK_a + i] = static_cast<KeyIdentifier>(KI_A + i);
			for (int i = 0; i < 10; ++i)
				m[SDLK_0 + i] = static_cast<KeyIdentifier>(KI_0 + i);
			// SDL's keypad codes are not in numeric order: 0 comes after 9.
			m[SDLK_KP_0] = KI_NUMPAD0;
			// Starts at 1 so that SDLK_KP_1 + 0 pairs with KI_NUMPAD0 + 1, and the last round
			// pairs SDLK_KP_9 with KI_NUMPAD0 + 9.
			for (int i = 1; i < 10; ++i)
				m[SDLK_KP_1 + i - 1] = static_cast<KeyIdentifier>(KI_NUMPAD0 + i);
			for (int i = 0; i < 12; ++i)
				m[SDLK_F1 + i] = static_cast<KeyIdentifier>(KI_F1 + i);
			// F13 to F15 need their own loop because SDL's codes for them do not follow on from
			// F12.
			for (int i = 0; i < 3; ++i)
				m[SDLK_F13 + i] = static_cast<KeyIdentifier>(KI_F13 + i);
			const std::pair<int, KeyIdentifier> singles[] = {
			    {SDLK_SPACE, KI_SPACE},
			    {SDLK_BACKSPACE, KI_BACK},
			    {SDLK_TAB, KI_TAB},
			    {SDLK_RETURN, KI_RETURN},
			    {SDLK_ESCAPE, KI_ESCAPE},
			    {SDLK_DELETE, KI_DELETE},
			    {SDLK_QUOTEDBL, KI_OEM_7},
			    {SDLK_PLUS, KI_OEM_PLUS},
			    {SDLK_COMMA, KI_OEM_COMMA},
			    {SDLK_MINUS, KI_OEM_MINUS},
			    {SDLK_PERIOD, KI_OEM_PERIOD},
			    {SDLK_SLASH, KI_OEM_2},
			    {SDLK_SEMICOLON, KI_OEM_1},
			    {SDLK_BACKQUOTE, KI_OEM_3},
			    {SDLK_LEFTBRACKET, KI_OEM_4},
			    {SDLK_BACKSLASH, KI_OEM_5},
			    {SDLK_RIGHTBRACKET, KI_OEM_6},
			    {SDLK_CAPSLOCK, KI_CAPITAL},
			    {SDLK_SCROLLLOCK, KI_SCROLL},
			    {SDLK_PAUSE, KI_PAUSE},
			    {SDLK_INSERT, KI_INSERT},
			    {SDLK_HOME, KI_HOME},
			    {SDLK_PAGEUP, KI_PRIOR},
			    {SDLK_END, KI_END},
			    {SDLK_PAGEDOWN, KI_NEXT},
			    {SDLK_NUMLOCKCLEAR, KI_NUMLOCK},
			    {SDLK_LEFT, KI_LEFT},
			    {SDLK_RIGHT, KI_RIGHT},
			    {SDLK_UP, KI_UP},
			    {SDLK_DOWN, KI_DOWN},
			    {SDLK_KP_DIVIDE, KI_DIVIDE},
			    {SDLK_KP_MULTIPLY, KI_MULTIPLY},
			    {SDLK_KP_MINUS, KI_SUBTRACT},
			    {SDLK_KP_PLUS, KI_ADD},
			    {SDLK_KP_ENTER, KI_NUMPADENTER},
			    {SDLK_KP_PERIOD, KI_DECIMAL},
			    {SDLK_KP_EQUALS, KI_OEM_NEC_EQUAL},
			    {SDLK_HELP, KI_HELP},
			    {SDLK_CLEAR, KI_CLEAR},
			    {SDLK_LCTRL, KI_LCONTROL},
			    {SDLK_RCTRL, KI_RCONTROL},
			    {SDLK_LSHIFT, KI_LSHIFT},
			    {SDLK_RSHIFT, KI_RSHIFT},
			    {SDLK_LALT, KI_LMENU},
			    {SDLK_RALT, KI_RMENU},
			    {SDLK_LGUI, KI_LMETA},
			    {SDLK_RGUI, KI_RMETA},
			};
			for (const auto& [code, key] : singles)
				m[code] = key;
			return m;
		}();
		return map;
	}

	// Enter counts as a key and as typed text, since SDL sends no text event for it. Both calls
	// are made even when the key was consumed, and the result is true only if neither was
	// consumed: a key that passes followed by a newline that a text field takes gives false.
	bool KeyDown(Rml::Context* context, KeyIdentifier key, bool enter)
	{
		const int modifiers = GetKeyModifierState();
		const bool keyPassed = context->ProcessKeyDown(key, modifiers);
		if (!enter)
			return keyPassed;
		const bool textPassed = context->ProcessTextInput(Rml::Character('\n'));
		return keyPassed && textPassed;
	}
} // namespace

// Hands back the old platform so that a caller can restore it later with a second call.
InputPlatform SetInputPlatform(InputPlatform p)
{
	const InputPlatform old = platform;
	platform = p;
	return old;
}

KeyIdentifier ConvertKey(int sdlkey)
{
	const auto& map = KeyMap();
	const auto it = map.find(sdlkey);
	// A key that is not in the table still reaches the context, as KI_UNKNOWN.
	return it != map.end() ? it->second : KI_UNKNOWN;
}

// The library numbers the right button 1 and the middle one 2, the reverse of SDL's order. Every
// other button, such as the side buttons, shares index 3.
int ConvertMouseButton(int button)
{
	switch (button) {
	case SDL_BUTTON_LEFT:
		return 0;
	case SDL_BUTTON_RIGHT:
		return 1;
	case SDL_BUTTON_MIDDLE:
		return 2;
	default:
		return 3;
	}
}

int GetKeyModifierState()
{
	const int sdl = platform.getModState != nullptr ? platform.getModState() : 0;
	int state = 0;
	// SDL's KMOD_CTRL, KMOD_SHIFT and KMOD_ALT each cover the left and right key, so a non-zero
	// test accepts either. Left Ctrl with Caps Lock on gives KM_CTRL | KM_CAPSLOCK.
	if ((sdl & KMOD_CTRL) != 0)
		state |= KM_CTRL;
	if ((sdl & KMOD_SHIFT) != 0)
		state |= KM_SHIFT;
	if ((sdl & KMOD_ALT) != 0)
		state |= KM_ALT;
	if ((sdl & KMOD_CAPS) != 0)
		state |= KM_CAPSLOCK;
	if ((sdl & KMOD_NUM) != 0)
		state |= KM_NUMLOCK;
	return state;
}

bool EventKeyDown(Rml::Context* context, KeyIdentifier key)
{
	// Decides on Enter from the converted identifier, where InputEventHandler compares SDL codes;
	// the table maps the two Enter codes to these two identifiers, so both routes agree.
	return KeyDown(context, key, key == KI_RETURN || key == KI_NUMPADENTER);
}

bool EventKeyUp(Rml::Context* context, KeyIdentifier key)
{
	return context->ProcessKeyUp(key, GetKeyModifierState());
}

bool EventMouseMove(Rml::Context* context, int x, int y)
{
	return context->ProcessMouseMove(x, y, GetKeyModifierState());
}

bool EventMousePress(Rml::Context* context, int /*x*/, int /*y*/, int button)
{
	return context->ProcessMouseButtonDown(ConvertMouseButton(button), GetKeyModifierState());
}

bool EventMouseRelease(Rml::Context* context, int /*x*/, int /*y*/, int button)
{
	return context->ProcessMouseButtonUp(ConvertMouseButton(button), GetKeyModifierState());
}

bool EventMouseWheel(Rml::Context* context, float delta)
{
	// SDL counts scrolling up as positive and the context counts down as positive, so one notch
	// up, 1, is passed as -1.
	return context->ProcessMouseWheel(-delta, GetKeyModifierState());
}

bool EventTextInput(Rml::Context* context, const std::string& text)
{
	return context->ProcessTextInput(text);
}

bool InputEventHandler(Rml::Context* context, const SDL_Event& ev)
{
	switch (ev.type) {
	case SDL_WINDOWEVENT:
		if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
			context->SetDimensions(Rml::Vector2i(ev.window.data1, ev.window.data2));
		else if (ev.window.event == SDL_WINDOWEVENT_LEAVE)
			context->ProcessMouseLeave();
		// Window events are reported as not consumed even when acted on here, so the caller can go
		// on handling them.
		return true;
	case SDL_KEYDOWN:
		return KeyDown(context, ConvertKey(ev.key.keysym.sym),
		               ev.key.keysym.sym == SDLK_RETURN || ev.key.keysym.sym == SDLK_KP_ENTER);
	case SDL_KEYUP:
		return context->ProcessKeyUp(ConvertKey(ev.key.keysym.sym), GetKeyModifierState());
	case SDL_TEXTINPUT:
		return context->ProcessTextInput(Rml::String(ev.text.text));
	case SDL_MOUSEMOTION:
		return context->ProcessMouseMove(ev.motion.x, ev.motion.y, GetKeyModifierState());
	case SDL_MOUSEBUTTONDOWN: {
		const bool passed =
		    context->ProcessMouseButtonDown(ConvertMouseButton(ev.button.button), GetKeyModifierState());
		// Capture keeps motion and the button release coming while a drag leaves the window. It
		// starts whether or not the context consumed the press, which is why the result is stored
		// first.
		if (platform.captureMouse != nullptr)
			platform.captureMouse(SDL_TRUE);
		return passed;
	}
	case SDL_MOUSEBUTTONUP:
		if (platform.captureMouse != nullptr)
			platform.captureMouse(SDL_FALSE);
		return context->ProcessMouseButtonUp(ConvertMouseButton(ev.button.button), GetKeyModifierState());
	case SDL_MOUSEWHEEL:
		return context->ProcessMouseWheel(-static_cast<float>(ev.wheel.y), GetKeyModifierState());
	default:
		return true;
	}
}
} // namespace RmlSDLQuenor
