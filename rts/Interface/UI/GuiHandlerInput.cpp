// The menu's side of the mouse and the keyboard: hit tests, presses and
// releases, hotkeys, the menu's own actions, custom command scripts, the
// per-frame update, the cursor and the tooltips.
#include "Interface/UI/GuiHandler.h"

#include "Records/Keys/KeyInput.h"
#include "System/Log/ILog.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {
constexpr int EscapeKey = 27;
constexpr int ModMasks = KeyInput::ShiftMask | KeyInput::CtrlMask | KeyInput::AltMask | KeyInput::GuiMask;

/// The modifier bits held now, exactly.
int SavedModifiers()
{
	int held = 0;
	for (int bit = 1; bit <= ModMasks; bit <<= 1) {
		if ((ModMasks & bit) != 0 && KeyInput::GetKeyModState(bit))
			held |= bit;
	}
	return held;
}

/// Puts the modifier bits back when it goes, also when an action throws.
class CModifierGuard {
public:
	CModifierGuard() : saved(SavedModifiers()) {}
	~CModifierGuard()
	{
		KeyInput::SetKeyModState(ModMasks & ~saved, false);
		KeyInput::SetKeyModState(saved, true);
	}
	CModifierGuard(const CModifierGuard&) = delete;
	CModifierGuard& operator=(const CModifierGuard&) = delete;

private:
	int saved;
};

std::string Lowercase(std::string s)
{
	for (char& c : s)
		c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
	return s;
}

bool IsQueuedArgument(const std::string& extra)
{
	return extra.size() > 5 && extra.find("queued") != std::string::npos;
}

/// The options a build or stockpile key's argument asks for.
uint8_t BuildKeyOptions(const std::string& extra)
{
	static constexpr std::pair<const char*, uint8_t> Options[] = {
	    {"+5", SHIFT_KEY},
	    {"+20", CONTROL_KEY},
	    {"+100", CONTROL_KEY | SHIFT_KEY},
	    {"-1", RIGHT_MOUSE_KEY},
	    {"-5", RIGHT_MOUSE_KEY | SHIFT_KEY},
	    {"-20", RIGHT_MOUSE_KEY | CONTROL_KEY},
	    {"-100", RIGHT_MOUSE_KEY | CONTROL_KEY | SHIFT_KEY},
	};
	for (const auto& [text, options] : Options) {
		if (extra == text)
			return options;
	}
	return 0;
}

bool ArmsOnMap(int type)
{
	switch (type) {
	case SCommandDescription::ICON_MAP:
	case SCommandDescription::ICON_AREA:
	case SCommandDescription::ICON_UNIT:
	case SCommandDescription::ICON_UNIT_OR_MAP:
	case SCommandDescription::ICON_FRONT:
	case SCommandDescription::ICON_UNIT_OR_AREA:
	case SCommandDescription::ICON_UNIT_FEATURE_OR_AREA:
	case SCommandDescription::ICON_BUILDING:
	case SCommandDescription::ICON_UNIT_OR_RECTANGLE:
		return true;
	default:
		return false;
	}
}

int customCommandDepth = 0;
} // namespace

std::pair<float, float> CGuiHandler::ToView(int x, int y) const
{
	const SReceiverViewGeometry view = peers.GetViewGeometry();
	if (view.sizeX <= 0 || view.sizeY <= 0)
		return {-1.0f, -1.0f};
	return {static_cast<float>(x - view.posX) / static_cast<float>(view.sizeX),
	        static_cast<float>(view.sizeY + view.posY - y) / static_cast<float>(view.sizeY)};
}

int CGuiHandler::IconAtPos(int x, int y) const
{
	const auto [fx, fy] = ToView(x, y);
	if (fx < buttonBox.x1 || fx > buttonBox.x2 || fy < buttonBox.y1 || fy > buttonBox.y2)
		return -1;
	const int row = std::clamp(static_cast<int>((buttonBox.y2 - frameBorder - fy) / yIconStep), 0, yIcons - 1);
	const int col = std::clamp(static_cast<int>((fx - (buttonBox.x1 + frameBorder)) / xIconStep), 0, xIcons - 1);
	const int index = iconsPerPage * activePage + xIcons * row + col;
	if (index < 0 || index >= iconsCount || index >= static_cast<int>(icons.size()))
		return -1;
	const TRectangle<float>& sel = icons[static_cast<size_t>(index)].selection;
	if (fx > sel.x1 && fx < sel.x2 && fy > sel.y2 && fy < sel.y1)
		return index;
	return -1;
}

