// The archive queries of unsynced states: catalogue lookups, checksums,
// package tags and the AI list, empty without an AI interface.
#include "LuaSynced/LuaArchive.h"
#include "LuaHosting/LuaLibs.h"
#include "Lua/LuaHostTestUtil.h"
#include "System/FileSystem/FileHandler.h"
#include "System/FileSystem/FileSystem.h"
#include "System/FileSystem/ScopedDataDirs.h"
#include "System/FileSystem/VFSTestUtil.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {
// Gives each test a catalogue of four directory archives, a VFS with two of them loaded and a Lua
// state whose VFS table holds the archive queries.
class LuaArchiveTest : public CVFSTestBase {
protected:
	LuaArchiveTest()
	{
		// Each record holds the file name, archive name, type and dependencies, followed by the
		// archive's files. Zed Game 2 is registered before Alpha Game 1 so that sorted output
		// differs from the order of registration.
		AddDirArchive({"base.qdd", "Base 1", 4, {}}, {{"base.txt", "base"}});
		AddDirArchive({"zgame.qdd", "Zed Game 2", 1, {"Base 1"}}, {{"LuaAI.lua", "return {'zed'}"}});
		AddDirArchive({"agame.qdd", "Alpha Game 1", 1, {}}, {{"game.txt", "a"}});
		AddDirArchive({"map.qdd", "Some Map", 3, {}}, {{"maps/some.qmf", "m"}});
		// Sets name_pure for the four records made here; a test that adds an archive of its own
		// sets it there.
		for (const char* file : {"base.qdd", "zgame.qdd", "agame.qdd", "map.qdd"}) {
			CArchiveScanner::ArchiveData& data = scanner.GetAddArchiveInfo(file).archiveData;
			data.SetInfoItemValueString("name_pure", data.GetInfoValueString("name"));
		}
		// The checksum test asks for Zed Game 2, whose complete checksum also covers Base 1, so
		// these two records must both be current.
		Current("zgame.qdd");
		Current("base.qdd");
		CArchiveScanner::ArchiveData& info = scanner.GetAddArchiveInfo("agame.qdd").archiveData;
		info.SetInfoItemValueFloat("version", 1.5f);
		info.SetInfoItemValueBool("onlyLocal", true);
		info.GetReplaces().push_back("Old Alpha");

		// The pointer is not deleted here; the destructor releases the handler through
		// FreeGlobalInstance.
		auto* vfs = new CVFSHandler();
		CVFSHandler::SetGlobalInstance(vfs);
		// Zed Game 2 and the map stay unloaded on purpose: the AI query has to map them for a
		// while and then restore exactly this pair.
		vfs->AddArchive("Base 1", false);
		vfs->AddArchive("Alpha Game 1", false);

		LuaLibs::OpenSynced(L);
		// PushEntries fills the table on top of the stack, which lua_setglobal then pops as VFS.
		lua_newtable(L);
		LuaArchive::PushEntries(L);
		lua_setglobal(L, "VFS");
	}
	// Runs before the members and the base class are destroyed, so the handler goes while they
	// still exist.
	~LuaArchiveTest() override { CVFSHandler::FreeGlobalInstance(); }

	/// Makes the registered record current, as a scan leaves it, so that checksums are computed.
	void Current(const std::string& fileName)
	{
		CArchiveScanner::ArchiveInfo& info = scanner.GetAddArchiveInfo(fileName);
		// The time is read from the archive on disk, so the call must come after AddDirArchive has
		// made it.
		info.modified = FileSystem::GetFileModificationTime(ArchiveDir() + fileName);
		info.updated = true;
	}

	CScopedDataDirs dataDirs{1};
	CEngineLuaState L;
};

// The text of a checksum that could not be computed, as long as a real one.
const std::string Zeros(128, '0');
} // namespace

