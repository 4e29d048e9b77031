// Runs the Lua programs under test/data/lua through tarnel-lua and compares
// their output with the expected text kept beside them; the programs whose
// behaviour is the stock one are also checked against lua5.1.
#include "TestOracle.h"
#include "TestProcess.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace {
const std::string DataDir = std::string(TARNEL_TEST_DATA_DIR) + "/lua";

/// Runs `program` on `script` (relative to the data directory, so messages name it the same way).
SProcessResult RunLua(const std::string& program, const std::string& script, bool withStderr)
{
	SProcessOptions options;
	options.dir = DataDir;
	options.stderrTo = withStderr ? SProcessOptions::EStderr::Merge : SProcessOptions::EStderr::Discard;
	return RunProgram({program, script}, options);
}

struct SScript {
	std::string path; // relative to the data directory
};

void PrintTo(const SScript& s, std::ostream* os)
{
	*os << s.path;
}

/// The programs under the given directories ("stock/": stock behaviour, "engine/": the engine's own), sorted by path.
std::vector<SScript> FindScripts(std::initializer_list<const char*> kinds)
{
	std::vector<SScript> scripts;
	for (const char* kind : kinds) {
		for (const auto& entry : std::filesystem::directory_iterator(DataDir + "/" + kind)) {
			if (entry.path().extension() == ".lua")
				scripts.push_back({std::string(kind) + "/" + entry.path().filename().string()});
		}
	}
	std::sort(scripts.begin(), scripts.end(), [](const SScript& a, const SScript& b) { return a.path < b.path; });
	return scripts;
}

std::string ScriptTestName(const ::testing::TestParamInfo<SScript>& info)
{
	std::string name = info.param.path;
	for (char& c : name)
		if (!isalnum(static_cast<unsigned char>(c)))
			c = '_';
	return name;
}

/// Every program, against the expected text kept beside it.
class LuaScript : public ::testing::TestWithParam<SScript> {};

TEST_P(LuaScript, OutputMatchesExpected)
{
	const std::string script = GetParam().path;
	const SProcessResult run = RunLua(TARNEL_LUA_RUNNER, script, true);
	EXPECT_EQ(run.exitCode, 0);
	const std::string expectedPath = DataDir + "/" + script.substr(0, script.size() - 4) + ".expected";
	EXPECT_EQ(run.output, ReadFileText(expectedPath));
}

INSTANTIATE_TEST_SUITE_P(Programs, LuaScript, ::testing::ValuesIn(FindScripts({"stock", "engine"})), ScriptTestName);

/// The programs of stock behaviour, against the stock interpreter.
class LuaStockScript : public ::testing::TestWithParam<SScript> {};

TEST_P(LuaStockScript, OutputMatchesLua51)
{
	TARNEL_REQUIRE_ORACLES("lua5.1");
	const SProcessResult ours = RunLua(TARNEL_LUA_RUNNER, GetParam().path, true);
	const SProcessResult stock = RunLua("lua5.1", GetParam().path, true);
	EXPECT_EQ(ours.output, stock.output);
}

INSTANTIATE_TEST_SUITE_P(Programs, LuaStockScript, ::testing::ValuesIn(FindScripts({"stock"})), ScriptTestName);

TEST(TarnelLua, UncaughtErrorGoesToStderrWithNonZeroExit)
{
	const CTempDir dir;
	const std::string file = dir.Write("fails.lua", "print('before')\nlocal t\nprint(t.x)\n");
	const SProcessResult out = RunLua(TARNEL_LUA_RUNNER, file, false);
	EXPECT_EQ(out.output, "before\n");
	EXPECT_NE(out.exitCode, 0);
	const SProcessResult all = RunLua(TARNEL_LUA_RUNNER, file, true);
	EXPECT_NE(all.output.find("attempt to index local 't' (a nil value)"), std::string::npos) << all.output;
}

TEST(TarnelLua, OptionsAreNotFileNames)
{
	const SProcessResult help = RunLua(TARNEL_LUA_RUNNER, "--help", true);
	EXPECT_EQ(help.exitCode, 0);
	EXPECT_EQ(help.output.rfind("usage: ", 0), 0u) << help.output;
	const SProcessResult other = RunLua(TARNEL_LUA_RUNNER, "--fast", true);
	EXPECT_EQ(other.exitCode, 2);
	EXPECT_NE(other.output.find("usage: "), std::string::npos) << other.output;
}
} // namespace
