// The base content archives the build packs from cont/base: what they hold,
// and that packing gives the same bytes whatever the files' times and the
// order in which they were written.
#include "System/FileSystem/ArchiveLoader.h"
#include "System/FileSystem/Archives/IArchive.h"
#include "TestOracle.h"
#include "TestProcess.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {
struct SBaseArchive {
	const char* folder;
	const char* packed;
	/// The folder a generator wrote more of the archive's files into at build time, if any.
	const char* generated = nullptr;
};
constexpr SBaseArchive BaseArchives[] = {
    {"tarnelcontent", "base/tarnelcontent.qdz", TARNEL_WATER_BITMAPS_DIR},
    {"maphelper", "base/maphelper.qdz"},
    {"bitmaps", "base/tarnel/bitmaps.qdz"},
    {"cursors", "base/cursors.qdz"},
};

std::string BaseFolder(const std::string& folder)
{
	return std::string(TARNEL_BASE_CONTENT_SOURCE) + "/" + folder;
}

/// Relative path ("/"-separated) -> content of every file below dir.
std::map<std::string, std::string> FolderFiles(const std::string& dir)
{
	std::map<std::string, std::string> files;
	for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
		if (entry.is_regular_file())
			files[entry.path().lexically_relative(dir).generic_string()] = ReadFileText(entry.path().string());
	}
	return files;
}

/// The files an archive is packed from: its folder and what the build generated for it.
std::map<std::string, std::string> ArchiveFiles(const SBaseArchive& base)
{
	std::map<std::string, std::string> files = FolderFiles(BaseFolder(base.folder));
	if (base.generated != nullptr)
		files.merge(FolderFiles(base.generated));
	return files;
}

SProcessResult Pack(const std::vector<std::string>& sources, const std::string& output)
{
	SProcessOptions options;
	options.stderrTo = SProcessOptions::EStderr::Merge;
	std::vector<std::string> argv = {"python3", TARNEL_PACK_ARCHIVE};
	argv.insert(argv.end(), sources.begin(), sources.end());
	argv.push_back(output);
	return RunProgram(argv, options);
}

SProcessResult Pack(const std::string& source, const std::string& output)
{
	return Pack(std::vector<std::string>{source}, output);
}

void SetModificationTime(const std::string& path, time_t seconds)
{
	const timeval times[2] = {{seconds, 0}, {seconds, 0}};
	ASSERT_EQ(utimes(path.c_str(), times), 0) << path;
}
} // namespace

TEST(BaseContent, EachPackedArchiveHoldsItsFolderWithItsInfoFileAtTheRoot)
{
	for (const SBaseArchive& base : BaseArchives) {
		SCOPED_TRACE(base.packed);
		const std::unique_ptr<IArchive> archive(
		    CArchiveLoader::GetInstance().OpenArchive(std::string(TARNEL_BASE_DATA_DIR) + "/" + base.packed));
		ASSERT_NE(archive, nullptr);
		ASSERT_TRUE(archive->IsOpen());
		EXPECT_EQ(archive->GetType(), ARCHIVE_TYPE_QDZ);

		const std::map<std::string, std::string> expected = ArchiveFiles(base);
		ASSERT_EQ(expected.count("modinfo.lua"), 1u);
		std::map<std::string, std::string> packed;
		std::set<int32_t> times;
		for (uint32_t fid = 0; fid < archive->NumFiles(); ++fid) {
			std::vector<uint8_t> bytes;
			ASSERT_TRUE(archive->GetFile(fid, bytes));
			packed[archive->FileName(fid)] = std::string(bytes.begin(), bytes.end());
			times.insert(archive->FileInfo(fid).modTime);
		}
		EXPECT_EQ(packed, expected);
		EXPECT_EQ(times.size(), 1u) << "one fixed date for every entry";
	}
}

TEST(BaseContent, PackingGivesTheSameBytesWhateverTheFileTimesAndWritingOrder)
{
	TARNEL_REQUIRE_ORACLES("python3");
	const std::map<std::string, std::string> files = ArchiveFiles(BaseArchives[0]);
	ASSERT_GT(files.size(), 1u);

	CTempDir dir;
	// The same files written in opposite orders, with times far apart.
	for (auto it = files.begin(); it != files.end(); ++it)
		SetModificationTime(dir.Write("a/" + it->first, it->second), 86400);
	for (auto it = files.rbegin(); it != files.rend(); ++it)
		SetModificationTime(dir.Write("b/" + it->first, it->second), 2000000000);

	for (const char* copy : {"a", "b"}) {
		const SProcessResult r = Pack(dir.Path(copy), dir.Path(std::string(copy) + ".qdz"));
		ASSERT_EQ(r.exitCode, 0) << r.output;
	}
	const std::string packedA = ReadFileText(dir.Path("a.qdz"));
	EXPECT_FALSE(packedA.empty());
	EXPECT_TRUE(packedA == ReadFileText(dir.Path("b.qdz")));
	EXPECT_TRUE(packedA == ReadFileText(std::string(TARNEL_BASE_DATA_DIR) + "/base/tarnelcontent.qdz"))
	    << "the build's archive is what any machine packs";

	// Anything but regular files is refused rather than packed as it happens to read.
	ASSERT_EQ(mkfifo(dir.Path("b/fifo").c_str(), 0644), 0);
	const SProcessResult refused = Pack(dir.Path("b"), dir.Path("c.qdz"));
	EXPECT_NE(refused.exitCode, 0);
	EXPECT_NE(refused.output.find("is not a regular file"), std::string::npos) << refused.output;
	EXPECT_FALSE(std::filesystem::exists(dir.Path("c.qdz")));
}

TEST(BaseContent, SeveralFoldersPackAsOneArchiveAndAPathInTwoOfThemIsRefused)
{
	TARNEL_REQUIRE_ORACLES("python3");
	CTempDir dir;
	dir.Write("content/modinfo.lua", "return {name = 'Two'}");
	dir.Write("content/gamedata/defs.lua", "return {}");
	dir.Write("generated/objects3d/a.q3o", "model");
	// One folder holding everything packs to the same bytes as the two together.
	dir.Write("whole/modinfo.lua", "return {name = 'Two'}");
	dir.Write("whole/gamedata/defs.lua", "return {}");
	dir.Write("whole/objects3d/a.q3o", "model");

	ASSERT_EQ(Pack({dir.Path("content"), dir.Path("generated")}, dir.Path("two.qdz")).exitCode, 0);
	ASSERT_EQ(Pack(dir.Path("whole"), dir.Path("whole.qdz")).exitCode, 0);
	EXPECT_TRUE(ReadFileText(dir.Path("two.qdz")) == ReadFileText(dir.Path("whole.qdz")));

	dir.Write("generated/gamedata/defs.lua", "return {UnitDefs = {}}");
	const SProcessResult refused = Pack({dir.Path("content"), dir.Path("generated")}, dir.Path("clash.qdz"));
	EXPECT_NE(refused.exitCode, 0);
	EXPECT_NE(refused.output.find("gamedata/defs.lua is in both"), std::string::npos) << refused.output;
	EXPECT_FALSE(std::filesystem::exists(dir.Path("clash.qdz")));
}
