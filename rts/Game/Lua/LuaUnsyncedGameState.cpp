// The application control, timer and game-state functions of the unsynced API:
// quitting and reloading, a second engine process, the writable data directory,
// the local player's requests to the server, and the reads of clocks, speed,
// identity and the game's state. They reach the running game, the hosted server
// and the window's frame counters, so they live with the program shell, whose
// windowed library links them.
#include "Game/AppGraphics.h"
#include "Game/Game.h"
#include "Game/GameControllerTextInput.h"
#include "Game/IVideoCapturing.h"
#include "Game/Players/Player.h"
#include "Game/Players/PlayerHandler.h"
#include "Game/Players/PlayerRoster.h"
#include "Interface/SelectedUnitsHandler.h"
#include "LuaHosting/LuaApiRegistry.h"
#include "LuaHosting/LuaContextData.h"
#include "LuaHosting/LuaIO.h"
#include "LuaHosting/LuaUtils.h"
#include "LuaSynced/LuaHandle.h"
#include "LuaSynced/LuaRules.h"
#include "LuaUnsynced/LuaUnsyncedCtrl.h"
#include "LuaUnsynced/LuaUnsyncedRead.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/NetProtocol.h"
#include "Net/Server/GameServer.h"
#include "Records/GlobalConstants.h"
#include "Records/Setup/GameSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "System/Threading/LoadLock.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/GlobalRenderingInfo.h"
#include "Net/Save/DemoRecorder.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/FileSystem/DataDirLocater.h"
#include "System/FileSystem/DataDirsAccess.h"
#include "System/FileSystem/FileHandler.h"
#include "System/FileSystem/FileSystem.h"
#include "System/Log/ILog.h"
#include "System/Platform/Misc.h"
#include "System/Platform/Watchdog.h"
#include "System/Sync/SyncChecker.h"
#include "System/TarnelMath.h"
#include "System/TimeProfiler.h"
#include "lib/lua/include/LuaUser.h"
#include "lib/lua/include/lauxlib.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {
// Timers travel as light userdata whose pointer bits hold the count; only
// DiffTimers looks inside.
void PushTimer(lua_State* L, std::uint64_t count)
{
	// The pointer leads to no memory: it must not be dereferenced, and Lua's collector has nothing
	// to free for it. Being plain bits, it carries no hint of its unit either.
	lua_pushlightuserdata(L, reinterpret_cast<void*>(static_cast<std::uintptr_t>(count)));
}

// Whole units of the clock, divided in integers: through a float the count would step
// by 256 microseconds after an hour and by a millisecond after 2.4 hours.
std::uint64_t TimerCount(const tarnel_time& t, std::int64_t nanosPerUnit)
{
	// A clock at or below zero counts as 0, which keeps the cast to unsigned from turning a
	// negative time into a huge count. The division drops the rest: 1999999 ns are 1 millisecond
	// or 1999 microseconds.
	const std::int64_t nanos = t.ToNanoSecsi();
	return (nanos <= 0) ? 0 : static_cast<std::uint64_t>(nanos / nanosPerUnit);
}

// Nanoseconds in one unit of a timer's count. DiffTimers multiplies by the same two numbers to get
// back, so the pairs have to stay equal.
constexpr std::int64_t ToMillis = 1000000;
constexpr std::int64_t ToMicros = 1000;

// A path of the writable data directory must stay inside it: no absolute or home
// path, no leading blank, no step up, no drive letter.
void CheckWritablePath(lua_State* L, const char* caller, const std::string& path)
{
	// An empty path passes unchecked, since the tests below look at its first character.
	if (path.empty())
		return;
	const char first = path[0];
	// luaL_error leaves the function, so each test may assume that the ones before it passed. The
	// number in brackets tells a script's author which rule refused the path.
	if (first == '\\' || first == '/' || first == '~')
		luaL_error(L, "[%s][1] invalid access: %s", caller, path.c_str());
	if (first == ' ' || first == '\t')
		luaL_error(L, "[%s][2] invalid access: %s", caller, path.c_str());
	// Two dots are refused wherever they stand, so a harmless name like "a..b" is turned down as
	// well.
	if (path.find("..") != std::string::npos)
		luaL_error(L, "[%s][3] invalid access: %s", caller, path.c_str());
	// Catches "c:file" as well as "c:/file", because only the second character is looked at.
	if (path.size() > 1 && path[1] == ':')
		luaL_error(L, "[%s][4] invalid access: %s", caller, path.c_str());
	// Links in the writable data directory, settings files and executables: the one check, in
	// the handle's own folder, so no file the engine reads at start-up (the default start
	// script, a handle's code, an archive, an AI's files) is content's to plant.
	const SContentPath checked = LuaIO::CheckPath(L, caller, path, EContentAccess::Write);
	// The plain text tests come first; this result also depends on the handle that asks, and the
	// refusal brings its own reason for the message.
	if (checked.IsRefused())
		luaL_error(L, "[%s][5] invalid access: %s: it %s", caller, path.c_str(), checked.refusal.c_str());
}