bool CGuiHandler::AboveGui(int x, int y) const
{
	if (iconsCount <= 0)
		return false;
	if (!selectThrough) {
		const auto [fx, fy] = ToView(x, y);
		return fx > buttonBox.x1 && fx < buttonBox.x2 && fy > buttonBox.y1 && fy < buttonBox.y2;
	}
	return IconAtPos(x, y) >= 0;
}

bool CGuiHandler::IsAbove(int x, int y)
{
	return AboveGui(x, y);
}

int CGuiHandler::GetIconPosCommand(int slot) const
{
	if (slot < 0)
		return -1;
	const int index = slot + activePage * iconsPerPage;
	if (index >= iconsCount || index >= static_cast<int>(icons.size()))
		return -1;
	return icons[static_cast<size_t>(index)].commandsID;
}

bool CGuiHandler::MousePress(int x, int y, int button)
{
	if (button != 1 && button != 3 && button != -1 && button != -3)
		return false;
	if (button > 0) {
		if (AboveGui(x, y)) {
			activeMousePress = true;
			if (iconPressCommand == -1 && !peers.IsGuiHidden()) {
				if (const int icon = IconAtPos(x, y); icon >= 0)
					iconPressCommand = icons[static_cast<size_t>(icon)].commandsID;
			}
			if (button == 3) {
				defaultCmdMemory = -1;
				SetActiveCommandIndex(-1);
			}
			return true;
		}
		if (peers.IsAboveMiniMap(x, y))
			return false;
	} else {
		button = -button;
		activeMousePress = true;
	}

	if (inCommand < 0) {
		if (button != 3)
			return false;
		activeMousePress = true;
		const SPointerRay ray = peers.GetPointerRay();
		defaultCmdMemory = GetDefaultCommand(x, y, ray.pos, ray.dir);
		return true;
	}
	if (invertQueueKey && button == 3 && !peers.GetButtonPress(1).pressed) {
		SetActiveCommandIndex(-1);
		needShift = false;
		return false;
	}
	activeMousePress = true;
	return true;
}

void CGuiHandler::MouseRelease(int x, int y, int button)
{
	const SPointerRay ray = peers.GetPointerRay();
	MouseRelease(x, y, button, ray.pos, ray.dir);
}

void CGuiHandler::MouseRelease(int x, int y, int button, const float3& rayStart, const float3& rayDir)
{
	if (button != 1 && button != 3 && button != -1 && button != -3)
		return;
	explicitCommand = inCommand;
	const int pressCommand = iconPressCommand;
	iconPressCommand = -1;
	if (!activeMousePress)
		return;
	activeMousePress = false;

	if (!invertQueueKey && needShift && !KeyInput::GetKeyModState(KeyInput::ShiftMask)) {
		SetActiveCommandIndex(-1);
		needShift = false;
	}

	int iconCmd = -1;
	if (button < 0) {
		button = -button;
	} else if (!peers.IsGuiHidden()) {
		const int icon = IconAtPos(x, y);
		if (icon >= 0 && icons[static_cast<size_t>(icon)].commandsID == pressCommand)
			iconCmd = pressCommand;
	}

	if (iconCmd < 0 && button == 3) {
		if (defaultCmdMemory != inCommand)
			SetActiveCommandIndex(defaultCmdMemory);
		defaultCmdMemory = -1;
	} else if (IsValidIndex(iconCmd)) {
		SetActiveCommand(iconCmd, button == 3);
		return;
	}

	const Command c = GetCommand(x, y, button, false, rayStart, rayDir);
	if (c.GetID() == FailedCommandID) {
		peers.PlayFailedSound();
		return;
	}
	if (c.GetID() != CMD_STOP) {
		GiveCommand(c, true);
		lastKeySet.Reset();
	}
	FinishCommand(button);
}

void CGuiHandler::FinishCommand(int button)
{
	if (button == 1 && (KeyInput::GetKeyModState(KeyInput::ShiftMask) || invertQueueKey)) {
		needShift = true;
		return;
	}
	SetActiveCommandIndex(-1);
}

