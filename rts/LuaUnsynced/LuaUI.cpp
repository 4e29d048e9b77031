/*
 * Runs the user interface's Lua state as a single global instance. LoadHandler constructs it,
 * which opens the libraries, fills the global tables and loads the entry script, and then
 * publishes the pointer; FreeHandler withdraws the pointer before destroying the instance. Reloads
 * and shutdowns asked for through queuedAction are carried out by RunQueuedAction, outside LuaUI's
 * own calls. The rest passes engine events to Lua call-ins, checks what they return, and offers a
 * few functions that Lua calls back.
 */
#include "LuaUnsynced/LuaUI.h"

#include "Records/Setup/GlobalUnsynced.h"
#include "LuaHosting/EventHandler.h"
#include "LuaSynced/LuaArchive.h"
#include "LuaHosting/LuaConstCMD.h"
#include "LuaHosting/LuaConstEngine.h"
#include "LuaHosting/LuaConstGL.h"
#include "LuaHosting/LuaConstGame.h"
#include "LuaSynced/LuaFillerRegistry.h"
#include "LuaSynced/LuaInterCall.h"
#include "LuaHosting/LuaLibs.h"
#include "LuaSynced/LuaScream.h"
#include "LuaSynced/LuaUIHooks.h"
#include "LuaHosting/LuaUtils.h"
#include "LuaSynced/LuaUtilsObjects.h"
#include "LuaHosting/LuaVFS.h"
#include "LuaSynced/LuaVFSDownload.h"
#include "LuaSynced/LuaZip.h"
#include "Sim/Sight/LosHandler.h"
#include "Records/Command.h"
#include "Sim/Weapons/WeaponDefHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/FileSystem/FileHandler.h"
#include "System/GlobalRNG.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"
#include "lib/lua/include/lauxlib.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <mutex>

// Null while no instance exists. Writes in this code go through Publish.
CLuaUI* luaUI = nullptr;

namespace {
// Held by LoadHandler and FreeHandler for their whole run. It is not recursive, so neither may
// call the other, and RunQueuedAction calls them one after the other without holding it.
std::mutex m_singleton;

// Negative markers that take the place of a team number in the context's team fields.
constexpr int NoAccessTeam = -1;
constexpr int AllAccessTeam = -2;

// The game-load thread builds LuaUI while the main thread may already ask for it: the
// pointer appears only once the instance is complete.
void Publish(CLuaUI* instance)
{
	std::atomic_ref<CLuaUI*>(luaUI).store(instance, std::memory_order_release);
}

// Installed while the program starts, so the calls between handles find this one.
const bool luaUIHooksInstalled = [] {
	// The lambda reads the pointer anew at each call, so the hook follows reloads and yields null
	// between instances.
	InstallHooks(SLuaUIHooks{[]() -> CLuaHandle* { return luaUI; }, CLuaUI::RecomputeTeams});
	return true;
}();

// Control depends on godMode, reading and selecting on the spectator flags. For a spectator whose
// myTeam is 2, godMode 0 gives ctrlTeam -1, godMode 1 gives 2, and godMode 3 gives -2 with full
// control.
void ComputeTeams(luaContextData& ctx)
{
	const int godMode = gs->godMode;
	ctx.fullCtrl = (godMode == 3);
	if (godMode == 3)
		ctx.ctrlTeam = AllAccessTeam;
	else if (godMode != 0)
		ctx.ctrlTeam = gu->myTeam;
	else
		ctx.ctrlTeam = gu->spectating ? NoAccessTeam : gu->myTeam;
	ctx.fullRead = gu->spectatingFullView;
	ctx.readTeam = ctx.fullRead ? AllAccessTeam : gu->myTeam;
	ctx.readAllyTeam = ctx.fullRead ? AllAccessTeam : gu->myAllyTeam;
	ctx.selectTeam = gu->spectatingFullSelect ? AllAccessTeam : gu->myTeam;
}

// A number argument that replaces a factor; other types leave it, infinities raise.
void ReadFactor(lua_State* L, int index, float& out, float lowest)
{
	if (!lua_isnumber(L, index))
		return;
	// The lower bound wins over smaller input: -5 with a lowest of 0 stores 0.
	out = std::max(lowest, lua_tofloat(L, index));
}
} // namespace

