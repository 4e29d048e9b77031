/*
 * Checks that CGZFileHandler delivers the same bytes as zcat wherever the compressed file lies,
 * and nothing when the stream is cut short, is plain text inside an archive or inflates past the
 * configured limit. The fixture puts the same files in a data directory and in an archive mapped
 * by the global VFS handler, so the mode letters alone decide which copy a test reads.
 */
#include "System/FileSystem/GZFileHandler.h"

#include "System/Config/ConfigHandler.h"
#include "System/FileSystem/ScopedDataDirs.h"
#include "System/FileSystem/VFSTestUtil.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <climits>

namespace {
/// A replay-sized text gzipped by the gzip tool, in a data directory and in a
/// game archive, beside a truncated copy and an uncompressed file.
class GZFileHandlerTest : public CVFSTestBase {
protected:
	// With a tool missing this returns early and installs no handler; SetUp then deals with the
	// missing tool before a test body runs.
	GZFileHandlerTest()
	{
		if (!HaveTool("gzip") || !HaveTool("zcat"))
			return;
		const std::string demos = dataDirs.Dir(0) + "demos";
		dataDirs.Write(0, "demos/replay", TestContent(300000, 7));
		// gzip replaces replay with replay.gz, so only the compressed file is left to be found.
		RunCommand(demos, "gzip -9 replay");
		gzipped = ReadFileText(demos + "/replay.gz");
		inflated = RunCommand(demos, "zcat replay.gz").output;
		dataDirs.Write(0, "demos/cut.gz", gzipped.substr(0, gzipped.size() / 2));
		dataDirs.Write(0, "plain.txt", "not compressed");

		AddDirArchive({"game.qdd", "Game 1", 1, {}}, {{"demos/replay.gz", gzipped},
		                                              {"demos/cut.gz", gzipped.substr(0, gzipped.size() / 2)},
		                                              {"plain.txt", "not compressed"}});
		CVFSHandler* vfs = new CVFSHandler();
		CVFSHandler::SetGlobalInstance(vfs);
		vfs->AddArchive("Game 1", false);
	}
	~GZFileHandlerTest() override
	{
		// Runs before the base class puts the previous catalogue back. Dropping the settings lets
		// the next test start without a configuration handler.
		CVFSHandler::FreeGlobalInstance();
		ConfigHandler::Deallocate();
	}

	void SetUp() override { TARNEL_REQUIRE_ORACLES("gzip", "zcat"); }

	static std::string ReadAll(CFileHandler& fh)
	{
		std::string data;
		if (!fh.LoadStringData(data))
			return "<none>";
		return data;
	}

	CScopedDataDirs dataDirs{1};
	std::string gzipped;
	std::string inflated;
};
} // namespace

TEST_F(GZFileHandlerTest, InflatedBytesEqualZcatFromEveryPlace)
{
	ASSERT_GT(inflated.size(), 100000u);
	const struct {
		const char* modes;
		int loadCode;
		const char* why;
	} cases[] = {
	    {"prMmeb", -3, "replay modes: found in the data directory"},
	    {"r", -3, "data directory only"},
	    {"M", 1, "inflated from the archive's bytes"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		CGZFileHandler fh("demos/replay.gz", c.modes);
		EXPECT_EQ(fh.FileSize(), static_cast<int64_t>(inflated.size()));
		// Both places hold the same bytes, so only the load code tells which one served the read:
		// -3 for the data directory, 1 for the archive.
		EXPECT_EQ(fh.GetLoadCode(), c.loadCode);
		EXPECT_TRUE(ReadAll(fh) == inflated);
	}
}

TEST_F(GZFileHandlerTest, TruncatedFileDeliversNothing)
{
	for (const char* modes : {"r", "M", "Mr"}) {
		SCOPED_TRACE(modes);
		CGZFileHandler fh("demos/cut.gz", modes);
		EXPECT_EQ(fh.FileSize(), -1);
		std::string data;
		EXPECT_FALSE(fh.LoadStringData(data));
	}
}

TEST_F(GZFileHandlerTest, ArchiveFileThatIsNotGzipFallsThroughToTheDataDirectory)
{
	// The data directories pass a plain file through; an archive entry must be gzip data.
	CGZFileHandler archiveOnly("plain.txt", "M");
	EXPECT_EQ(archiveOnly.FileSize(), -1);
	// The load code reports the read from the archive, not the inflation, so it is 1 although the
	// size is -1.
	EXPECT_EQ(archiveOnly.GetLoadCode(), 1);

	CGZFileHandler thenRaw("plain.txt", "Mr");
	EXPECT_EQ(ReadAll(thenRaw), "not compressed");
}

TEST_F(GZFileHandlerTest, InflationStopsAtTheConfiguredLimit)
{
	ASSERT_EQ(configHandler, nullptr);
	EXPECT_EQ(CGZFileHandler::GetMaxInflatedSize(), int64_t(INT32_MAX)) << "without settings, the declared default";

	ConfigHandler::InstantiateWithLocations({dir.Path("settings.cfg")}, false);
	configHandler->SetString("GZipMaxInflatedBytes", std::to_string(inflated.size() - 1), true);

	for (const char* modes : {"r", "M"}) {
		SCOPED_TRACE(modes);
		CLogCapture capture;
		CGZFileHandler fh("demos/replay.gz", modes);
		EXPECT_EQ(fh.FileSize(), -1);
		EXPECT_NE(capture.AllText().find("GZipMaxInflatedBytes"), std::string::npos);
	}

	// The limit is inclusive: a text of exactly that many bytes passes, while one byte over it
	// fails above.
	configHandler->SetString("GZipMaxInflatedBytes", std::to_string(inflated.size()), true);
	CGZFileHandler exact("demos/replay.gz", "M");
	EXPECT_EQ(exact.FileSize(), static_cast<int64_t>(inflated.size()));
}