void CGuiHandler::CancelActiveCommand()
{
	activeMousePress = false;
	SetActiveCommandIndex(-1);
}

bool CGuiHandler::KeyPressed(int keyCode, int /*scanCode*/, bool /*isRepeat*/)
{
	if (keyCode == EscapeKey) {
		if (activeMousePress) {
			activeMousePress = false;
			SetActiveCommandIndex(-1);
			return true;
		}
		if (inCommand >= 0) {
			SetActiveCommandIndex(-1);
			return true;
		}
	}

	const CKeySet ks(keyCode, CKeySet::KeyCodeType);
	int tick = 0;
	if (inCommand < 0 || lastKeySet.Key() < 0) {
		curKeyCommand = 0;
		lastKeySet.Reset();
	} else if (!ks.IsPureModifier() && ks.Key() == lastKeySet.Key() && ks.Mod() == lastKeySet.Mod() &&
	           ks.Type() == lastKeySet.Type()) {
		tick = ++curKeyCommand;
	}

	// A copy: an armed command's action may rebind keys or re-lay the menu out.
	const std::vector<Action> actions = peers.GetLastActionList();
	const size_t n = actions.size();
	for (size_t j = 0; j < n; ++j) {
		const size_t index = (static_cast<size_t>(tick) + j) % n;
		if (SetActiveCommand(actions[index], ks, index))
			return true;
	}
	return false;
}

bool CGuiHandler::KeyReleased(int /*keyCode*/, int /*scanCode*/)
{
	return false;
}

void CGuiHandler::CycleMode(SCommandDescription& cd, int newMode, uint8_t options)
{
	cd.params[0] = std::to_string(newMode);
	GiveCommand(Command(cd.id, options, static_cast<float>(newMode)), true);
	forceLayoutUpdate = true;
}

bool CGuiHandler::SetActiveCommand(int cmdIndex, bool rightMouseButton)
{
	if (cmdIndex >= static_cast<int>(commands.size()))
		return false;
	if (cmdIndex < 0) {
		defaultCmdMemory = -1;
		needShift = false;
		activeMousePress = false;
		SetActiveCommandIndex(-1);
		return true;
	}
	SCommandDescription& cd = commands[static_cast<size_t>(cmdIndex)];
	if (cd.disabled)
		return false;
	lastKeySet.Reset();

	switch (cd.type) {
	case SCommandDescription::PREV: {
		activePage = (activePage <= 0) ? maxPage : activePage - 1;
		peers.SetCommandPage(activePage);
		return true;
	}
	case SCommandDescription::NEXT: {
		activePage = (activePage >= maxPage) ? 0 : activePage + 1;
		peers.SetCommandPage(activePage);
		return true;
	}
	case SCommandDescription::ICON: {
		Command c(cd.id, (cd.id == CMD_STOP) ? 0 : CreateOptions(rightMouseButton));
		if (invertQueueKey && (cd.id == CMD_STOCKPILE || cd.id < 0))
			c.SetOpts(c.GetOpts() ^ SHIFT_KEY);
		GiveCommand(c, true);
		return true;
	}
	case SCommandDescription::ICON_MODE: {
		// A mode command without mode names has nothing to switch to.
		if (cd.params.size() < 2)
			return true;
		int newMode = std::atoi(cd.params[0].c_str()) + 1;
		if (newMode < 0 || newMode >= static_cast<int>(cd.params.size()) - 1)
			newMode = 0;
		CycleMode(cd, newMode, CreateOptions(rightMouseButton));
		return true;
	}
	case SCommandDescription::CUSTOM: {
		const std::vector<std::string> script = cd.params;
		RunCustomCommands(script, rightMouseButton);
		return true;
	}
	default:
		break;
	}
	if (ArmsOnMap(cd.type) || cd.type == SCommandDescription::NUMBER) {
		if (inCommand != cmdIndex)
			SetActiveCommandIndex(cmdIndex);
		activeMousePress = false;
	}
	return true;
}

