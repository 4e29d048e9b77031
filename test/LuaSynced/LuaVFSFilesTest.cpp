// The VFS file functions in synced and unsynced states: the mode rules, the
// path rules, Include's errors, listings, and the unsynced-only functions.
#include "LuaSynced/LuaArchive.h"
#include "LuaSynced/LuaHandle.h"
#include "LuaHosting/LuaLibs.h"
#include "LuaHosting/LuaVFS.h"
#include "Lua/LuaHostTestUtil.h"
#include "System/Config/ConfigHandler.h"
#include "System/FileSystem/ScopedDataDirs.h"
#include "System/FileSystem/VFSTestUtil.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {
// Each test has a synced and an unsynced state over the same files: raw.lua lies loose in the data
// directory, the rest is in three archives. Only "Game 1" is mapped, so a file's name tells which
// place a lookup reached.
class LuaVFSFilesTest : public CVFSTestBase {
protected:
	// The config handler is made once for all tests because the fixture's destructor and
	// SetDevMode both write to it. At the end it is freed before the directory that holds its
	// file.
	static void SetUpTestSuite()
	{
		settingsDir = std::make_unique<CTempDir>();
		ConfigHandler::InstantiateWithLocations({settingsDir->Path("settings.cfg")}, false);
	}
	static void TearDownTestSuite()
	{
		ConfigHandler::Deallocate();
		settingsDir.reset();
	}

	LuaVFSFilesTest()
	{
		dataDirs.Write(0, "raw.lua", "return 'raw'");
		// inc.lua sets a global and returns three values with a nil in the middle, so a test can
		// tell where the global lands and whether any result is lost.
		AddDirArchive({"game.qdd", "Game 1", 1, {}}, {{"inc.lua", "x = 7\nreturn 1, nil, 'three'"},
		                                              {"bad.lua", "return ("},
		                                              {"fails.lua", "error('boom')"},
		                                              {"zone.lua", "tracy.ZoneBegin()\nreturn 1\n"},
		                                              {"dir/a.txt", "a"},
		                                              {"dir/sub/b.txt", "b"}});
		// These two archives can be found by name but are not mapped. Their files show up only
		// while UseArchive maps them.
		AddDirArchive({"other.qdd", "Other 1", 1, {}}, {{"other.txt", "other"}});
		AddDirArchive({"third.qdd", "Third 1", 1, {}}, {{"third.txt", "third"}});
		// The handler is handed over as the global instance and released by FreeGlobalInstance in
		// the destructor.
		auto* vfs = new CVFSHandler();
		CVFSHandler::SetGlobalInstance(vfs);
		vfs->AddArchive("Game 1", false);

		InstallVFS(synced, LuaVFS::PushSynced);
		InstallVFS(unsynced, LuaVFS::PushUnsynced);
	}
	~LuaVFSFilesTest() override
	{
		CVFSHandler::FreeGlobalInstance();
		// The config handler outlives the test, so developer mode is switched off again for the
		// next one, both in the settings and in the handle.
		configHandler->SetString("AllowLuaDevMode", "0", true);
		CLuaHandle::SetDevMode(false);
	}

	// Both states get the same libraries and differ only in the function that fills the VFS table,
	// which it finds on top of the stack.
	static void InstallVFS(lua_State* L, bool (*push)(lua_State*))
	{
		LuaLibs::OpenSynced(L);
		lua_newtable(L);
		push(L);
		lua_setglobal(L, "VFS");
	}

	// Sets the stored setting and the flag of the Lua handles together, so that the two agree.
	static void SetDevMode(bool on)
	{
		configHandler->SetString("AllowLuaDevMode", on ? "1" : "0", true);
		CLuaHandle::SetDevMode(on);
	}

	static inline std::unique_ptr<CTempDir> settingsDir;
	CScopedDataDirs dataDirs{1};
	CEngineLuaState synced{true};
	CEngineLuaState unsynced{false};
};

bool Contains(const std::string& text, const std::string& part)
{
	return text.find(part) != std::string::npos;
}
} // namespace