// The game is replaced by one from the script in this process, or a second engine starts
// from it: the script reaches the new engine as a file, never on a command line.
bool ReloadOrRestart(const std::string& scriptText, bool newProcess)
{
	// Used in both branches: as the name in the log lines and, for a new process, as the program
	// to run.
	const std::string executable = Platform::GetProcessExecutableFile();
	// One fixed name, so each new script overwrites the one before.
	const std::string scriptPath = DataDirLocater::GetInstance()->GetWriteDirPath() + "script.txt";

	// Within this process nothing is torn down here, as the calling Lua code still runs inside the
	// game being replaced. The script is stored, a flag is raised and the call returns.
	if (!newProcess) {
		// The global setup is const, hence the cast. The text must be stored before the flag: the
		// release store lets a thread that reads the flag with acquire order see the finished
		// script.
		const_cast<CGameSetup*>(gameSetup)->reloadScript = scriptText;
		gu->globalReload.store(true, std::memory_order_release);
		LOG_L(L_NOTICE, "[%s] Tarnel \"%s\" should be reloading", "ReloadOrRestart", executable.c_str());
		return false;
	}

	// Value initialisation leaves the arguments not set below empty.
	Platform::ProcessArgs args{};
	args[0] = executable;
	// One blank where the engine expects a first argument (std::string of one char: g++ -O3
	// mistakes a literal assignment into an array element for an overlapping copy).
	args[1] = std::string(1, ' ');
	// An empty script writes no file and adds no argument, so a script file left by an earlier
	// start is not passed on.
	if (!scriptText.empty()) {
		// The stream lives only in this block, so it is flushed and closed before the new process
		// is started and could read the file.
		std::ofstream out(scriptPath, std::ios::binary | std::ios::trunc);
		out.write(scriptText.data(), static_cast<std::streamsize>(scriptText.size()));
		args[2] = scriptPath;
	}
	// The hosted server is shut down before its successor starts, so the two do not run side by
	// side. The global is cleared first, so code that runs during the destructor finds null and
	// not a half-destroyed server.
	if (gameServer != nullptr) {
		CGameServer* server = gameServer;
		gameServer = nullptr;
		delete server;
	}
	LOG_L(L_NOTICE, "[%s] Tarnel \"%s\" should be restarting", "ReloadOrRestart", executable.c_str());
	Platform::ExecuteProcess(args, true);
	return true;
}

// Requests leave through the installed local-player hooks and not through the network object
// itself. The packet is taken by value, so it can be moved on without another copy.
void Send(CBaseNetProtocol::PacketType packet)
{
	InstalledHooks<SLuaLocalPlayerHooks>().send(std::move(packet));
}

// The share requests say nothing for a spectator, in a game without helper AIs, or
// before the first frame.
bool MayShare()
{
	return !gu->spectating && !gs->noHelperAIs && gs->frameNum != -1;
}

// Returns 1, the number of results, so a callback can end with it. The length is given explicitly,
// which keeps zero bytes in the text.
int PushString(lua_State* L, const std::string& s)
{
	lua_pushlstring(L, s.data(), s.size());
	return 1;
}

// The callbacks have no instance: each takes its arguments from the Lua stack, works on the
// engine's globals and returns how many values it pushed. GameStateEntries gives them their Lua
// names, and one function may serve two, as GetLocalTeamID does for GetMyTeamID.
class LuaUnsyncedGameState {
public:
	static int Quit(lua_State*)
	{
		// Only raises the flag and returns, so the calling script runs on after asking to quit.
		gu->globalQuit.store(true, std::memory_order_release);
		return 0;
	}

	static int Reload(lua_State* L)
	{
		// luaL_checksstring raises an error for a missing script before anything is touched. The
		// text may be empty, which is passed on as it is.
		ReloadOrRestart(luaL_checksstring(L, 1), false);
		return 0;
	}

	static int Restart(lua_State* L)
	{
		// The command-line text must be a string but is not used.
		luaL_checkstring(L, 1);
		// The script is the second argument; apart from that this does the same as Reload, in the
		// same process.
		ReloadOrRestart(luaL_checksstring(L, 2), false);
		return 0;
	}

	static int Start(lua_State* L)
	{
		// The first argument is checked like that of Restart and likewise not used.
		luaL_checkstring(L, 1);
		ReloadOrRestart(luaL_checksstring(L, 2), true);
		// Reached only if the call above comes back. The script then gets false, whatever
		// ReloadOrRestart itself answered.
		lua_pushboolean(L, false);
		return 1;
	}

	static int ClearWatchDogTimer(lua_State* L)
	{
		// A call with no arguments clears the timer of the thread it runs on, found by its id. An
		// explicit nil counts as an argument and goes to the named timers below.
		if (lua_gettop(L) == 0) {
			const Threading::NativeThreadId self = Threading::GetCurrentThreadId();
			Watchdog::ClearTimer(&self);
			return 0;
		}
		// A number is accepted as a name and read as text; any other type means "main", so
		// ClearWatchDogTimer(nil, true) reaches the main timer with the second argument set.
		const std::string name =
		    lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER ? lua_tostring(L, 1) : "main";
		Watchdog::ClearTimer(name.c_str(), luaL_TarnelOpt<bool>(L, 2, false, "ClearWatchDogTimer"));
		return 0;
	}

	static int Yield(lua_State* L)
	{
		// Only the thread that holds the real load lock may hand it over: any other
		// would unlock a mutex it does not own.
		if (!CLoadLock::HeldByThisThread()) {
			lua_pushboolean(L, false);
			return 1;
		}
		CLoadLockMtx& loadLock = CLoadLock::loadLockImpl.Real();
		// While the lock is open another thread may take it and change whatever it guards, so
		// nothing read before this line may be relied on after it. lock() blocks until the other
		// thread lets go.
		loadLock.unlock();
		std::this_thread::yield();
		loadLock.lock();
		// The wait for the lock can be long, and without this the loading thread's watchdog would
		// count it as a hang.
		Watchdog::ClearTimer(WDT_LOAD);
		// True means the lock was really handed over and taken back, false that this thread did
		// not hold it.
		lua_pushboolean(L, true);
		return 1;
	}

	static int GarbageCollectCtrl(lua_State* L)
	{
		// The limits belong to the calling handle's own context, so one handle cannot change those
		// of another.
		luaContextData* d = luaContextData::Get(L);
		if (d == nullptr)
			return 0;
		// The present value is the default, so an argument left out or nil keeps its setting:
		// (nil, 200) changes the step size alone. Negative values become 0.
		const auto setInt = [&](int index, int& value) {
			value = std::max(0, luaL_TarnelOpt<int>(L, index, value, "GarbageCollectCtrl"));
		};
		const auto setFloat = [&](int index, float& value) {
			value = std::max(0.0f, luaL_TarnelOpt<float>(L, index, value, "GarbageCollectCtrl"));
		};
		// The positions are the interface: scripts pass these eight without names, so a new limit
		// can only be added at the end.
		setInt(1, d->gcMaxSteps);
		setInt(2, d->gcStepSize);
		setInt(3, d->gcMinStepSize);
		setInt(4, d->gcMaxStepSize);
		setFloat(5, d->gcMinTimeMs);
		setFloat(6, d->gcMaxTimeMs);
		setFloat(7, d->gcRunTimeMult);
		setFloat(8, d->gcMemLoadMult);
		return 0;
	}