bool CGuiHandler::SetActiveCommand(const Action& action, const CKeySet& keySet, size_t actionIndex)
{
	if (ProcessLocalActions(action))
		return true;

	int iconCmd = -1;
	if (action.command == "iconpos") {
		const int slot = ParseIconSlot(action.extra);
		if (slot >= 0)
			iconCmd = GetIconPosCommand(slot);
	}
	int a = 0;
	for (; a < static_cast<int>(commands.size()); ++a) {
		const SCommandDescription& cd = commands[static_cast<size_t>(a)];
		if (!cd.disabled && (a == iconCmd || cd.action == action.command))
			break;
	}
	if (a >= static_cast<int>(commands.size()))
		return false;

	SCommandDescription& cd = commands[static_cast<size_t>(a)];
	const bool buildOrStockpile = cd.id < 0 || cd.id == CMD_STOCKPILE;
	if (!cd.hidden && ((cd.type == SCommandDescription::ICON && buildOrStockpile) ||
	                   cd.type == SCommandDescription::ICON_MODE || cd.type == SCommandDescription::ICON_BUILDING)) {
		for (int ii = 0; ii < iconsCount && ii < static_cast<int>(icons.size()); ++ii) {
			if (icons[static_cast<size_t>(ii)].commandsID != a)
				continue;
			activePage = std::min(maxPage, ii / iconsPerPage);
			peers.SetCommandPage(activePage);
		}
	}

	switch (cd.type) {
	case SCommandDescription::ICON: {
		const uint8_t options =
		    buildOrStockpile ? BuildKeyOptions(action.extra) : (IsQueuedArgument(action.extra) ? SHIFT_KEY : 0);
		GiveCommand(Command(cd.id, options), true);
		break;
	}
	case SCommandDescription::ICON_MODE: {
		if (cd.params.size() < 2)
			break;
		int newMode = (!action.extra.empty() && iconCmd == -1) ? std::atoi(action.extra.c_str())
		                                                       : std::atoi(cd.params[0].c_str()) + 1;
		if (newMode < 0 || newMode > static_cast<int>(cd.params.size()) - 2)
			newMode = 0;
		CycleMode(cd, newMode, 0);
		break;
	}
	case SCommandDescription::NUMBER: {
		if (action.extra.empty()) {
			curKeyCommand = static_cast<int>(actionIndex);
			lastKeySet = keySet;
			SetActiveCommandIndex(a);
			break;
		}
		const float minV = cd.params.empty() ? 0.0f : static_cast<float>(std::atof(cd.params[0].c_str()));
		const float maxV = (cd.params.size() < 2) ? 100.0f : static_cast<float>(std::atof(cd.params[1].c_str()));
		const float value = std::clamp(static_cast<float>(std::atof(action.extra.c_str())), minV, maxV);
		GiveCommand(Command(cd.id, IsQueuedArgument(action.extra) ? SHIFT_KEY : 0, value), true);
		break;
	}
	case SCommandDescription::PREV:
	case SCommandDescription::NEXT:
		return SetActiveCommand(a, false);
	case SCommandDescription::CUSTOM: {
		const std::vector<std::string> script = cd.params;
		RunCustomCommands(script, false);
		break;
	}
	default: {
		if (ArmsOnMap(cd.type)) {
			curKeyCommand = static_cast<int>(actionIndex);
			lastKeySet = keySet;
		} else {
			lastKeySet.Reset();
		}
		SetActiveCommandIndex(a);
		break;
	}
	}
	return true;
}

bool CGuiHandler::SetActiveCommand(int cmdIndex, int button, bool leftMouseButton, bool rightMouseButton, bool alt,
                                   bool ctrl, bool meta, bool shift)
{
	struct SButtonsGuard {
		IGuiHandlerPeers& peers;
		bool left = peers.GetButtonPress(1).pressed;
		bool right = peers.GetButtonPress(3).pressed;
		~SButtonsGuard()
		{
			peers.SetButtonPressed(1, left);
			peers.SetButtonPressed(3, right);
		}
	} buttons{peers};
	const CModifierGuard modifiers;
	peers.SetButtonPressed(1, leftMouseButton);
	peers.SetButtonPressed(3, rightMouseButton);
	KeyInput::SetKeyModState(KeyInput::AltMask, alt);
	KeyInput::SetKeyModState(KeyInput::CtrlMask, ctrl);
	KeyInput::SetKeyModState(KeyInput::GuiMask, meta);
	KeyInput::SetKeyModState(KeyInput::ShiftMask, shift);
	return SetActiveCommand(cmdIndex, button != 1);
}

