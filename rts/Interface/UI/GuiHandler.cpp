/*
 * Turns the commands a selection offers into pages of icons. LoadConfig sets the grid and derives
 * its geometry; LayoutIcons then rebuilds the command list, either from a Lua layout or by filling
 * the grid itself. Icons refer to commands by index, so the two must be rebuilt together, and an
 * armed command is found again by its id afterwards. EnableLuaUI and DisableLuaUI switch between
 * the two kinds of layout and re-read the layout file when the Lua one is gone.
 */
#include "Interface/UI/GuiHandler.h"

#include "Interface/UI/ConfigTextLines.h"
#include "Rendering/GL/myGL.h"
#include "Sim/Units/UnitDef.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/FileSystem/FileHandler.h"
#include "System/Log/ILog.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

CONFIG(bool, MiniMapMarker)
    .contentWritable(true)
    .defaultValue(true)
    .headlessValue(false)
    .description("Whether a spinning marker shows on the map where the minimap pointer points.");
CONFIG(bool, InvertQueueKey)
    .contentWritable(true)
    .defaultValue(false)
    .description("Whether orders are queued unless the queue key is held, instead of only while it is held.");

CGuiHandler* guihandler = nullptr;

namespace {
constexpr int CmdAttack = 20;
// Shared by the "previous" and "next" entries, so an id alone does not tell those two apart.
constexpr int CmdInternal = 60;

std::string Lower(std::string_view s)
{
	std::string out(s);
	// The cast matters: std::tolower is undefined for negative char values.
	for (char& c : out)
		c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
	return out;
}

// Splits at blanks and line ends; empty text gives no words. The views point into the caller's
// text and must not outlive it.
std::vector<std::string_view> Words(std::string_view text)
{
	std::vector<std::string_view> words;
	size_t pos = 0;
	while (true) {
		pos = text.find_first_not_of(" \t\r\n", pos);
		if (pos == std::string_view::npos)
			break;
		const size_t end = std::min(text.find_first_of(" \t\r\n", pos), text.size());
		words.push_back(text.substr(pos, end - pos));
		pos = end;
	}
	return words;
}

// One of "auto", "none" or a slot.
int PageSlot(const std::string& value, int autoSlot, const CGuiHandler& menu)
{
	// Callers pass lower-case text. An invalid slot ends up as -1, the same as "none".
	if (value.empty() || value == "auto")
		return autoSlot;
	if (value == "none")
		return -1;
	return menu.ParseIconSlot(value);
}
} // namespace

CGuiHandler::CGuiHandler(IGuiHandlerPeers& peers, bool autoShowMetal, bool hasStencilBuffer)
    : CInputReceiver(FRONT), autoShowMetal(autoShowMetal), hasStencilBuffer(hasStencilBuffer), peers(peers)
{
	icons.resize(16);
	// The order counts: the layout file only overrides the keys it names, so the defaults must be
	// in place first.
	LoadDefaults();
	LoadLayoutFile();
	if (configHandler != nullptr) {
		miniMapMarker = configHandler->Get<bool>("MiniMapMarker");
		invertQueueKey = configHandler->Get<bool>("InvertQueueKey");
	}
}

CGuiHandler::~CGuiHandler()
{
	if (coneList != 0)
		glDeleteLists(coneList, 1);
}

void CGuiHandler::LoadDefaults()
{
	xIcons = 2;
	yIcons = 8;
	xPos = 0.0f;
	yPos = 0.175f;
	textBorder = 0.003f;
	iconBorder = 0.003f;
	frameBorder = 0.003f;
	xIconSize = 0.06f;
	yIconSize = 0.06f;
	xSelectionPos = 0.018f;
	ySelectionPos = 0.127f;
	frameAlpha = -1.0f;
	textureAlpha = 0.8f;
	dropShadows = true;
	useOptionLEDs = true;
	selectGaps = true;
	selectThrough = false;
	outlineFonts = false;
	attackRect = false;
	newAttackMode = true;
	invColorSelect = true;
	frontByEnds = false;
	menuName.clear();
}

