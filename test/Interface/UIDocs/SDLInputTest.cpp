// SDL input turned into the document library's: the key table, the buttons,
// the modifier bits, and what one context makes of a key, a wheel and Return.
#include "Interface/UIDocs/SDLInput.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <set>

using namespace Rml::Input;

TEST(RmlSDLQuenorKeys, OneHundredAndEightCodesAreMappedWithTheirOddRows)
{
	// Every key code SDL has: the ASCII ones and one per scan code.
	std::set<int> codes;
	for (int c = 0; c < 128; ++c)
		codes.insert(c);
	for (int s = 0; s < SDL_NUM_SCANCODES; ++s)
		codes.insert(SDL_SCANCODE_TO_KEYCODE(s));
	int mapped = 0;
	for (int code : codes)
		mapped += RmlSDLQuenor::ConvertKey(code) != KI_UNKNOWN ? 1 : 0;
	EXPECT_EQ(mapped, 108);

	const struct {
		int sdl;
		int rml;
	} cases[] = {
	    {SDLK_a, KI_A},
	    {SDLK_z, KI_Z},
	    {SDLK_0, KI_0},
	    {SDLK_9, KI_9},
	    {SDLK_KP_0, KI_NUMPAD0},
	    {SDLK_KP_9, KI_NUMPAD9},
	    {SDLK_KP_1, KI_NUMPAD1},
	    {SDLK_F1, KI_F1},
	    {SDLK_F12, KI_F12},
	    {SDLK_F13, KI_F13},
	    {SDLK_F15, KI_F15},
	    {SDLK_F16, KI_UNKNOWN},
	    {SDLK_F24, KI_UNKNOWN},
	    {SDLK_QUOTEDBL, KI_OEM_7},
	    {SDLK_PLUS, KI_OEM_PLUS},
	    {SDLK_QUOTE, KI_UNKNOWN},
	    {SDLK_EQUALS, KI_UNKNOWN},
	    {SDLK_PRINTSCREEN, KI_UNKNOWN},
	    {SDLK_LGUI, 175},
	    {SDLK_RGUI, 176},
	    {SDLK_BACKSPACE, KI_BACK},
	    {SDLK_PAGEUP, KI_PRIOR},
	    {SDLK_PAGEDOWN, KI_NEXT},
	    {SDLK_KP_ENTER, KI_NUMPADENTER},
	    {SDLK_KP_EQUALS, KI_OEM_NEC_EQUAL},
	    {SDLK_LALT, KI_LMENU},
	    {SDLK_NUMLOCKCLEAR, KI_NUMLOCK},
	    {-5, KI_UNKNOWN},
	};
	for (const auto& c : cases)
		EXPECT_EQ(static_cast<int>(RmlSDLQuenor::ConvertKey(c.sdl)), c.rml) << SDL_GetKeyName(c.sdl);
}

TEST(RmlSDLQuenorKeys, ButtonsAndModifiersConvert)
{
	const struct {
		int sdl, rml;
	} buttons[] = {{1, 0}, {2, 2}, {3, 1}, {4, 3}, {5, 3}, {0, 3}};
	for (const auto& b : buttons)
		EXPECT_EQ(RmlSDLQuenor::ConvertMouseButton(b.sdl), b.rml) << b.sdl;

	static SDL_Keymod fakeMods = KMOD_NONE;
	const RmlSDLQuenor::InputPlatform saved =
	    RmlSDLQuenor::SetInputPlatform({[] { return fakeMods; }, [](SDL_bool) { return 0; }});
	const struct {
		int sdl;
		int rml;
	} mods[] = {
	    {KMOD_NONE, 0},
	    {KMOD_LCTRL, KM_CTRL},
	    {KMOD_RCTRL, KM_CTRL},
	    {KMOD_LSHIFT | KMOD_RALT, KM_SHIFT | KM_ALT},
	    {KMOD_CAPS | KMOD_NUM, KM_CAPSLOCK | KM_NUMLOCK},
	    // the command keys and scroll lock are never reported
	    {KMOD_LGUI | KMOD_RGUI, 0},
	    {KMOD_SCROLL, 0},
	};
	for (const auto& m : mods) {
		fakeMods = static_cast<SDL_Keymod>(m.sdl);
		EXPECT_EQ(RmlSDLQuenor::GetKeyModifierState(), m.rml) << m.sdl;
	}
	RmlSDLQuenor::SetInputPlatform(saved);
}
