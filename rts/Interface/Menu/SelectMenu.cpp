/*
 * Runs the built-in main menu: a full-screen element with a button column, a chooser for game, map
 * and script, and a panel for the match options. The start paths fill in the shared client setup
 * or an SMenuStart and end in Start, which calls the shell's hook and then discards the menu.
 * Connect, settings and options windows are separate toolkit elements held by plain pointers, so
 * the menu must discard them itself and clear or replace the pointer. HasPreGame is asked before
 * each start so that a second pre-game is not made.
 */
#include "Interface/Menu/SelectMenu.h"

#include "ExternalAI/AIScriptHandler.h"
#include "Records/Setup/ClientSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Records/Setup/SkirmishAIData.h"
#include "Interface/Menu/Alphanum.h"
#include "Interface/Menu/ConnectWindow.h"
#include "Interface/Menu/DemoPlay.h"
#include "Interface/Menu/GameOptionsPanel.h"
#include "Interface/Menu/ListSelectWnd.h"
#include "Interface/Menu/SelectionWidget.h"
#include "Interface/Menu/SettingsWindow.h"
#include "Interface/Menu/agui/Button.h"
#include "Interface/Menu/agui/Gui.h"
#include "Interface/Menu/agui/Layout.h"
#include "Interface/Menu/agui/List.h"
#include "Interface/Menu/agui/Picture.h"
#include "Interface/Menu/agui/TextElement.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Exceptions.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/FileHandler.h"
#include "System/FileSystem/VFSHandler.h"
#include "System/GameVersion/TarnelVersion.h"
#include "System/GlobalRNG.h"
#include "System/Log/ILog.h"
#include "System/Misc/TarnelTime.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>
#include <vector>

CONFIG(std::string, address).defaultValue("").description("Last Ip/hostname used as direct connect in the menu.");
CONFIG(std::string, LastSelectedSetting)
    .defaultValue("")
    .description("Stores the previously selected setting, when editing settings within the Tarnel main menu.");
CONFIG(std::string, MenuArchive).defaultValue("Tarnel Bitmaps").description("Archive name for the default Menu.");

namespace {
// Joins name and value in the settings list and splits them again. Its length of three is repeated
// as a number in ShowSettingsWindow, so the two must change together.
constexpr const char* Separator = " = ";

void MountMenuArchive()
{
	CVFSHandler* vfs = CVFSHandler::GetGlobalInstance();
	if (vfs == nullptr)
		return;
	// The name is switched only around the mapping and put back at the end, also when there was
	// nothing to add.
	vfs->vfsName = "SelMenuVFS";
	const std::string archive = configHandler->GetString("MenuArchive");
	// An archive that is already mapped is not added twice, as can happen when a menu is made
	// again.
	if (!archive.empty() && !vfs->HasArchive(archive, CVFSHandler::GetArchiveSection(archive)))
		vfs->AddArchive(archive, false);
	vfs->vfsName = "TarnelVFS";
}

std::vector<std::string> InstalledSkirmishAIs()
{
	std::vector<std::string> names;
	for (const auto& [title, data] : CAIScriptHandler::Instance().GetTestScripts()) {
		// Several test scripts can share one short name; the first keeps its place and later ones
		// are skipped.
		if (std::ranges::find(names, data.shortName) == names.end())
			names.push_back(data.shortName);
	}
	return names;
}

/// What keeps the chosen match from starting, in words for the person at the menu; empty: nothing.
std::string ContentProblem(const SelectionWidget& chooser)
{
	const bool anyGame = archiveScanner != nullptr && !archiveScanner->GetPrimaryMods().empty();
	const bool anyMap = archiveScanner != nullptr && !archiveScanner->GetMaps().empty();
	// The game is checked before the map, so with both missing the person reads about the game
	// first. Each case tells "none installed" from "installed, but not chosen", because the remedy
	// differs.
	if (chooser.GetSelectedMod() == SelectionWidget::NoModSelect) {
		if (!anyGame)
			return fmt::format("No game archive found: the demo game \"{}\" belongs in the games folder of a data "
			                   "directory (scripts/run.sh builds it).",
			                   DemoPlay::Game);
		return fmt::format("The demo game \"{}\" was not found: choose a game with \"Select\".", DemoPlay::Game);
	}
	if (chooser.GetSelectedMap() == SelectionWidget::NoMapSelect) {
		if (!anyMap)
			return fmt::format("No map found: the demo map \"{}\" belongs in the maps folder of a data directory "
			                   "(scripts/run.sh builds it).",
			                   DemoPlay::Map);
		return fmt::format("The demo map \"{}\" was not found: choose a map with \"Select\".", DemoPlay::Map);
	}
	return "";
}

agui::Button* AddButton(agui::GuiElement* parent, const char* label, std::function<void()> clicked)
{
	auto* button = new agui::Button(label, parent);
	button->Clicked = std::move(clicked);
	return button;
}
} // namespace