	static int SetVideoCapturingMode(lua_State* L)
	{
		luaL_checktype(L, 1, LUA_TBOOLEAN);
		IVideoCapturing::GetInstance()->capturingMode = lua_toboolean(L, 1) != 0;
		return 0;
	}

	static int SetVideoCapturingTimeOffset(lua_State* L)
	{
		// Taken as given, with no limit on its range or sign.
		IVideoCapturing::GetInstance()->timeOffset = static_cast<float>(luaL_checknumber(L, 1));
		return 0;
	}

	static int CreateDir(lua_State* L)
	{
		// A refused path raises a Lua error, whereas a directory that could not be made answers
		// false. Scripts have to expect both.
		const std::string path = luaL_checksstring(L, 1);
		CheckWritablePath(L, "CreateDir", path);
		lua_pushboolean(L, FileSystem::CreateDirectory(path));
		return 1;
	}

	static int ExtractModArchiveFile(lua_State* L)
	{
		const std::string path = luaL_checksstring(L, 1);
		// Checked before anything is looked up: a refused path never touches the disk.
		CheckWritablePath(L, "ExtractModArchiveFile", path);
		// The same path is opened in two ways: with these modes to find the source, and with the
		// raw mode below to see whether the target is already there.
		CFileHandler archived(path, "Mmeb");
		if (!archived.FileExists())
			luaL_error(L, "file \"%s\" not found in mod archive", path.c_str());
		// An existing file is never overwritten on purpose; the script gets an error and has to
		// pick another time or place.
		CFileHandler raw(path, "r");
		if (raw.FileExists())
			luaL_error(L, "cannot extract file \"%s\": already exists", path.c_str());

		const std::string directory = FileSystem::GetDirectory(path);
		const std::string file = FileSystem::GetFilename(path);
		// A bare file name has an empty directory part and needs none made. For "a/b/c.txt" the
		// directory has to exist before the file can be opened, since O_CREAT makes files only.
		if (!directory.empty() && !FileSystem::CreateDirectory(directory))
			luaL_error(L, "Could not create directory \"%s\" for file \"%s\"", directory.c_str(), file.c_str());

		// The whole content is in memory before the target is opened, so a large file costs its
		// full size for a moment.
		std::string bytes;
		archived.LoadStringData(bytes);
		// A link placed at the name since the check is not followed.
		const int fd = FileSystem::OpenRegularFile(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
		// If opening failed, the test stops before write is called with a bad descriptor. The file
		// must go out whole in this one call; a shorter write counts as a failure.
		const bool written = fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
		// Closed before the error is raised, because luaL_error does not return and the descriptor
		// would stay open.
		if (fd >= 0)
			close(fd);
		if (!written)
			luaL_error(L, "cannot extract file \"%s\": writing failed", path.c_str());

		if (directory.empty())
			LOG_L(L_NOTICE, "[%s] extracted file \"%s\"", "ExtractModArchiveFile", file.c_str());
		else
			LOG_L(L_NOTICE, "[%s] extracted file \"%s\" to directory \"%s\"", "ExtractModArchiveFile", file.c_str(),
			      directory.c_str());
		// True is the only answer this function can give, as its failures raise errors.
		lua_pushboolean(L, true);
		return 1;
	}

	static int RequestStartPosition(lua_State* L)
	{
		const float x = static_cast<float>(luaL_checknumber(L, 1));
		const float y = static_cast<float>(luaL_checknumber(L, 2));
		const float z = static_cast<float>(luaL_checknumber(L, 3));
		// Without a fourth argument the player's present state is sent again, so that choosing
		// another position does not change whether he is ready.
		const bool ready = luaL_TarnelOpt<bool>(L, 4, ReadyToStart(), "RequestStartPosition");
		// This is only a request: nothing about the start position is changed here. Player and
		// team numbers travel as one byte each.
		Send(CBaseNetProtocol::Get().SendStartPos(static_cast<std::uint8_t>(gu->myPlayerNum),
		                                          static_cast<std::uint8_t>(gu->myTeam), ready ? 1 : 0, x, y, z));
		return 0;
	}

	static int SetShareLevel(lua_State* L)
	{
		// Tested before the arguments, so a spectator's call returns in silence even if the
		// arguments are wrong.
		if (!MayShare())
			return 0;
		// An argument of another type becomes empty text and ends in the warning below, while a
		// level that is no number raises an error.
		const std::string resource = (lua_type(L, 1) == LUA_TSTRING) ? lua_tostring(L, 1) : "";
		// The level is a fraction of the storage range from 0 to 1: 1.5 is sent as 1 and -0.2 as
		// 0.
		const float level = std::clamp(static_cast<float>(luaL_checknumber(L, 2)), 0.0f, 1.0f);
		const CTeam* team = teamHandler.Team(gu->myTeam);
		const auto myPlayer = static_cast<std::uint8_t>(gu->myPlayerNum);
		const auto myTeam = static_cast<std::uint8_t>(gu->myTeam);
		// Only the first letter counts, so "metal" and "m" mean the same. The message carries both
		// levels, so the one not asked for is filled with the team's current value; anything else
		// there would change it by accident.
		if (!resource.empty() && resource[0] == 'm') {
			Send(CBaseNetProtocol::Get().SendSetShare(myPlayer, myTeam, level, team->resShare.energy));
		} else if (!resource.empty() && resource[0] == 'e') {
			Send(CBaseNetProtocol::Get().SendSetShare(myPlayer, myTeam, team->resShare.metal, level));
		} else {
			LOG_L(L_WARNING, "[%s] unknown resource-type \"%s\"", "SetShareLevel", resource.c_str());
		}
		return 0;
	}

	static int ShareResources(lua_State* L)
	{
		if (!MayShare())
			return 0;
		// The types are compared strictly: a team given as "3" is text and is refused, where
		// lua_isnumber would have let it pass.
		if (lua_gettop(L) < 2 || lua_type(L, 1) != LUA_TNUMBER || lua_type(L, 2) != LUA_TSTRING)
			luaL_error(L, "Incorrect arguments to ShareResources()");
		// Saturated rather than cast, since a number beyond the range of an int has no defined
		// conversion. The extreme result then has to pass the test for a valid team like any
		// other.
		const int teamID = TarnelMath::SaturatingInt(lua_tonumber(L, 1));
		// A team that does not exist or is dead is ignored without an error. This test also has to
		// come before the number is narrowed to a byte, where 256 would turn into 0.
		if (!teamHandler.ValidTeam(teamID) || teamHandler.Team(teamID)->isDead)
			return 0;
		const std::string what = lua_tostring(L, 2);
		const auto myPlayer = static_cast<std::uint8_t>(gu->myPlayerNum);
		const auto target = static_cast<std::uint8_t>(teamID);
		// The order matters. The share message names no units, so the selection has to be sent
		// first for it to refer to; it is cleared locally only afterwards, once the units have
		// been offered.
		if (!what.empty() && what[0] == 'u') {
			selectedUnitsHandler.SendSelect();
			Send(CBaseNetProtocol::Get().SendShare(myPlayer, target, 1, 0.0f, 0.0f));
			selectedUnitsHandler.ClearSelected();
			return 0;
		}
		// Asked for only here, since sharing units needs no amount. Numeric text is refused as
		// above.
		if (lua_type(L, 3) != LUA_TNUMBER)
			luaL_error(L, "Incorrect third argument to ShareResources() for the specified resource");
		const float amount = static_cast<float>(lua_tonumber(L, 3));
		// As in SetShareLevel the first letter decides, and the other resource is sent as 0 so
		// that it does not move. An unknown word sends nothing and, unlike there, logs nothing.
		if (!what.empty() && what[0] == 'm')
			Send(CBaseNetProtocol::Get().SendShare(myPlayer, target, 0, amount, 0.0f));
		else if (!what.empty() && what[0] == 'e')
			Send(CBaseNetProtocol::Get().SendShare(myPlayer, target, 0, 0.0f, amount));
		return 0;
	}

	static int GetGameName(lua_State* L)
	{
		lua_pushlstring(L, modInfo.humanName.data(), modInfo.humanName.size());
		return 1;
	}

	static int GetReplayLength(lua_State* L)
	{
		// No server in this process, or one that plays no replay, answers nothing, which a script
		// sees as nil and not as a length of 0.
		if (gameServer == nullptr || gameServer->GetReplayFileName().empty())
			return 0;
		lua_pushnumber(L, static_cast<float>(gameServer->GetReplayGameSeconds()));
		return 1;
	}

	static int GetReplayFilePath(lua_State* L)
	{
		if (gameServer == nullptr || gameServer->GetReplayFileName().empty())
			return 0;
		return PushString(L, gameServer->GetReplayFileName());
	}

	static int GetReplayRecordingFilePath(lua_State* L)
	{
		// The client's own recorder comes first, so the path is also known on a machine that hosts
		// nothing. The server's recording is the fallback, and with neither there is no answer.
		if (clientNet != nullptr) {
			if (const CDemoRecorder* recorder = clientNet->GetDemoRecorder(); recorder != nullptr)
				return PushString(L, recorder->GetFileName());
		}
		if (gameServer == nullptr || gameServer->GetRecordingFileName().empty())
			return 0;
		return PushString(L, gameServer->GetRecordingFileName());
	}

	static int GetMenuName(lua_State* L)
	{
		// Without a graphics object the answer is empty text and not nil, so a script can use it
		// as a string directly.
		const IAppGraphics* graphics = IAppGraphics::GetInstance();
		const std::string name = (graphics != nullptr) ? graphics->LuaMenuName() : "";
		lua_pushlstring(L, name.data(), name.size());
		return 1;
	}

	static int IsUserWriting(lua_State* L)
	{
		lua_pushboolean(L, gameTextInput.isWriting);
		return 1;
	}

	static int IsReplay(lua_State* L)
	{
		lua_pushboolean(L, gameSetup != nullptr && gameSetup->hostDemo);
		return 1;
	}

	static int GetSpectatingState(lua_State* L)
	{
		// Three separate flags in a fixed order: spectating, seeing everything, selecting
		// everything.
		lua_pushboolean(L, gu->spectating);
		lua_pushboolean(L, gu->spectatingFullView);
		lua_pushboolean(L, gu->spectatingFullSelect);
		return 3;
	}

	static int GetLocalPlayerID(lua_State* L)
	{
		lua_pushnumber(L, gu->myPlayerNum);
		return 1;
	}

	static int GetLocalTeamID(lua_State* L)
	{
		lua_pushnumber(L, gu->myTeam);
		return 1;
	}

	static int GetLocalAllyTeamID(lua_State* L)
	{
		lua_pushnumber(L, gu->myAllyTeam);
		return 1;
	}

	static int IsGUIHidden(lua_State* L)
	{
		// Before a game exists the interface counts as not hidden.
		lua_pushboolean(L, game != nullptr && game->hideInterface);
		return 1;
	}

	static int GetFPS(lua_State* L)
	{
		// The cast drops the fraction, so 59.9 is reported as 59.
		lua_pushnumber(L, static_cast<int>(globalRendering->FPS));
		return 1;
	}

	static int GetGameSpeed(lua_State* L)
	{
		// The wanted speed comes first and the one in effect second; the two can differ, so a
		// script should not take one for the other.
		lua_pushnumber(L, gs->wantedSpeedFactor);
		lua_pushnumber(L, gs->speedFactor);
		lua_pushboolean(L, gs->paused);
		return 3;
	}

	static int GetDrawFrame(lua_State* L)
	{
		// Two halves: a float cannot hold the whole counter.
		lua_pushnumber(L, globalRendering->drawFrame & 0xFFFFu);
		lua_pushnumber(L, (globalRendering->drawFrame >> 16) & 0xFFFFu);
		return 2;
	}

	static int GetFrameTimeOffset(lua_State* L)
	{
		lua_pushnumber(L, globalRendering->timeOffset);
		return 1;
	}

	static int GetLastUpdateSeconds(lua_State* L)
	{
		lua_pushnumber(L, game != nullptr ? game->updateDeltaSeconds : 0.0f);
		return 1;
	}

	static int GetGameSecondsInterpolated(lua_State* L)
	{
		// The frame number is -1 before the first frame and is raised to 0, so the time does not
		// start below zero. The offset adds the part of a frame drawn since: frame 60 with an
		// offset of 0.5 gives 60.5 / GAME_SPEED.
		lua_pushnumber(L, (static_cast<float>(std::max(gs->frameNum, 0)) + globalRendering->timeOffset) /
		                      static_cast<float>(GAME_SPEED));
		return 1;
	}

	static int GetDrawSeconds(lua_State* L)
	{
		// Cut to whole milliseconds as an integer before the float comes in: 1234567890 ns become
		// 1234 and then 1.234 seconds.
		const std::int64_t millis = globalRendering->grTime.ToNanoSecsi() / 1000000;
		lua_pushnumber(L, static_cast<float>(millis) * 0.001f);
		return 1;
	}

	static int GetVideoCapturingMode(lua_State* L)
	{
		lua_pushboolean(L, IVideoCapturing::GetInstance()->capturingMode);
		return 1;
	}

	static int GetPrevFrameSyncChecksum(lua_State* L)
	{
		// Eight hexadecimal digits and the closing zero fit with room to spare. The checksum goes
		// out as text because a float could not hold all 32 bits; the padding keeps the length
		// fixed, so 0xab reads "000000ab".
		char text[16];
		std::snprintf(text, sizeof(text), "%08x", static_cast<unsigned>(CSyncChecker::g_prevChecksum));
		lua_pushstring(L, text);
		return 1;
	}

	static int GetGameState(lua_State* L)
	{
		// The limit is read before the test for a game, so a wrong argument raises an error in
		// either case. Left out, it is 500.
		const float maxLatency = luaL_TarnelOpt<float>(L, 1, 500.0f, "GetGameState");
		if (game == nullptr) {
			// Four values are pushed here as well, so a script that unpacks them sees false and
			// never nil.
			for (int i = 0; i < 4; ++i)
				lua_pushboolean(L, false);
			return 4;
		}
		lua_pushboolean(L, game->IsLoadDone());
		lua_pushboolean(L, game->IsLoadedFromSave());
		lua_pushboolean(L, game->paused);
		lua_pushboolean(L, game->IsSimLagging(maxLatency));
		return 4;
	}

	// KiB and thousands of allocations: the caller's, every state's, and the unsynced and
	// synced handles' sums.
	static int GetLuaMemUsage(lua_State* L)
	{
		// Integer division drops the rest: 2047 bytes show as 1 and 999 allocations as 0.
		const auto push = [L](std::uint64_t bytes, std::uint64_t count) {
			lua_pushnumber(L, static_cast<lua_Number>(bytes / 1024));
			lua_pushnumber(L, static_cast<lua_Number>(count / 1000));
		};
		const luaContextData* own = luaContextData::Get(L);
		push(own->allocBytes.load(), own->allocCount.load());
		// The allocator fills this local copy with its totals over all states, which are then read
		// like those of a single context.
		SLuaAllocState all;
		tarnel_lua_alloc_get_stats(&all);
		push(all.allocedBytes.load(), all.numLuaAllocs.load());
		// The unsynced set comes first, so its sum makes up results 5 and 6 and the synced sum 7
		// and 8. Each counter is atomic but they are read one after another, so while other
		// threads allocate the sums need not add up exactly to the total.
		for (const LuaContextSet* contexts : {&UNSYNCED_LUAHANDLE_CONTEXTS, &SYNCED_LUAHANDLE_CONTEXTS}) {
			std::uint64_t bytes = 0;
			std::uint64_t count = 0;
			for (const luaContextData* context : *contexts) {
				bytes += context->allocBytes.load();
				count += context->allocCount.load();
			}
			push(bytes, count);
		}
		return 8;
	}

	static int GetVidMemUsage(lua_State* L)
	{
		std::array<int, 2> memory = {0, 0};
		// The array is set to zero again on failure, since the call may have written part of it
		// before giving up.
		if (!GetAvailableVideoRAM(memory, globalRenderingInfo.glVendor))
			memory = {0, 0};
		// The first result is the difference of the two numbers and the second the first number
		// itself, both divided by 1024. After a failure both are 0.
		lua_pushnumber(L, static_cast<lua_Number>((memory[0] - memory[1]) / 1024));
		lua_pushnumber(L, static_cast<lua_Number>(memory[0] / 1024));
		return 2;
	}

	static int GetSyncedGCInfo(lua_State* L)
	{
		const bool collect = luaL_TarnelOpt<bool>(L, 1, false, "GetSyncedGCInfo");
		// Without LuaRules, or before its synced handle has a state, there is nothing to measure
		// and nothing is returned.
		if (luaRules == nullptr)
			return 0;
		lua_State* rulesState = luaRules->GetSyncedHandle().GetLuaState();
		if (rulesState == nullptr)
			return 0;
		// The caller normally runs in another Lua state, so the rules state has to be locked for
		// both the collection and the count. There is no return between lock and unlock; a new one
		// would leave the state locked.
		LuaMutexLock(rulesState);
		if (collect) {
			// Two full passes, as Lua only runs the finaliser of an unreachable object in the pass
			// that finds it and frees its memory in a later one. The stop has to follow them,
			// because a full collection can set the automatic collector going again.
			lua_gc(rulesState, LUA_GCCOLLECT, 0);
			lua_gc(rulesState, LUA_GCCOLLECT, 0);
			// Every handle runs with the automatic collector stopped.
			lua_gc(rulesState, LUA_GCSTOP, 0);
		}
		// LUA_GCCOUNT counts in kilobytes, so the result is coarser than the byte counters behind
		// GetLuaMemUsage.
		lua_pushnumber(L, lua_gc(rulesState, LUA_GCCOUNT, 0));
		LuaMutexUnlock(rulesState);
		return 1;
	}

	static int GetTimer(lua_State* L)
	{
		// The count is in milliseconds, the unit DiffTimers assumes unless told otherwise.
		PushTimer(L, TimerCount(tarnel_time::GetTime(), ToMillis));
		return 1;
	}

	static int GetTimerMicros(lua_State* L)
	{
		// A timer does not carry its unit, so the script has to remember it and pass true as the
		// fourth argument of DiffTimers. Taken for milliseconds, the difference would come out a
		// thousand times too large.
		PushTimer(L, TimerCount(tarnel_time::GetTime(), ToMicros));
		return 1;
	}

	static int GetFrameTimer(lua_State* L)
	{
		const bool lastSimFrame = luaL_TarnelOpt<bool>(L, 1, false, "GetFrameTimer");
		// If the last simulation frame is asked for but no game runs, the start of the last drawn
		// frame is used instead, so the result is a timer in any case.
		const tarnel_time t = (lastSimFrame && game != nullptr) ? game->lastFrameTime : globalRendering->lastFrameStart;
		PushTimer(L, TimerCount(t, ToMillis));
		return 1;
	}

	static int DiffTimers(lua_State* L)
	{
		// Full userdata and plain numbers are refused, since only light userdata holds a count in
		// its pointer bits.
		if (!lua_islightuserdata(L, 1) || !lua_islightuserdata(L, 2))
			luaL_error(L, "Incorrect arguments to DiffTimers()");
		// Taken back to signed numbers, so that a first timer earlier than the second gives a
		// negative difference instead of wrapping round.
		const auto t1 = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(lua_touserdata(L, 1)));
		const auto t2 = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(lua_touserdata(L, 2)));
		// The fourth argument tells the unit of both timers, the third the unit of the answer. The
		// two timers must come from the same clock unit, as nothing here can notice a mixture.
		const bool fromMicros = luaL_TarnelOpt<bool>(L, 4, false, "DiffTimers");
		const bool inMillis = luaL_TarnelOpt<bool>(L, 3, false, "DiffTimers");
		// Subtracted as integers first, so the float only has to hold the difference and not two
		// large counts. With millisecond timers 1500 and 1000 this is 500000000 ns, answered as
		// 0.5 seconds or as 500 milliseconds.
		const std::int64_t nanos = (t1 - t2) * (fromMicros ? 1000 : 1000000);
		lua_pushnumber(L, static_cast<float>(nanos) * (inMillis ? 1e-6f : 1e-9f));
		return 1;
	}

	static int GetPlayerRoster(lua_State* L)
	{
		// The roster object is shared with the interface, so its order is remembered, changed for
		// this one query and put back once the indices are copied out.
		const PlayerRoster::SortType before = playerRoster.GetSortType();
		// An explicit nil is an argument, and no integer.
		if (lua_gettop(L) >= 1)
			playerRoster.SetSortTypeByCode(static_cast<int>(luaL_checkinteger(L, 1)));
		const bool includePathingFlag = luaL_TarnelOpt<bool>(L, 2, false, "GetPlayerRoster");
		const std::vector<int> indices = playerRoster.GetIndices(includePathingFlag, false);
		// The GUI's table keeps its own order.
		playerRoster.SetSortTypeByCode(before);

		lua_newtable(L);
		int key = 0;
		// Inactive players are skipped, and the key grows only for those kept, so the Lua list has
		// no gaps and its length operator works.
		for (const int index : indices) {
			const CPlayer* p = playerHandler.Player(index);
			if (p == nullptr || !p->active)
				continue;
			lua_newtable(L);
			// The fields have positions instead of names: name, number, team, ally team,
			// spectator, processor load and ping, at keys 1 to 7. Scripts read them by position,
			// so the order must not change.
			lua_pushlstring(L, p->name.data(), p->name.size());
			lua_rawseti(L, -2, 1);
			lua_pushnumber(L, p->playerNum);
			lua_rawseti(L, -2, 2);
			lua_pushnumber(L, p->team);
			lua_rawseti(L, -2, 3);
			// A player whose team does not exist gets -1, and the ally team is not looked up for
			// him.
			lua_pushnumber(L, teamHandler.ValidTeam(p->team) ? teamHandler.AllyTeamOf(p->team) : -1);
			lua_rawseti(L, -2, 4);
			lua_pushboolean(L, p->spectator);
			lua_rawseti(L, -2, 5);
			lua_pushnumber(L, p->cpuUsage);
			lua_rawseti(L, -2, 6);
			// Pings are held in milliseconds and reported in seconds, 250 giving 0.25. With the
			// pathing flag set, a ping of -1 is a marker and passes unscaled, so a script can
			// compare it exactly.
			lua_pushnumber(L, (includePathingFlag && p->ping == -1) ? -1.0f : static_cast<float>(p->ping) * 0.001f);
			lua_rawseti(L, -2, 7);
			// Moves the finished row into the outer table and pops it, so the stack is the same at
			// the start of each turn.
			lua_rawseti(L, -2, ++key);
		}
		return 1;
	}

	static int GetPlayerTraffic(lua_State* L)
	{
		const int playerID = static_cast<int>(luaL_checkinteger(L, 1));
		const int messageID = luaL_TarnelOpt<int>(L, 2, -1, "GetPlayerTraffic");
		// Throughout this function -1 means no answer: no game, no entry for the player, a kind he
		// may not read or one never counted. A script cannot tell these apart.
		if (game == nullptr) {
			lua_pushnumber(L, -1);
			return 1;
		}
		// The lookup uses find, so asking about an unknown player adds no entry to the table.
		const auto it = game->playerTraffic.find(playerID);
		// Another player's traffic shows only the kinds that carry nothing of his own play.
		const bool readable = playerID == -1 || playerID == gu->myPlayerNum || messageID == -1 || messageID == 7 ||
		                      messageID == 13 || messageID == 19 || messageID == 36 || messageID == 50;
		if (it == game->playerTraffic.end() || !readable) {
			lua_pushnumber(L, -1);
			return 1;
		}
		// Without a message kind the total is given, and that is open for every player in the
		// table, not just one's own.
		if (messageID == -1) {
			lua_pushnumber(L, it->second.total);
			return 1;
		}
		const auto count = it->second.packets.find(messageID);
		lua_pushnumber(L, count != it->second.packets.end() ? count->second : -1);
		return 1;
	}

	static int GetPlayerStatistics(lua_State* L)
	{
		const int playerID = static_cast<int>(luaL_checkinteger(L, 1));
		const CPlayer* p = playerHandler.Player(playerID);
		// An unknown player gives no values at all, so the first result is nil in Lua.
		if (p == nullptr)
			return 0;
		const PlayerStatistics& stats = p->currentStats;
		lua_pushnumber(L, stats.mousePixels);
		lua_pushnumber(L, stats.mouseClicks);
		lua_pushnumber(L, stats.keyPresses);
		lua_pushnumber(L, stats.numCommands);
		lua_pushnumber(L, stats.unitCommands);
		return 5;
	}

	static int GetProfilerRecordNames(lua_State* L)
	{
		CTimeProfiler& profiler = CTimeProfiler::GetInstance();
		// The profiler is locked while its records are walked, so that they do not change
		// underneath. Lock and unlock have to stay paired; a return added between them would leave
		// it locked.
		profiler.ToggleLock(true);
		lua_newtable(L);
		int key = 0;
		// The list keeps the order of GetSortedProfiles. Each name can be handed to
		// GetProfilerTimeRecord as it is.
		for (const auto& [name, record] : profiler.GetSortedProfiles()) {
			lua_pushlstring(L, name.data(), name.size());
			lua_rawseti(L, -2, ++key);
		}
		profiler.ToggleLock(false);
		return 1;
	}

	static int GetProfilerTimeRecord(lua_State* L)
	{
		// An argument that is not text is looked up as an empty name instead of raising an error.
		const std::string name = (lua_type(L, 1) == LUA_TSTRING) ? lua_tostring(L, 1) : "";
		const bool frameData = luaL_TarnelOpt<bool>(L, 2, false, "GetProfilerTimeRecord");
		// A copy: the record lives on while the profiler goes on timing.
		const CTimeProfiler::TimeRecord record = CTimeProfiler::GetInstance().GetTimeRecord(name.c_str());
		constexpr float NsToMs = 1e-6f;
		// The total and the interval sum are nanoseconds and are scaled, 2500000 giving 2.5 ms;
		// longestMs is in milliseconds already and goes out unchanged, as do the two shares.
		lua_pushnumber(L, static_cast<float>(record.total) * NsToMs);
		lua_pushnumber(L, static_cast<float>(record.intervalSum) * NsToMs);
		lua_pushnumber(L, record.longestMs);
		lua_pushnumber(L, record.share);
		lua_pushnumber(L, record.peakShare);
		// The table is built only on request, which saves a script that polls every frame from
		// making garbage each time.
		if (!frameData)
			return 5;
		lua_createtable(L, static_cast<int>(record.updateSlots.size()), 0);
		// Slot 0 goes to key 1, in the order in which the record stores them and without marking
		// which one is the newest.
		for (std::size_t i = 0; i < record.updateSlots.size(); ++i) {
			lua_pushnumber(L, static_cast<float>(record.updateSlots[i]) * NsToMs);
			lua_rawseti(L, -2, static_cast<int>(i + 1));
		}
		return 6;
	}

