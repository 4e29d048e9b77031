/*
 * Builds, feeds and tears down the Lua environment behind the loading screen. LoadHandler
 * constructs the single instance, whose constructor reads the entry file, fills the global tables,
 * runs the code and only then subscribes to engine events. DrawLoadScreen and LoadProgress forward
 * to the script's call-ins and do nothing once the state is gone. FreeHandler shuts the script
 * down and deletes the instance.
 */
#include "LuaUnsynced/LuaIntro.h"

#include "LuaHosting/EventHandler.h"
#include "LuaSynced/LuaArchive.h"
#include "LuaHosting/LuaConstCMD.h"
#include "LuaHosting/LuaConstEngine.h"
#include "LuaHosting/LuaConstGL.h"
#include "LuaHosting/LuaConstGame.h"
#include "LuaHosting/LuaLibs.h"
#include "LuaUnsynced/LuaMenuTables.h"
#include "LuaSynced/LuaScream.h"
#include "LuaHosting/LuaUtils.h"
#include "LuaHosting/LuaVFS.h"
#include "LuaSynced/LuaZip.h"
#include "System/FileSystem/FileHandler.h"

#include <mutex>

CLuaIntro* luaIntro = nullptr;

// Named, so that a unity build keeps each file's own lock and lists apart.
namespace luaintro {
namespace {
	// Held for the whole of LoadHandler and FreeHandler, so creation and deletion cannot overlap.
	std::mutex m_singleton;

	constexpr const char* EntryFile = "LuaIntro/main.lua";

} // namespace
} // namespace luaintro

bool CLuaIntro::LoadHandler(const SLuaIntroScreenMode& screenMode, const SLuaGameView& gameView)
{
	const std::lock_guard<std::mutex> lock(luaintro::m_singleton);
	if (luaIntro != nullptr)
		return luaIntro->IsValid();
	// The constructor stores itself in luaIntro, so a failed instance is not leaked here: it stays
	// reachable for FreeHandler, and further LoadHandler calls return false until then.
	auto* instance = new CLuaIntro(screenMode, gameView);
	if (!instance->IsValid())
		return false;
	instance->CollectGarbage(true);
	return true;
}

bool CLuaIntro::FreeHandler()
{
	const std::lock_guard<std::mutex> lock(luaintro::m_singleton);
	CLuaIntro* instance = luaIntro;
	if (instance == nullptr)
		return false;
	// Cleared before the state is killed, so code run by the Shutdown call-in already finds no
	// loading screen handle.
	luaIntro = nullptr;
	instance->KillLua(true);
	delete instance;
	return true;
}

CLuaIntro::CLuaIntro(const SLuaIntroScreenMode& screenMode, const SLuaGameView& gameView)
    : CLuaHandle("LuaIntro", 3000, true, false), screenMode(screenMode)
{
	SetGameView(gameView);
	// Set before any script code runs, so engine functions called from the entry chunk can find
	// the handle.
	luaIntro = this;
	if (!IsValid())
		return;

	std::string code = LoadFile(luaintro::EntryFile);
	if (code.empty()) {
		KillLua(false);
		return;
	}

	LuaLibs::OpenUnsynced(L);
	// The globals table is the target that the fillers below add to; the settop after them clears
	// the stack whether they succeeded or not.
	lua_pushvalue(L, LUA_GLOBALSINDEX);
	const bool ok = AddBasicCalls(L) && AddCommonModules(L) && FillTables();
	lua_settop(L, 0);
	// The entry file runs only in a complete environment. On failure the state is killed without
	// Shutdown, and the object remains with IsValid false.
	if (!ok || !LoadCode(L, std::move(code), luaintro::EntryFile)) {
		KillLua(false);
		return;
	}
	lua_settop(L, 0);
	// Last, so a handle that failed on the way never receives events.
	eventHandler.AddClient(this);
}

CLuaIntro::~CLuaIntro()
{
	// Covers an instance destroyed without FreeHandler; the comparison leaves another instance's
	// pointer alone.
	if (luaIntro == this)
		luaIntro = nullptr;
}

