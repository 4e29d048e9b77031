// The built-in menu driven by the events a user sends, without a display: the
// lists Return opens in turn, each start path reaching the shell once with the
// menu's setup, Escape, the connect window and the settings editor.
#include "Interface/Menu/SelectMenu.h"

#include "Records/Setup/ClientSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Interface/Menu/ConnectWindow.h"
#include "Interface/Menu/DemoPlay.h"
#include "Interface/Menu/GameOptionsPanel.h"
#include "Interface/Menu/ListSelectWnd.h"
#include "Interface/Menu/SelectionWidget.h"
#include "Interface/Menu/SettingsWindow.h"
#include "Interface/Menu/agui/Button.h"
#include "Interface/Menu/agui/LineEdit.h"
#include "Interface/Menu/agui/List.h"
#include "MenuTestEnv.h"
#include "System/Config/ConfigHandler.h"
#include "System/Log/LogCapture.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace menutest;

namespace {
// The two vectors grow together: the same index in both belongs to one start.
struct SStartRecord {
	std::vector<SMenuStart> starts;
	std::vector<std::shared_ptr<ClientSetup>> setups;
};

/// The working directory for the case's span.
class ScopedWorkDir {
public:
	// The old directory is saved in the initialiser, before the body changes it. Missing parent
	// directories are created as well.
	explicit ScopedWorkDir(const std::string& dir) : saved(std::filesystem::current_path())
	{
		std::filesystem::create_directories(dir);
		std::filesystem::current_path(dir);
	}
	// Returns to the saved directory. An object of this class must be declared after the temporary
	// directory it points into, so that it is destroyed first and the tree is no longer the
	// working directory when it is removed.
	~ScopedWorkDir() { std::filesystem::current_path(saved); }
	ScopedWorkDir(const ScopedWorkDir&) = delete;
	ScopedWorkDir& operator=(const ScopedWorkDir&) = delete;

private:
	std::filesystem::path saved;
};

class SelectMenuTest : public MenuTest {
protected:
	// The quit flag is global to the process and the Escape case sets it, so it is cleared on both
	// sides of each case.
	SelectMenuTest() { gu->globalQuit.store(false); }
	~SelectMenuTest() override { gu->globalQuit.store(false); }

	/// The menu with hooks that record each start; a pre-game exists after the first.
	SelectMenu* MakeMenu(bool isHost = true)
	{
		// Each menu gets a fresh setup, which the fixture keeps as well. A case can thus read what
		// the menu wrote into it even after the menu is deleted.
		setup = std::make_shared<ClientSetup>();
		setup->isHost = isHost;
		setup->myPlayerName = "Tester";
		SMenuStartHooks hooks;
		// Whether a pre-game exists is derived from the record. Emptying the record therefore lets
		// another menu start, while a second start by the same menu is refused.
		hooks.hasPreGame = [this] { return !record.starts.empty(); };
		// The hooks capture the fixture, so no menu may outlive it. The root is emptied in the
		// base destructor, after the record is gone, so nothing may call these hooks that late.
		hooks.startPreGame = [this](const std::shared_ptr<ClientSetup>& s, const SMenuStart& start) {
			record.starts.push_back(start);
			record.setups.push_back(s);
		};
		hooks.testScripts = [] { return std::vector<std::string>{"Player vs. AI: Steward 1"}; };
		hooks.skirmishAIs = [] { return std::vector<std::string>{"Steward"}; };
		// The menu puts itself into the root, which then owns it; no AddElement is needed. The
		// pointer returned is good until the Clean that follows a start, a quit or a removal.
		auto* menu = new SelectMenu(setup, hooks);
		agui::gui->Clean();
		return menu;
	}
	std::string OpenListTitle(const SelectMenu& menu) const
	{
		// An empty title stands for no open list, so one comparison covers both the closed state
		// and the wrong window.
		const ListSelectWnd* open = menu.GetSelectionWidget()->GetOpenList();
		return open == nullptr ? "" : open->GetTitle();
	}