// A missing file leaves the text empty, and LoadConfig still runs, because it is what derives the
// page size, the steps and the frame.
void CGuiHandler::LoadLayoutFile()
{
	std::string text;
	CFileHandler file("ctrlpanel.txt", "rMmeb");
	if (file.FileExists())
		file.LoadStringData(text);
	LoadConfig(text);
}

// Works in two stages. Plain values go straight into their fields through the tables below, while
// slot texts are only collected, since they can be checked only once the final grid size is known.
// A new plain setting needs just a table row.
bool CGuiHandler::LoadConfig(std::string_view text)
{
	struct SInt {
		std::string_view key;
		int CGuiHandler::*field;
	};
	struct SFloat {
		std::string_view key;
		float CGuiHandler::*field;
	};
	struct SFlag {
		std::string_view key;
		bool CGuiHandler::*field;
	};
	static constexpr SInt Ints[] = {{"xicons", &CGuiHandler::xIcons}, {"yicons", &CGuiHandler::yIcons}};
	static constexpr SFloat Floats[] = {
	    {"xiconsize", &CGuiHandler::xIconSize},
	    {"yiconsize", &CGuiHandler::yIconSize},
	    {"xpos", &CGuiHandler::xPos},
	    {"ypos", &CGuiHandler::yPos},
	    {"textborder", &CGuiHandler::textBorder},
	    {"iconborder", &CGuiHandler::iconBorder},
	    {"frameborder", &CGuiHandler::frameBorder},
	    {"xselectionpos", &CGuiHandler::xSelectionPos},
	    {"yselectionpos", &CGuiHandler::ySelectionPos},
	    {"framealpha", &CGuiHandler::frameAlpha},
	    {"texturealpha", &CGuiHandler::textureAlpha},
	};
	static constexpr SFlag Flags[] = {
	    {"outlinefont", &CGuiHandler::outlineFonts},    {"attackrect", &CGuiHandler::attackRect},
	    {"newattackmode", &CGuiHandler::newAttackMode}, {"invcolorselect", &CGuiHandler::invColorSelect},
	    {"frontbyends", &CGuiHandler::frontByEnds},     {"selectgaps", &CGuiHandler::selectGaps},
	    {"dropshadows", &CGuiHandler::dropShadows},     {"useoptionleds", &CGuiHandler::useOptionLEDs},
	    {"selectthrough", &CGuiHandler::selectThrough},
	};

	std::string deadStr, prevStr, nextStr, fillOrderStr;
	ConfigText::ForEachSetting(text, [&](const std::string& key, const std::string& value) {
		for (const SInt& f : Ints)
			if (f.key == key)
				this->*f.field = ConfigText::ReadInt(value);
		for (const SFloat& f : Floats)
			if (f.key == key)
				ConfigText::ReadFloat(value, this->*f.field);
		for (const SFlag& f : Flags)
			if (f.key == key)
				this->*f.field = ConfigText::ReadInt(value) != 0;
		if (key == "deadiconslot")
			deadStr = Lower(value);
		else if (key == "prevpageslot")
			prevStr = Lower(value);
		else if (key == "nextpageslot")
			nextStr = Lower(value);
		else if (key == "fillorder")
			fillOrderStr = Lower(value);
	});

	// A huge grid would make every layout walk millions of empty icons; no screen shows
	// more than about a hundred icons a page.
	xIcons = std::clamp(xIcons, 2, MaxIconsPerPage / 2);
	// xIcons is at most 50 here, so the upper bound is never below 2. A 30 by 10 grid becomes 30
	// by 3, because 100 / 30 is 3.
	yIcons = std::clamp(yIcons, 2, MaxIconsPerPage / xIcons);
	xIconSize = std::max(xIconSize, 0.01f);
	yIconSize = std::max(yIconSize, 0.01f);
	iconBorder = std::max(iconBorder, 0.0f);
	frameBorder = std::max(frameBorder, 0.0f);

	// From here on the sizes are final. With the defaults a page has 16 icons, a step is 0.066 and
	// the frame spans 0.138 by 0.534.
	iconsPerPage = xIcons * yIcons;
	xIconStep = xIconSize + 2.0f * iconBorder;
	yIconStep = yIconSize + 2.0f * iconBorder;
	buttonBox = {xPos, yPos, xPos + 2.0f * frameBorder + static_cast<float>(xIcons) * xIconStep,
	             yPos + 2.0f * frameBorder + static_cast<float>(yIcons) * yIconStep};

	deadIconSlot = deadStr.empty() ? -1 : ParseIconSlot(deadStr);
	prevPageSlot = PageSlot(prevStr, iconsPerPage - 2, *this);
	nextPageSlot = PageSlot(nextStr, iconsPerPage - 1, *this);

	// The page number goes into the dead slot if there is one, else midway between the two page
	// buttons when their slot numbers differ by 1 or by one row. In the default grid these are
	// slots 14 and 15.
	if (deadIconSlot >= 0) {
		pageNumberPos = SlotCentre(deadIconSlot);
	} else if (prevPageSlot >= 0 && nextPageSlot >= 0 &&
	           (std::abs(prevPageSlot - nextPageSlot) == 1 || std::abs(prevPageSlot - nextPageSlot) == xIcons)) {
		const auto [px, py] = SlotCentre(prevPageSlot);
		const auto [nx, ny] = SlotCentre(nextPageSlot);
		pageNumberPos = {(px + nx) * 0.5f, (py + ny) * 0.5f};
	} else {
		pageNumberPos = {-1.0f, -1.0f};
	}

	ParseFillOrder(fillOrderStr);
	return true;
}

