// The built-in menu's chooser: the chosen game, map and script in three rows,
// each with a "Select" button opening a list window, and the replay and save
// lists the menu opens. Remembers the choices in settings and builds the list
// of playable scripts. A child element of the menu; the list windows belong
// to the toolkit. Main thread only. Unsynced.
#pragma once

#include "Interface/Menu/agui/GuiElement.h"
#include "System/Option.h"

#include <functional>
#include <string>
#include <vector>

namespace agui {
class TextElement;
}
class ListSelectWnd;

class SelectionWidget : public agui::GuiElement {
public:
	using PathChosen = std::function<void(const std::string&)>;

	static constexpr const char* NoModSelect = "No game selected";
	static constexpr const char* NoMapSelect = "No map selected";
	static constexpr const char* NoScriptSelect = "No script selected";
	static constexpr const char* SandboxAI = "Player Only: Testing Sandbox";

	/// `testScripts` lists the "Player vs. AI" scripts; null: the installed AIs'.
	/// Without a remembered game or map that still exists, the bundled demo's are
	/// chosen where they exist.
	explicit SelectionWidget(GuiElement* parent, std::function<std::vector<std::string>()> testScripts = nullptr);
	/// Closes an open list window.
	~SelectionWidget() override;

	void ShowModList();
	void ShowMapList();
	void ShowScriptList();
	/// The completion hears "demos/" and the chosen file name.
	void ShowDemoList(const PathChosen& demoSelected);
	/// The completion hears "Saves/" and the chosen file name.
	void ShowSavegameList(const PathChosen& saveSelected);

	void SelectMod(const std::string& name);
	void SelectMap(const std::string& name);
	void SelectScript(const std::string& name);
	void SelectDemo(const std::string& name);
	void SelectSavegame(const std::string& name);

	/// The chosen game's options ("ModOptions.lua"); empty without a game. Throws
	/// content_error when the game or its options file cannot be read.
	std::vector<Option> ReadGameOptions();

	void UpdateAvailableScripts();
	void AddAIScriptsFromArchive();
	void CleanWindow();

	const std::string& GetSelectedMod() const { return selectedMod; }
	const std::string& GetSelectedMap() const { return selectedMap; }
	const std::string& GetSelectedScript() const { return selectedScript; }
	/// The sandbox starts with no script at all.
	void ClearScript() { selectedScript.clear(); }
	const std::vector<std::string>& GetAvailableScripts() const { return availableScripts; }
	/// The open list window, if any.
	ListSelectWnd* GetOpenList() const { return openList; }

	/// Heard after the chosen game or map changed.
	std::function<void()> ChoiceChanged;

private:
	/// False when a list is open already.
	bool OpenList(const std::string& title, const std::function<void(const std::string&)>& chosen);
	/// Files of the directory below the working directory, as names after it.
	std::vector<std::string> FindInWorkDir(const std::string& subDir, const std::vector<std::string>& patterns) const;

	std::string selectedScript;
	std::string selectedMap;
	std::string selectedMod;
	agui::TextElement* modText = nullptr;
	agui::TextElement* mapText = nullptr;
	agui::TextElement* scriptText = nullptr;
	ListSelectWnd* openList = nullptr;
	PathChosen demoChosen;
	PathChosen saveChosen;
	std::vector<std::string> availableScripts;
	std::function<std::vector<std::string>()> testScripts;
};