	/// A real click in the middle of the button labelled so below `root`; false when there is none.
	bool ClickButton(const agui::GuiElement& root, const std::string& label)
	{
		// True means only that the button exists. What the click did must be checked by the
		// caller.
		const agui::GuiElement* found = FindButton(root, label);
		if (found == nullptr)
			return false;
		// Position and size are in view units, so a button at 0.2 with a width of 0.4 is clicked
		// at 0.4, which is pixel 400 of 1000. The events pass through the root, so an element
		// lying on top would take them.
		const float* pos = found->GetPos();
		const float* size = found->GetSize();
		Click(PixelX(pos[0] + size[0] * 0.5f), PixelY(pos[1] + size[1] * 0.5f));
		return true;
	}
	static const agui::GuiElement* FindButton(const agui::GuiElement& root, const std::string& label)
	{
		// Searches depth first, the element itself before its children, and returns the first
		// match. With two buttons of the same label, the earlier one in child order wins.
		if (const auto* button = dynamic_cast<const agui::Button*>(&root);
		    button != nullptr && button->GetLabel() == label)
			return button;
		for (const agui::GuiElement* child : root.GetChildren()) {
			if (const agui::GuiElement* found = FindButton(*child, label))
				return found;
		}
		return nullptr;
	}

	// The setup of the latest MakeMenu; a second call replaces it.
	std::shared_ptr<ClientSetup> setup;
	SStartRecord record;
};
} // namespace

TEST_F(SelectMenuTest, ReturnOpensTheMissingChoiceThenStartsTheSandbox)
{
	SelectMenu* menu = MakeMenu();
	SelectionWidget& chooser = *menu->GetSelectionWidget();
	// With no game chosen, Return asks for the game first. The steps below fill the choices one at
	// a time and see Return move on to the next gap: game, map, script.
	ASSERT_EQ(chooser.GetSelectedMod(), SelectionWidget::NoModSelect);

	Send(Key(SDLK_RETURN));
	EXPECT_EQ(OpenListTitle(*menu), "Select game");
	Send(Key(SDLK_ESCAPE));
	EXPECT_EQ(OpenListTitle(*menu), "") << "Escape closes the list window, not the menu";
	EXPECT_FALSE(gu->globalQuit.load());

	chooser.SelectMod("Game v1");
	Send(Key(SDLK_RETURN));
	EXPECT_EQ(OpenListTitle(*menu), "Select map");
	// Closes the map list without choosing from it, so that the map can be set directly, as the
	// game was.
	chooser.CleanWindow();
	chooser.SelectMap("Map v2");
	Send(Key(SDLK_RETURN));
	ASSERT_EQ(OpenListTitle(*menu), "Select script");
	// The sandbox comes first, before the scripts the hook supplies, which makes it the entry that
	// the next Return picks.
	EXPECT_EQ(chooser.GetOpenList()->list->AllItems(),
	          (std::vector<std::string>{SelectionWidget::SandboxAI, "Player vs. AI: Steward 1"}));

	// The list has the focus: Return there chooses its current entry, the sandbox.
	Send(Key(SDLK_RETURN));
	EXPECT_EQ(chooser.GetSelectedScript(), SelectionWidget::SandboxAI);
	EXPECT_EQ(configHandler->GetString("LastSelectedScript"), SelectionWidget::SandboxAI);
	// Choosing the last missing entry does not start anything by itself; it takes one more Return.
	EXPECT_TRUE(record.starts.empty());

	Send(Key(SDLK_RETURN));
	ASSERT_EQ(record.starts.size(), 1u);
	const SMenuStart& start = record.starts[0];
	EXPECT_EQ(start.kind, SMenuStart::Kind::TestGame);
	EXPECT_EQ(start.map, "Map v2");
	EXPECT_EQ(start.game, "Game v1");
	EXPECT_EQ(start.script, "") << "the sandbox names no AI";
	EXPECT_EQ(start.playerName, "Tester");
	// This compares pointers: the shell receives the very setup object the menu was made with, not
	// a copy.
	EXPECT_EQ(record.setups[0], setup);

	// The menu stays in the root until the next Clean, so it could still see this key. Send cleans
	// first, and either way no second start may be recorded.
	Send(Key(SDLK_RETURN));
	EXPECT_EQ(record.starts.size(), 1u) << "the menu on its way out starts nothing more";
	agui::gui->Clean();
	EXPECT_EQ(agui::gui->NumElements(), 0u) << "the menu is deleted";
}

