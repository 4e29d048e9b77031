// The socket opener of the handles: the socket core and the base content's
// socket script; without the script the handle goes on without sockets and
// says so once.
#include "LuaSynced/LuaHandle.h"
#include "Lua/ScriptHandle.h"
#include "LuaHostTestUtil.h"
#include "System/Config/ConfigHandler.h"
#include "System/Log/LogCapture.h"
#include "TestBaseContent.h"
#include "TestTempDir.h"
#include "lib/lua/LuaTestUtil.h"
#include "lib/luasocket/src/LuaSocketRestrictions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {
class LuaSocketOpenerTest : public CPooledLuaTest {
protected:
	void SetUp() override
	{
		CPooledLuaTest::SetUp();
		// the access rules read their settings
		ConfigHandler::InstantiateWithLocations({dir.Path("settings.cfg")}, false);
		CLuaSocketRestrictions::InitStatic();
	}
	void TearDown() override
	{
		CLuaSocketRestrictions::KillStatic();
		ConfigHandler::Deallocate();
		CPooledLuaTest::TearDown();
	}

	CTempDir dir;
};
} // namespace

TEST_F(LuaSocketOpenerTest, WithTheBaseContentsScriptSocketIsATable)
{
	const CTestBaseContent content;
	CScriptHandle handle("");
	CLogCapture capture;
	handle.InitLuaSocket(handle.State());
	EXPECT_EQ(EvalLua(handle.State(), "return type(socket), type(socket.connect), type(socket.tcp)"),
	          "table\tfunction\tfunction");
	EXPECT_EQ(capture.AllText().find("Error loading"), std::string::npos) << capture.AllText();
}

TEST_F(LuaSocketOpenerTest, WithoutTheScriptTheHandleGoesOnWithoutSockets)
{
	CScriptHandle handle("");
	CLogCapture capture;
	handle.InitLuaSocket(handle.State());
	EXPECT_NE(capture.AllText().find("Error loading LuaSocket/socket.lua (file does not exist)"), std::string::npos)
	    << capture.AllText();
	EXPECT_EQ(EvalLua(handle.State(), "return type(socket), 1 + 1"), "nil\t2");
}