bool CGuiHandler::ProcessBuildActions(const Action& action)
{
	const std::string arg = Lowercase(action.extra);
	if (action.command == "buildspacing") {
		if (arg == "inc") {
			++buildSpacing;
			return true;
		}
		if (arg == "dec") {
			if (buildSpacing > 0)
				--buildSpacing;
			return true;
		}
		return false;
	}
	if (action.command != "buildfacing")
		return false;

	static constexpr const char* FacingNames[] = {"South", "East", "North", "West"};
	static constexpr std::pair<const char*, int> Facings[] = {{"south", 0}, {"east", 1}, {"north", 2}, {"west", 3}};
	bool handled = true;
	if (arg == "inc") {
		buildFacing = (buildFacing + 1) % 4;
	} else if (arg == "dec") {
		buildFacing = (buildFacing + 3) % 4;
	} else {
		handled = false;
		for (const auto& [name, facing] : Facings) {
			if (arg == name) {
				buildFacing = facing;
				handled = true;
			}
		}
	}
	LOG_L(L_NOTICE, "Buildings set to face %s", FacingNames[((buildFacing % 4) + 4) % 4]);
	return handled;
}

bool CGuiHandler::ProcessLocalActions(const Action& action)
{
	if (iconsCount < 1)
		return false;
	if (IsValidIndex(inCommand)) {
		const SCommandDescription& armed = commands[static_cast<size_t>(inCommand)];
		if ((armed.type == SCommandDescription::ICON_BUILDING || armed.id == CMD_UNLOAD_UNITS) &&
		    ProcessBuildActions(action))
			return true;
	}
	if (action.command == "buildiconsfirst") {
		activePage = 0;
		peers.SetCommandPage(0);
		peers.ToggleBuildIconsFirst();
		LayoutIcons(false);
		return true;
	}
	if (action.command == "firstmenu") {
		activePage = 0;
		peers.SetCommandPage(0);
		return true;
	}
	if (action.command == "showcommands") {
		LOG_L(L_NOTICE, "Available Commands:");
		for (size_t i = 0; i < commands.size(); ++i)
			LOG_L(L_NOTICE, "  command: %llu, id = %i, action = %s", static_cast<unsigned long long>(i), commands[i].id,
			      commands[i].action.c_str());
		LOG_L(L_NOTICE, "Icon Linkage:");
		for (int i = 0; i < iconsCount && i < static_cast<int>(icons.size()); ++i)
			LOG_L(L_NOTICE, "  icon: %i, commandsID = %i", i, icons[static_cast<size_t>(i)].commandsID);
		LOG_L(L_NOTICE, "maxPage         = %i", maxPage);
		LOG_L(L_NOTICE, "activePage      = %i", activePage);
		LOG_L(L_NOTICE, "iconsSize       = %i", static_cast<int>(icons.size()));
		LOG_L(L_NOTICE, "iconsCount      = %i", iconsCount);
		LOG_L(L_NOTICE, "commands.size() = %llu", static_cast<unsigned long long>(commands.size()));
		return true;
	}
	if (action.command == "invqueuekey") {
		invertQueueKey = action.extra.empty() ? !invertQueueKey : std::atoi(action.extra.c_str()) != 0;
		needShift = false;
		peers.StoreInvertQueueKey(invertQueueKey);
		return true;
	}
	return false;
}

