// Feeds network Lua messages to the routing of the game: a sender number, a
// script id, a mode byte and the message bytes, with the rules and Gaia
// handles and a user interface loaded. Their RecvLuaMsg functions send the
// message on to their unsynced halves and run code as the sender's team, so a
// message reaches SendToUnsynced, the SYNCED table and CallAsTeam with any
// bytes and any player number. Nothing may crash or leak.
#include "Game/Players/PlayerHandler.h"
#include "Records/Setup/GameSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "LuaHosting/EventHandler.h"
#include "LuaSynced/LuaGaia.h"
#include "LuaHosting/LuaMemPool.h"
#include "LuaSynced/LuaRules.h"
#include "LuaUnsynced/LuaUI.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Config/ConfigHandler.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/Archives/VirtualArchive.h"
#include "System/FileSystem/VFSHandler.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/Level.h"
#include "lib/lua/include/LuaUser.h"
#include "lib/lua/include/lualib.h"
#include "LuaUnsynced/LuaUnsyncedHandle.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {
constexpr uint64_t LuaMemoryLimitBytes = 64u << 20;

constexpr const char* SyncedScript = R"(
function RecvLuaMsg(msg, player)
	last = msg
	SendToUnsynced(msg, player, {msg = msg, nested = {#msg}})
	local ok = pcall(CallAsTeam, player, function(m) return Script.GetReadAllyTeam(), #m end, msg)
	local ok2 = pcall(CallAsTeam, {read = player, ctrl = #msg - 1, select = player}, function() end)
	return #msg % 2 == 0
end
)";

constexpr const char* UnsyncedScript = R"(
function RecvFromSynced(msg, player, t)
	local copy = SYNCED.last
	local ok = pcall(CallAsTeam, player, function() return SYNCED[msg] end)
	if type(t) == 'table' and t.nested then t.nested[1] = copy end
end
)";

CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
CGameSetup setup;

// The user interface, receiving the messages of script 2000.
class CFuzzLuaUI : public CLuaUI {
public:
	CFuzzLuaUI() : CLuaUI(SBareHandle{})
	{
		lua_pushcfunction(L, luaopen_base);
		lua_call(L, 0, 0);
		LoadCode(L, "function RecvLuaMsg(msg, player) n = (n or 0) + #msg return true end", "ui.lua");
	}
};

// The VFS maps virtual archives by their entries' names as given: lower case.
void AddArchive(const char* name, const char* displayName, int modType,
                const std::vector<std::pair<std::string, std::string>>& files)
{
	CVirtualArchive* archive = virtualArchiveFactory->AddArchive(name);
	for (const auto& [path, text] : files) {
		const uint32_t id = archive->AddFile(path);
		archive->GetFilePtr(id)->buffer.assign(text.begin(), text.end());
	}
	const std::string fileName = std::string(name) + ".qva";
	CArchiveScanner::ArchiveInfo& info = scanner.GetAddArchiveInfo(fileName);
	info.origName = fileName;
	info.archiveData.SetInfoItemValueString("name", displayName);
	info.archiveData.SetInfoItemValueInteger("modtype", modType);
}

void LoadTeamsAndPlayers()
{
	setup.teamStartingData.assign(3, TeamBase());
	for (int team = 0; team < 3; ++team)
		setup.teamStartingData[team].teamAllyteam = (team == 1) ? 1 : 0;
	setup.allyStartingData.assign(2, AllyTeam());
	for (int a = 0; a < 2; ++a) {
		setup.allyStartingData[a].allies.assign(2, false);
		setup.allyStartingData[a].allies[a] = true;
	}
	gs->useLuaGaia = true;
	teamHandler.LoadFromSetup(&setup);
	playerHandler.players.assign(3, CPlayer());
	for (int p = 0; p < 3; ++p) {
		playerHandler.players[p].playerNum = p;
		playerHandler.players[p].JoinTeam(p);
	}
	playerHandler.players[2].StartSpectating();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	// Failing call-ins are logged; with no log file the log would keep every record.
	log_filter_global_setMinLevel(LOG_LEVEL_FATAL);
	const auto settings = std::filesystem::temp_directory_path() / "tarnel-luamsg-fuzz.cfg";
	ConfigHandler::InstantiateWithLocations({settings.string()}, false);
	LuaMemPool::InitStatic(true);
	SLuaAllocLimit::MAX_ALLOC_BYTES.store(LuaMemoryLimitBytes);
	gs->frameNum = 0;

	AddArchive("fuzzgame", "Fuzz Game", CArchiveScanner::ModTypePrimary,
	           {{"luarules/main.lua", SyncedScript}, {"luarules/draw.lua", UnsyncedScript}});
	AddArchive("fuzzmap", "Fuzz Map", CArchiveScanner::ModTypeMap,
	           {{"luagaia/main.lua", SyncedScript}, {"luagaia/draw.lua", UnsyncedScript}});
	archiveScanner = &scanner;
	auto* vfs = new CVFSHandler();
	CVFSHandler::SetGlobalInstance(vfs);
	vfs->AddArchive("Fuzz Game", false);
	vfs->AddArchive("Fuzz Map", false);

	LoadTeamsAndPlayers();
	if (!CLuaRules::LoadFreeHandler(false, LuaUnsyncedHalf::Make) ||
	    !CLuaGaia::LoadFreeHandler(false, LuaUnsyncedHalf::Make))
		return 1;
	static CFuzzLuaUI ui;
	return 0;
}

// Input: sender (a signed byte), script id (two bytes, little-endian), mode byte,
// the local player's spectator flags, then the message.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 5)
		return 0;
	const int sender = static_cast<int8_t>(data[0]);
	const int script = data[1] | (data[2] << 8);
	const int mode = data[3];
	gu->spectating = (data[4] & 1) != 0;
	gu->spectatingFullView = (data[4] & 2) != 0;
	const std::vector<std::uint8_t> message(data + 5, data + size);
	CLuaHandle::HandleLuaMsg(sender, script, mode, message);
	// The handles live across inputs and only collect when asked, as in a game.
	static int inputs = 0;
	if (++inputs % 16 == 0)
		eventHandler.CollectGarbage(true);
	SLuaAllocError discard;
	tarnel_lua_alloc_get_error(&discard);
	return 0;
}