private:
	// The default for the ready argument of RequestStartPosition. If the local player has no entry
	// yet, he counts as not ready.
	static bool ReadyToStart()
	{
		const CPlayer* me = playerHandler.Player(gu->myPlayerNum);
		return me != nullptr && me->readyToStart;
	}
};

std::span<const SLuaApiEntry> GameStateEntries()
{
	using G = LuaUnsyncedGameState;
	using Policy = EUnsyncedSyncedPolicy;
	using Section = ELuaApiSection;
	using Table = ELuaApiTable;
	// Static because the span returned below only points at it. The GetMy names and the GetLocal
	// names share their functions, so a change to one shows under both. Functions marked Acts are
	// also offered to synced callers, so they must push no result that depends on this machine.
	static constexpr SLuaApiEntry entries[] = {
	    {"SetVideoCapturingMode", Section::Application, G::SetVideoCapturingMode, Policy::Acts, Table::UnsyncedCtrl, 0},
	    {"SetVideoCapturingTimeOffset", Section::Application, G::SetVideoCapturingTimeOffset, Policy::Acts,
	     Table::UnsyncedCtrl, 1},
	    {"ExtractModArchiveFile", Section::Application, G::ExtractModArchiveFile, Policy::Absent, Table::UnsyncedCtrl,
	     2},
	    {"CreateDir", Section::Application, G::CreateDir, Policy::Absent, Table::UnsyncedCtrl, 3},
	    {"Reload", Section::Application, G::Reload, Policy::Absent, Table::UnsyncedCtrl, 4},
	    {"Restart", Section::Application, G::Restart, Policy::Absent, Table::UnsyncedCtrl, 5},
	    {"Start", Section::Application, G::Start, Policy::Absent, Table::UnsyncedCtrl, 6},
	    {"Quit", Section::Application, G::Quit, Policy::Absent, Table::UnsyncedCtrl, 7},
	    {"SetShareLevel", Section::Application, G::SetShareLevel, Policy::Absent, Table::UnsyncedCtrl, 8},
	    {"ShareResources", Section::Application, G::ShareResources, Policy::Absent, Table::UnsyncedCtrl, 9},
	    {"ClearWatchDogTimer", Section::Application, G::ClearWatchDogTimer, Policy::Acts, Table::UnsyncedCtrl, 10},
	    {"GarbageCollectCtrl", Section::Application, G::GarbageCollectCtrl, Policy::Acts, Table::UnsyncedCtrl, 11},
	    {"RequestStartPosition", Section::Application, G::RequestStartPosition, Policy::Absent, Table::UnsyncedCtrl,
	     12},
	    {"Yield", Section::Application, G::Yield, Policy::Absent, Table::UnsyncedCtrl, 13},
	    {"IsReplay", Section::Application, G::IsReplay, Policy::Absent, Table::UnsyncedRead, 0},
	    {"GetReplayLength", Section::Application, G::GetReplayLength, Policy::Absent, Table::UnsyncedRead, 1},
	    {"GetGameName", Section::Application, G::GetGameName, Policy::Absent, Table::UnsyncedRead, 2},
	    {"GetReplayFilePath", Section::Application, G::GetReplayFilePath, Policy::Absent, Table::UnsyncedRead, 3},
	    {"GetReplayRecordingFilePath", Section::Application, G::GetReplayRecordingFilePath, Policy::Absent,
	     Table::UnsyncedRead, 4},
	    {"GetMenuName", Section::Application, G::GetMenuName, Policy::Absent, Table::UnsyncedRead, 5},
	    {"GetProfilerTimeRecord", Section::Application, G::GetProfilerTimeRecord, Policy::Absent, Table::UnsyncedRead,
	     6},
	    {"GetProfilerRecordNames", Section::Application, G::GetProfilerRecordNames, Policy::Absent, Table::UnsyncedRead,
	     7},
	    {"GetLuaMemUsage", Section::Application, G::GetLuaMemUsage, Policy::Absent, Table::UnsyncedRead, 8},
	    {"GetVidMemUsage", Section::Application, G::GetVidMemUsage, Policy::Absent, Table::UnsyncedRead, 9},
	    {"GetDrawFrame", Section::Application, G::GetDrawFrame, Policy::Absent, Table::UnsyncedRead, 10},
	    {"GetFrameTimeOffset", Section::Application, G::GetFrameTimeOffset, Policy::Absent, Table::UnsyncedRead, 11},
	    {"GetGameSecondsInterpolated", Section::Application, G::GetGameSecondsInterpolated, Policy::Absent,
	     Table::UnsyncedRead, 12},
	    {"GetLastUpdateSeconds", Section::Application, G::GetLastUpdateSeconds, Policy::Absent, Table::UnsyncedRead,
	     13},
	    {"GetVideoCapturingMode", Section::Application, G::GetVideoCapturingMode, Policy::Absent, Table::UnsyncedRead,
	     14},
	    {"GetPrevFrameSyncChecksum", Section::Application, G::GetPrevFrameSyncChecksum, Policy::Absent,
	     Table::UnsyncedRead, 15},
	    {"IsGUIHidden", Section::Application, G::IsGUIHidden, Policy::Absent, Table::UnsyncedRead, 16},
	    {"GetLocalPlayerID", Section::Application, G::GetLocalPlayerID, Policy::Absent, Table::UnsyncedRead, 17},
	    {"GetLocalTeamID", Section::Application, G::GetLocalTeamID, Policy::Absent, Table::UnsyncedRead, 18},
	    {"GetLocalAllyTeamID", Section::Application, G::GetLocalAllyTeamID, Policy::Absent, Table::UnsyncedRead, 19},
	    {"GetMyPlayerID", Section::Application, G::GetLocalPlayerID, Policy::Absent, Table::UnsyncedRead, 20},
	    {"GetMyTeamID", Section::Application, G::GetLocalTeamID, Policy::Absent, Table::UnsyncedRead, 21},
	    {"GetMyAllyTeamID", Section::Application, G::GetLocalAllyTeamID, Policy::Absent, Table::UnsyncedRead, 22},
	    {"GetSpectatingState", Section::Application, G::GetSpectatingState, Policy::Absent, Table::UnsyncedRead, 23},
	    {"GetTimer", Section::Application, G::GetTimer, Policy::Absent, Table::UnsyncedRead, 24},
	    {"GetTimerMicros", Section::Application, G::GetTimerMicros, Policy::Absent, Table::UnsyncedRead, 25},
	    {"GetFrameTimer", Section::Application, G::GetFrameTimer, Policy::Absent, Table::UnsyncedRead, 26},
	    {"DiffTimers", Section::Application, G::DiffTimers, Policy::Absent, Table::UnsyncedRead, 27},
	    {"GetDrawSeconds", Section::Application, G::GetDrawSeconds, Policy::Absent, Table::UnsyncedRead, 28},
	    {"GetFPS", Section::Application, G::GetFPS, Policy::Absent, Table::UnsyncedRead, 29},
	    {"GetGameSpeed", Section::Application, G::GetGameSpeed, Policy::Absent, Table::UnsyncedRead, 30},
	    {"GetGameState", Section::Application, G::GetGameState, Policy::Absent, Table::UnsyncedRead, 31},
	    {"IsUserWriting", Section::Application, G::IsUserWriting, Policy::Absent, Table::UnsyncedRead, 32},
	    {"GetPlayerRoster", Section::Application, G::GetPlayerRoster, Policy::Absent, Table::UnsyncedRead, 33},
	    {"GetPlayerTraffic", Section::Application, G::GetPlayerTraffic, Policy::Absent, Table::UnsyncedRead, 34},
	    {"GetPlayerStatistics", Section::Application, G::GetPlayerStatistics, Policy::Absent, Table::UnsyncedRead, 35},
	    {"GetSyncedGCInfo", Section::Application, G::GetSyncedGCInfo, Policy::Absent, Table::UnsyncedRead, 36},
	};
	return entries;
}

// The entries are added as this constant is initialised, so the file takes part simply by being
// linked in. The registry must therefore be usable before main starts.
const bool gameStateRegistered = LuaApiRegistry::Add(GameStateEntries());
} // namespace
