// What the rules' unsynced code may write: the files below its own
// "LuaRules/Config/" folder, and nothing of the settings, the caches, the
// replays, the log, the archives or another handle's files, by any name, link
// or folder trick. Reading keeps its rules, settings files aside.
#include "LuaHosting/LuaIO.h"
#include "Lua/LuaRulesTestUtil.h"
#include "System/FileSystem/FileSystem.h"
#include "System/FileSystem/ScopedDataDirs.h"
#include "System/Log/LogCapture.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {
std::string ReadFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class LuaIOTest : public CLuaRulesTest {
protected:
	LuaIOTest()
	{
		for (const char* file : Protected)
			dataDirs.Write(0, file, std::string("kept: ") + file);
		// The engine works in its writable data directory, against which reads resolve.
		FileSystem::ChDir(Dir());
		EXPECT_TRUE(LoadRules("x = 0", "x = 1"));
	}
	~LuaIOTest() override { FileSystem::ChDir(savedCwd); }

	/// io.open in the unsynced half: "file" when it opened for writing and wrote, else
	/// "nil" and the error number.
	std::string Open(const std::string& path, const std::string& mode)
	{
		return Eval(Unsynced(), "local f, msg, code = io.open('" + path + "', '" + mode +
		                            "') if f then f:write('new') f:close() return 'file' end return f, code");
	}

	std::string Dir() const { return dataDirs.Dir(0); }

	/// Files of the writable data directory that no Lua code may change.
	static constexpr const char* Protected[] = {
	    "tarnelsettings.cfg", "tarnelsettings-1.0.cfg", "tarnelrc",
	    "infolog.txt",        "cache/ArchiveCache.lua", "cache/paths/a.pcache",
	    "demos/match.qdfz",   "games/game.qdz",         "LuaUI/Config/widgets.lua",
	    "LuaRules/main.lua",  "LuaRules/Configs/x.lua"};

	void ExpectProtectedFilesUntouched() const
	{
		for (const char* file : Protected)
			EXPECT_EQ(ReadFile(Dir() + file), std::string("kept: ") + file) << file;
	}

	const std::string savedCwd = FileSystem::GetCwd();
	CScopedDataDirs dataDirs{1};
};

std::string Refused()
{
	return "nil\t" + std::to_string(EPERM);
}
} // namespace

TEST_F(LuaIOTest, WritesReachOnlyTheHandlesConfigFolder)
{
	const struct {
		const char* path;
		const char* mode;
		std::string expected;
	} cases[] = {
	    {"LuaRules/Config/state.lua", "w", "file"},
	    {"LuaRules/Config/sub/deeper/log.txt", "a", "file"},
	    {"./LuaRules//Config/./dots.txt", "w", "file"},
	    {"tarnelsettings.cfg", "w", Refused()},
	    {"tarnelsettings-1.0.cfg", "a", Refused()},
	    {"tarnelrc", "r+", Refused()},
	    {"LuaRules/Config/tarnelsettings.cfg", "w", Refused()},
	    {"infolog.txt", "a", Refused()},
	    {"cache/ArchiveCache.lua", "w", Refused()},
	    {"cache/paths/a.pcache", "wb", Refused()},
	    {"demos/match.qdfz", "w", Refused()},
	    {"games/game.qdz", "wb", Refused()},
	    {"LuaUI/Config/widgets.lua", "w", Refused()},
	    {"LuaRules/main.lua", "w", Refused()},
	    {"LuaRules/Configs/x.lua", "w", Refused()},
	    {"LuaRules/Config", "w", Refused()},
	    {"LuaRules/Config/lib.so", "wb", Refused()},
	    {"newfile.txt", "w", Refused()},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::string(c.path) + " " + c.mode);
		EXPECT_EQ(Open(c.path, c.mode), c.expected);
	}
	ExpectProtectedFilesUntouched();
	EXPECT_EQ(ReadFile(Dir() + "LuaRules/Config/sub/deeper/log.txt"), "new");
	EXPECT_FALSE(std::filesystem::exists(Dir() + "newfile.txt"));
	// Reading keeps its rules: any simple path but the settings files.
	EXPECT_EQ(Eval(Unsynced(), "return io.open('infolog.txt'):read('*a')"), "kept: infolog.txt");
	EXPECT_EQ(Eval(Unsynced(), "local f, m, code = io.open('tarnelsettings-1.0.cfg') return f, code"), Refused());
}

TEST_F(LuaIOTest, RemovingAndRenamingStayInTheConfigFolderToo)
{
	dataDirs.Write(0, "LuaRules/Config/a.txt", "a");
	const auto result = [&](const std::string& call) {
		return Eval(Unsynced(), "local ok, msg, code = " + call + " return tostring(ok) .. '\\t' .. tostring(code)");
	};
	EXPECT_EQ(result("os.remove('tarnelsettings.cfg')"), Refused());
	EXPECT_EQ(result("os.remove('demos/match.qdfz')"), Refused());
	EXPECT_EQ(result("os.rename('LuaRules/Config/a.txt', 'infolog.txt')"), Refused());
	EXPECT_EQ(result("os.rename('cache/ArchiveCache.lua', 'LuaRules/Config/cache.lua')"), Refused());
	EXPECT_EQ(result("os.rename('LuaRules/Config/a.txt', 'LuaRules/Config/b/c.txt')"), "true\tnil");
	EXPECT_EQ(result("os.remove('LuaRules/Config/b/c.txt')"), "true\tnil");
	ExpectProtectedFilesUntouched();
	EXPECT_FALSE(std::filesystem::exists(Dir() + "LuaRules/Config/b/c.txt"));
}