// Slots run row by row from the top left, while y grows upwards, so rows are subtracted from the
// top edge y2.
std::pair<float, float> CGuiHandler::SlotCentre(int slot) const
{
	const float col = static_cast<float>(slot % xIcons);
	const float row = static_cast<float>(slot / xIcons);
	return {buttonBox.x1 + frameBorder + iconBorder + xIconSize * 0.5f + col * xIconStep,
	        buttonBox.y2 - (frameBorder + iconBorder + yIconSize * 0.5f + row * yIconStep)};
}

// Checks against the current grid, so xIcons and yIcons must be set first. In a grid two columns
// wide "b1" is row 1, column 1, hence slot 1 * 2 + 1 = 3.
int CGuiHandler::ParseIconSlot(std::string_view text) const
{
	if (text.empty())
		return -1;
	const char rowChar = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
	if (rowChar < 'a' || rowChar > 'z')
		return -1;
	const int row = rowChar - 'a';
	if (row >= yIcons)
		return -1;
	const std::string rest(text.substr(1));
	char* end = nullptr;
	const long col = std::strtol(rest.c_str(), &end, 10);
	if (end == rest.c_str() || col < 0 || col >= xIcons)
		return -1;
	return row * xIcons + static_cast<int>(col);
}

// Starts from the plain order 0, 1, 2 and so on, and replaces it only if the text names each slot
// of the page exactly once. A wrong count, a bad slot or a duplicate keeps the plain order, so the
// result is always a permutation that LayoutIcons can index with.
void CGuiHandler::ParseFillOrder(std::string_view text)
{
	iconFillOrder.resize(static_cast<size_t>(iconsPerPage));
	for (int i = 0; i < iconsPerPage; ++i)
		iconFillOrder[static_cast<size_t>(i)] = i;

	const std::vector<std::string_view> words = Words(text);
	if (static_cast<int>(words.size()) != iconsPerPage)
		return;
	std::vector<int> order;
	std::set<int> seen;
	for (const std::string_view word : words) {
		const int slot = ParseIconSlot(word);
		if (slot < 0 || !seen.insert(slot).second)
			return;
		order.push_back(slot);
	}
	iconFillOrder = std::move(order);
}

