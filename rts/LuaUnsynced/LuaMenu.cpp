/*
 * Creates, reloads and frees the single Lua state that runs the main menu. The constructor
 * publishes itself in `luaMenu`, loads the entry script, fills the global tables and registers for
 * events last; an instance that failed on the way stays published until FreeHandler removes it.
 * Enable and Disable act at once unless the menu's own Lua is running; then they leave a number in
 * queuedAction, which RunQueuedAction carries out later. LoadHandler and FreeHandler each take the
 * lock themselves, so neither may be called with it held.
 */
#include "LuaUnsynced/LuaMenu.h"

#include "LuaHosting/EventHandler.h"
#include "LuaSynced/LuaArchive.h"
#include "LuaHosting/LuaConstEngine.h"
#include "LuaHosting/LuaConstGL.h"
#include "LuaHosting/LuaLibs.h"
#include "LuaUnsynced/LuaMenuTables.h"
#include "LuaSynced/LuaScream.h"
#include "LuaSynced/LuaUIHooks.h"
#include "LuaHosting/LuaUtils.h"
#include "LuaHosting/LuaVFS.h"
#include "LuaSynced/LuaVFSDownload.h"
#include "LuaSynced/LuaZip.h"
#include "System/Config/ConfigHandler.h"
#include "System/FileSystem/FileHandler.h"
#include "System/InstalledHooks.h"
#include "System/Log/ILog.h"
#include "lib/lua/include/lauxlib.h"

#include <mutex>
#include <sstream>

CLuaMenu* luaMenu = nullptr;

// Named, so that a unity build keeps each file's own lock and lists apart.
namespace luamenu {
namespace {
	std::mutex m_singleton;

	constexpr const char* EntryFile = "LuaMenu/main.lua";

	bool LoadLuaMenuFunctions(lua_State* L)
	{
		LuaPushNamedCFunc(L, "SendLuaUIMsg", CLuaMenu::SendLuaUIMsg);
		return true;
	}

	/// The setting's text read as a number, as the menu always has: "1" is on, words are off.
	bool SocketsEnabled()
	{
		std::istringstream text(configHandler->GetString("LuaSocketEnabled"));
		bool enabled = false;
		text >> enabled;
		return enabled;
	}
} // namespace
} // namespace luamenu

bool CLuaMenu::LoadHandler(const SLuaGameView& gameView)
{
	const std::lock_guard<std::mutex> lock(luamenu::m_singleton);
	// An existing handle is kept and `gameView` is not applied to it; a new view needs FreeHandler
	// first, as Enable does.
	if (luaMenu != nullptr)
		return luaMenu->IsValid();
	auto* instance = new CLuaMenu(gameView);
	if (!instance->IsValid())
		return false;
	instance->CollectGarbage(true);
	return true;
}

bool CLuaMenu::FreeHandler()
{
	const std::lock_guard<std::mutex> lock(luamenu::m_singleton);
	CLuaMenu* instance = luaMenu;
	if (instance == nullptr)
		return false;
	// Cleared before the state is shut down, so code reached from KillLua finds no menu rather
	// than one half gone.
	luaMenu = nullptr;
	instance->KillLua(true);
	delete instance;
	return true;
}

bool CLuaMenu::Enable(bool command, const SLuaGameView* gameView)
{
	if (luaMenu != nullptr && command) {
		LOG_L(L_WARNING, "[CLuaMenu] LuaMenu is already enabled");
		return false;
	}
	if (luaMenu != nullptr && luaMenu->IsRunning()) {
		// Deleting the handle now would pull the state from under the running call. The field
		// holds one request, so Enable followed by Disable in the same call-in ends as 1, a
		// disable.
		luaMenu->queuedAction = 0;
		return true;
	}
	// Copied by value before FreeHandler, because the old handle that may supply it is deleted
	// there.
	const SLuaGameView view =
	    (gameView != nullptr) ? *gameView : ((luaMenu != nullptr) ? luaMenu->GetGameView() : SLuaGameView());
	FreeHandler();
	if (!LoadHandler(view)) {
		FreeHandler();
		return false;
	}
	if (luaMenu == nullptr)
		return false;
	luaMenu->ActivateGame();
	return true;
}

bool CLuaMenu::Disable()
{
	if (luaMenu == nullptr) {
		LOG_L(L_WARNING, "[CLuaMenu] LuaMenu is already disabled");
		return false;
	}
	if (!luaMenu->IsRunning())
		return FreeHandler();
	luaMenu->queuedAction = 1;
	return true;
}

void CLuaMenu::RunQueuedAction()
{
	// Never from inside the menu's own call: the request waits for the next frame.
	if (luaMenu == nullptr || luaMenu->IsRunning())
		return;
	const int action = luaMenu->queuedAction;
	// Cleared first: Enable and Disable may delete this handle, and the ActivateGame call inside
	// Enable may queue a request on the new one, which has to last until the next run.
	luaMenu->queuedAction = -1;
	if (action == 0)
		Enable(false);
	else if (action == 1)
		Disable();
}

