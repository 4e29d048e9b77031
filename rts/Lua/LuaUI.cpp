#include "Lua/LuaUI.h"

#include "Lua/LuaUIHooks.h"

CLuaUI* luaUI = nullptr;

namespace {
// Installed while the program starts, so the calls between handles find this one.
const bool luaUIHooksInstalled = [] {
	InstallHooks(SLuaUIHooks{[]() -> CLuaHandle* { return luaUI; }, CLuaUI::UpdateTeams});
	return true;
}();
} // namespace

CLuaUI::CLuaUI() : CLuaHandle("LuaUI", 2000, true, false)
{
	luaUI = this;
}

CLuaUI::~CLuaUI()
{
	if (luaUI == this)
		luaUI = nullptr;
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
	lua_pushlstring(L, command.data(), command.size());
	return RunCallInTraceback(L, cmdStr, 1, 0, 0, false);
}
