/*
 * Lets the user choose a game, a map and a script, and passes picked replay and save paths to the
 * menu's callbacks. Each Show method opens the single list window and fills it; a picked item
 * comes back to the matching Select method, which stores it or passes it on and closes the window.
 * A new game or map also rebuilds the scripts on offer, for which the chosen archives are briefly
 * mapped into the global file system. Selections therefore have to be settled before the script
 * list is built, in the constructor as well as later.
 */
#include "Interface/Menu/SelectionWidget.h"

#include "ExternalAI/AIScriptHandler.h"
#include "ExternalAI/LuaAIImplHandler.h"
#include "LuaHosting/OptionParser.h"
#include "Interface/Menu/Alphanum.h"
#include "Interface/Menu/DemoPlay.h"
#include "Interface/Menu/ListSelectWnd.h"
#include "Interface/Menu/agui/Button.h"
#include "Interface/Menu/agui/Gui.h"
#include "Interface/Menu/agui/Layout.h"
#include "Interface/Menu/agui/List.h"
#include "Interface/Menu/agui/TextElement.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/DataDirsAccess.h"
#include "System/FileSystem/FileHandler.h"
#include "System/FileSystem/FileSystem.h"
#include "System/FileSystem/VFSHandler.h"
#include "Net/Save/DemoReader.h"

#include <fmt/format.h>

#include <algorithm>

// The default is the placeholder text itself, so "nothing chosen" is stored, shown and compared
// like an ordinary name.
CONFIG(std::string, LastSelectedMod)
    .defaultValue(SelectionWidget::NoModSelect)
    .description("Stores the previously played game.");
CONFIG(std::string, LastSelectedMap)
    .defaultValue(SelectionWidget::NoMapSelect)
    .description("Stores the previously played map.");
CONFIG(std::string, LastSelectedScript)
    .defaultValue(SelectionWidget::NoScriptSelect)
    .description("Stores the previously played AI.");

namespace {
// An archive name equal to the given name counts as not found. The empty result thus doubles as
// the test for whether a game or map is installed.
std::string GetAbsFileName(const std::string& name)
{
	if (name.empty() || archiveScanner == nullptr)
		return "";
	const std::string archive = archiveScanner->ArchiveFromName(name);
	if (archive == name)
		return "";
	return archiveScanner->GetArchivePath(archive) + archive;
}

/// The game and map mapped for the span of a look into their files, with the
/// earlier mapping, log name and lock restored however the span ends.
class ScopedGameMapping {
public:
	explicit ScopedGameMapping(CVFSHandler& vfs) : vfs(vfs)
	{
		// Taken before the first change and released after the last one, so the renaming and both
		// mapping changes happen under the lock.
		CVFSHandler::GrabLock();
		vfs.vfsName = "SelWidgetVFS";
		vfs.UnMapArchives(false);
	}
	~ScopedGameMapping()
	{
		vfs.ReMapArchives(false);
		vfs.vfsName = "TarnelVFS";
		CVFSHandler::FreeLock();
	}
	// A copy would remap the archives and free the lock a second time.
	ScopedGameMapping(const ScopedGameMapping&) = delete;
	ScopedGameMapping& operator=(const ScopedGameMapping&) = delete;

private:
	CVFSHandler& vfs;
};

std::vector<std::string> InstalledTestScripts()
{
	std::vector<std::string> names;
	for (const auto& [title, data] : CAIScriptHandler::Instance().GetTestScripts())
		names.push_back(title);
	return names;
}
} // namespace

SelectionWidget::SelectionWidget(GuiElement* parent, std::function<std::vector<std::string>()> testScripts_)
    : GuiElement(parent), testScripts(std::move(testScripts_))
{
	SetPos(0.5f, 0.2f);
	SetSize(0.4f, 0.2f);

	auto* column = new agui::VerticalLayout(this);
	column->borderWidth = 1.2f;
	// Builds one row and returns its text element. The raw allocations are owned by the widget
	// tree, where a parent deletes its children.
	const auto addRow = [column](void (SelectionWidget::*show)(), SelectionWidget* self) {
		auto* row = new agui::HorizontalLayout(column);
		auto* button = new agui::Button("Select", row);
		button->Clicked = [self, show] { (self->*show)(); };
		// Joining the row gave the button the row's rectangle and a size that is not fixed, so its
		// own width can be set only after construction.
		button->SetSize(0.1f, 0.0f, true);
		return new agui::TextElement("", row);
	};
	modText = addRow(&SelectionWidget::ShowModList, this);
	mapText = addRow(&SelectionWidget::ShowMapList, this);
	scriptText = addRow(&SelectionWidget::ShowScriptList, this);

	// A remembered name without an installed archive is replaced only in memory below; the setting
	// keeps the old name until the user picks another.
	selectedMod = configHandler->GetString("LastSelectedMod");
	selectedMap = configHandler->GetString("LastSelectedMap");
	selectedScript = configHandler->GetString("LastSelectedScript");
	// A person who never chose anything gets the match the build bundles.
	if (GetAbsFileName(selectedMod).empty())
		selectedMod = GetAbsFileName(DemoPlay::Game).empty() ? NoModSelect : DemoPlay::Game;
	if (GetAbsFileName(selectedMap).empty())
		selectedMap = GetAbsFileName(DemoPlay::Map).empty() ? NoMapSelect : DemoPlay::Map;

	modText->SetText(selectedMod);
	mapText->SetText(selectedMap);
	scriptText->SetText(selectedScript);
	// Comes last because it reads the chosen game and map, and may call SelectScript, which writes
	// to scriptText.
	UpdateAvailableScripts();
}