void CGuiHandler::RunCustomCommands(const std::vector<std::string>& cmds, bool rightMouseButton)
{
	if (customCommandDepth >= MaxCustomCommandDepth)
		return;
	// The depth goes back down also when an action throws.
	struct SDepthGuard {
		SDepthGuard() { ++customCommandDepth; }
		~SDepthGuard() { --customCommandDepth; }
	} depth;

	for (const std::string& copy : cmds) {
		if (copy.empty() || copy[0] != '@')
			continue;
		const size_t second = copy.find('@', 1);
		if (second == std::string::npos)
			continue;
		bool down = true;
		// Requirements: -1 none, else the state asked for; the forced states likewise.
		int need[5] = {-1, -1, -1, -1, -1};
		int force[4] = {-1, -1, -1, -1};
		for (size_t i = 1; i < second; ++i) {
			const char c = copy[i];
			const auto pick = [&](int& slot) {
				slot = down ? 1 : 0;
				down = true;
			};
			switch (c) {
			case '+':
				down = true;
				break;
			case '-':
				down = false;
				break;
			case 'a':
				pick(need[0]);
				break;
			case 'c':
				pick(need[1]);
				break;
			case 'm':
				pick(need[2]);
				break;
			case 's':
				pick(need[3]);
				break;
			case 'r':
				pick(need[4]);
				break;
			case 'A':
				pick(force[0]);
				break;
			case 'C':
				pick(force[1]);
				break;
			case 'M':
				pick(force[2]);
				break;
			case 'S':
				pick(force[3]);
				break;
			case 'R':
				down = true;
				break;
			default:
				break;
			}
		}
		static constexpr int Masks[4] = {KeyInput::AltMask, KeyInput::CtrlMask, KeyInput::GuiMask, KeyInput::ShiftMask};
		bool ok = true;
		for (int k = 0; k < 4; ++k)
			ok = ok && (need[k] < 0 || KeyInput::GetKeyModState(Masks[k]) == (need[k] == 1));
		ok = ok && (need[4] < 0 || rightMouseButton == (need[4] == 1));
		if (!ok)
			continue;

		const CModifierGuard modifiers;
		for (int k = 0; k < 4; ++k) {
			if (force[k] >= 0)
				KeyInput::SetKeyModState(Masks[k], force[k] == 1);
		}
		const Action action(copy.substr(second + 1));
		if (!ProcessLocalActions(action))
			peers.ProcessGameAction(action);
	}
}

void CGuiHandler::Update()
{
	SetCursorIcon();
	if (!invertQueueKey && needShift && !KeyInput::GetKeyModState(KeyInput::ShiftMask)) {
		SetActiveCommandIndex(-1);
		needShift = false;
	}
	GiveCommandsNow();
	if (peers.CommandsChanged())
		LayoutIcons(true);
	else if (forceLayoutUpdate)
		LayoutIcons(false);
}

void CGuiHandler::SetCursorIcon()
{
	std::string newCursor = "cursornormal";
	const SPointerRay pointer = peers.GetPointerRay();
	const int x = pointer.x, y = pointer.y;
	if (peers.IsOtherReceiverAt(x, y, *this)) {
		peers.ChangeCursor(newCursor, 1.0f);
		return;
	}
	const auto cursorOf = [](const SCommandDescription& cd) { return cd.mouseicon.empty() ? cd.name : cd.mouseicon; };
	if (IsValidIndex(inCommand)) {
		const SCommandDescription& cd = commands[static_cast<size_t>(inCommand)];
		newCursor = cursorOf(cd);
		if (cd.id == CMD_ATTACK && peers.GetSelection().count > 0 && !TryTarget(cd))
			newCursor = "AttackBad";
	} else {
		const int defCmd =
		    peers.IsRightPressOfMenu(*this) ? defaultCmdMemory : GetDefaultCommand(x, y, pointer.pos, pointer.dir);
		if (IsValidIndex(defCmd))
			newCursor = cursorOf(commands[static_cast<size_t>(defCmd)]);
	}
	if (gatherMode && (newCursor == "Move" || newCursor == "Fight"))
		newCursor = "GatherWait";
	peers.ChangeCursor(newCursor, 1.0f);
}

std::string CGuiHandler::GetTooltip(int x, int y)
{
	const int icon = IconAtPos(x, y);
	if (icon < 0)
		return "";
	const int cmdIndex = icons[static_cast<size_t>(icon)].commandsID;
	if (!IsValidIndex(cmdIndex))
		return "";
	const SCommandDescription& cd = commands[static_cast<size_t>(cmdIndex)];
	std::string tooltip = cd.tooltip.empty() ? cd.name : cd.tooltip;
	const std::vector<std::string> hotkeys = peers.GetHotkeys(cd.action);
	if (!hotkeys.empty()) {
		tooltip += "\nHotkeys:";
		for (const std::string& key : hotkeys)
			tooltip += " " + key;
	}
	return tooltip;
}

std::string CGuiHandler::GetBuildTooltip() const
{
	if (IsValidIndex(inCommand) && commands[static_cast<size_t>(inCommand)].type == SCommandDescription::ICON_BUILDING)
		return commands[static_cast<size_t>(inCommand)].tooltip;
	return "";
}
