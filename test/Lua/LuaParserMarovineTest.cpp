// The parser as the lobby library builds it: no Game table, no random numbers,
// an empty LOG table and only the parser's own VFS functions.
#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(LuaParserMarovine, EnvironmentLacksTheEngineOnlyTables)
{
	LuaParser parser(
	    "local vfs = {} for k in pairs(VFS) do vfs[#vfs + 1] = k end table.sort(vfs) "
	    "return {game = Game, random = select('#', math.random()), ranged = select('#', math.random(1, 3)), "
	    "log = next(LOG), vfs = table.concat(vfs, ','), engine = type(Engine.version), "
	    "echo = type(Tarnel.Echo), enc = Encoding.EncodeBase64('abc')}",
	    "", 0, true, false);
	parser.SetupLua(true, true);
	ASSERT_TRUE(parser.Execute()) << parser.GetErrorLog();
	const LuaTable root = parser.GetRoot();
	EXPECT_FALSE(root.KeyExists("game")) << "no Game table even when asked for";
	EXPECT_EQ(root.Get("random", -1), 0) << "a synced parser's math.random returns nothing";
	EXPECT_EQ(root.Get("ranged", -1), 0);
	EXPECT_FALSE(root.KeyExists("log")) << "LOG is empty";
	EXPECT_EQ(root.Get("vfs", ""), "DirList,FileExists,Include,LoadFile,SubDirs");
	EXPECT_EQ(root.Get("engine", ""), "string");
	EXPECT_EQ(root.Get("echo", ""), "function");
	EXPECT_EQ(root.Get("enc", ""), "YWJj");
}