TEST_F(LuaVFSFilesTest, ModeArgumentsFollowTheStateKind)
{
	// A null request stands for a call without a mode argument. Letters that are not allowed are
	// dropped and the rest keep their order: "prMe" becomes "rMe" for unsynced code and stays
	// whole in developer mode. "r" alone leaves synced code with an empty mode, not with the
	// default.
	const struct {
		bool synced;
		bool devMode;
		const char* requested;
		const char* expected;
		const char* why;
	} cases[] = {
	    {true, false, nullptr, "Mmb", "synced default: its 'e' is forbidden too"},
	    {true, false, "rM", "M", "synced code does not read the data directories"},
	    {true, false, "r", "", "nothing left"},
	    {true, false, "eMp", "M", "nor menu archives, nor the start directory"},
	    {true, true, nullptr, "rMmeb", "developer mode opens the data directories"},
	    {true, true, "rMp", "rM", "but never the start directory, which differs per machine"},
	    {false, false, nullptr, "rMmeb", "unsynced default"},
	    {false, false, "prMe", "rMe", "unsynced code keeps every letter but the start directory, outside every "
	                                  "data directory"},
	    {false, true, "prMe", "prMe", "which the person's developer mode opens"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		SetDevMode(c.devMode);
		lua_State* L = c.synced ? synced.L : unsynced.L;
		// Index 1 must hold the requested mode or nothing, so what the case before left on the
		// stack is removed.
		lua_settop(L, 0);
		if (c.requested != nullptr)
			lua_pushstring(L, c.requested);
		EXPECT_EQ(LuaVFS::GetModes(L, 1, c.synced), c.expected);
	}
}

TEST_F(LuaVFSFilesTest, SyncedCodeSeesOnlyArchivesOutsideDeveloperMode)
{
	// raw.lua exists only outside the archives. For synced code "rM" shrinks to "M" and "r" to
	// nothing, so neither finds it, while inc.lua is found in the mapped game.
	EXPECT_EQ(EvalLua(synced, "return VFS.FileExists('raw.lua', 'rM'), VFS.FileExists('raw.lua', 'r'), "
	                          "VFS.FileExists('inc.lua')"),
	          "false\tfalse\ttrue");
	EXPECT_EQ(EvalLua(unsynced, "return VFS.FileExists('raw.lua', 'rM'), VFS.FileExists('raw.lua', 'r')"),
	          "true\ttrue");
	SetDevMode(true);
	// In developer mode the default includes the data directories too, so LoadFile finds the loose
	// file without a mode.
	EXPECT_EQ(EvalLua(synced, "return VFS.FileExists('raw.lua', 'rM'), VFS.LoadFile('raw.lua')"), "true\treturn 'raw'");
}

TEST_F(LuaVFSFilesTest, ModeOfTheWrongTypeIsStrictOnlyInsideProtectedCalls)
{
	// Inside a chunk run by EvalLua the wrong type is raised as an ordinary Lua error.
	EXPECT_TRUE(Contains(EvalLua(unsynced, "return VFS.FileExists('inc.lua', {})"), "string expected, got table"));

	CLogCapture capture;
	lua_State* L = unsynced.L;
	lua_settop(L, 0);
	lua_newtable(L);
	// Called straight from C++ there is no protected call around it, and a Lua error would end in
	// a panic. The function logs the problem and falls back to the default modes instead.
	EXPECT_EQ(LuaVFS::GetModes(L, 1, false), "rMmeb");
	EXPECT_TRUE(Contains(capture.AllText(), "GetModes"));
}

TEST_F(LuaVFSFilesTest, FilesOutsideTheDataDirectoriesAreRefused)
{
	const std::string absolute = dataDirs.Dir(0) + "raw.lua";
	// The file must really be there, or the false below would only show that it is missing.
	ASSERT_TRUE(std::filesystem::exists(absolute));
	// Four ways out of the data directory: an absolute path, a leading "..", a path that goes down
	// one level and up two, and a drive prefix.
	for (const std::string& path :
	     {absolute, std::string("../raw.lua"), std::string("dir/../../raw.lua"), std::string("C:raw.lua")}) {
		SCOPED_TRACE(path);
		lua_pushstring(unsynced, path.c_str());
		lua_setglobal(unsynced, "path");
		// The lookups answer a refused path as if nothing were there: false, no value or an empty
		// table. Only Include raises an error for it.
		EXPECT_EQ(EvalLua(unsynced, "return VFS.FileExists(path, 'r'), select('#', VFS.LoadFile(path, 'r')), "
		                            "#VFS.DirList(path, '*', 'r'), #VFS.SubDirs(path, '*', 'r'), "
		                            "select('#', VFS.GetFileAbsolutePath(path, 'r'))"),
		          "false\t0\t0\t0\t0");
		EXPECT_TRUE(Contains(EvalLua(unsynced, "return VFS.Include(path, nil, 'r')"), "refused"));
	}
	EXPECT_EQ(EvalLua(unsynced, "return #VFS.DirList('', '*.lua', 'r')"), "1") << "the data directory itself";
}

TEST_F(LuaVFSFilesTest, IncludeRunsFilesAndReportsEachFailure)
{
	// With an environment table the file's global x goes into that table, and the caller's own x
	// stays nil.
	EXPECT_EQ(EvalLua(synced, "local env = {} VFS.Include('inc.lua', env) return env.x, x"), "7\tnil");
	// A nil environment counts as none, so x becomes 7 for the caller. The count of 3 shows that
	// the nil in the middle does not cut the results short.
	EXPECT_EQ(EvalLua(synced, "return select('#', VFS.Include('inc.lua', nil)), x"), "3\t7")
	    << "every result, in the caller's environment";
	// The environment is checked before the file is looked for: the file is missing too, but the
	// error is about the argument.
	EXPECT_TRUE(Contains(EvalLua(synced, "return VFS.Include('missing.lua', 5)"), "table expected, got number"));

	// The text in brackets names the step that failed: finding the file, compiling it or running
	// it. The numbers (3) and (2) are Lua's codes for a syntax and a runtime error. raw.lua fails
	// like a missing file because mode Mmb leaves out the data directories, and cenv tells whether
	// a table was passed.
	const struct {
		const char* code;
		const char* expected;
	} cases[] = {
	    {"return VFS.Include('missing.lua')",
	     "error: [LuaVFS::Include(synced=true)][loadvfs] file=missing.lua status=-1 cenv=false vfsmode=Mmb File not "
	     "seen by VFS (missing or in different VFS mode)"},
	    {"return VFS.Include('raw.lua', {})",
	     "error: [LuaVFS::Include(synced=true)][loadvfs] file=raw.lua status=-1 cenv=true vfsmode=Mmb File not seen by "
	     "VFS (missing or in different VFS mode)"},
	    {"return VFS.Include('bad.lua')", "error: [LuaVFS::Include(synced=true)][loadbuf] file=bad.lua error=[string "
	                                      "\"bad.lua\"]:1: unexpected symbol near '<eof>' (3) cenv=false vfsmode=Mmb"},
	    {"return VFS.Include('fails.lua')",
	     "error: [LuaVFS::Include(synced=true)][pcall] file=fails.lua error=[string \"fails.lua\"]:1: boom (2) ptop=1 "
	     "cenv=false vfsmode=Mmb"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(EvalLua(synced, c.code), c.expected);
}

TEST_F(LuaVFSFilesTest, LoadFileBlanksProfilerCalls)
{
	// The profiler call is overwritten, not cut out: 17 characters, a line break and the 9 of
	// "return 1\n" still make 27. Positions in later error messages therefore stay right.
	EXPECT_EQ(EvalLua(unsynced, "local t = VFS.LoadFile('zone.lua') return #t, t:find('tracy') == nil, t:sub(-9)"),
	          "27\ttrue\treturn 1\n");
	// A missing file gives no value at all, not nil.
	EXPECT_EQ(EvalLua(unsynced, "return select('#', VFS.LoadFile('missing.lua'))"), "0");
}

TEST_F(LuaVFSFilesTest, ListingsAreSortedAndSubDirectoriesEndInSlashes)
{
	// Without the fourth argument a listing stays in its own directory, so b.txt is left out.
	// Directories are listed apart, with a slash at the end.
	EXPECT_EQ(EvalLua(synced, "return table.concat(VFS.DirList('dir'), ','), table.concat(VFS.SubDirs('dir'), ',')"),
	          "dir/a.txt\tdir/sub/");
	// The nil keeps the default mode, and the true after it makes the listing go down into sub.
	EXPECT_EQ(EvalLua(synced, "return table.concat(VFS.DirList('dir', '*.txt', nil, true), ',')"),
	          "dir/a.txt,dir/sub/b.txt");
	// A pattern without a match and a directory that does not exist both give an empty table, so
	// callers can loop over the result without a check.
	EXPECT_EQ(EvalLua(synced, "return #VFS.DirList('dir', 'x*'), #VFS.DirList('nowhere')"), "0\t0");
}

TEST_F(LuaVFSFilesTest, UnsyncedStatesFindPathsAndArchives)
{
	// raw.lua can be read but lies in no archive, so the call returns no value for it.
	EXPECT_EQ(EvalLua(unsynced, "return VFS.GetArchiveContainingFile('inc.lua'), "
	                            "select('#', VFS.GetArchiveContainingFile('raw.lua'))"),
	          "Game 1\t0");
	EXPECT_EQ(EvalLua(unsynced, "return VFS.GetFileAbsolutePath('raw.lua')"), dataDirs.Dir(0) + "raw.lua");
	EXPECT_EQ(EvalLua(unsynced, "return select('#', VFS.GetFileAbsolutePath('missing.lua'))"), "0");
	EXPECT_EQ(EvalLua(synced, "return VFS.GetFileAbsolutePath, VFS.UseArchive, VFS.CompressFolder"), "nil\tnil\tnil");
}

TEST_F(LuaVFSFilesTest, UseArchiveShowsOnlyThatArchiveAndRestoresTheMapping)
{
	// Arguments after the function are passed on to it, 2 + 3 = 5, and its results are returned.
	// While it runs, mode "M" sees the files of Other 1 in place of the game's.
	EXPECT_EQ(EvalLua(unsynced,
	                  "return VFS.UseArchive('Other 1', function(a, b) "
	                  "return VFS.FileExists('other.txt', 'M'), VFS.FileExists('inc.lua', 'M'), a + b end, 2, 3)"),
	          "true\tfalse\t5");
	EXPECT_EQ(EvalLua(unsynced, "return VFS.FileExists('other.txt', 'M'), VFS.FileExists('inc.lua', 'M')"),
	          "false\ttrue");
	EXPECT_FALSE(CVFSHandler::GetGlobalInstance()->HasArchive("Other 1", CVFSHandler::Mod));

	// The function's own error comes through unchanged, with its position, after the mapping has
	// been put back.
	EXPECT_EQ(EvalLua(unsynced, "return VFS.UseArchive('Other 1', function() error('inside') end)"),
	          "error: [string \"return VFS.UseArchive('Other 1', function() error('inside') end)\"]:1: inside");
	EXPECT_EQ(EvalLua(unsynced, "return VFS.FileExists('other.txt', 'M'), VFS.FileExists('inc.lua', 'M')"),
	          "false\ttrue")
	    << "a failing function leaves the mapping as it was";
	EXPECT_STREQ(CVFSHandler::GetGlobalInstance()->vfsName, "TarnelVFS");

	// The name has to belong to a known archive that is not mapped yet, and the second argument
	// has to be a function.
	const struct {
		const char* code;
		const char* message;
	} errors[] = {
	    {"VFS.UseArchive('Nothing', print)", "[VFS::UseArchive] archive \"Nothing\" not found"},
	    {"VFS.UseArchive('Other 1', 5)", "[VFS::UseArchive] second argument should be a function"},
	    {"VFS.UseArchive('Game 1', print)", "[VFS::UseArchive] archive \"Game 1\" already loaded"},
	};
	for (const auto& e : errors)
		EXPECT_TRUE(Contains(EvalLua(unsynced, e.code), e.message)) << e.code;
}

TEST_F(LuaVFSFilesTest, UseArchiveDoesNothingInSyncedStates)
{
	// The synced VFS table has no UseArchive, so the unsynced functions are pushed into a table of
	// their own here. Even then the call returns no value, where a function that ran would have
	// returned 1.
	lua_newtable(synced);
	LuaVFS::PushUnsynced(synced);
	lua_setglobal(synced, "U");
	EXPECT_EQ(EvalLua(synced, "return select('#', U.UseArchive('Other 1', function() return 1 end))"), "0");
}

TEST_F(LuaVFSFilesTest, CompressFolderChecksItsArgumentsFirst)
{
	dataDirs.Write(0, "folder/f.txt", "f");
	dataDirs.Write(0, "taken.qdz", "x");
	// 7z is recognised but refused, while rar is not known at all. The third row names a file that
	// exists, and it is reported instead of being overwritten.
	const struct {
		const char* code;
		const char* message;
	} errors[] = {
	    {"VFS.CompressFolder('folder', 'rar')", "Unsupported archive type rar"},
	    {"VFS.CompressFolder('folder', '7z')", "7z-compression is not implemented yet."},
	    {"VFS.CompressFolder('folder', 'zip', 'taken.qdz')", "File already exists taken.qdz"},
	};
	for (const auto& e : errors)
		EXPECT_TRUE(Contains(EvalLua(unsynced, e.code), e.message)) << e.code;

	// The archive goes where the state writes its files, or nowhere.
	unsynced.context.writeFolder = "LuaTest/Config/";
	// Without a target the archive would be folder.qdz at the top of the data directory, which
	// lies outside the write folder, so the call fails and leaves no file behind.
	EXPECT_TRUE(
	    Contains(EvalLua(unsynced, "return VFS.CompressFolder('folder')"),
	             "cannot zip to \"folder.qdz\": Lua code of this handle writes only below \"LuaTest/Config/\""));
	EXPECT_FALSE(std::filesystem::exists(dataDirs.Dir(0) + "folder.qdz"));
	// Success returns no value, so the file on disk is what proves it.
	EXPECT_EQ(EvalLua(unsynced, "return select('#', VFS.CompressFolder('folder', 'zip', 'LuaTest/Config/f.qdz'))"),
	          "0");
	EXPECT_TRUE(std::filesystem::is_regular_file(dataDirs.Dir(0) + "LuaTest/Config/f.qdz"));
	// The same call a second time meets the file it has just written.
	EXPECT_TRUE(Contains(EvalLua(unsynced, "return VFS.CompressFolder('folder', 'zip', 'LuaTest/Config/f.qdz')"),
	                     "File already exists LuaTest/Config/f.qdz"));
}

TEST_F(LuaVFSFilesTest, TemporaryMappingsDoNotNest)
{
	// The archive functions are added to the VFS table that is already there, which puts
	// GetAvailableAIs beside UseArchive. The pop then takes the table off the stack again.
	lua_getglobal(unsynced, "VFS");
	LuaArchive::PushEntries(unsynced);
	lua_pop(unsynced, 1);
	// The inner call is refused while Other 1 is mapped, and its error passes out through the
	// outer call.
	EXPECT_NE(EvalLua(unsynced, "return VFS.UseArchive('Other 1', function() "
	                            "return VFS.UseArchive('Third 1', function() return 1 end) end)")
	              .find("[VFS::UseArchive] cannot run while another temporary archive mapping is in place"),
	          std::string::npos);
	// Here the function run under the mapping is GetAvailableAIs itself, with 'Third 1' as its
	// argument. It needs a temporary mapping of its own and is refused in the same way.
	EXPECT_NE(EvalLua(unsynced, "return VFS.UseArchive('Other 1', VFS.GetAvailableAIs, 'Third 1')")
	              .find("[LuaArchive::GetAvailableAIs] cannot run while another temporary archive mapping is in place"),
	          std::string::npos);
	// After both refusals the outer mapping has been undone: the game's files are visible again
	// and those of Other 1 are not.
	EXPECT_EQ(EvalLua(unsynced, "return VFS.FileExists('inc.lua', 'M'), VFS.FileExists('other.txt', 'M')"),
	          "true\tfalse")
	    << "the game's files are still mapped";
}