TEST_F(SelectMenuTest, ReplayAndSavePathsReachTheShellOnce)
{
	// A working directory that itself lies below a "demos/" must not shift the names.
	CTempDir temp;
	// The full path of the replay contains "demos/" twice. A name cut at the first one would
	// become "work/demos/first.qdfz" instead of "demos/first.qdfz".
	const std::string work = temp.Path("demos/work/");
	const ScopedWorkDir cwd(work);
	std::filesystem::create_directories(work + "demos");
	std::filesystem::create_directories(work + "Saves");
	// One byte is enough, as the recording hook never opens the files; only their names matter.
	WriteFileText(work + "demos/first.qdfz", "x");
	WriteFileText(work + "Saves/b.qlsf", "x");
	// Written after "b.qlsf", so the sorted order expected below does not simply repeat the order
	// of creation.
	WriteFileText(work + "Saves/a.qsf", "x");

	struct Case {
		bool demo;
		std::vector<std::string> shown;
		std::string path;
		const char* why;
	} cases[] = {
	    {true, {"first.qdfz"}, "demos/first.qdfz", "a replay"},
	    {false, {"a.qsf", "b.qlsf"}, "Saves/a.qsf", "a save, the list sorted"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// Empties the record, which makes the pre-game hook answer false again. Without this the
		// second case's menu would refuse to start.
		record = {};
		SelectMenu* menu = MakeMenu();
		if (c.demo)
			menu->Demo();
		else
			menu->Load();
		agui::gui->Clean();
		const ListSelectWnd* open = menu->GetSelectionWidget()->GetOpenList();
		ASSERT_NE(open, nullptr);
		EXPECT_EQ(open->list->AllItems(), c.shown);
		// Return takes the list's first entry, so for the saves the sorting decides that "a.qsf"
		// is loaded.
		Send(Key(SDLK_RETURN));
		ASSERT_EQ(record.starts.size(), 1u);
		EXPECT_EQ(record.starts[0].kind, c.demo ? SMenuStart::Kind::Demo : SMenuStart::Kind::Save);
		EXPECT_EQ(record.starts[0].path, c.path);
		EXPECT_TRUE(setup->isHost);
		// Only a replay marks the player as a spectator in the name; loading a save leaves the
		// name alone.
		EXPECT_EQ(setup->myPlayerName, c.demo ? "Tester (spec)" : "Tester");
		// Each path fills its own field of the setup with the same relative path that the start
		// carries.
		EXPECT_EQ(c.demo ? setup->demoFile : setup->saveFile, c.path);
		agui::gui->Clean();
		EXPECT_EQ(agui::gui->NumElements(), 0u);
	}
}

TEST_F(SelectMenuTest, ConnectWindowOpensUnlessHostingAndConnectsOnce)
{
	MakeMenu(true);
	EXPECT_EQ(agui::gui->NumElements(), 2u) << "the menu and its options panel: the host gets no connect window";
	// The first menu has to leave before the second is made, or both would receive the events that
	// follow.
	agui::gui->RmAllElements();
	agui::gui->Clean();

	SelectMenu* menu = MakeMenu(false);
	ConnectWindow* window = menu->GetConnectWindow();
	ASSERT_NE(window, nullptr);
	// The address field has the focus from the start, so the text below reaches it without a
	// click.
	EXPECT_TRUE(window->addressEdit->HasFocus());
	Send(Text("10.0.0.7"));
	Send(Key(SDLK_RETURN));
	ASSERT_EQ(record.starts.size(), 1u);
	EXPECT_EQ(record.starts[0].kind, SMenuStart::Kind::Connect);
	EXPECT_EQ(setup->hostIP, "10.0.0.7");
	EXPECT_FALSE(setup->isHost);
	// The address is remembered in the settings as well as being written to the setup.
	EXPECT_EQ(configHandler->GetString("address"), "10.0.0.7");

	// Straight calls, as a second click on the old spot would make before the menu goes.
	menu->DirectConnect("10.0.0.8");
	EXPECT_EQ(record.starts.size(), 1u) << "a pre-game exists already";
	agui::gui->Clean();
	EXPECT_EQ(agui::gui->NumElements(), 0u) << "the connect window goes with the menu";
}

TEST_F(SelectMenuTest, EscapeQuitsWithoutTakingTheKey)
{
	MakeMenu();
	int later = 0;
	// This handler is registered after the menu's own, so it sees an event only if those before it
	// let it pass. The token must stay in scope for as long as the handler is wanted.
	InputHandlerToken token = input.AddHandler([&later](const SDL_Event&) {
		++later;
		return true;
	});
	CLogCapture log;
	// The event goes through the input handler chain rather than Send, which would hand it
	// straight to the root and bypass the handler above.
	input.PushEvent(Key(SDLK_ESCAPE));
	EXPECT_NE(log.AllText().find("[SelectMenu] user exited"), std::string::npos);
	EXPECT_TRUE(gu->globalQuit.load());
	EXPECT_EQ(later, 1);
	agui::gui->Clean();
	EXPECT_EQ(agui::gui->NumElements(), 0u);
}

TEST_F(SelectMenuTest, SettingsValueSplitsAtTheFirstSeparatorOnly)
{
	SelectMenu* menu = MakeMenu();
	menu->ShowSettingsList();
	// The list's entries have the form "name = value". Only the part before the separator becomes
	// the window's title.
	menu->SelectSetting("MenuArchive = Tarnel Bitmaps");
	ASSERT_NE(menu->GetSettingsWindow(), nullptr);
	EXPECT_EQ(menu->GetSettingsWindow()->GetTitle(), "MenuArchive");
	// Called directly with false, this stores the value and closes the window. The split gives the
	// name "a" and the value "b = c", with the second separator kept.
	menu->ShowSettingsWindow(false, "a = b = c");
	EXPECT_EQ(configHandler->GetString("a"), "b = c");
	EXPECT_EQ(menu->GetSettingsWindow(), nullptr);
	// Only SelectSetting remembers the setting; the direct call for "a" above left it unchanged.
	EXPECT_EQ(configHandler->GetString("LastSelectedSetting"), "MenuArchive");

	// A bare name without a separator works too, and the field is filled with the value stored a
	// moment ago.
	menu->SelectSetting("a");
	EXPECT_EQ(menu->GetSettingsWindow()->valueEdit->GetContent(), "b = c");
	// Accepting the edit reopens the settings list, so the list must be fetched after this call,
	// not before it.
	menu->GetSettingsWindow()->Finish(true);
	const agui::List& list = *menu->GetSettingsList()->list;
	EXPECT_EQ(list.GetCurrentItem(), "a = b = c") << "the reopened list selects the edited entry";
}

TEST_F(SelectMenuTest, ShutdownWithEveryWindowOpen)
{
	// A client's menu, not a host's, so that the connect window is open too.
	SelectMenu* menu = MakeMenu(false);
	menu->ShowSettingsList();
	agui::gui->Clean();
	menu->SelectSetting("address");
	menu->Demo();
	agui::gui->Clean();
	// The six are the menu, its options panel, the connect window, the settings list, the settings
	// window and the replay list.
	ASSERT_EQ(agui::gui->NumElements(), 6u);
	// The application's shutdown: the menu closes its windows while they all go.
	agui::gui->RmAllElements();
	agui::gui->Clean();
	EXPECT_EQ(agui::gui->NumElements(), 0u);
}

TEST_F(SelectMenuTest, StartWithoutContentSaysWhyAndStartsNothing)
{
	// The test's data directory holds no archive at all.
	SelectMenu* menu = MakeMenu();
	// With no archive to find, the chooser keeps its placeholder, and this is what the status text
	// explains.
	ASSERT_EQ(menu->GetSelectionWidget()->GetSelectedMod(), SelectionWidget::NoModSelect);
	EXPECT_TRUE(menu->GetStatusText().starts_with("No game archive found: the demo game \"Tarnel Demo v1\""))
	    << menu->GetStatusText();
	ASSERT_NE(menu->GetOptionsPanel(), nullptr);
	ASSERT_TRUE(ClickButton(*menu->GetOptionsPanel(), "Start"));
	// The click is real and the button exists, but Start does nothing while a choice is missing,
	// and the explanation stays in place.
	EXPECT_TRUE(record.starts.empty());
	EXPECT_TRUE(menu->GetStatusText().starts_with("No game archive found")) << menu->GetStatusText();

	// The status names one missing thing at a time: once a game is chosen, it turns to the map at
	// once, without waiting for a Clean.
	menu->GetSelectionWidget()->SelectMod("Game v1");
	EXPECT_TRUE(menu->GetStatusText().starts_with("No map found: the demo map \"Demo Highlands v1\""))
	    << menu->GetStatusText();
	ASSERT_TRUE(ClickButton(*menu->GetOptionsPanel(), "Start"));
	EXPECT_TRUE(record.starts.empty());
}

TEST_F(SelectMenuTest, StartHandsTheChosenMatchsScriptToTheShellOnce)
{
	SelectMenu* menu = MakeMenu();
	SelectionWidget& chooser = *menu->GetSelectionWidget();
	chooser.SelectMod("Game v1");
	chooser.SelectMap("Map v2");
	EXPECT_EQ(menu->GetStatusText(), "");
	// The game changed: a new panel, which the clicks must reach.
	agui::gui->Clean();
	// The panel is asked for again at each step instead of being kept, because a change of game
	// replaces it and would leave an old pointer dangling.
	ASSERT_TRUE(ClickButton(*menu->GetOptionsPanel(), "Steward"));
	EXPECT_EQ(menu->GetOptionsPanel()->GetOpponent(), "Steward");
	ASSERT_TRUE(ClickButton(*menu->GetOptionsPanel(), "Start"));
	ASSERT_EQ(record.starts.size(), 1u);
	EXPECT_EQ(record.starts[0].kind, SMenuStart::Kind::StartScript);
	// The expected text comes from the same builder, so this checks that the choices reach it, not
	// how the script itself is worded.
	EXPECT_EQ(record.starts[0].startScript,
	          DemoPlay::StartScript(
	              {.game = "Game v1", .map = "Map v2", .opponent = "Steward", .level = "", .playerName = "Tester"}));
	EXPECT_EQ(record.setups[0], setup);

	menu->StartMatch();
	EXPECT_EQ(record.starts.size(), 1u) << "a pre-game exists already";
	agui::gui->Clean();
	EXPECT_EQ(agui::gui->NumElements(), 0u) << "the panel goes with the menu";
}

TEST_F(SelectMenuTest, OptionsPanelOffersTheGentlestLevelFirst)
{
	// The levels are given from gentle to hard and the first becomes the default. The last has no
	// display name, so its button falls back to the key.
	const std::vector<OptionListItem> levels = {{"easy", "Easy", ""}, {"normal", "Normal", ""}, {"hard", "", ""}};
	// The panel also adds itself to the root. After Clean its buttons can be clicked, and the
	// fixture deletes it.
	auto* panel = new GameOptionsPanel({"Steward"}, levels);
	EXPECT_EQ(panel->GetLevel(), "easy");
	EXPECT_EQ(panel->GetOpponent(), "");
	agui::gui->Clean();
	ASSERT_TRUE(ClickButton(*panel, "Normal"));
	EXPECT_EQ(panel->GetLevel(), "normal");
	ASSERT_TRUE(ClickButton(*panel, "hard")) << "a choice without a name shows its key";
	EXPECT_EQ(panel->GetLevel(), "hard");
	ASSERT_TRUE(ClickButton(*panel, "Steward"));
	// An AI is chosen just before, so the empty opponent afterwards shows that this button really
	// takes the choice back.
	ASSERT_TRUE(ClickButton(*panel, GameOptionsPanel::Scripted));
	EXPECT_EQ(panel->GetOpponent(), "");

	auto* without = new GameOptionsPanel({}, {});
	EXPECT_EQ(without->GetLevel(), "") << "a game without levels writes none";
}
