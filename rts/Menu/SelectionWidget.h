// The built-in menu's chooser: the chosen game, map and script in three rows,
// each with a "Select" button opening a list window, and the replay and save
// lists the menu opens. Remembers the choices in settings and builds the list
// of playable scripts. A child element of the menu; the list windows belong
// to the toolkit. Main thread only. Unsynced.
#pragma once

#include "Menu/agui/GuiElement.h"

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
