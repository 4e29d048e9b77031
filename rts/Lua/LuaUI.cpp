#include "Lua/LuaUI.h"

CLuaUI* luaUI = nullptr;

CLuaUI::CLuaUI() : CLuaHandle("LuaUI", 2000, true, false)
{
	luaUI = this;
}

CLuaUI::~CLuaUI()
{
	if (luaUI == this)
		luaUI = nullptr;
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
