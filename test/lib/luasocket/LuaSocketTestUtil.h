// Fixture of the socket library's tests: settings in a temporary file, the
// access rules built from them, and a Lua state with the base, string, table
// and math libraries, the socket core and the base content's "socket.lua",
// opened the way the engine opens them. Every socket the tests make talks to
// 127.0.0.1 only. Single-threaded.
#pragma once

#include "TestTempDir.h"
#include "lib/lua/LuaTestUtil.h"
#include "lib/lua/include/lua.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

class LuaSocketTest : public ::testing::Test {
protected:
	using Settings = std::map<std::string, std::string>;

	void SetUp() override;
	void TearDown() override;

	/// Sets the given rule settings, builds the rules and opens the library.
	/// Tests that want other settings than the defaults call it first.
	void Start(const Settings& settings = {});
	/// Runs Lua code; its results joined by tabs, or "error: " and the message
	/// without the chunk's position.
	std::string Eval(const std::string& code);

	/// The four rule settings, all empty.
	static Settings NoRules();

	lua_State* L = nullptr;

private:
	CTempDir dir;
	std::optional<CTestLuaState> state;
};