CLuaMenu::CLuaMenu(const SLuaGameView& gameView) : CLuaHandle("LuaMenu", 4000, true, false)
{
	SetGameView(gameView);
	luaMenu = this;
	if (!IsValid())
		return;

	queuedAction = -1;
	const bool sockets = luamenu::SocketsEnabled();
	std::string code = LoadFile(luamenu::EntryFile);
	LOG_L(L_NOTICE, "LuaMenu Entry Point: \"%s\"", luamenu::EntryFile);
	if (code.empty()) {
		KillLua(false);
		return;
	}

	LuaLibs::OpenUnsynced(L);
	if (sockets)
		InitLuaSocket(L);
	lua_pushvalue(L, LUA_GLOBALSINDEX);
	const bool ok = AddBasicCalls(L) && AddCommonModules(L) && FillTables();
	lua_settop(L, 0);
	if (!ok || !LoadCode(L, std::move(code), luamenu::EntryFile)) {
		KillLua(false);
		return;
	}
	// Registered only once the script has loaded, so a menu that failed above gets no events.
	eventHandler.AddClient(this);
	lua_settop(L, 0);
}

CLuaMenu::~CLuaMenu()
{
	if (luaMenu == this)
		luaMenu = nullptr;
}

bool CLuaMenu::FillTables()
{
	using LuaMenuTables::Filler;
	using Slot = LuaFillerSlot;
	const bool ok =
	    AddEntriesToTable(L, "Tarnel", Filler<Slot::UnsyncedCtrl, LuaMenuTables::Menu::UnsyncedCtrl>) &&
	    AddEntriesToTable(L, "Tarnel", Filler<Slot::UnsyncedRead, LuaMenuTables::Menu::UnsyncedRead>) &&
	    AddEntriesToTable(L, "Tarnel", luamenu::LoadLuaMenuFunctions) &&
	    AddEntriesToTable(L, "Engine", LuaConstEngine::PushEntries) &&
	    AddEntriesToTable(L, "Platform", LuaFillerRegistry::FillSlot<Slot::ConstPlatform>) &&
	    AddEntriesToTable(L, "Script", LuaScream::PushEntries) && AddEntriesToTable(L, "VFS", LuaVFS::PushUnsynced) &&
	    AddEntriesToTable(L, "VFS", LuaZipFileReader::PushUnsynced) &&
	    AddEntriesToTable(L, "VFS", LuaZipFileWriter::PushUnsynced) &&
	    AddEntriesToTable(L, "VFS", LuaArchive::PushEntries) &&
	    AddEntriesToTable(L, "gl", LuaFillerRegistry::FillSlot<Slot::OpenGL>) &&
	    AddEntriesToTable(L, "GL", LuaConstGL::PushEntries) && AddEntriesToTable(L, "LOG", LuaUtils::PushLogEntries) &&
	    AddEntriesToTable(L, "VFS", LuaVFSDownload::PushEntries);
	if (!ok)
		return false;
	// The trimming has to follow the fill of the gl table; done earlier, the fill would put the
	// functions back.
	lua_getglobal(L, "gl");
	if (lua_istable(L, -1))
		LuaMenuTables::RemoveSomeOpenGLFunctions(L);
	lua_pop(L, 1);
	return true;
}

// A missing, an unreadable and an empty file give the same empty text, which the constructor takes
// as having no menu script.
std::string CLuaMenu::LoadFile(const std::string& name) const
{
	CFileHandler file(name, "eMb");
	std::string text;
	if (!file.FileExists() || !file.LoadStringData(text))
		return {};
	return text;
}

void CLuaMenu::ActivateMenu(const std::string& message)
{
	if (!IsValid())
		return;
	static const LuaHashString cmdStr("ActivateMenu");
	RunCallIn(cmdStr, 3, false, [&] {
		// Pushed with its length, so a zero byte inside the message does not cut it short.
		lua_pushlstring(L, message.data(), message.size());
		return 1;
	});
}

void CLuaMenu::ActivateGame()
{
	if (!IsValid())
		return;
	static const LuaHashString cmdStr("ActivateGame");
	RunCallIn(cmdStr, 2, false, [] { return 0; });
}

bool CLuaMenu::AllowDraw()
{
	// A handle whose state is gone refuses nothing.
	if (!IsValid())
		return true;
	static const LuaHashString cmdStr("AllowDraw");
	return RunAnswerCallIn<bool>(
	    cmdStr, 2, false, 1, true, true, [] { return 0; },
	    [this] { return luaL_TarnelOpt<bool>(L, -1, true, "AllowDraw"); });
}

int CLuaMenu::SendLuaUIMsg(lua_State* L)
{
	// With no user interface the text is dropped without an error, and the argument is not even
	// checked.
	CLuaHandle* ui = InstalledHooks<SLuaUIHooks>().handle();
	if (ui == nullptr)
		return 0;
	ui->RecvLuaMsg(luaL_checkstring(L, 1), 0);
	return 0;
}