// With an instance already present, nothing is rebuilt and the arguments are ignored; the answer
// is whether that instance is valid. After a failed load the invalid instance stays published, so
// the caller has to call FreeHandler before trying again.
bool CLuaUI::LoadHandler(const SLuaUIDocs* docs, const SLuaGameView& gameView)
{
	const std::lock_guard<std::mutex> lock(m_singleton);
	if (luaUI != nullptr)
		return luaUI->IsValid();
	auto* instance = new CLuaUI(docs, gameView);
	Publish(instance);
	if (!instance->IsValid())
		return false;
	instance->CollectGarbage(true);
	return true;
}

bool CLuaUI::FreeHandler()
{
	const std::lock_guard<std::mutex> lock(m_singleton);
	CLuaUI* instance = luaUI;
	if (instance == nullptr)
		return false;
	// Withdrawn first, so that code running during KillLua no longer finds the dying instance
	// through the global pointer.
	Publish(nullptr);
	instance->KillLua(true);
	delete instance;
	return true;
}

void CLuaUI::RunQueuedAction()
{
	// Never from inside LuaUI's own call: the request waits for the next frame.
	if (luaUI == nullptr || luaUI->IsRunning())
		return;
	luaUI->CheckStack();
	// Taken and reset before acting, because both actions destroy the object that holds the field,
	// and so that one request runs once.
	const int action = luaUI->queuedAction;
	luaUI->queuedAction = -1;
	switch (action) {
	case 0: {
		// Both values are copied out before FreeHandler deletes the instance they come from.
		const SLuaUIDocs* docs = luaUI->docs;
		const SLuaGameView gameView = luaUI->GetGameView();
		FreeHandler();
		// A failed reload leaves an invalid instance behind; freeing it returns luaUI to null.
		if (!LoadHandler(docs, gameView))
			FreeHandler();
		break;
	}
	case 1:
		FreeHandler();
		break;
	default:
		break;
	}
}

// Publishes itself at once and loads no script, unlike the constructor below, which leaves
// publishing to LoadHandler.
CLuaUI::CLuaUI(SBareHandle) : CLuaHandle("LuaUI", 2000, true, false)
{
	Publish(this);
}

// Each failure ends in KillLua and an early return; LoadHandler then learns of it through IsValid.
// While this runs luaUI is still null, so hooks that go through the global pointer do not reach
// the new instance.
CLuaUI::CLuaUI(const SLuaUIDocs* docs, const SLuaGameView& gameView)
    : CLuaHandle("LuaUI", 2000, true, false), docs(docs)
{
	SetGameView(gameView);
	if (!IsValid())
		return;
	// Done directly, since RecomputeTeams would find no published instance yet.
	ComputeTeams(D);

	const bool socketsEnabled = configHandler->Get<bool>("LuaSocketEnabled");
	const std::string modes = GetDevMode() ? "rMmeb" : "M";
	// The root file wins over the one in the LuaUI directory. The same modes serve the test and
	// the later load, so both search in the same places.
	const std::string file = CFileHandler::FileExists("luaui.lua", modes) ? "luaui.lua" : "LuaUI/main.lua";
	std::string code = LoadFile(file, modes);
	LOG_L(L_NOTICE, "LuaUI Entry Point: \"%s\"", file.c_str());
	LOG_L(L_NOTICE, "LuaSocket Support: %s", socketsEnabled ? "enabled" : "disabled");
	// LoadFile gives an empty string for a missing, unreadable or empty file alike, and all three
	// end the load.
	if (code.empty()) {
		KillLua(false);
		return;
	}

	LuaLibs::OpenUnsynced(L);
	if (socketsEnabled)
		InitLuaSocket(L);
	// Comes after the libraries, so it replaces a loadstring they may have set.
	lua_register(L, "loadstring", CLuaHandle::LoadStringData);

	lua_pushvalue(L, LUA_GLOBALSINDEX);
	AddBasicCalls(L);
	lua_pop(L, 1);
	// Has to precede FillTables: it assigns a fresh "Tarnel" table, which would discard entries
	// added to that name earlier.
	LoadCFunctions(L);
	lua_pushvalue(L, LUA_GLOBALSINDEX);
	const bool common = AddCommonModules(L);
	lua_pop(L, 1);
	if (!common || !FillTables(L)) {
		KillLua(false);
		return;
	}

	if (docs != nullptr)
		InitializeRmlUi(*docs);

	const std::size_t weaponDefs = (weaponDefHandler != nullptr) ? weaponDefHandler->GetWeaponDefsVec().size() : 0;
	// Sized before the script is loaded, so Lua can set watches from its first line. Without a
	// weapon handler the size is 0 and every id is out of range.
	watchExplosionDefs.assign(weaponDefs, false);
	lua_settop(L, 0);

	if (!LoadCode(L, std::move(code), file)) {
		KillLua(false);
		return;
	}
	// Reached only after the script has loaded, so an instance that failed earlier is not
	// registered here.
	eventHandler.AddClient(this);
	for (const char* callIn : {"WorldTooltip", "MapDrawCmd", "DrawBuildSquare"})
		UpdateCallIn(L, callIn);
	lua_settop(L, 0);
}

