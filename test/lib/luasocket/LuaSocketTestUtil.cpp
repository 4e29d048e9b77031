/*
 * Builds the surroundings of a socket test in a fixed order: the configuration in SetUp, then in
 * Start the settings, the rules, the Lua state and the library. Eval needs a completed Start, and
 * TearDown takes everything apart in reverse.
 */
#include "LuaSocketTestUtil.h"

#include "System/Config/ConfigHandler.h"
#include "lib/lua/LuaTestUtil.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"
#include "lib/luasocket/src/LuaSocket.h"
#include "lib/luasocket/src/LuaSocketRestrictions.h"

void LuaSocketTest::SetUp()
{
	ConfigHandler::InstantiateWithLocations({dir.Path("tarnelsettings.cfg")}, false);
}

void LuaSocketTest::TearDown()
{
	// Closing the state collects the sockets; the rules go after them, as at shutdown.
	state.reset();
	L = nullptr;
	CLuaSocketRestrictions::KillStatic();
	ConfigHandler::Deallocate();
}

void LuaSocketTest::Start(const Settings& settings)
{
	for (const auto& [key, value] : settings)
		configHandler->SetString(key, value, true);
	CLuaSocketRestrictions::InitStatic();

	state.emplace();
	L = state->Get();
	ASSERT_NE(L, nullptr);
	for (lua_CFunction open : {luaopen_base, luaopen_string, luaopen_table, luaopen_math}) {
		lua_pushcfunction(L, open);
		lua_call(L, 0, 0);
	}
	// Opened through a protected call, so that a Lua error becomes a failed assertion with its
	// message.
	ASSERT_EQ(lua_cpcall(L, luaopen_socket_core, nullptr), 0) << lua_tostring(L, -1);
	const std::string path = std::string(TARNEL_CONTENT_DIR) + "/base/tarnelcontent/LuaSocket/socket.lua";
	const std::string text = ReadFileText(path);
	ASSERT_FALSE(text.empty()) << path;
	ASSERT_EQ(luaL_loadbuffer(L, text.data(), text.size(), "LuaSocket/socket.lua"), 0) << lua_tostring(L, -1);
	ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
}

std::string LuaSocketTest::Eval(const std::string& code)
{
	std::string out = EvalLua(L, code);
	// Error messages without the chunk's position, which only repeats the code.
	const std::string chunk = "error: [string \"";
	if (out.compare(0, chunk.size(), chunk) == 0) {
		// For `[string "x"]:1: failed` the second search starts behind the marker, skips the line
		// number and leaves "failed". If the marker is missing, end + 3 wraps to 2, which does no
		// harm because end is tested too.
		const size_t end = out.find("\"]:");
		const size_t text = out.find(": ", end + 3);
		if (end != std::string::npos && text != std::string::npos)
			out = "error: " + out.substr(text + 2);
	}
	return out;
}

LuaSocketTest::Settings LuaSocketTest::NoRules()
{
	// Empty values are written out because a setting left out of the map keeps its default.
	return {{"TCPAllowConnect", ""}, {"TCPAllowListen", ""}, {"UDPAllowConnect", ""}, {"UDPAllowListen", ""}};
}