SelectMenu::SelectMenu(std::shared_ptr<ClientSetup> setup, SMenuStartHooks hooks_)
    : clientSetup(std::move(setup)), hooks(std::move(hooks_))
{
	SetPos(0.0f, 0.0f);
	SetSize(1.0f, 1.0f);
	if (agui::gui != nullptr)
		agui::gui->AddElement(this, true);

	auto* background = new agui::Picture(this);
	MountMenuArchive();
	const std::vector<std::string> images = CFileHandler::FindFiles("bitmaps/ui/background/", "*");
	// The check keeps the random index from being drawn over an empty range; without images the
	// picture stays unloaded.
	if (!images.empty())
		background->Load(images[guRNG.NextInt(static_cast<uint32_t>(images.size()))]);

	selectionWidget = new SelectionWidget(this, hooks.testScripts);
	statusText = new agui::TextElement("", this);
	statusText->SetPos(0.1f, 0.05f);
	statusText->SetSize(0.8f, 0.1f);

	auto* column = new agui::VerticalLayout(this);
	column->SetPos(0.1f, 0.5f);
	column->SetSize(0.4f, 0.4f);
	column->borderWidth = 1.2f;
	new agui::TextElement("Quenor " + TarnelVersion::GetFull(), column);
	AddButton(column, "Test Game", [this] { Single(); });
	AddButton(column, "Play Demo", [this] { Demo(); });
	AddButton(column, "Load Game", [this] { Load(); });
	// Remembered from the last run so that ShowSettingsList can put the cursor back on it.
	userSetting = configHandler->GetString("LastSelectedSetting");
	AddButton(column, "Edit Settings", [this] { ShowSettingsList(); });
	AddButton(column, "Direct Connect", [this] { ShowConnectWindow(true); });
	AddButton(column, "Quit", [this] { Quit(); });
	background->GeometryChange();

	selectionWidget->ChoiceChanged = [this] {
		// Only another game brings other options; another map only another status.
		if (selectionWidget->GetSelectedMod() != optionsGame)
			ShowGameOptions();
		else
			statusText->SetText(ContentProblem(*selectionWidget));
	};
	// The handler above hears only later changes, so the first panel and status text are made
	// here.
	ShowGameOptions();
	// A setup that is not a host opens the connect window at once. This reads clientSetup, which
	// must not be null.
	ShowConnectWindow(!clientSetup->isHost);
}

SelectMenu::~SelectMenu()
{
	// These windows were added to the toolkit on their own, not as children of the menu, and their
	// callbacks capture this menu. They have to go before it does.
	ShowConnectWindow(false);
	ShowSettingsWindow(false, "");
	CleanWindow();
	if (optionsPanel != nullptr && agui::gui != nullptr)
		agui::gui->DiscardElement(optionsPanel);
	clientSetup.reset();
}

bool SelectMenu::HasPreGame() const
{
	return hooks.hasPreGame && hooks.hasPreGame();
}