CLuaUI::~CLuaUI()
{
	// Does nothing after FreeHandler, which has already cleared the pointer. It matters when an
	// instance that published itself is deleted directly.
	if (luaUI == this)
		Publish(nullptr);
}

std::string CLuaUI::LoadFile(const std::string& name, const std::string& modes)
{
	CFileHandler handler(name, modes);
	std::string text;
	if (!handler.FileExists() || !handler.LoadStringData(text))
		return {};
	return text;
}

// Each rawset takes the key and function off the stack, leaving the table on top for setglobal.
bool CLuaUI::LoadCFunctions(lua_State* L)
{
	lua_newtable(L);
	lua_pushliteral(L, "SetShockFrontFactors");
	lua_pushcfunction(L, SetShockFrontFactors);
	lua_rawset(L, -3);
	lua_setglobal(L, "Tarnel");
	return true;
}

bool CLuaUI::FillTables(lua_State* L)
{
	using Slot = LuaFillerSlot;
	using LuaFillerRegistry::FillSlot;
	lua_pushvalue(L, LUA_GLOBALSINDEX);
	// The chain stops at the first group that fails. Several groups name the same table, such as
	// "VFS" and "Tarnel", and add to it in turn.
	const bool ok = AddEntriesToTable(L, "VFS", LuaVFS::PushUnsynced) &&
	                AddEntriesToTable(L, "VFS", LuaZipFileReader::PushUnsynced) &&
	                AddEntriesToTable(L, "VFS", LuaZipFileWriter::PushUnsynced) &&
	                AddEntriesToTable(L, "VFS", LuaArchive::PushEntries) &&
	                AddEntriesToTable(L, "UnitDefs", FillSlot<Slot::UnitDefs>) &&
	                AddEntriesToTable(L, "WeaponDefs", FillSlot<Slot::WeaponDefs>) &&
	                AddEntriesToTable(L, "FeatureDefs", FillSlot<Slot::FeatureDefs>) &&
	                AddEntriesToTable(L, "Script", LuaInterCall::PushEntriesLuaUI) &&
	                AddEntriesToTable(L, "Script", LuaScream::PushEntries) &&
	                AddEntriesToTable(L, "Tarnel", FillSlot<Slot::SyncedRead>) &&
	                AddEntriesToTable(L, "Tarnel", FillSlot<Slot::UnsyncedCtrl>) &&
	                AddEntriesToTable(L, "Tarnel", FillSlot<Slot::UnsyncedRead>) &&
	                AddEntriesToTable(L, "Tarnel", FillSlot<Slot::UICommand>) &&
	                AddEntriesToTable(L, "debug", FillSlot<Slot::DebugExtra>) &&
	                AddEntriesToTable(L, "gl", FillSlot<Slot::OpenGL>) &&
	                AddEntriesToTable(L, "GL", LuaConstGL::PushEntries) &&
	                AddEntriesToTable(L, "Engine", LuaConstEngine::PushEntries) &&
	                AddEntriesToTable(L, "Platform", FillSlot<Slot::ConstPlatform>) &&
	                AddEntriesToTable(L, "Game", LuaConstGame::PushEntries) &&
	                AddEntriesToTable(L, "CMD", LuaConstCMD::PushEntries) &&
	                AddEntriesToTable(L, "CMDTYPE", LuaConstCMDTYPE::PushEntries) &&
	                AddEntriesToTable(L, "LOG", LuaUtils::PushLogEntries) &&
	                AddEntriesToTable(L, "VFS", LuaVFSDownload::PushEntries);
	// Popped before the result is tested, so the stack is level on failure too.
	lua_pop(L, 1);
	if (!ok)
		return false;

	// Works only after the chain above, which fills the "Script" table fetched here.
	lua_getglobal(L, "Script");
	LuaPushNamedCFunc(L, "GetWatchExplosion", GetWatchExplosion);
	LuaPushNamedCFunc(L, "SetWatchExplosion", SetWatchExplosion);
	lua_pop(L, 1);
	return true;
}