// The list window is no child of this element, so the base destructor would not remove it, and its
// callbacks hold this pointer.
SelectionWidget::~SelectionWidget()
{
	CleanWindow();
}

bool SelectionWidget::OpenList(const std::string& title, const std::function<void(const std::string&)>& chosen)
{
	if (openList != nullptr)
		return false;
	openList = new ListSelectWnd(title);
	openList->ItemChosen = chosen;
	// Closing without a choice must also clear openList, or no further list could be opened.
	openList->WantClose = [this] { CleanWindow(); };
	return true;
}

void SelectionWidget::ShowModList()
{
	if (!OpenList("Select game", [this](const std::string& name) { SelectMod(name); }))
		return;
	std::vector<std::pair<std::string, std::string>> games;
	if (archiveScanner != nullptr) {
		for (const CArchiveScanner::ArchiveData& data : archiveScanner->GetPrimaryMods())
			games.emplace_back(data.GetNameVersioned(), data.GetInfoValueString("description"));
	}
	// Name and description are sorted as a pair, by the name alone, so that each description stays
	// with its game.
	std::ranges::stable_sort(games, alphanum_less{}, &std::pair<std::string, std::string>::first);
	for (const auto& [name, description] : games)
		openList->list->AddItem(name, description);
	openList->list->SetCurrentItem(selectedMod);
}

void SelectionWidget::ShowMapList()
{
	if (!OpenList("Select map", [this](const std::string& name) { SelectMap(name); }))
		return;
	std::vector<std::string> maps;
	if (archiveScanner != nullptr)
		maps = archiveScanner->GetMaps();
	std::ranges::stable_sort(maps, alphanum_less{});
	for (const std::string& map : maps)
		openList->list->AddItem(map, map);
	openList->list->SetCurrentItem(selectedMap);
}

// Shows the list as UpdateAvailableScripts last built it, in that order and without sorting.
void SelectionWidget::ShowScriptList()
{
	if (!OpenList("Select script", [this](const std::string& name) { SelectScript(name); }))
		return;
	for (const std::string& script : availableScripts)
		openList->list->AddItem(script, "");
	openList->list->SetCurrentItem(selectedScript);
}

std::vector<std::string> SelectionWidget::FindInWorkDir(const std::string& subDir,
                                                        const std::vector<std::string>& patterns) const
{
	const std::string dir = FileSystem::EnsurePathSepAtEnd(FileSystem::GetCwd()) + subDir;
	std::vector<std::string> found;
	for (const std::string& pattern : patterns) {
		// Results stay grouped by pattern, and a file matching two patterns would appear twice.
		std::vector<std::string> some = dataDirsAccess.FindFiles(dir, pattern, 0);
		found.insert(found.end(), some.begin(), some.end());
	}
	// A name is what follows the searched directory: a working directory that
	// itself lies below some "demos/" must not cut there.
	for (std::string& path : found) {
		// With the directory "/a/demos/b/demos/", the path "/a/demos/b/demos/x" becomes "x". A
		// path that does not start with the directory keeps only what follows its last slash.
		if (path.starts_with(dir))
			path.erase(0, dir.size());
		else if (const auto slash = path.find_last_of('/'); slash != std::string::npos)
			path.erase(0, slash + 1);
	}
	return found;
}

void SelectionWidget::ShowDemoList(const PathChosen& demoSelected)
{
	if (!OpenList("Select demo", [this](const std::string& name) { SelectDemo(name); }))
		return;
	// Joins the extensions into one pattern: "a" and "b" give "*.{a,b}". In the format string the
	// doubled braces print as literal ones around the placeholder.
	std::string extensions;
	for (const std::string& extension : GetDemoFileExtensions())
		extensions += (extensions.empty() ? "" : ",") + extension;
	for (const std::string& name : FindInWorkDir("demos/", {fmt::format("*.{{{}}}", extensions)}))
		openList->list->AddItem(name, "");
	// Stored only once the list has opened, so a refused call leaves the callback of the list
	// already open in place.
	demoChosen = demoSelected;
}

