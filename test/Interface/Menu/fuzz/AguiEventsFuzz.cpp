// Event sequences from bytes against the built-in menu with its windows and
// lists: nothing may crash, a line edit's cursor stays within its text and a
// list's selection within the entries it shows. Each record is 6 bytes: kind,
// x and y (16 bits each, scaled to the view), one argument. Operations of the
// menu that buttons would reach are records too; a frame's Clean comes between
// some events only, so several events meet one queue as in a real frame.
#include "Records/Setup/ClientSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Interface/Menu/ConnectWindow.h"
#include "Interface/Menu/ListSelectWnd.h"
#include "Interface/Menu/SelectMenu.h"
#include "Interface/Menu/SelectionWidget.h"
#include "Interface/Menu/SettingsWindow.h"
#include "Interface/Menu/agui/Gui.h"
#include "Interface/Menu/agui/LineEdit.h"
#include "Interface/Menu/agui/List.h"
#include "System/Config/ConfigHandler.h"
#include "System/FileSystem/ScopedDataDirs.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/ILog.h"

#include <SDL2/SDL_events.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {
constexpr int ViewWidth = 640;
constexpr int ViewHeight = 480;
constexpr SDL_Keycode Keys[] = {SDLK_RETURN, SDLK_ESCAPE, SDLK_BACKSPACE, SDLK_DELETE, SDLK_HOME,   SDLK_END,
                                SDLK_LEFT,   SDLK_RIGHT,  SDLK_UP,        SDLK_DOWN,   SDLK_PAGEUP, SDLK_PAGEDOWN,
                                SDLK_a,      SDLK_m,      SDLK_x,         SDLK_1,      SDLK_TAB,    SDLK_F1};

void Check(bool ok)
{
	if (!ok)
		std::abort();
}

void CheckEdit(const agui::LineEdit* edit)
{
	if (edit != nullptr)
		Check(edit->GetCursorPos() <= edit->GetContent().size());
}

void CheckList(const ListSelectWnd* window)
{
	if (window == nullptr)
		return;
	const agui::List& list = *window->list;
	const int shown = int(list.ShownItems().size());
	Check(list.GetPlace() >= 0);
	Check(shown == 0 || list.GetPlace() < shown);
	Check(list.GetTopIndex() >= 0);
}

void CheckMenu(const SelectMenu& menu)
{
	if (const ConnectWindow* connect = menu.GetConnectWindow(); connect != nullptr)
		CheckEdit(connect->addressEdit);
	if (const SettingsWindow* settings = menu.GetSettingsWindow(); settings != nullptr)
		CheckEdit(settings->valueEdit);
	CheckList(menu.GetSettingsList());
	CheckList(menu.GetSelectionWidget()->GetOpenList());
}

SDL_Event MakeEvent(const uint8_t* r)
{
	const int x = int((r[1] | (r[2] << 8)) % (ViewWidth + 20)) - 10;
	const int y = int((r[3] | (r[4] << 8)) % (ViewHeight + 20)) - 10;
	SDL_Event e{};
	switch (r[0] % 7) {
	case 0:
		e.type = SDL_MOUSEMOTION;
		e.motion.x = x;
		e.motion.y = y;
		e.motion.xrel = int8_t(r[5]);
		e.motion.yrel = int8_t(r[5] * 7);
		break;
	case 1:
	case 2:
		e.type = (r[0] % 7) == 1 ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
		e.button.x = x;
		e.button.y = y;
		e.button.button = Uint8(1 + r[5] % 3);
		break;
	case 3:
		e.type = SDL_MOUSEWHEEL;
		e.wheel.y = int8_t(r[5]) % 3;
		break;
	case 4:
		e.type = SDL_KEYDOWN;
		e.key.keysym.sym = Keys[r[5] % std::size(Keys)];
		break;
	default:
		e.type = SDL_TEXTINPUT;
		e.text.text[0] = char(r[5] == 0 ? 'z' : r[5]);
		e.text.text[1] = char(r[1] & 0x80 ? r[2] : 0);
		break;
	}
	return e;
}

/// Button-reached operations of the menu; true when the menu may be gone.
bool RunOperation(SelectMenu& menu, uint8_t which)
{
	switch (which % 8) {
	case 0:
		menu.Demo();
		return false;
	case 1:
		menu.Load();
		return false;
	case 2:
		menu.ShowSettingsList();
		return false;
	case 3:
		menu.ShowConnectWindow(true);
		return false;
	case 4:
		menu.GetSelectionWidget()->ShowScriptList();
		return false;
	case 5:
		menu.GetSelectionWidget()->SelectMod("Game");
		return false;
	case 6:
		menu.GetSelectionWidget()->SelectMap("Map");
		return false;
	default:
		// The older seeds' operations keep their bytes: the options panel's start has a 7 of its own.
		if ((which & 0x80) != 0)
			menu.StartMatch();
		else
			menu.Single();
		return true;
	}
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	log_filter_global_setMinLevel(LOG_LEVEL_FATAL);
	const auto dir = std::filesystem::temp_directory_path() / "tarnel-agui-fuzz";
	std::filesystem::create_directories(dir / "demos");
	std::filesystem::create_directories(dir / "Saves");
	std::filesystem::current_path(dir);
	for (const char* file : {"demos/one.qdfz", "demos/two.qdfz", "Saves/a.qsf", "Saves/b.qlsf"})
		std::ofstream(dir / file) << "x";
	ConfigHandler::InstantiateWithLocations({(dir / "settings.cfg").string()}, false);
	static const CScopedDataDirs dataDirs(1);
	agui::Gui::UpdateScreenGeometry(ViewWidth, ViewHeight, 0, 0);
	agui::gui = new agui::Gui();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1)
		return 0;
	gu->globalQuit.store(false);
	bool started = false;
	auto setup = std::make_shared<ClientSetup>();
	setup->isHost = (data[0] & 1) != 0;
	SMenuStartHooks hooks;
	hooks.hasPreGame = [&started] { return started; };
	hooks.startPreGame = [&started](const std::shared_ptr<ClientSetup>&, const SMenuStart&) { started = true; };
	hooks.testScripts = [] { return std::vector<std::string>{"Player vs. AI: Fuzz 1"}; };
	hooks.skirmishAIs = [] { return std::vector<std::string>{"Fuzz"}; };
	auto* menu = new SelectMenu(setup, hooks);
	agui::gui->Clean();

	for (size_t at = 1; at + 6 <= size; at += 6) {
		const uint8_t* r = data + at;
		// The menu removed itself (a start, Quit or Escape): the next Clean deletes it.
		bool mayBeGone = false;
		if ((r[0] >> 4) == 0xF)
			mayBeGone = RunOperation(*menu, r[5]);
		else
			agui::gui->HandleEvent(MakeEvent(r));
		if (started || gu->globalQuit.load() || mayBeGone)
			break;
		CheckMenu(*menu);
		if ((r[0] & 0x08) != 0)
			agui::gui->Clean();
	}
	agui::gui->RmAllElements();
	agui::gui->Clean();
	Check(agui::gui->NumElements() == 0);
	return 0;
}