TEST_F(LuaArchiveTest, CatalogueListsInNameOrder)
{
	// Base 1 and the map are absent from the games because their types, 4 and 3, differ from the
	// games' 1. The loaded archives are sorted in Lua since no order is expected of that call.
	EXPECT_EQ(EvalLua(L, "return table.concat(VFS.GetGames(), ',')"), "Alpha Game 1,Zed Game 2");
	EXPECT_EQ(EvalLua(L, "return table.concat(VFS.GetAllArchives(), ',')"), "Alpha Game 1,Base 1,Some Map,Zed Game 2");
	EXPECT_EQ(EvalLua(L, "return table.concat(VFS.GetMaps(), ',')"), "Some Map");
	EXPECT_EQ(EvalLua(L, "local t = VFS.GetLoadedArchives() table.sort(t) return table.concat(t, ',')"),
	          "Alpha Game 1,Base 1");
}

TEST_F(LuaArchiveTest, UnknownArchivesGiveNothingAndNoError)
{
	// Counting with select tells a call that returns nothing from one that returns nil.
	EXPECT_EQ(
	    EvalLua(L,
	            "return VFS.HasArchive('Nothing'), select('#', VFS.GetArchiveInfo('Nothing')), "
	            "select('#', VFS.GetArchiveDependencies('Nothing')), select('#', VFS.GetArchiveReplaces('Nothing'))"),
	    "false\t0\t0\t0");
	// An unknown name comes back unchanged as its own path, so a caller cannot take a result as
	// proof that the archive exists; HasArchive tells that.
	EXPECT_EQ(EvalLua(L, "return VFS.GetArchivePath('Nothing'), select('#', VFS.GetArchivePath(''))"), "Nothing\t0");
	EXPECT_EQ(EvalLua(L, "return VFS.GetArchiveChecksum('Nothing')"), Zeros + "\t" + Zeros);
	EXPECT_EQ(EvalLua(L, "return select('#', VFS.GetNameFromZarvoTag('game:nothing'))"), "0");
	// A missing argument, unlike an unknown name, is a Lua error.
	EXPECT_NE(EvalLua(L, "return VFS.HasArchive()").find("string expected, got no value"), std::string::npos);
}

TEST_F(LuaArchiveTest, KnownArchivesShowTheirInfo)
{
	EXPECT_EQ(EvalLua(L, "local i = VFS.GetArchiveInfo('Alpha Game 1') "
	                     "return i.name, i.modtype, i.version, i.onlyLocal, VFS.HasArchive('Alpha Game 1')"),
	          "Alpha Game 1\t1\t1.5\ttrue\ttrue");
	// A known archive without dependencies gives an empty table, where an unknown one gives no
	// value at all.
	EXPECT_EQ(EvalLua(L, "return table.concat(VFS.GetArchiveDependencies('Zed Game 2'), ','), "
	                     "table.concat(VFS.GetArchiveReplaces('Alpha Game 1'), ','), "
	                     "#VFS.GetArchiveDependencies('Alpha Game 1')"),
	          "Base 1\tOld Alpha\t0");
	EXPECT_EQ(EvalLua(L, "return VFS.GetArchivePath('Some Map')"), ArchiveDir() + "map.qdd");
}

TEST_F(LuaArchiveTest, ChecksumsTakeAPathForTheSingleAndANameForTheComplete)
{
	// The call returns the single checksum and then the complete one. With the tab between them
	// that makes 128 + 1 + 128 characters, so the second starts at 129.
	const std::string byName = EvalLua(L, "return VFS.GetArchiveChecksum('Zed Game 2')");
	ASSERT_EQ(byName.size(), 2 * 128 + 1);
	EXPECT_EQ(byName.substr(0, 128), Zeros) << "a name is no archive file";
	const std::string complete = byName.substr(129);
	EXPECT_NE(complete, Zeros);

	// Passed as a global instead of being pasted into the chunk, so that backslashes in a path
	// need no escaping.
	lua_pushstring(L, (ArchiveDir() + "zgame.qdd").c_str());
	lua_setglobal(L, "path");
	const std::string byPath = EvalLua(L, "return VFS.GetArchiveChecksum(path)");
	EXPECT_NE(byPath.substr(0, 128), Zeros);
	EXPECT_NE(byPath.substr(0, 128), complete) << "the complete checksum also holds the base archive's";
	EXPECT_EQ(byPath.substr(129), Zeros) << "a path is no archive name";
}