// Only grows, at least doubling: 16 icons asked to hold 20 become 32. Entries past iconsCount may
// be left from an earlier layout, so loops must stop at iconsCount.
void CGuiHandler::ResizeIconArray(size_t n)
{
	if (icons.size() < n)
		icons.resize(std::max(n, icons.size() * 2));
}

bool CGuiHandler::ReloadConfigFromFile(const std::string& name)
{
	const std::string fileName = name.empty() ? "ctrlpanel.txt" : name;
	std::string text;
	CFileHandler file(fileName, "rMmeb");
	if (file.FileExists())
		file.LoadStringData(text);
	LOG_L(L_NOTICE, "Reloading GUI config from file: %s", fileName.c_str());
	return ReloadConfigFromString(text);
}

bool CGuiHandler::ReloadConfigFromString(std::string_view text)
{
	// Keys the text leaves out keep their current values, not the defaults. The page is reset
	// because the old number may not exist in the new grid.
	LoadConfig(text);
	activePage = 0;
	peers.SetCommandPage(0);
	LayoutIcons(false);
	return true;
}

// Changes the type of the attack command so that it can also be dragged out: over a rectangle with
// attackRect set, over an area otherwise.
void CGuiHandler::ConvertCommands(std::vector<SCommandDescription>& list) const
{
	if (!newAttackMode)
		return;
	for (SCommandDescription& cd : list) {
		if (cd.id == CmdAttack && cd.type == SCommandDescription::ICON_UNIT_OR_MAP)
			cd.type = attackRect ? SCommandDescription::ICON_UNIT_OR_RECTANGLE : SCommandDescription::ICON_UNIT_OR_AREA;
	}
}

// The order is relied on: LayoutIcons refers to these two as entries n and n + 1.
void CGuiHandler::AppendPrevAndNext(std::vector<SCommandDescription>& list)
{
	SCommandDescription prev;
	prev.id = CmdInternal;
	prev.type = SCommandDescription::PREV;
	prev.action = "prevmenu";
	prev.tooltip = "Previous menu";
	list.push_back(prev);

	SCommandDescription next;
	next.id = CmdInternal;
	next.type = SCommandDescription::NEXT;
	next.action = "nextmenu";
	next.tooltip = "Next menu";
	list.push_back(next);
}

void CGuiHandler::PlaceIcon(IconInfo& icon, int slot, int columns) const
{
	const float col = static_cast<float>(slot % columns);
	const float row = static_cast<float>(slot / columns);
	icon.visual.x1 = buttonBox.x1 + frameBorder + iconBorder + col * xIconStep;
	icon.visual.x2 = icon.visual.x1 + xIconSize;
	icon.visual.y1 = buttonBox.y2 - (frameBorder + iconBorder + row * yIconStep);
	icon.visual.y2 = icon.visual.y1 - yIconSize;
	// Without selectGaps the click box grows past the border by 0.0005 on every side, so
	// neighbours overlap slightly and no dead strip is left between them.
	const float g = selectGaps ? 0.0f : iconBorder + 0.0005f;
	icon.selection = {icon.visual.x1 - g, icon.visual.y1 + g, icon.visual.x2 + g, icon.visual.y2 - g};
}

// Reads inCommand, commands and icons as they stand, so LayoutIcons has to call it before it
// disarms the command and clears the list.
int CGuiHandler::FindInCommandPage() const
{
	if (!IsValidIndex(inCommand))
		return -1;
	for (int i = 0; i < iconsCount && i < static_cast<int>(icons.size()); ++i) {
		if (icons[static_cast<size_t>(i)].commandsID == inCommand)
			return i / iconsPerPage;
	}
	return -1;
}

