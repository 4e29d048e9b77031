// Runs the Lua programs under test/data/lua through tarnel-lua and compares
// their output with the expected text kept beside them; the programs whose
// behaviour is the stock one are also checked against lua5.1 when installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {
const std::string DataDir = std::string(TARNEL_TEST_DATA_DIR) + "/lua";

struct SRun {
	std::string output;
	int exitCode;
};

/// Runs `program` on `script` (relative to the data directory, so messages name it the same way).
SRun RunProgram(const std::string& program, const std::string& script, bool withStderr)
{
	const std::string cmd =
	    "cd '" + DataDir + "' && '" + program + "' '" + script + "'" + (withStderr ? " 2>&1" : " 2>/dev/null");
	SRun run{"", -1};
	FILE* p = popen(cmd.c_str(), "r");
	if (p == nullptr)
		return run;
	std::array<char, 4096> buf;
	size_t n;
	while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
		run.output.append(buf.data(), n);
	const int status = pclose(p);
	run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	return run;
}

std::string ReadFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

struct SScript {
	std::string path; // relative to the data directory
	bool stock;       // behaviour and output equal to lua5.1's
};

void PrintTo(const SScript& s, std::ostream* os)
{
	*os << s.path;
}

/// Every program under "stock/" (stock behaviour) and "engine/" (the engine's own), sorted by path.
std::vector<SScript> FindScripts()
{
	std::vector<SScript> scripts;
	for (const char* kind : {"stock", "engine"}) {
		for (const auto& entry : std::filesystem::directory_iterator(DataDir + "/" + kind)) {
			if (entry.path().extension() == ".lua")
				scripts.push_back({std::string(kind) + "/" + entry.path().filename().string(), kind[0] == 's'});
		}
	}
	std::sort(scripts.begin(), scripts.end(), [](const SScript& a, const SScript& b) { return a.path < b.path; });
	return scripts;
}

class LuaScript : public ::testing::TestWithParam<SScript> {};

TEST_P(LuaScript, OutputMatchesExpected)
{
	const SScript& s = GetParam();
	const std::string script = s.path;
	const SRun run = RunProgram(TARNEL_LUA_RUNNER, script, true);
	EXPECT_EQ(run.exitCode, 0);
	const std::string expectedPath = DataDir + "/" + script.substr(0, script.size() - 4) + ".expected";
	EXPECT_EQ(run.output, ReadFile(expectedPath));
}

TEST_P(LuaScript, StockProgramsMatchLua51)
{
	const SScript& s = GetParam();
	const char* oracle = "/usr/bin/lua5.1";
	if (!s.stock || !std::filesystem::exists(oracle))
		GTEST_SKIP() << "engine-specific program, or no lua5.1 installed";
	const SRun ours = RunProgram(TARNEL_LUA_RUNNER, s.path, true);
	const SRun stock = RunProgram(oracle, s.path, true);
	EXPECT_EQ(ours.output, stock.output);
}

INSTANTIATE_TEST_SUITE_P(Programs, LuaScript, ::testing::ValuesIn(FindScripts()), [](const auto& info) {
	std::string name = info.param.path;
	for (char& c : name)
		if (!isalnum(static_cast<unsigned char>(c)))
			c = '_';
	return name;
});

TEST(TarnelLua, UncaughtErrorGoesToStderrWithNonZeroExit)
{
	const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tarnel_lua_runner_test";
	std::filesystem::create_directories(dir);
	const std::string file = (dir / "fails.lua").string();
	std::ofstream(file) << "print('before')\nlocal t\nprint(t.x)\n";
	const SRun out = RunProgram(TARNEL_LUA_RUNNER, file, false);
	EXPECT_EQ(out.output, "before\n");
	EXPECT_NE(out.exitCode, 0);
	const SRun all = RunProgram(TARNEL_LUA_RUNNER, file, true);
	EXPECT_NE(all.output.find("attempt to index local 't' (a nil value)"), std::string::npos) << all.output;
	std::filesystem::remove_all(dir);
}
} // namespace