TEST_F(LuaIOTest, NoLinkLeadsAWriteOutOfTheConfigFolder)
{
	namespace fs = std::filesystem;
	const CTempDir outside;
	const std::string victim = outside.Write("victim.txt", "victim");
	dataDirs.MakeDir(0, "LuaRules/Config");
	fs::create_symlink(victim, Dir() + "LuaRules/Config/link.txt");
	fs::create_directory_symlink(outside.Dir(), Dir() + "LuaRules/Config/linked");
	// The settings file the engine writes, linked in under another name.
	fs::create_hard_link(configHandler->GetConfigFile(), Dir() + "LuaRules/Config/hard.cfg");
	const std::string settings = ReadFile(configHandler->GetConfigFile());

	EXPECT_EQ(Open("LuaRules/Config/link.txt", "w"), "nil\t" + std::to_string(ELOOP));
	EXPECT_EQ(Open("LuaRules/Config/linked/new.txt", "w"), Refused());
	EXPECT_EQ(Open("LuaRules/Config/hard.cfg", "w"), Refused());
	EXPECT_EQ(Eval(Unsynced(), "return (os.rename('LuaRules/Config/linked/x', 'LuaRules/Config/y'))"), "nil");
	EXPECT_EQ(ReadFile(victim), "victim");
	EXPECT_FALSE(fs::exists(outside.Dir() + "new.txt"));
	EXPECT_EQ(ReadFile(configHandler->GetConfigFile()), settings);
}

TEST_F(LuaIOTest, ArchivesOfCompressFolderGoOnlyToTheConfigFolder)
{
	dataDirs.Write(0, "LuaRules/Config/src/f.txt", "f");
	EXPECT_EQ(
	    Eval(Unsynced(), "return VFS.CompressFolder('LuaRules/Config/src', 'zip', 'tarnelsettings.cfg', false, 'M')"),
	    "[ZipFolder] cannot zip to \"tarnelsettings.cfg\": Lua code of this handle writes only below "
	    "\"LuaRules/Config/\"");
	EXPECT_TRUE(
	    Contains(Eval(Unsynced(),
	                  "return VFS.CompressFolder('LuaRules/Config/src', 'zip', 'cache/ArchiveCache.lua', false, 'M')"),
	             "cannot zip to"));
	EXPECT_EQ(Eval(Unsynced(), "return VFS.CompressFolder('LuaRules/Config/src', 'zip', 'LuaRules/Config/src.qdz')"),
	          "");
	EXPECT_TRUE(std::filesystem::is_regular_file(Dir() + "LuaRules/Config/src.qdz"));
	ExpectProtectedFilesUntouched();
}

// Files have a budget: 64 MiB a call-in, 256 MiB a state, so that no script fills the disk the
// replay is written to. A refused write fails as a full disk would, with one line naming it.
TEST_F(LuaIOTest, WritesHaveABudgetPerCallInAndPerState)
{
	CLuaRules::FreeHandler();
	CVFSHandler::FreeGlobalInstance();
	ASSERT_TRUE(LoadRules("x = 0", R"(
function RecvFromSynced(n)
	local name = 'LuaRules/Config/big.bin'
	local f = io.open(name, 'wb')
	local block = string.rep('x', 1048576)
	local blocks = 0
	for i = 1, 100 do
		if not f:write(block) then break end
		blocks = blocks + 1
	end
	f:close()
	os.remove(name)
	written = (written or '') .. blocks .. ' '
end
)"));
	const CLogCapture capture;
	for (int i = 0; i < 5; ++i)
		EXPECT_EQ(Eval(Synced(), "SendToUnsynced(1)"), "");
	const std::string log = capture.AllText();
	EXPECT_EQ(Eval(Unsynced(), "return written"), "64 64 64 64 0 ") << log;
	EXPECT_NE(log.find("[io] a write of LuaRules/Config/big.bin was refused: its files took the 64 MiB one call-in may "
	                   "write"),
	          std::string::npos)
	    << log;
	EXPECT_NE(log.find("its files took the 256 MiB the state may write"), std::string::npos) << log;
}

// An archive of a folder is a file the code wrote: archiving a folder that holds the earlier
// archives doubles it each time, until the call-in's budget refuses the next and removes it.
TEST_F(LuaIOTest, ArchivesOfTheirOwnFolderEndAtTheBudget)
{
	CLuaRules::FreeHandler();
	CVFSHandler::FreeGlobalInstance();
	ASSERT_TRUE(LoadRules("x = 0", R"(
function RecvFromSynced()
	local bytes, seed = {}, 7
	for i = 1, 65536 do
		seed = (seed * 16807) % 2147483647
		bytes[i] = string.char(seed % 256)
	end
	local f = io.open('LuaRules/Config/grow/seed.bin', 'wb')
	f:write(string.rep(table.concat(bytes), 16))
	f:close()
	for i = 1, 20 do
		local failure = VFS.CompressFolder('LuaRules/Config/grow', 'zip', 'LuaRules/Config/grow/a' .. i .. '.zip', false, 'r')
		if failure then result = i .. ' ' .. failure return end
	end
	result = 'all'
end
)"));
	EXPECT_EQ(Eval(Synced(), "SendToUnsynced(1)"), "");
	const std::string result = Eval(Unsynced(), "return result");
	EXPECT_TRUE(Contains(result, "would take more than the files' budget")) << result;
	std::uintmax_t total = 0;
	for (const auto& entry : std::filesystem::directory_iterator(Dir() + "LuaRules/Config/grow"))
		total += entry.file_size();
	EXPECT_LE(total, LuaIO::CallInFileBytes) << result;
}