TEST_F(LuaArchiveTest, PackageTagsResolveToArchiveNames)
{
	const std::string list = dataDirs.Dir(0) + "zarvo/repos.tarnel.net/main/versions.gz";
	// gzopen creates the file but not its directories.
	std::filesystem::create_directories(std::filesystem::path(list).parent_path());
	gzFile out = gzopen(list.c_str(), "wb");
	// The tag is the first field of the line and the archive name the last.
	const std::string line = "zed:stable,0123abcd,,Zed Game 2\n";
	gzwrite(out, line.data(), static_cast<unsigned>(line.size()));
	// Closing writes out what zlib still buffers; before that the query could read an incomplete
	// list.
	gzclose(out);
	EXPECT_EQ(EvalLua(L, "return VFS.GetNameFromZarvoTag('zed:stable')"), "Zed Game 2");
}

TEST_F(LuaArchiveTest, WithoutAnAIInterfaceNoAIIsListed)
{
	// Must exist before the query, whose log line is checked below.
	CLogCapture capture;
	EXPECT_EQ(EvalLua(L, "local t = VFS.GetAvailableAIs() return type(t), #t"), "table\t0");
	EXPECT_NE(capture.AllText().find("LuaArchive::GetAvailableAIs] game=\"\" (cached=0 loaded=0) map=\"\" "
	                                 "(cached=0 loaded=0)"),
	          std::string::npos);
}

TEST_F(LuaArchiveTest, AIQueryLeavesTheMappingAsItWas)
{
	CLogCapture capture;
	// the queried game's Lua AI, read through the temporary mapping: a string entry has no version
	EXPECT_EQ(EvalLua(L, "local t = VFS.GetAvailableAIs('Zed Game 2', 'Some Map') "
	                     "return #t, t[1].shortName, t[1].version, tostring(t[1].isLuaAI)"),
	          "1\tzed\t\ttrue");
	// Neither archive was loaded, so both had to be mapped for the query, which is what makes the
	// checks below meaningful.
	EXPECT_NE(capture.AllText().find("game=\"Zed Game 2\" (cached=0 loaded=0) map=\"Some Map\" (cached=0 loaded=0)"),
	          std::string::npos);

	EXPECT_EQ(EvalLua(L, "local t = VFS.GetLoadedArchives() table.sort(t) return table.concat(t, ',')"),
	          "Alpha Game 1,Base 1")
	    << "the mapping is exactly as before";
	// Looks at the files as well as at the list of archives: the loaded game's file is still
	// found, and the queried game's is gone again.
	EXPECT_TRUE(CFileHandler::FileExists("game.txt", "M"));
	EXPECT_FALSE(CFileHandler::FileExists("LuaAI.lua", "M"));
	EXPECT_STREQ(CVFSHandler::GetGlobalInstance()->vfsName, "TarnelVFS");

	// This game has no LuaAI.lua, so the list is empty. It was loaded beforehand, and the query
	// must not unload it on its way out.
	EXPECT_EQ(EvalLua(L, "return #VFS.GetAvailableAIs('Alpha Game 1')"), "0");
	EXPECT_TRUE(CFileHandler::FileExists("game.txt", "M")) << "an archive loaded before stays loaded";
}

TEST_F(LuaArchiveTest, TheGamesLuaAIsAreListedInFileOrderSkippingNamelessOnes)
{
	// The third entry has no name and is passed over, but the walk goes on to 'Gamma'. Index 5 is
	// missing and ends it, so the entry at 6 is not read.
	AddDirArchive({"ggame.qdd", "Greek Game 1", 1, {}},
	              {{"LuaAI.lua", "return {'Alpha', {name = 'Beta', desc = 'fast', version = '2'}, {desc = 'x'}, "
	                             "'Gamma', [6] = 'Skipped'}"}});
	scanner.GetAddArchiveInfo("ggame.qdd").archiveData.SetInfoItemValueString("name_pure", "Greek Game 1");
	// ipairs stops at the first gap, so seeing Gamma also shows that the skipped entry left no
	// hole in the result.
	EXPECT_EQ(EvalLua(L, "local out = {} for i, ai in ipairs(VFS.GetAvailableAIs('Greek Game 1')) do "
	                     "out[i] = ai.shortName .. '/' .. ai.version .. '/' .. tostring(ai.isLuaAI) end "
	                     "return table.concat(out, ',')"),
	          "Alpha//true,Beta/2/true,Gamma//true");
}