void SelectMenu::Start(const SMenuStart& start)
{
	// The hook gets the setup while the menu still holds it; discarding comes last because it
	// gives the menu up.
	if (hooks.startPreGame)
		hooks.startPreGame(clientSetup, start);
	if (agui::gui != nullptr)
		agui::gui->DiscardElement(this);
}

// Walks through the choices in the order game, map, script. The first one missing opens its list
// and ends the call, so the user has to trigger this again after choosing.
void SelectMenu::Single()
{
	SelectionWidget& chooser = *selectionWidget;
	if (chooser.GetSelectedMod() == SelectionWidget::NoModSelect) {
		chooser.ShowModList();
		return;
	}
	if (chooser.GetSelectedMap() == SelectionWidget::NoMapSelect) {
		chooser.ShowMapList();
		return;
	}
	if (chooser.GetSelectedScript() == SelectionWidget::NoScriptSelect) {
		chooser.ShowScriptList();
		return;
	}
	if (HasPreGame())
		return;
	// The sandbox entry stands for no opponent script. It is cleared first because the script is
	// read from the chooser again below.
	if (chooser.GetSelectedScript() == SelectionWidget::SandboxAI)
		chooser.ClearScript();

	SMenuStart start;
	start.kind = SMenuStart::Kind::TestGame;
	start.map = chooser.GetSelectedMap();
	start.game = chooser.GetSelectedMod();
	start.script = chooser.GetSelectedScript();
	start.playerName = clientSetup->myPlayerName;
	Start(start);
}

// Replaces the options panel with one for the chosen game. A new panel starts with the scripted
// opponent and the first level, so earlier picks are lost when the game changes.
void SelectMenu::ShowGameOptions()
{
	if (optionsPanel != nullptr && agui::gui != nullptr)
		agui::gui->DiscardElement(optionsPanel);
	// Recorded before the options are read, so a game whose options fail is not read again on each
	// map change.
	optionsGame = selectionWidget->GetSelectedMod();
	std::string problem = ContentProblem(*selectionWidget);
	std::vector<OptionListItem> levels;
	// A failed read leaves the levels empty, which gives a panel without a level row, and its
	// message replaces the one from ContentProblem.
	try {
		levels = DemoPlay::Levels(selectionWidget->ReadGameOptions());
	} catch (const content_error& e) {
		// The match still starts, at the level the game's rules choose without one.
		problem =
		    fmt::format("The options of \"{}\" could not be read: {}", selectionWidget->GetSelectedMod(), e.what());
		LOG_L(L_WARNING, "[SelectMenu] %s", problem.c_str());
	}
	statusText->SetText(problem);
	// A hook that is set wins even if it returns an empty list; then only the scripted opponent is
	// offered.
	const std::vector<std::string> opponents = hooks.skirmishAIs ? hooks.skirmishAIs() : InstalledSkirmishAIs();
	std::string opponentNames = GameOptionsPanel::Scripted;
	for (const std::string& ai : opponents)
		opponentNames += ", " + ai;
	std::string levelNames;
	for (const OptionListItem& level : levels)
		levelNames += (levelNames.empty() ? "" : ", ") + level.key;
	LOG_L(L_NOTICE, "[SelectMenu] %s on %s; opponents: %s; levels: %s", selectionWidget->GetSelectedMod().c_str(),
	      selectionWidget->GetSelectedMap().c_str(), opponentNames.c_str(),
	      levelNames.empty() ? "none" : levelNames.c_str());
	optionsPanel = new GameOptionsPanel(opponents, levels);
	optionsPanel->StartClicked = [this] { StartMatch(); };
}