bool CLuaIntro::FillTables()
{
	using LuaMenuTables::Filler;
	using Slot = LuaFillerSlot;
	// Expects the globals table on top of the stack. The chain stops at the first filler that
	// fails, and the constructor then gives up the state.
	const bool ok = AddEntriesToTable(L, "Tarnel", Filler<Slot::UnsyncedCtrl, LuaMenuTables::Intro::UnsyncedCtrl>) &&
	                AddEntriesToTable(L, "Tarnel", Filler<Slot::UnsyncedRead, LuaMenuTables::Intro::UnsyncedRead>) &&
	                AddEntriesToTable(L, "Tarnel", Filler<Slot::SyncedRead, LuaMenuTables::Intro::SyncedRead>) &&
	                AddEntriesToTable(L, "VFS", LuaVFS::PushUnsynced) &&
	                AddEntriesToTable(L, "VFS", LuaZipFileReader::PushUnsynced) &&
	                AddEntriesToTable(L, "VFS", LuaZipFileWriter::PushUnsynced) &&
	                AddEntriesToTable(L, "VFS", LuaArchive::PushEntries) &&
	                AddEntriesToTable(L, "Script", LuaScream::PushEntries) &&
	                AddEntriesToTable(L, "gl", LuaFillerRegistry::FillSlot<Slot::OpenGL>) &&
	                AddEntriesToTable(L, "GL", LuaConstGL::PushEntries) &&
	                AddEntriesToTable(L, "Engine", LuaConstEngine::PushEntries) &&
	                AddEntriesToTable(L, "Platform", LuaFillerRegistry::FillSlot<Slot::ConstPlatform>) &&
	                AddEntriesToTable(L, "Game", LuaConstGame::PushEntries) &&
	                AddEntriesToTable(L, "CMD", LuaConstCMD::PushEntries) &&
	                AddEntriesToTable(L, "CMDTYPE", LuaConstCMDTYPE::PushEntries) &&
	                AddEntriesToTable(L, "LOG", LuaUtils::PushLogEntries);
	if (!ok)
		return false;
	// Has to follow the "gl" filler above, since it takes functions out of the table already
	// filled. The pop balances lua_getglobal even if the value is no table.
	lua_getglobal(L, "gl");
	if (lua_istable(L, -1))
		LuaMenuTables::RemoveSomeOpenGLFunctions(L);
	lua_pop(L, 1);
	return true;
}

std::string CLuaIntro::LoadFile(const std::string& name) const
{
	CFileHandler file(name, "rMmeb");
	std::string text;
	// An empty file and an unreadable one look the same to callers; the constructor treats both as
	// having no script.
	if (!file.FileExists() || !file.LoadStringData(text))
		return {};
	return text;
}

void CLuaIntro::DrawLoadScreen()
{
	if (!IsValid())
		return;
	static const LuaHashString cmdStr("DrawLoadScreen");
	// Enabled just for this call-in: functions that check it, such as the font Print, raise at
	// other times. The result of RunCallIn is not examined, so the screen mode is left and the
	// flag reset whatever it returns.
	D.drawingEnabled = true;
	if (screenMode.enterScreenMode != nullptr)
		screenMode.enterScreenMode();
	RunCallIn(cmdStr, 2, false, [] { return 0; });
	if (screenMode.leaveScreenMode != nullptr)
		screenMode.leaveScreenMode();
	D.drawingEnabled = false;
}

void CLuaIntro::LoadProgress(const std::string& message, bool replaceLastLine)
{
	if (!IsValid())
		return;
	static const LuaHashString cmdStr("LoadProgress");
	// The lambda pushes the call-in's arguments and returns their number, here the text and the
	// flag. Drawing is not enabled for this one.
	RunCallIn(cmdStr, 4, false, [&] {
		lua_pushlstring(L, message.data(), message.size());
		lua_pushboolean(L, replaceLastLine);
		return 2;
	});
}