// Remembers the tracked command, empties the list, lets LuaUI lay out the icons if it can, and
// otherwise fills the grid in this method. In both cases RevertToCmdDesc then looks the tracked
// command up in the new list.
void CGuiHandler::LayoutIcons(bool forceLayout)
{
	// The armed command, or the default one a right press remembered, must survive the
	// rebuild: its description is kept and looked up again afterwards.
	const bool useDefault = inCommand < 0 && defaultCmdMemory >= 0 && peers.IsRightPressOfMenu(*this);
	const int tracked = useDefault ? defaultCmdMemory : inCommand;
	std::optional<SCommandDescription> trackedDesc;
	bool samePage = false;
	if (IsValidIndex(tracked)) {
		// A copy, since the list it comes from is cleared below.
		trackedDesc = commands[static_cast<size_t>(tracked)];
		samePage = activePage == FindInCommandPage();
		forceLayout = forceLayout && !samePage;
	}

	// Done while the old list still exists, so the peers hear that nothing is armed before the
	// indices lose their meaning.
	if (inCommand >= 0)
		SetActiveCommandIndex(-1);
	defaultCmdMemory = -1;
	forceLayoutUpdate = false;
	commands.clear();

	if (peers.LuaUIExists() && peers.LuaUIHasLayout()) {
		if (LayoutCustomIcons(forceLayout)) {
			if (trackedDesc)
				RevertToCmdDesc(*trackedDesc, useDefault, samePage);
			return;
		}
		// LuaUI is not freed while one of its own call-ins is running; the layout is given up
		// instead.
		if (peers.LuaUIInCallIn()) {
			LOG_L(L_WARNING, "[GUIHandler] can not load default GUI from a LuaUI callin");
			return;
		}
		peers.FreeLuaUI();
		// A Lua layout may have overwritten the page size and the frame, so both are derived again
		// before the grid is filled.
		LoadLayoutFile();
	}

	SMenuCommands available = peers.GetAvailableCommands();
	ConvertCommands(available.commands);
	std::vector<SCommandDescription> hidden;
	for (SCommandDescription& cd : available.commands)
		(cd.hidden ? hidden : commands).push_back(std::move(cd));

	const int n = static_cast<int>(commands.size());
	// The page button slots are kept free even when one page is enough. In the default grid 14
	// slots remain, so 14 commands need one page and 20 need (20 + 13) / 14 = 2.
	const int reserved = (deadIconSlot >= 0) + (prevPageSlot >= 0) + (nextPageSlot >= 0);
	const int freeSlots = iconsPerPage - reserved;
	const int pages = (n == 0 || freeSlots <= 0) ? 0 : (n + freeSlots - 1) / freeSlots;
	iconsCount = iconsPerPage * pages;
	maxPage = std::max(0, pages - 1);
	ResizeIconArray(static_cast<size_t>(iconsCount));

	const int prevRef = (pages > 1) ? n : -1;
	const int nextRef = (pages > 1) ? n + 1 : -1;
	int k = 0;
	// Walks each page in fill order and hands out commands until they run out. With 20 commands in
	// the default grid, icons 0 to 13 show commands 0 to 13, icons 16 to 21 show 14 to 19, and the
	// page buttons on both pages refer to entries 20 and 21.
	for (int j = 0; j < iconsCount; ++j) {
		const int base = j - (j % iconsPerPage);
		const int index = base + iconFillOrder[static_cast<size_t>(j % iconsPerPage)];
		const int slot = index % iconsPerPage;
		IconInfo& icon = icons[static_cast<size_t>(index)];
		int ref = -1;
		if (slot == deadIconSlot)
			ref = -1;
		else if (slot == nextPageSlot)
			ref = nextRef;
		else if (slot == prevPageSlot)
			ref = prevRef;
		else if (k < n)
			ref = k++;
		icon.commandsID = ref;
		if (ref < 0)
			icon.selection = {-1.0f, -1.0f, -1.0f, -1.0f};
		else
			PlaceIcon(icon, slot, xIcons);
	}

	// Must come before the hidden commands, or prevRef and nextRef would point at the wrong
	// entries.
	if (pages > 1)
		AppendPrevAndNext(commands);
	for (SCommandDescription& cd : hidden)
		commands.push_back(std::move(cd));

	if (trackedDesc) {
		RevertToCmdDesc(*trackedDesc, useDefault, samePage);
		// RevertToCmdDesc may have changed the page, so the limit is applied after it.
		activePage = std::min(maxPage, activePage);
	} else {
		activePage = std::min(maxPage, forceLayout ? available.commandPage : activePage);
	}
}

