// Runs arbitrary text inside LuaUI, then drives the interface call-ins and the
// command menu's layout through whatever it defined: answers of every type,
// layouts of any shape, settings written and read from its code. Nothing may
// crash, leak or leave the stack unbalanced. Long runs are cut by an
// instruction budget: the fuzzer looks for crashes, not for loops.
#include "Records/Setup/GlobalUnsynced.h"
#include "LuaHosting/EventHandler.h"
#include "LuaHosting/LuaMemPool.h"
#include "LuaUnsynced/LuaUI.h"
#include "Records/Command.h"
#include "System/Config/ConfigHandler.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/Archives/VirtualArchive.h"
#include "System/FileSystem/VFSHandler.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/Level.h"
#include "lib/lua/include/LuaUser.h"
#include "lib/lua/include/lauxlib.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace {
constexpr int InstructionBudget = 100000;
constexpr uint64_t LuaMemoryLimitBytes = 64u << 20;

CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};

void StopLongRuns(lua_State* L, lua_Debug*)
{
	luaL_error(L, "instruction budget used up");
}

void AddGameArchive()
{
	CVirtualArchive* archive = virtualArchiveFactory->AddArchive("fuzzui");
	const std::string entry = "function Widget() end";
	const uint32_t id = archive->AddFile("luaui/main.lua");
	archive->GetFilePtr(id)->buffer.assign(entry.begin(), entry.end());
	CArchiveScanner::ArchiveInfo& info = scanner.GetAddArchiveInfo("fuzzui.qva");
	info.origName = "fuzzui.qva";
	info.archiveData.SetInfoItemValueString("name", "Fuzz UI");
	info.archiveData.SetInfoItemValueInteger("modtype", CArchiveScanner::ModTypePrimary);
}

bool LoadUI()
{
	if (!CLuaUI::LoadHandler()) {
		CLuaUI::FreeHandler();
		return false;
	}
	lua_sethook(luaUI->GetLuaState(), StopLongRuns, LUA_MASKCOUNT, InstructionBudget);
	return true;
}

void DriveCallIns(CLuaUI& ui)
{
	int commandID = 10;
	const float3 pos(1.0f, 2.0f, 3.0f);
	const std::string label = "label";
	Command command(CMD_INTERNAL);
	command.PushParam(1.0f);
	ui.KeyPress(97, 4, false);
	ui.KeyRelease(97, 4);
	ui.TextInput("text");
	ui.MousePress(3, 4, 1);
	ui.MouseMove(3, 4, 1, -1, 1);
	ui.MouseRelease(3, 4, 1);
	ui.MouseWheel(true, 1.0f);
	ui.IsAbove(1, 1);
	ui.GetTooltip(1, 1);
	ui.WorldTooltip(nullptr, nullptr, &pos);
	ui.DefaultCommand(nullptr, nullptr, commandID);
	ui.CommandNotify(command);
	ui.AddConsoleLine("line", "section", 30);
	for (int kind = 0; kind < 4; ++kind)
		ui.MapDrawCmd(0, kind, &pos, &pos, (kind == 0) ? nullptr : &label);
	ui.GotChatMsg("chat", 0);
	ui.ViewResize();
	ui.Update();
	ui.DrawScreen();
	ui.DrawInMiniMap();
	ui.DrawOpaqueUnitsLua(false, false, true);

	int x = 4;
	int y = 3;
	std::vector<SCommandDescription> cmds(3);
	cmds[1].params = {"a", "b"};
	std::vector<int> removeCmds;
	std::vector<SCommandDescription> customCmds;
	std::vector<int> onlyTextureCmds;
	std::vector<CLuaUI::ReStringPair> reTextureCmds;
	std::vector<CLuaUI::ReStringPair> reNamedCmds;
	std::vector<CLuaUI::ReStringPair> reTooltipCmds;
	std::vector<CLuaUI::ReParamsPair> reParamsCmds;
	std::unordered_map<int, int> buttonList;
	std::string menuName;
	ui.LayoutButtons(x, y, cmds, removeCmds, customCmds, onlyTextureCmds, reTextureCmds, reNamedCmds, reTooltipCmds,
	                 reParamsCmds, buttonList, menuName);
	ui.ShockFront(pos, 1e6f, 4.0f);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	// Failing call-ins are logged; with no log file open the log would keep every record.
	log_filter_global_setMinLevel(LOG_LEVEL_FATAL);
	const auto settings = std::filesystem::temp_directory_path() / "tarnel-luaui-fuzz.cfg";
	ConfigHandler::InstantiateWithLocations({settings.string()}, false);
	// No sockets: the fuzzer's code would reach the network.
	configHandler->SetString("LuaSocketEnabled", "0", true);
	LuaMemPool::InitStatic(true);
	SLuaAllocLimit::MAX_ALLOC_BYTES.store(LuaMemoryLimitBytes);
	gu->spectatingFullView = true;

	AddGameArchive();
	archiveScanner = &scanner;
	auto* vfs = new CVFSHandler();
	CVFSHandler::SetGlobalInstance(vfs);
	vfs->AddArchive("Fuzz UI", false);
	return LoadUI() ? 0 : 1;
}

// Input: Lua text, run in LuaUI; the call-ins it defines are removed again afterwards.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// A fresh handle now and then, and after one that ended itself: an input may break the
	// globals the reset below needs.
	static int inputs = 0;
	const bool stale = luaUI == nullptr || !luaUI->IsValid() || luaUI->IsKilled() || (inputs % 64) == 63;
	if (stale && !(CLuaUI::FreeHandler(), LoadUI()))
		std::abort();
	lua_State* L = luaUI->GetLuaState();
	luaUI->LoadCode(L, std::string(reinterpret_cast<const char*>(data), size), "fuzz");
	DriveCallIns(*luaUI);
	if (lua_gettop(L) != 0)
		std::abort();

	// The next input starts without this one's functions; the handle lives on, as in a game.
	static constexpr const char* Reset = R"(
		for k, v in pairs(_G) do
			if type(v) == 'function' and k:match('^[A-Z]') and not k:match('^Widget$') then _G[k] = nil end
		end)";
	lua_sethook(L, nullptr, 0, 0);
	luaUI->LoadCode(L, Reset, "reset");
	lua_sethook(L, StopLongRuns, LUA_MASKCOUNT, InstructionBudget);
	if (++inputs % 16 == 0)
		luaUI->CollectGarbage(true);
	SLuaAllocError discard;
	tarnel_lua_alloc_get_error(&discard);
	return 0;
}
