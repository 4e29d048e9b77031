#include "ArchiveTestUtil.h"

#include "System/FileSystem/Archives/SevenZipArchive.h"

#include <gtest/gtest.h>

namespace {
class SevenZipArchiveFixture : public ::testing::Test {
protected:
	void SetUp() override
	{
		TARNEL_REQUIRE_ORACLES("7zz");
		dir.Write("src/modinfo.lua", "return { name = 'x' }\n");
		dir.Write("src/units/tank.lua", TestContent(120000, 7));
		dir.Write("src/units/Plane.LUA", TestContent(50000, 8));
		dir.Write("src/empty.txt", "");
		dir.Write("src/sounds/boom.wav", TestContent(3000, 9));
	}

	std::string Make(const std::string& name, const std::string& switches)
	{
		EXPECT_EQ(RunCommand(dir.Path("src"), "7zz a -bd -y -t7z " + switches + " ../" + name + " .").exitCode, 0);
		return dir.Path(name);
	}

	int BlocksReported(const std::string& name)
	{
		const std::string out = RunCommand(dir.Path(), "7zz l -slt " + name).output;
		const size_t at = out.find("Blocks = ");
		return at == std::string::npos ? -1 : std::stoi(out.substr(at + 9));
	}

	CTempDir dir;
};
} // namespace

TEST_F(SevenZipArchiveFixture, ReadsWhatTheToolExtractsForEachMethod)
{
	struct Case {
		const char* switches;
		const char* why;
	} cases[] = {
	    {"-m0=lzma2 -mhc=on", "LZMA2 with a compressed header"},
	    {"-m0=lzma -mhc=off", "LZMA with a plain header"},
	    {"-m0=BCJ -m1=LZMA2", "x86 branch filter in front of LZMA2"},
	    {"-m0=Delta:4 -m1=LZMA", "delta filter chained to LZMA"},
	    {"-m0=Copy", "stored without compression"},
	    {"-ms=off -m0=lzma2", "one block per file"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		std::filesystem::remove(dir.Path("t.7z"));
		CSevenZipArchive ar(Make("t.7z", c.switches));
		ASSERT_TRUE(ar.IsOpen());
		EXPECT_EQ(ar.GetType(), 3u);
		ASSERT_EQ(ar.NumFiles(), 5u) << "directories are not listed";
		std::vector<uint8_t> buf;
		for (uint32_t fid = 0; fid < ar.NumFiles(); ++fid) {
			SCOPED_TRACE(ar.FileName(fid));
			ASSERT_TRUE(ar.GetFile(fid, buf));
			const std::string expected = RunCommand(dir.Path(), "7zz e -so t.7z '" + ar.FileName(fid) + "'").output;
			EXPECT_EQ(Sha512Hex(buf), Sha512Hex(expected));
			EXPECT_EQ(ar.FileSize(fid), static_cast<int32_t>(expected.size()));
			EXPECT_NE(ar.FileInfo(fid).modTime, 0);
		}
		EXPECT_EQ(ar.FindFile("UNITS/plane.lua"), ar.FindFile("units/Plane.LUA"));
		EXPECT_LT(ar.FindFile("units/plane.lua"), ar.NumFiles());
	}
}

TEST_F(SevenZipArchiveFixture, ClassifiesSolidArchivesByTheirBlocks)
{
	struct Case {
		const char* name;
		const char* switches;
		const char* why;
	} cases[] = {
	    {"solid.7z", "-ms=on -mmt=1", "all files in one block"},
	    {"nonsolid.7z", "-ms=off", "one block per non-empty file"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		CSevenZipArchive ar(Make(c.name, c.switches));
		ASSERT_TRUE(ar.IsOpen());
		const int blocks = BlocksReported(c.name);
		ASSERT_GT(blocks, 0);
		EXPECT_EQ(ar.CheckForSolid(),
		          CSevenZipArchive::IsSolid(blocks, ar.NumFiles(), IArchive::GetNumReaderThreads()));
	}
	CSevenZipArchive solid(dir.Path("solid.7z"));
	EXPECT_TRUE(solid.CheckForSolid());
}

TEST(SevenZipArchive, SolidRuleFollowsFolderFileAndThreadCounts)
{
	struct Case {
		uint64_t folders, files, threads;
		bool solid;
		const char* why;
	} cases[] = {
	    {1, 1, 8, true, "one file in one folder"},
	    {1, 500, 64, true, "a single folder is solid whatever the counts"},
	    {4, 100, 8, true, "more files than folders, fewer folders than threads"},
	    {8, 100, 8, false, "as many folders as threads"},
	    {3, 3, 8, false, "one folder per file"},
	    {0, 0, 8, false, "empty archive"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(CSevenZipArchive::IsSolid(c.folders, c.files, c.threads), c.solid);
	}
}

TEST(SevenZipArchive, ConvertsNamesAndRejectsBrokenSurrogates)
{
	struct Case {
		std::u16string in;
		std::optional<std::string> out;
		const char* why;
	} cases[] = {
	    {u"maps/a.qmf", "maps/a.qmf", "ASCII"},
	    {u"\u00e9t\u00e9", "\xc3\xa9t\xc3\xa9", "two-byte form"},
	    {u"\u20ac", "\xe2\x82\xac", "three-byte form"},
	    {u"\U0001F600", "\xf0\x9f\x98\x80", "surrogate pair gives four bytes"},
	    {std::u16string(1, char16_t(0xDC00)), std::nullopt, "low surrogate alone"},
	    {std::u16string(1, char16_t(0xD800)) + u"a", std::nullopt, "high surrogate followed by a letter"},
	    {std::u16string(1, char16_t(0xD800)), std::nullopt, "high surrogate at the end"},
	    {std::u16string(2047, u'a'), std::nullopt, "2048 units with the terminator"},
	    {std::u16string(2046, u'a'), std::string(2046, 'a'), "longest accepted name"},
	    {std::u16string(1000, u'\u20ac'), std::nullopt, "over 2047 bytes once converted"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(CSevenZipArchive::ConvertName(c.in), c.out);
	}
}

TEST_F(SevenZipArchiveFixture, TruncatedOrForeignFilesDoNotOpen)
{
	const std::string bytes = ReadFileText(Make("t.7z", "-m0=lzma2"));
	struct Case {
		std::string content;
		const char* why;
	} cases[] = {
	    {bytes.substr(0, bytes.size() / 2), "cut in half"},
	    {bytes.substr(0, bytes.size() - 1), "last byte missing"},
	    {bytes.substr(0, 20), "inside the signature header"},
	    {"", "empty file"},
	    {"PK\x03\x04 not a 7z", "foreign file"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		CSevenZipArchive ar(dir.Write("cut.7z", c.content));
		EXPECT_FALSE(ar.IsOpen());
		EXPECT_EQ(ar.NumFiles(), 0u);
	}
}

TEST_F(SevenZipArchiveFixture, DamagedPackedDataFailsTheRead)
{
	std::string bytes = ReadFileText(Make("t.7z", "-m0=Copy -mhc=off"));
	const size_t at = bytes.find("return { name");
	ASSERT_NE(at, std::string::npos);
	bytes[at] = 'R';
	CSevenZipArchive ar(dir.Write("bad.7z", bytes));
	ASSERT_TRUE(ar.IsOpen());
	std::vector<uint8_t> buf = Bytes("old");
	EXPECT_FALSE(ar.GetFile(std::string("modinfo.lua"), buf));
	EXPECT_EQ(buf, Bytes("old"));
	EXPECT_TRUE(ar.GetFile(std::string("units/tank.lua"), buf)) << "other files stay readable";
}