// Asks LuaUI for a layout, checks it and builds the list and the icon positions in local
// variables. Members change only after the last check that can refuse, so a false return leaves
// the grid as it was.
bool CGuiHandler::LayoutCustomIcons(bool forceLayout)
{
	SMenuCommands available = peers.GetAvailableCommands();
	std::vector<SCommandDescription>& copy = available.commands;
	if (!copy.empty()) {
		ConvertCommands(copy);
		AppendPrevAndNext(copy);
	}

	SLuaMenuLayout layout;
	layout.xIcons = xIcons;
	layout.yIcons = yIcons;
	if (!peers.LuaUILayoutButtons(copy, layout))
		return false;

	// Counts and positions come from a script: a thousand-column grid or an icon at
	// position two billion would allocate without bound.
	if (layout.xIcons < 2 || layout.yIcons < 2 || layout.xIcons > MaxIconsPerPage || layout.yIcons > MaxIconsPerPage ||
	    layout.xIcons * layout.yIcons > MaxIconsPerPage) {
		LOG_L(L_ERROR, "[GUIHandler::%s] bad xIcons or yIcons (%i, %i)", "LayoutCustomIcons", layout.xIcons,
		      layout.yIcons);
		return false;
	}

	// These indices refer to the list LuaUI was given. All later ones refer to the list after
	// removal: if entry 1 of 5 is removed, old entry 2 becomes 1 and the first custom command is
	// 4.
	std::set<int> removed;
	for (const int index : layout.removeCmds) {
		if (index < 0 || index >= static_cast<int>(copy.size())) {
			LOG_L(L_ERROR, "[GUIHandler::%s] skipping bad removeCmd (%i)", "LayoutCustomIcons", index);
			continue;
		}
		removed.insert(index);
	}
	std::vector<SCommandDescription> list;
	for (int i = 0; i < static_cast<int>(copy.size()); ++i)
		if (removed.count(i) == 0)
			list.push_back(std::move(copy[static_cast<size_t>(i)]));
	for (SCommandDescription& cd : layout.customCmds)
		list.push_back(std::move(cd));
	// Every command starts hidden; the icon loop below shows those that get a button.
	for (SCommandDescription& cd : list)
		cd.hidden = true;

	const auto valid = [&](int index, const char* what) {
		if (index >= 0 && index < static_cast<int>(list.size()))
			return true;
		LOG_L(L_ERROR, "[GUIHandler::%s] skipping bad %s (%i)", "LayoutCustomIcons", what, index);
		return false;
	};
	for (const int index : layout.onlyTextureCmds)
		if (valid(index, "onlyTexture"))
			list[static_cast<size_t>(index)].onlyTexture = true;
	for (const SLuaMenuLayout::SText& t : layout.reTextureCmds)
		if (valid(t.cmdIndex, "reTexture"))
			list[static_cast<size_t>(t.cmdIndex)].iconname = t.text;
	for (const SLuaMenuLayout::SText& t : layout.reNamedCmds)
		if (valid(t.cmdIndex, "reNamed"))
			list[static_cast<size_t>(t.cmdIndex)].name = t.text;
	for (const SLuaMenuLayout::SText& t : layout.reTooltipCmds)
		if (valid(t.cmdIndex, "reTooltip"))
			list[static_cast<size_t>(t.cmdIndex)].tooltip = t.text;
	for (const SLuaMenuLayout::SParams& p : layout.reParamsCmds) {
		if (!valid(p.cmdIndex, "reParams"))
			continue;
		std::vector<std::string>& params = list[static_cast<size_t>(p.cmdIndex)].params;
		// Replaces existing parameters only; the list is never lengthened.
		for (const auto& [number, text] : p.params)
			if (number >= 0 && number < static_cast<int>(params.size()))
				params[static_cast<size_t>(number)] = text;
	}

	// The button list in ascending order of position.
	const std::map<int, int> buttons(layout.buttonList.begin(), layout.buttonList.end());
	std::vector<int> iconList;
	for (const auto& [pos, cmdIndex] : buttons) {
		// Positions are distinct and ascending, so this skips just the negative ones. Gaps are
		// filled with -1: buttons at 0 and 3 give four entries with two blanks between them.
		if (pos < static_cast<int>(iconList.size()))
			continue;
		if (pos > MaxLuaIconPosition) {
			LOG_L(L_ERROR, "[GUIHandler::%s] bad xIcons or yIcons (%i, %i)", "LayoutCustomIcons", layout.xIcons,
			      layout.yIcons);
			return false;
		}
		iconList.resize(static_cast<size_t>(pos), -1);
		iconList.push_back(cmdIndex);
	}

	const int perPage = layout.xIcons * layout.yIcons;
	// Rounds up: 17 positions on a page of 16 make two pages.
	const int pages = (static_cast<int>(iconList.size()) + perPage - 1) / perPage;
	iconsPerPage = perPage;
	iconsCount = perPage * pages;
	ResizeIconArray(static_cast<size_t>(iconsCount));
	// Set before the icon loop, because PlaceIcon measures from this frame. Icon size and borders
	// still come from the layout file.
	buttonBox = {xPos, yPos, xPos + 2.0f * frameBorder + static_cast<float>(layout.xIcons) * xIconStep,
	             yPos + 2.0f * frameBorder + static_cast<float>(layout.yIcons) * yIconStep};

	for (int k = 0; k < iconsCount; ++k) {
		IconInfo& icon = icons[static_cast<size_t>(k)];
		const int cmdIndex = (k < static_cast<int>(iconList.size())) ? iconList[static_cast<size_t>(k)] : -1;
		if (cmdIndex >= 0 && cmdIndex < static_cast<int>(list.size())) {
			icon.commandsID = cmdIndex;
			list[static_cast<size_t>(cmdIndex)].hidden = false;
			PlaceIcon(icon, k % perPage, layout.xIcons);
		} else {
			icon.commandsID = -1;
			icon.selection = {-1.0f, -1.0f, -1.0f, -1.0f};
		}
	}

	// Moved only now, since the loop above still clears hidden flags in the list.
	commands = std::move(list);
	maxPage = pages - 1;
	xIcons = layout.xIcons;
	yIcons = layout.yIcons;
	menuName = layout.menuName;
	activePage = std::min(maxPage, forceLayout ? available.commandPage : activePage);
	return true;
}