void SelectMenu::StartMatch()
{
	if (HasPreGame())
		return;
	const SelectionWidget& chooser = *selectionWidget;
	// Past this point the game and map are real choices; otherwise the chooser's "nothing
	// selected" texts would be written into the script as names.
	if (const std::string problem = ContentProblem(chooser); !problem.empty()) {
		statusText->SetText(problem);
		LOG_L(L_WARNING, "[SelectMenu] %s", problem.c_str());
		return;
	}
	const DemoPlay::SChoice choice{.game = chooser.GetSelectedMod(),
	                               .map = chooser.GetSelectedMap(),
	                               .opponent = optionsPanel->GetOpponent(),
	                               .level = optionsPanel->GetLevel(),
	                               .playerName = clientSetup->myPlayerName};
	LOG_L(L_NOTICE, "[SelectMenu] starting %s on %s against %s%s%s", choice.game.c_str(), choice.map.c_str(),
	      choice.opponent.empty() ? GameOptionsPanel::Scripted : choice.opponent.c_str(),
	      choice.level.empty() ? "" : ", level ", choice.level.c_str());
	// The shell gets everything through the script text, so the other fields stay empty.
	Start({.kind = SMenuStart::Kind::StartScript,
	       .path = {},
	       .map = {},
	       .game = {},
	       .script = {},
	       .playerName = {},
	       .startScript = DemoPlay::StartScript(choice)});
}

void SelectMenu::Demo()
{
	selectionWidget->ShowDemoList([this](const std::string& path) {
		// Asked when a path is chosen, not when the list opens, since a pre-game may have appeared
		// in between. The setup is changed only after this check.
		if (HasPreGame())
			return;
		clientSetup->isHost = true;
		clientSetup->myPlayerName += " (spec)";
		clientSetup->demoFile = path;
		Start({.kind = SMenuStart::Kind::Demo,
		       .path = path,
		       .map = {},
		       .game = {},
		       .script = {},
		       .playerName = {},
		       .startScript = {}});
	});
}

void SelectMenu::Load()
{
	selectionWidget->ShowSavegameList([this](const std::string& path) {
		if (HasPreGame())
			return;
		// A save is played as host, so this undoes a setup that came in as a client's.
		clientSetup->isHost = true;
		clientSetup->saveFile = path;
		Start({.kind = SMenuStart::Kind::Save,
		       .path = path,
		       .map = {},
		       .game = {},
		       .script = {},
		       .playerName = {},
		       .startScript = {}});
	});
}

void SelectMenu::Quit()
{
	// Only raises the flag; the program's end happens elsewhere, after this call.
	if (gu != nullptr)
		gu->globalQuit.store(true);
	if (agui::gui != nullptr)
		agui::gui->DiscardElement(this);
}

void SelectMenu::ShowConnectWindow(bool show)
{
	// Showing an open window or hiding a closed one does nothing, so callers need not know its
	// state.
	if (show && connectWindow == nullptr) {
		connectWindow = new ConnectWindow();
		connectWindow->ConnectRequested = [this](const std::string& address) { DirectConnect(address); };
		connectWindow->WantClose = [this] { ShowConnectWindow(false); };
	} else if (!show && connectWindow != nullptr) {
		if (agui::gui != nullptr)
			agui::gui->DiscardElement(connectWindow);
		// The toolkit owns the window, so the pointer is dropped as soon as it is discarded, and
		// the next show makes a new one.
		connectWindow = nullptr;
	}
}

void SelectMenu::DirectConnect(const std::string& address)
{
	// Like the other start paths: a second pre-game would connect twice.
	if (HasPreGame())
		return;
	// Stored only after the pre-game check, so a refused attempt leaves the remembered address
	// alone.
	configHandler->SetString("address", address);
	clientSetup->hostIP = address;
	clientSetup->isHost = false;
	Start({.kind = SMenuStart::Kind::Connect,
	       .path = {},
	       .map = {},
	       .game = {},
	       .script = {},
	       .playerName = {},
	       .startScript = {}});
}