// Called through the installed hook. A null instance is fine, as the next one computes its teams
// while being built.
void CLuaUI::RecomputeTeams()
{
	if (luaUI != nullptr)
		ComputeTeams(luaUI->D);
}

// Reports these object drawing call-ins as absent even if the script defines them; other names get
// the base class's answer.
bool CLuaUI::HasCallIn(lua_State* L, const std::string& callInName) const
{
	static constexpr const char* ObjectDrawCallIns[] = {"DrawUnit", "DrawFeature", "DrawShield", "DrawProjectile",
	                                                    "DrawMaterial"};
	for (const char* name : ObjectDrawCallIns) {
		if (callInName == name)
			return false;
	}
	return CLuaHandle::HasCallIn(L, callInName);
}

bool CLuaUI::GotChatMsg(const std::string& msg, int playerID)
{
	// Only the user interface has a fallback: its layout configuration.
	return CLuaHandle::GotChatMsg(msg, playerID) || ConfigureLayout(msg);
}

bool CLuaUI::ConfigureLayout(const std::string& command)
{
	static const LuaHashString cmdStr("ConfigureLayout");
	const CallInScope scope(*this, L, cmdStr, 22, false);
	if (!scope.Found())
		return false;
	// Pushed with its length, so a zero byte inside the command does not cut it short.
	lua_pushlstring(L, command.data(), command.size());
	return RunCallInTraceback(L, cmdStr, 1, 0, 0, false);
}