void SelectionWidget::ShowSavegameList(const PathChosen& saveSelected)
{
	if (!OpenList("Select savegame", [this](const std::string& name) { SelectSavegame(name); }))
		return;
	// Sorted as full paths, which share the directory: the names keep that order.
	std::vector<std::string> names = FindInWorkDir("Saves/", {"*.qsf", "*.qlsf"});
	std::ranges::sort(names);
	for (const std::string& name : names)
		openList->list->AddItem(name, "");
	saveChosen = saveSelected;
}

void SelectionWidget::SelectMod(const std::string& name)
{
	// Picking the current game again only closes the list: no scripts are rebuilt and
	// ChoiceChanged stays silent. SelectMap has no such shortcut.
	if (name == selectedMod) {
		CleanWindow();
		return;
	}
	selectedMod = name;
	configHandler->SetString("LastSelectedMod", selectedMod);
	modText->SetText(selectedMod);
	// Runs before ChoiceChanged, so a listener already sees the scripts of the new game.
	UpdateAvailableScripts();
	CleanWindow();
	if (ChoiceChanged)
		ChoiceChanged();
}

void SelectionWidget::SelectMap(const std::string& name)
{
	selectedMap = name;
	configHandler->SetString("LastSelectedMap", selectedMap);
	mapText->SetText(selectedMap);
	UpdateAvailableScripts();
	CleanWindow();
	if (ChoiceChanged)
		ChoiceChanged();
}

void SelectionWidget::SelectScript(const std::string& name)
{
	selectedScript = name;
	configHandler->SetString("LastSelectedScript", selectedScript);
	scriptText->SetText(selectedScript);
	CleanWindow();
}

void SelectionWidget::SelectDemo(const std::string& name)
{
	// Closing first lets the callback open another list. The window's deletion is only queued, so
	// the name remains readable below even if it refers into that window.
	CleanWindow();
	if (demoChosen)
		demoChosen("demos/" + name);
}

void SelectionWidget::SelectSavegame(const std::string& name)
{
	CleanWindow();
	if (saveChosen)
		saveChosen("Saves/" + name);
}

// Clears the pointer at once while the toolkit deletes the window at its next Clean, so a new list
// may open in between. Calling it with no list open does nothing, which the Select methods rely on
// when a script reset has already closed the window.
void SelectionWidget::CleanWindow()
{
	if (openList == nullptr)
		return;
	if (agui::gui != nullptr)
		agui::gui->DiscardElement(openList);
	openList = nullptr;
}

void SelectionWidget::UpdateAvailableScripts()
{
	availableScripts.clear();
	availableScripts.reserve(16);
	AddAIScriptsFromArchive();
	availableScripts.emplace_back(SandboxAI);
	for (const std::string& script : testScripts ? testScripts() : InstalledTestScripts())
		availableScripts.push_back(script);

	// A script the new list lacks, such as an AI that came with the previously chosen game, falls
	// back to the placeholder, and SelectScript saves that too.
	if (std::ranges::find(availableScripts, selectedScript) == availableScripts.end())
		SelectScript(NoScriptSelect);
}

void SelectionWidget::AddAIScriptsFromArchive()
{
	// Needs both a game and a map; with either missing, only the sandbox and the test scripts are
	// offered.
	if (selectedMod == NoModSelect || selectedMap == NoMapSelect)
		return;
	CVFSHandler* vfs = CVFSHandler::GetGlobalInstance();
	if (vfs == nullptr)
		return;

	// Has to live until the loop ends, since the AI descriptions are read through the archives
	// mapped here.
	const ScopedGameMapping mapping(*vfs);
	vfs->AddArchiveWithDeps(selectedMod, false);
	vfs->AddArchiveWithDeps(selectedMap, false);
	for (const CLuaAIImplHandler::InfoItems& ai : CLuaAIImplHandler::GetInstance().LoadInfoItems()) {
		for (const InfoItem& item : ai) {
			if (item.key == "shortName")
				availableScripts.push_back(item.GetValueAsString());
		}
	}
}

std::vector<Option> SelectionWidget::ReadGameOptions()
{
	std::vector<Option> options;
	CVFSHandler* vfs = CVFSHandler::GetGlobalInstance();
	// A game with no known archive gives an empty list here, before any mapping is touched.
	if (selectedMod == NoModSelect || vfs == nullptr || GetAbsFileName(selectedMod).empty())
		return options;
	// Maps the game alone: unlike the AI lookup, the options do not depend on the chosen map.
	const ScopedGameMapping mapping(*vfs);
	vfs->AddArchiveWithDeps(selectedMod, false);
	// A game without options offers none: no file is no fault.
	if (CFileHandler::FileExists("ModOptions.lua", "M"))
		option_parseOptions(options, "ModOptions.lua", "M", "M");
	return options;
}