// Matches by id, as indices do not survive a rebuild. A default command only has its first match
// remembered. An armed one is armed again at its last match, and if it was on the shown page
// before, the page follows it to its new place.
void CGuiHandler::RevertToCmdDesc(const SCommandDescription& cmdDesc, bool isDefaultCommand, bool samePage)
{
	int lastMatch = -1;
	for (int a = 0; a < static_cast<int>(commands.size()); ++a) {
		if (commands[static_cast<size_t>(a)].id != cmdDesc.id)
			continue;
		if (isDefaultCommand) {
			defaultCmdMemory = a;
			return;
		}
		lastMatch = a;
		if (!samePage)
			continue;
		for (int ii = 0; ii < iconsCount && ii < static_cast<int>(icons.size()); ++ii) {
			if (icons[static_cast<size_t>(ii)].commandsID != a)
				continue;
			activePage = std::min(maxPage, ii / iconsPerPage);
			peers.SetCommandPage(activePage);
		}
	}
	if (lastMatch >= 0 && lastMatch != inCommand)
		SetActiveCommandIndex(lastMatch);
}

// An index outside the list is stored as it is, but the peers are told that no command is active.
// The index is stored before they are called, so they see the new state.
void CGuiHandler::SetActiveCommandIndex(int index)
{
	if (index == inCommand)
		return;
	inCommand = index;
	const SCommandDescription* cd = IsValidIndex(index) ? &commands[static_cast<size_t>(index)] : nullptr;
	SetShowingMetal(cd);
	peers.ActiveCommandChanged(cd);
}