namespace {
// The text of a string or number value without converting the value in place, which
// would confuse a table walk whose key it is; up to the first zero byte unless whole.
bool ValueText(lua_State* L, int index, std::string& out, bool whole)
{
	// The type is tested rather than lua_isstring alone relied on, so tables, booleans and nil
	// fail and leave the output untouched.
	const int type = lua_type(L, index);
	if (type != LUA_TSTRING && type != LUA_TNUMBER)
		return false;
	lua_pushvalue(L, index);
	size_t length = 0;
	const char* text = lua_tolstring(L, -1, &length);
	// The text is copied before the pop, because Lua's pointer is only good while the value is on
	// the stack. For "ab", a zero byte and "cd", whole keeps all five bytes and otherwise "ab"
	// remains.
	out = whole ? std::string(text, length) : std::string(text);
	lua_pop(L, 1);
	return true;
}

// A number or numeric string value.
bool ValueInt(lua_State* L, int index, int& out)
{
	if (!lua_isnumber(L, index))
		return false;
	lua_pushvalue(L, index);
	out = static_cast<int>(lua_tointeger(L, -1));
	lua_pop(L, 1);
	return true;
}

// Key types are tested, never converted: lua_next needs the key as it was.
bool NumberKey(lua_State* L, int index, int& out)
{
	// A string key such as "3" is refused, although lua_isnumber would accept it.
	if (lua_type(L, index) != LUA_TNUMBER)
		return false;
	out = static_cast<int>(lua_tointeger(L, index));
	return true;
}

// The decimal integer at the start of the text: an optional sign and digits, 0 without any.
int LeadingInt(const std::string& text)
{
	size_t i = 0;
	// Steps over either sign, but only '-' sets the flag.
	const bool negative = (i < text.size() && (text[i] == '-' || text[i] == '+')) && text[i++] == '-';
	long long value = 0;
	// The cap at INT_MAX + 1 stops long digit runs from overflowing and still lets INT_MIN
	// through. "-2147483649" is held at 2147483648 and gives -2147483648; "4000000000" gives
	// 2147483647; "12abc" gives 12.
	for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
		value = std::min<long long>(value * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
	value = negative ? -value : std::min<long long>(value, INT_MAX);
	return static_cast<int>(std::max<long long>(value, INT_MIN));
}

// Each reader fails for a non-table and at the first bad pair (the walk popped); what it
// read before stays. Lua counts from 1: an index that comes out below 0 is a bad pair.
bool GetLuaIntList(lua_State* L, int table, std::vector<int>& out)
{
	if (!lua_istable(L, table))
		return false;
	// The table index must be absolute, since the pushed key and value shift relative ones. Values
	// lose 1 on the way: 3 and 1 are stored as 2 and 0. The order is that of lua_next, which Lua
	// does not specify.
	for (lua_pushnil(L); lua_next(L, table) != 0; lua_pop(L, 1)) {
		int value = 0;
		if (!ValueInt(L, -1, value) || value < 1) {
			lua_pop(L, 2);
			return false;
		}
		out.push_back(value - 1);
	}
	return true;
}

bool GetLuaIntMap(lua_State* L, int table, std::unordered_map<int, int>& out)
{
	if (!lua_istable(L, table))
		return false;
	for (lua_pushnil(L); lua_next(L, table) != 0; lua_pop(L, 1)) {
		int key = 0;
		int value = 0;
		// Only the value is shifted to count from 0; the key is kept, and 0 is allowed. An entry
		// [5] = 2 is stored as 5 to 1.
		if (!NumberKey(L, -2, key) || key < 0 || !ValueInt(L, -1, value) || value < 1) {
			lua_pop(L, 2);
			return false;
		}
		out[key] = value - 1;
	}
	return true;
}

bool GetLuaReStringList(lua_State* L, int table, std::vector<CLuaUI::ReStringPair>& out)
{
	if (!lua_istable(L, table))
		return false;
	for (lua_pushnil(L); lua_next(L, table) != 0; lua_pop(L, 1)) {
		int key = 0;
		std::string text;
		// Here the key is the Lua index and is shifted, while the text ends at its first zero
		// byte.
		if (!NumberKey(L, -2, key) || key < 1 || !ValueText(L, -1, text, false)) {
			lua_pop(L, 2);
			return false;
		}
		out.push_back({key - 1, std::move(text)});
	}
	return true;
}

bool GetLuaReParamsList(lua_State* L, int table, std::vector<CLuaUI::ReParamsPair>& out)
{
	if (!lua_istable(L, table))
		return false;
	for (lua_pushnil(L); lua_next(L, table) != 0; lua_pop(L, 1)) {
		int key = 0;
		if (!NumberKey(L, -2, key) || key < 1 || !lua_istable(L, -1)) {
			lua_pop(L, 2);
			return false;
		}
		CLuaUI::ReParamsPair pair{key - 1, {}};
		const int params = lua_gettop(L);
		for (lua_pushnil(L); lua_next(L, params) != 0; lua_pop(L, 1)) {
			int param = 0;
			std::string text;
			if (!NumberKey(L, -2, param) || param < 0 || !ValueText(L, -1, text, true)) {
				// Four entries are on the stack here: the inner value and key, the params table,
				// and the outer key. All must go for the stack to be level again.
				lua_pop(L, 4);
				return false;
			}
			pair.params[param] = std::move(text);
		}
		// Appended after the inner walk, so an entry with a bad parameter adds nothing.
		out.push_back(std::move(pair));
	}
	return true;
}

// One custom command's pairs; unknown or malformed pairs only warn.
void ReadCmdDescPair(lua_State* L, SCommandDescription& cd)
{
	// Expects the key at -2 and the value at -1 and leaves both for the caller's walk. Testing for
	// a string first means lua_tostring below cannot convert the key.
	if (lua_type(L, -2) != LUA_TSTRING) {
		LOG_L(L_WARNING, "GetLuaCmdDescList() bad entry");
		return;
	}
	const std::string key = StringToLower(lua_tostring(L, -2));
	std::string text;
	if (ValueText(L, -1, text, true)) {
		// Keys are compared in lower case. For the four corner texts the first two letters become
		// a prefix: nwtext with "On" adds the parameter "$nw$On".
		if (key == "id")
			cd.id = LeadingInt(text);
		else if (key == "type")
			cd.type = LeadingInt(text);
		else if (key == "name")
			cd.name = text;
		else if (key == "action")
			cd.action = text;
		else if (key == "cursor")
			cd.mouseicon = text;
		else if (key == "texture")
			cd.iconname = text;
		else if (key == "tooltip")
			cd.tooltip = text;
		else if (key == "nwtext" || key == "swtext" || key == "netext" || key == "setext")
			// appended, not a literal joined to a temporary: g++ then warns of overlapping copies
			cd.params.push_back(std::string(1, '$').append(key, 0, 2).append(1, '$').append(text));
		else
			LOG_L(L_WARNING, "GetLuaCmdDescList() unknown key (%s)", key.c_str());
		return;
	}
	if (!lua_istable(L, -1)) {
		LOG_L(L_WARNING, "GetLuaCmdDescList() bad entry");
		return;
	}
	if (key != "actions") {
		LOG_L(L_WARNING, "GetLuaCmdDescList() non \"actions\" table: %s", key.c_str());
		return;
	}
	const int actions = lua_gettop(L);
	for (lua_pushnil(L); lua_next(L, actions) != 0; lua_pop(L, 1)) {
		std::string action;
		// Skips the odd value but keeps the rest; continue still runs the loop's pop.
		if (!ValueText(L, -1, action, true))
			continue;
		// "stop" becomes "@@stop", while "@stop" is stored as it is.
		cd.params.push_back(action.starts_with("@") ? action : "@@" + action);
	}
}

bool GetLuaCmdDescList(lua_State* L, int table, std::vector<SCommandDescription>& out)
{
	if (!lua_istable(L, table))
		return false;
	// Walks by number, so the commands keep their order and the first nil ends the list: with
	// entries 1, 2 and 4, the fourth is not read.
	for (int i = 1;; ++i) {
		lua_rawgeti(L, table, i);
		if (lua_isnil(L, -1)) {
			lua_pop(L, 1);
			return true;
		}
		if (!lua_istable(L, -1)) {
			LOG_L(L_WARNING, "GetLuaCmdDescList() entry %i is not a table", i);
			lua_pop(L, 1);
			return false;
		}
		SCommandDescription cd;
		// Defaults for a description that names no id or type; the pairs read below may overwrite
		// them.
		cd.id = CMD_INTERNAL;
		cd.type = SCommandDescription::CUSTOM;
		const int entry = lua_gettop(L);
		for (lua_pushnil(L); lua_next(L, entry) != 0; lua_pop(L, 1))
			ReadCmdDescPair(L, cd);
		lua_pop(L, 1);
		out.push_back(std::move(cd));
	}
}
} // namespace

bool CLuaUI::LayoutButtons(int& xButtons, int& yButtons, const std::vector<SCommandDescription>& cmds,
                           std::vector<int>& removeCmds, std::vector<SCommandDescription>& customCmds,
                           std::vector<int>& onlyTextureCmds, std::vector<ReStringPair>& reTextureCmds,
                           std::vector<ReStringPair>& reNamedCmds, std::vector<ReStringPair>& reTooltipCmds,
                           std::vector<ReParamsPair>& reParamsCmds, std::unordered_map<int, int>& buttonList,
                           std::string& menuName)
{
	// Emptied before the first early return, so nothing from an earlier layout survives when the
	// call-in is absent or fails.
	removeCmds.clear();
	customCmds.clear();
	onlyTextureCmds.clear();
	reTextureCmds.clear();
	reNamedCmds.clear();
	reTooltipCmds.clear();
	reParamsCmds.clear();
	buttonList.clear();
	menuName.clear();

	static const LuaHashString cmdStr("LayoutButtons");
	// The level every exit returns to, and the base for the result positions below.
	const int top = lua_gettop(L);
	const CallInScope scope(*this, L, cmdStr, 6, false);
	if (!scope.Found())
		return false;

	lua_pushnumber(L, static_cast<float>(xButtons));
	lua_pushnumber(L, static_cast<float>(yButtons));
	lua_pushnumber(L, static_cast<float>(cmds.size()));
	// Passes the button counts, the number of commands and the command table: four arguments. The
	// command at index 0 lands at Lua index 1, which is why the readers subtract 1.
	lua_createtable(L, static_cast<int>(cmds.size()), 0);
	for (std::size_t i = 0; i < cmds.size(); ++i) {
		LuaUtils::PushCommandDesc(L, cmds[i]);
		lua_rawseti(L, -2, static_cast<int>(i + 1));
	}
	if (!RunCallInTraceback(L, cmdStr, 4, LUA_MULTRET, 0, false)) {
		lua_settop(L, top);
		return false;
	}

	// Results are counted from the height at the call: LuaUI may be inside a call itself.
	const int results = lua_gettop(L) - top;
	const auto fail = [&](const char* message) {
		if (message != nullptr)
			LOG_L(L_WARNING, "%s", message);
		lua_settop(L, top);
		return false;
	};
	// Looks at the last result before the count is checked, so a lone "disabled" turns the layout
	// down without a warning. The type test comes first because lua_tostring gives null for a
	// table.
	if (results > 0 && lua_type(L, -1) == LUA_TSTRING && std::string(lua_tostring(L, -1)) == "disabled")
		return fail(nullptr);
	// The fixed positions top + 1 to top + 11 are valid only with exactly this many results.
	if (results != 11) {
		LOG_L(L_WARNING, "LayoutButtons() bad number of return values (%i)", results);
		return fail(nullptr);
	}

	if (!ValueText(L, top + 1, menuName, true))
		return fail("LayoutButtons() bad menuName value");
	// Both are tested before either is written, so one bad count leaves the caller's two values
	// unchanged.
	if (!lua_isnumber(L, top + 2) || !lua_isnumber(L, top + 3))
		return fail("LayoutButtons() bad xButtons or yButtons values");
	ValueInt(L, top + 2, xButtons);
	ValueInt(L, top + 3, yButtons);
	// From here on a failure can leave earlier outputs filled, so callers should use them only
	// when the result is true.
	if (!GetLuaIntList(L, top + 4, removeCmds))
		return fail("LayoutButtons() bad removeCommands table");
	if (!GetLuaCmdDescList(L, top + 5, customCmds))
		return fail("LayoutButtons() bad customCommands table");
	if (!GetLuaIntList(L, top + 6, onlyTextureCmds))
		return fail("LayoutButtons() bad onlyTexture table");
	if (!GetLuaReStringList(L, top + 7, reTextureCmds))
		return fail("LayoutButtons() bad reTexture table");
	if (!GetLuaReStringList(L, top + 8, reNamedCmds))
		return fail("LayoutButtons() bad reNamed table");
	if (!GetLuaReStringList(L, top + 9, reTooltipCmds))
		return fail("LayoutButtons() bad reTooltip table");
	if (!GetLuaReParamsList(L, top + 10, reParamsCmds))
		return fail("LayoutButtons() bad reParams table");
	if (!GetLuaIntMap(L, top + 11, buttonList))
		return fail("LayoutButtons() bad buttonList table");
	lua_settop(L, top);
	return true;
}

void CLuaUI::ShockFront(const float3& pos, float power, float areaOfEffect, const float* distMod)
{
	// The cheap tests come first. A non-null distMod skips the minimum area and minimum power
	// tests, but not the enabled flag or the need for positive power.
	if (!shockFrontEnabled || power <= 0.0f)
		return;
	if (distMod == nullptr && areaOfEffect < shockFrontMinArea)
		return;

	float3 dir = cameraPos() - pos;
	float dist = dir.Length() + shockFrontDistAdj;
	// Falls with the square of the adjusted distance: a power of 200 at length 9 with an
	// adjustment of 1 becomes 200 / 100 = 2.
	power /= (dist * dist);
	if (distMod == nullptr && power < shockFrontMinPower)
		return;

	static const LuaHashString cmdStr("ShockFront");
	const CallInScope scope(*this, L, cmdStr, 25, false);
	if (!scope.Found()) {
		// Later explosions then stop at the first test, until SetShockFrontFactors turns the flag
		// on again.
		shockFrontEnabled = false;
		return;
	}

	// Without sight of the spot the direction is blurred, so an explosion behind the fog
	// cannot be located from the shock front.
	const int allyTeam = gu->myAllyTeam;
	const bool seen =
	    gu->spectatingFullView ||
	    (losHandler != nullptr && (losHandler->HasGlobalLOS(allyTeam) || losHandler->InLos(pos, allyTeam)));
	if (!seen) {
		// Each axis gets its own factor, so the direction shifts and not just the length. A draw
		// of 0 gives 1.25 and one of 8388608 gives 1.0; an axis at 0 stays 0.
		for (float* component : {&dir.x, &dir.y, &dir.z}) {
			const auto r = static_cast<float>(guRNG.NextInt(1u << 24));
			*component *= 1.25f - 0.5f * (r / 16777216.0f);
		}
		// The division below must use the length of the changed vector.
		dist = dir.Length() + shockFrontDistAdj;
	}

	lua_pushnumber(L, power);
	// With an adjustment above 0 the vector passed on is shorter than 1: length 5 and adjustment 5
	// give 0.5.
	lua_pushnumber(L, dir.x / dist);
	lua_pushnumber(L, dir.y / dist);
	lua_pushnumber(L, dir.z / dist);
	RunCallInTraceback(L, cmdStr, 4, 0, 0, false);
}

int CLuaUI::SetShockFrontFactors(lua_State* L)
{
	// Only LuaUI's state holds this function, so its handle is the instance.
	auto* ui = static_cast<CLuaUI*>(GetHandle(L));
	// Set whatever the arguments are, so a call without any just switches shock fronts back on.
	ui->shockFrontEnabled = true;
	ReadFactor(L, 1, ui->shockFrontMinArea, 0.0f);
	ReadFactor(L, 2, ui->shockFrontMinPower, 0.0f);
	// Its floor is 1 rather than 0, because ShockFront divides by the distance plus this value,
	// and the distance can be 0.
	ReadFactor(L, 3, ui->shockFrontDistAdj, 1.0f);
	return 0;
}

int CLuaUI::GetWatchExplosion(lua_State* L)
{
	const auto* ui = static_cast<const CLuaUI*>(GetHandle(L));
	const int id = static_cast<int>(luaL_checkinteger(L, 1));
	// An id outside the list returns no value at all, which Lua sees as nil, distinct from false
	// for an unwatched weapon.
	if (id < 0 || static_cast<std::size_t>(id) >= ui->watchExplosionDefs.size())
		return 0;
	lua_pushboolean(L, ui->watchExplosionDefs[static_cast<std::size_t>(id)]);
	return 1;
}

int CLuaUI::SetWatchExplosion(lua_State* L)
{
	auto* ui = static_cast<CLuaUI*>(GetHandle(L));
	const int id = static_cast<int>(luaL_checkinteger(L, 1));
	if (id < 0 || static_cast<std::size_t>(id) >= ui->watchExplosionDefs.size())
		return 0;
	// Raises a Lua error for a non-boolean before anything is written. An id out of range has
	// already returned quietly, whatever the second argument was.
	luaL_checktype(L, 2, LUA_TBOOLEAN);
	ui->watchExplosionDefs[static_cast<std::size_t>(id)] = lua_toboolean(L, 2) != 0;
	// Follows the write, so the update works from the new flag.
	ui->UpdateWatchedCallIns();
	return 0;
}
