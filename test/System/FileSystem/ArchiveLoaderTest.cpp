/*
 * Opens archives through the loader by full path, by explicit type and by a name relative to the
 * data directories, and checks which names it refuses. OpenArchive gives the caller an object to
 * own, or nullptr when nothing fits, so results go into a unique_ptr. Virtual archives are built
 * in memory, viewed through the same loader and written out as zip files. The external zip and
 * unzip tools make or read the real archives, so a mistake shared by the project's own reader and
 * writer would still show.
 */
#include "Archives/ArchiveTestUtil.h"

#include "System/CRC.h"
#include "System/FileSystem/ArchiveLoader.h"
#include "System/FileSystem/Archives/IArchive.h"
#include "System/FileSystem/Archives/VirtualArchive.h"
#include "System/Exceptions.h"
#include "System/FileSystem/ScopedDataDirs.h"
#include "TestFifo.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

TEST(ArchiveLoader, ChoosesTheFactoryByExtensionOrExplicitType)
{
	TARNEL_REQUIRE_ORACLES("zip");
	CTempDir dir;
	dir.Write("src/a.txt", "alpha");
	ASSERT_EQ(RunCommand(dir.Path("src"), "zip -q ../X.QDZ a.txt").exitCode, 0);
	ASSERT_EQ(RunCommand(dir.Path("src"), "zip -q ../save.bin a.txt").exitCode, 0);
	const CArchiveLoader& loader = CArchiveLoader::GetInstance();

	struct Case {
		std::string file;
		std::string type;
		int expectedType; // -1: no archive
		const char* why;
	} cases[] = {
	    {dir.Path("X.QDZ"), "", ARCHIVE_TYPE_QDZ, "upper-case extension is lower-cased"},
	    {dir.Path("save.bin"), "qdz", ARCHIVE_TYPE_QDZ, "explicit type overrides the extension"},
	    {dir.Path("X.QDZ"), "QDZ", -1, "an explicit type is compared as given"},
	    {dir.Path("save.bin"), "", -1, "unknown extension"},
	    {dir.Path("missing.qdz"), "", -1, "a zip that does not open is discarded"},
	    {dir.Path("nothing.qva"), "", -1, "no virtual archive of that name"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		std::unique_ptr<IArchive> ar(loader.OpenArchive(c.file, c.type));
		if (c.expectedType < 0) {
			EXPECT_EQ(ar, nullptr);
			continue;
		}
		ASSERT_NE(ar, nullptr);
		EXPECT_EQ(ar->GetType(), static_cast<uint32_t>(c.expectedType));
		std::vector<uint8_t> buf;
		// The stored name is a.txt; the query is lower-cased before the lookup, so either spelling
		// finds it.
		EXPECT_TRUE(ar->GetFile(std::string("A.TXT"), buf));
		EXPECT_EQ(buf, Bytes("alpha"));
	}
}

// Only the last extension decides, in any case: b.QD7 is an archive name, g.qdz.txt is not. The
// files need not exist.
TEST(ArchiveLoader, KnowsArchiveExtensions)
{
	const CArchiveLoader& loader = CArchiveLoader::GetInstance();
	struct Case {
		const char* name;
		bool archive;
	} cases[] = {{"a.qdz", true},        {"b.QD7", true},  {"c.qdd", true}, {"d.qdp", true},
	             {"anything.qva", true}, {"e.zip", false}, {"f", false},    {"g.qdz.txt", false}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(loader.IsArchiveFile(c.name), c.archive);
	}
}

TEST(ArchiveLoader, RelativeNamesAreFoundInTheDataDirectories)
{
	TARNEL_REQUIRE_ORACLES("zip");
	CScopedDataDirs dirs(2);
	dirs.Write(1, "src/a.txt", "from the second");
	// The archive is made under the directory with index 1 only, so finding it requires the search
	// to go on past the first.
	ASSERT_EQ(RunCommand(dirs.Dir(1) + "src", "mkdir -p ../maps && zip -q ../maps/m.qdz a.txt").exitCode, 0);

	std::unique_ptr<IArchive> ar(CArchiveLoader::GetInstance().OpenArchive("maps/m.qdz"));
	ASSERT_NE(ar, nullptr) << "only the second data directory has it";
	EXPECT_EQ(ar->GetArchiveFile(), dirs.Dir(1) + "maps/m.qdz");
	EXPECT_EQ(CArchiveLoader::GetInstance().OpenArchive("maps/none.qdz"), nullptr);
}

// A zip found by a relative name comes from one data directory, but a directory archive is the
// union of the directories with that name. Index 0 has the higher priority.
TEST(ArchiveLoader, RelativeDirectoryArchiveMergesEveryDataDirectoryHighestPriorityReading)
{
	CScopedDataDirs dirs(2);
	dirs.Write(0, "games/g.qdd/shared.lua", "first");
	dirs.Write(0, "games/g.qdd/units/a.lua", "a");
	dirs.Write(1, "games/g.qdd/shared.lua", "second");
	dirs.Write(1, "games/g.qdd/b.lua", "b");

	std::unique_ptr<IArchive> ar(CArchiveLoader::GetInstance().OpenArchive("games/g.qdd"));
	ASSERT_NE(ar, nullptr);
	const struct {
		const char* name;
		const char* content;
		const char* why;
	} cases[] = {
	    {"shared.lua", "first", "a name in both reads the higher-priority copy"},
	    {"units/a.lua", "a", "only in the first, below a sub-directory"},
	    {"b.lua", "b", "only in the second"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		std::vector<uint8_t> buf;
		EXPECT_TRUE(ar->GetFile(std::string(c.name), buf));
		EXPECT_EQ(buf, Bytes(c.content));
	}
}

// Opening a FIFO for reading normally blocks until a writer appears, so a loader that simply
// opened the path would hang here.
TEST(ArchiveLoader, FifosNamedLikeArchivesOpenNothingWithoutWaiting)
{
	CTempDir dir;
	for (const char* name : {"f.qdz", "f.qd7", "f.qdp", "f.qdd"}) {
		SCOPED_TRACE(name);
		const std::string fifo = MakeFifo(dir.Path(name));
		ExpectNoWaitOnFifo(fifo, [&] {
			// The archive kinds may refuse in different ways: by returning nullptr, by an object
			// that is not open, or by a content_error saying it could not open the file.
			try {
				std::unique_ptr<IArchive> ar(CArchiveLoader::GetInstance().OpenArchive(fifo));
				EXPECT_TRUE(ar == nullptr || !ar->IsOpen());
			} catch (const content_error& e) {
				EXPECT_NE(std::string(e.what()).find("could not open"), std::string::npos) << e.what();
			}
		});
	}
}

// The first name would resolve to the archive just written, so it is the parent step that gets it
// refused and not a missing file.
TEST(ArchiveLoader, NamesWithParentStepsOpenNothing)
{
	CScopedDataDirs dirs(1);
	dirs.Write(0, "games/g.qdd/a.lua", "a");
	// The refused name must not turn into an empty path, which as a directory
	// archive would be the file-system root.
	EXPECT_EQ(CArchiveLoader::GetInstance().OpenArchive("games/../games/g.qdd"), nullptr);
	EXPECT_EQ(CArchiveLoader::GetInstance().OpenArchive("x/../../g", "qdd"), nullptr);
}

TEST(VirtualArchive, ViewsSeeFilesByIdButNamesOnlyAsCopied)
{
	ASSERT_NE(virtualArchiveFactory, nullptr);
	// The factory keeps its archives for the whole process: each run adds one of its own.
	static int run = 0;
	const std::string name = "GenMap" + std::to_string(++run);
	CVirtualArchive* va = virtualArchiveFactory->AddArchive(name);
	// AddFile returns the id of the new file, which GetFilePtr turns into the entry whose buffer
	// is filled.
	va->GetFilePtr(va->AddFile("mapinfo.lua"))->buffer = Bytes("return {}");
	va->GetFilePtr(va->AddFile("Upper.txt"))->buffer = Bytes("U");

	// The directory does not exist and plays no part; a virtual archive is chosen by its name
	// without directory and extension.
	std::unique_ptr<IArchive> view(CArchiveLoader::GetInstance().OpenArchive("/any/dir/" + name + ".qva"));
	ASSERT_NE(view, nullptr);
	EXPECT_EQ(view->GetType(), 4u);
	EXPECT_EQ(view->FindFile("mapinfo.lua"), 0u);
	// The query becomes upper.txt and does not match Upper.txt. A failed search returns
	// NumFiles(), one past the last valid id.
	EXPECT_EQ(view->FindFile("Upper.txt"), view->NumFiles()) << "queries are lower-cased, stored names are not";
	EXPECT_EQ(CArchiveLoader::GetInstance().OpenArchive("genmap" + std::to_string(run) + ".qva"), nullptr)
	    << "names compare case-sensitively";

	// A repeated name is accepted and becomes a third file with id 2. The open view counts it at
	// once, but its name lookup still leads to id 0.
	va->GetFilePtr(va->AddFile("mapinfo.lua"))->buffer = Bytes("second");
	EXPECT_EQ(view->NumFiles(), 3u);
	EXPECT_EQ(view->FindFile("mapinfo.lua"), 0u) << "the view's index is a copy";
	std::vector<uint8_t> buf;
	// Ids 0 to 2 exist, so 7 is out of range and must give false.
	EXPECT_FALSE(view->GetFile(7u, buf));
	EXPECT_EQ(view->FileInfo(2).modTime, 0);
}

TEST(VirtualArchive, WrittenZipReadsBackWithTheSameCrcs)
{
	TARNEL_REQUIRE_ORACLES("unzip");
	CTempDir dir;
	CVirtualArchive va("written");
	const std::string content = TestContent(40000, 12);
	va.GetFilePtr(va.AddFile("maps/written.qmf"))->buffer = Bytes(content);
	va.GetFilePtr(va.AddFile("mapinfo.lua"))->buffer = Bytes("return {}");
	const std::string target = dir.Path("written.qdz");
	ASSERT_TRUE(va.WriteZipTo(target));

	for (uint32_t fid = 0; fid < va.NumFiles(); ++fid) {
		SCOPED_TRACE(va.FileName(fid));
		std::vector<uint8_t> buf;
		ASSERT_TRUE(va.GetFile(fid, buf));
		// unzip -p prints nothing but the content of the file, so its output can be compared
		// directly.
		EXPECT_EQ(RunCommand(dir.Path(), "unzip -p written.qdz " + va.FileName(fid)).output,
		          std::string(buf.begin(), buf.end()));
		char crc[16];
		// unzip -v lists each CRC as eight lower-case hex digits, so leading zeros must be kept
		// for the search to match.
		snprintf(crc, sizeof(crc), "%08x", CRC::CalcDigest(buf.data(), buf.size()));
		EXPECT_NE(RunCommand(dir.Path(), "unzip -v written.qdz").output.find(crc), std::string::npos);
	}
}

TEST(VirtualArchive, WriteToFileRefusesNamesLeavingTheWriteDirectory)
{
	// In \"maps/../../x\" the first parent step only undoes maps and the second one leaves the
	// directory, so looking at the start of the name is not enough.
	for (const char* name : {"/tmp/abs", "../up", "maps/../../x", ""}) {
		SCOPED_TRACE(name);
		CVirtualArchive va(name);
		// Gives the archive some content, so the refusal is not due to its being empty.
		va.AddFile("a");
		EXPECT_FALSE(va.WriteToFile());
	}
}
