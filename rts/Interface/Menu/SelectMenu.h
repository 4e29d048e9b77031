// The built-in start menu: a full-screen background element of the toolkit and
// at once the active controller. From it the user starts a test game, a
// replay, a saved game or a connection to a server (the shell makes the
// pre-game for each through the hooks it gives), edits any setting, or quits.
// The toolkit owns and deletes it once it removed itself. Main thread only.
// Unsynced.
#pragma once

#include "Interface/GameController.h"
#include "Interface/Menu/MenuStarts.h"
#include "Interface/Menu/agui/GuiElement.h"

#include <memory>
#include <string>

class ClientSetup;
class ConnectWindow;
class GameOptionsPanel;
class ListSelectWnd;
class SelectionWidget;
class SettingsWindow;
namespace agui {
class TextElement;
}

class SelectMenu : public CGameController, public agui::GuiElement {
public:
	/// Adds itself to the toolkit as its background; opens the connect window
	/// unless the setup is the host's.
	SelectMenu(std::shared_ptr<ClientSetup> setup, SMenuStartHooks hooks);
	~SelectMenu() override;

	/// Sleeps 10 ms, then draws the toolkit.
	bool Draw() override;

	void Single();
	/// "Start" of the options panel: the chosen game and map with the chosen
	/// opponent and level, or the reason it cannot start shown in the menu.
	void StartMatch();
	void Demo();
	void Load();
	void Quit();
	void ShowSettingsList();
	void ShowConnectWindow(bool show);
	void DirectConnect(const std::string& address);
	void ShowSettingsWindow(bool show, const std::string& text);
	void SelectSetting(const std::string& item);
	void CleanWindow();

	SelectionWidget* GetSelectionWidget() const { return selectionWidget; }
	ConnectWindow* GetConnectWindow() const { return connectWindow; }
	SettingsWindow* GetSettingsWindow() const { return settingsWindow; }
	ListSelectWnd* GetSettingsList() const { return settingsList; }
	GameOptionsPanel* GetOptionsPanel() const { return optionsPanel; }
	/// The plain text the menu shows about what keeps its match from starting.
	const std::string& GetStatusText() const;

protected:
	bool HandleEventSelf(const SDL_Event& event) override;

private:
	/// Makes the pre-game and removes the menu; nothing when a pre-game exists
	/// (every start path checks, the connect one included).
	void Start(const SMenuStart& start);
	bool HasPreGame() const;
	void LoadBackground();
	/// A new options panel for the chosen game (its levels), and the status line.
	void ShowGameOptions();

	std::shared_ptr<ClientSetup> clientSetup;
	SMenuStartHooks hooks;
	ConnectWindow* connectWindow = nullptr;
	SelectionWidget* selectionWidget = nullptr;
	SettingsWindow* settingsWindow = nullptr;
	ListSelectWnd* settingsList = nullptr;
	GameOptionsPanel* optionsPanel = nullptr;
	agui::TextElement* statusText = nullptr;
	/// The game whose options the panel shows.
	std::string optionsGame;
	std::string userSetting;
};