void SelectMenu::ShowSettingsList()
{
	// The window is made once and reused while open; its items are rebuilt on each call so that
	// changed values appear.
	if (settingsList == nullptr) {
		settingsList = new ListSelectWnd("Select setting");
		settingsList->ItemChosen = [this](const std::string& item) { SelectSetting(item); };
		settingsList->WantClose = [this] { CleanWindow(); };
	}
	agui::List& list = *settingsList->list;
	list.RemoveAllItems();
	const ConfigHandler::ValueMap data = configHandler->GetData();
	std::vector<std::pair<std::string, std::string>> pairs(data.begin(), data.end());
	// Sorts by name alone.
	std::ranges::stable_sort(pairs, alphanum_less{}, &std::pair<std::string, std::string>::first);
	for (const auto& [name, value] : pairs)
		list.AddItem(name + Separator + value, "");
	// The text must be built just as the items above are, or the list has no matching entry. A
	// remembered setting that is no longer in the data is passed over.
	if (data.contains(userSetting))
		list.SetCurrentItem(userSetting + Separator + configHandler->GetString(userSetting));
	list.RefreshQuery();
}

void SelectMenu::SelectSetting(const std::string& item)
{
	std::string name = item;
	// Cuts at the first separator, so a value may contain one too: "address = a = b" gives
	// "address". Text without a separator is taken whole as the name.
	if (const auto cut = name.find(Separator); cut != std::string::npos)
		name.erase(cut);
	userSetting = name;
	configHandler->SetString("LastSelectedSetting", userSetting);
	ShowSettingsWindow(true, userSetting);
}

// Opens the editor for the setting named by text, or closes it and stores text as "name = value".
// Both callbacks lead back here with show false, and an empty text closes without storing.
void SelectMenu::ShowSettingsWindow(bool show, const std::string& text)
{
	if (show) {
		// An editor still open for another setting is replaced, so there is at most one.
		if (settingsWindow != nullptr && agui::gui != nullptr)
			agui::gui->DiscardElement(settingsWindow);
		settingsWindow = new SettingsWindow(text);
		settingsWindow->ValueEntered = [this](const std::string& entered) { ShowSettingsWindow(false, entered); };
		settingsWindow->WantClose = [this] { ShowSettingsWindow(false, ""); };
		return;
	}
	if (settingsWindow == nullptr)
		return;
	if (agui::gui != nullptr)
		agui::gui->DiscardElement(settingsWindow);
	settingsWindow = nullptr;

	// For "address = host" the cut is 7: the name is the first seven characters and the value
	// starts at 10. The list is then filled again to show the new value.
	if (const auto cut = text.find(Separator); text.size() > 2 && cut != std::string::npos) {
		configHandler->SetString(text.substr(0, cut), text.substr(cut + 3));
		ShowSettingsList();
	}
	// The keyboard goes back to the list, whether the edit was stored or cancelled.
	if (settingsList != nullptr)
		settingsList->list->SetFocus(true);
}

void SelectMenu::CleanWindow()
{
	if (settingsList == nullptr)
		return;
	// The editor closes first because closing it gives the focus to the list, which must still
	// exist then.
	ShowSettingsWindow(false, "");
	if (agui::gui != nullptr)
		agui::gui->DiscardElement(settingsList);
	settingsList = nullptr;
}

bool SelectMenu::HandleEventSelf(const SDL_Event& event)
{
	if (event.type != SDL_KEYDOWN)
		return false;
	switch (event.key.keysym.sym) {
	case SDLK_ESCAPE:
		LOG_L(L_NOTICE, "[SelectMenu] user exited");
		Quit();
		return false;
	// The Return key takes the "Test Game" path, not that of the panel's "Start" button.
	case SDLK_RETURN:
		Single();
		return true;
	default:
		return false;
	}
}

bool SelectMenu::Draw()
{
	// Holds the menu to about 100 frames a second at most, so an idle menu does not keep a core
	// busy.
	tarnel_time::FromMilliSecs(10).sleep(true);
	// The counter skips 0 when it wraps: after its largest value comes 1.
	if (globalRendering != nullptr && ++globalRendering->drawFrame == 0)
		globalRendering->drawFrame = 1;
	ClearScreen();
	if (agui::gui != nullptr)
		agui::gui->Draw();
	return true;
}

const std::string& SelectMenu::GetStatusText() const
{
	return statusText->GetText();
}