void CGuiHandler::SetShowingMetal(const SCommandDescription* cmdDesc)
{
	if (!autoShowMetal)
		return;
	// Static, so the message is logged once per program run, not once per menu.
	static bool warned = false;
	if (!warned) {
		warned = true;
		LOG_L(L_DEPRECATED, "AutoShowMetal is deprecated. Please enable manually from lua instead (see the issue "
		                    "tracker's entry on automatic metal views)");
	}
	if (cmdDesc == nullptr) {
		if (peers.IsShowingMetal())
			peers.SetShowingMetal(false);
		return;
	}
	// Build commands carry the negated unit definition id: -42 means definition 42. Widening
	// before negating keeps the most negative id from overflowing.
	const UnitDef* def = (cmdDesc->type == SCommandDescription::ICON_BUILDING && cmdDesc->id < 0)
	                         ? peers.GetUnitDef(-static_cast<int64_t>(cmdDesc->id))
	                         : nullptr;
	const bool extractor = def != nullptr && def->extractsMetal > 0.0f;
	// The view is switched only when its state has to change.
	if (peers.IsShowingMetal()) {
		if (!extractor)
			peers.SetShowingMetal(false);
	} else if (extractor) {
		peers.SetShowingMetal(true);
	}
}

// With enableCommand set, a LuaUI that already exists is refused; without it, it is reloaded.
// Inside a call-in the reload is only queued, so true then means accepted, not done.
bool CGuiHandler::EnableLuaUI(bool enableCommand)
{
	if (peers.LuaUIExists()) {
		if (enableCommand) {
			LOG_L(L_WARNING, "[GUIHandler] LuaUI is already enabled");
			return false;
		}
		if (peers.LuaUIInCallIn()) {
			peers.QueueLuaUIAction(0);
			return true;
		}
	}
	LOG_L(L_NOTICE, "[GUIHandler] Reloading LuaUI/RmlGui");
	peers.FreeLuaUI();
	peers.ReloadLuaUI();
	if (peers.LuaUIExists()) {
		LayoutIcons(false);
		return true;
	}
	LOG_L(L_WARNING, "[GUIHandler] loading LuaUI failed; using default config");
	LoadLayoutFile();
	return false;
}

// Inside a call-in the unloading is queued and true returned at once. Otherwise the layout file is
// applied again, and with layoutIcons false the caller has to rebuild the icons itself.
bool CGuiHandler::DisableLuaUI(bool layoutIcons)
{
	if (!peers.LuaUIExists()) {
		LOG_L(L_WARNING, "[GUIHandler] LuaUI is already disabled");
		return false;
	}
	if (peers.LuaUIInCallIn()) {
		peers.QueueLuaUIAction(1);
		return true;
	}
	peers.FreeLuaUI();
	if (peers.LuaUIExists()) {
		LOG_L(L_WARNING, "[GUIHandler] disabling LuaUI failed");
		return false;
	}
	LoadLayoutFile();
	if (layoutIcons)
		LayoutIcons(false);
	return true;
}
