// The menu tests' world: a settings file in a temporary directory, one data
// directory, the toolkit's root over a 1000 x 800 view at offset (0, 0), and
// helpers that make the SDL events a user's mouse and keyboard send. The
// elements still shown when a case ends are deleted with the root. Test thread only.
#pragma once

#include "Interface/Menu/agui/Gui.h"
#include "Interface/Menu/agui/GuiElement.h"
#include "Rendering/RenderingTestEnv.h"
#include "System/FileSystem/ScopedDataDirs.h"

#include <SDL2/SDL_events.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace menutest {
constexpr int ViewWidth = 1000;
constexpr int ViewHeight = 800;

inline SDL_Event MouseButton(bool down, int x, int y, int button = SDL_BUTTON_LEFT)
{
	SDL_Event e{};
	e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
	e.button.x = x;
	e.button.y = y;
	e.button.button = Uint8(button);
	return e;
}
inline SDL_Event Motion(int x, int y, int xrel = 0, int yrel = 0)
{
	SDL_Event e{};
	e.type = SDL_MOUSEMOTION;
	e.motion.x = x;
	e.motion.y = y;
	e.motion.xrel = xrel;
	e.motion.yrel = yrel;
	return e;
}
inline SDL_Event Key(SDL_Keycode key)
{
	SDL_Event e{};
	e.type = SDL_KEYDOWN;
	e.key.keysym.sym = key;
	return e;
}
inline SDL_Event Text(const std::string& text)
{
	SDL_Event e{};
	e.type = SDL_TEXTINPUT;
	std::strncpy(e.text.text, text.c_str(), sizeof(e.text.text) - 1);
	return e;
}
/// The pixel of a point in view units (y up).
inline int PixelX(float x)
{
	return int(x * ViewWidth);
}
inline int PixelY(float y)
{
	return int((1.0f - y) * ViewHeight);
}

class MenuTest : public testing::Test {
protected:
	MenuTest()
	{
		agui::Gui::UpdateScreenGeometry(ViewWidth, ViewHeight, 0, 0);
		agui::gui = new agui::Gui();
	}
	~MenuTest() override
	{
		agui::gui->RmAllElements();
		agui::gui->Clean();
		delete agui::gui;
		agui::gui = nullptr;
	}

	/// Clean, then the event.
	void Send(const SDL_Event& event)
	{
		agui::gui->Clean();
		agui::gui->HandleEvent(event);
	}
	void Click(int x, int y)
	{
		Send(MouseButton(true, x, y));
		Send(MouseButton(false, x, y));
	}

	ScopedConfig config;
	CScopedDataDirs dataDirs{1};
};
} // namespace menutest
