/*
 * Packs files with the zip tool and checks that the archive reader lists, sizes, finds and reads
 * them correctly, in one test against unzip's own answers. A test writes files below src, has the
 * fixture pack them into an archive beside that folder, then opens it. Others cover input that
 * must fail: a damaged member, files that are no zip and a missing file. The last ones follow the
 * reader's cache through its statistics, with repeated reads, with caching switched off and from
 * several threads.
 */
#include "ArchiveTestUtil.h"

#include "System/FileSystem/Archives/ZipArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <sstream>
#include <thread>

namespace {
class ZipArchiveFixture : public ::testing::Test {
protected:
	void SetUp() override { TARNEL_REQUIRE_ORACLES("zip", "unzip"); }

	// Runs inside src, so names in the archive are relative to it, and writes one level up, so "-r
	// ." does not meet the archive itself. The files must be written first. A failing zip is
	// recorded as a test failure, but the path is returned all the same.
	std::string MakeZip(const std::string& name, const std::string& args)
	{
		EXPECT_EQ(RunCommand(dir.Path("src"), "zip -q -X ../" + name + " " + args).exitCode, 0);
		return dir.Path(name);
	}

	CTempDir dir;
};

std::vector<std::string> Lines(const std::string& text)
{
	std::vector<std::string> lines;
	std::istringstream in(text);
	for (std::string l; std::getline(in, l);)
		lines.push_back(l);
	return lines;
}
} // namespace

TEST_F(ZipArchiveFixture, ListsAndReadsWhatUnzipSees)
{
	dir.Write("src/top.lua", "return 1\n");
	dir.Write("src/data/units/a.txt", TestContent(100000, 1));
	dir.Write("src/data/empty.bin", "");
	dir.Write("src/data/Mixed Case.TXT", TestContent(777, 2));
	const std::string zip = MakeZip("t.zip", "-r .");

	CZipArchive ar(zip);
	ASSERT_TRUE(ar.IsOpen());
	EXPECT_EQ(ar.GetType(), 2u);

	std::vector<std::string> expected;
	for (const std::string& n : Lines(RunCommand(dir.Path(), "unzip -Z1 t.zip").output)) {
		// With -r, zip also stores entries for folders, which unzip lists with a trailing slash;
		// the reader lists files only.
		if (n.back() != '/')
			expected.push_back(n);
	}
	std::vector<std::string> listed;
	for (uint32_t fid = 0; fid < ar.NumFiles(); ++fid)
		listed.push_back(ar.FileName(fid));
	// Compares the order too: file ids follow the order in which unzip lists the names.
	EXPECT_EQ(listed, expected);

	std::vector<uint8_t> buf;
	for (uint32_t fid = 0; fid < ar.NumFiles(); ++fid) {
		SCOPED_TRACE(ar.FileName(fid));
		ASSERT_TRUE(ar.GetFile(fid, buf));
		const std::string sum = RunCommand(dir.Path(), "unzip -p t.zip '" + ar.FileName(fid) + "' | sha512sum").output;
		// sha512sum prints 128 hexadecimal digits and then a name, which is cut off.
		EXPECT_EQ(Sha512Hex(buf), sum.substr(0, 128));
		EXPECT_EQ(ar.FileSize(fid), static_cast<int32_t>(buf.size()));
		EXPECT_NE(ar.FileInfo(fid).modTime, 0);
	}
}

TEST_F(ZipArchiveFixture, Zip64MembersReadLikeAnyOther)
{
	const std::string text = TestContent(40000, 7);
	dir.Write("src/a.txt", text);
	dir.Write("src/b.bin", "short");
	// -fz writes every size into the zip64 extra field and all ones into the 32-bit ones.
	CZipArchive ar(MakeZip("t.zip", "-fz a.txt b.bin"));
	ASSERT_TRUE(ar.IsOpen());
	ASSERT_EQ(ar.NumFiles(), 2u);
	EXPECT_EQ(ar.FileSize(0), 40000);
	EXPECT_EQ(ar.FileSize(1), 5);
	std::vector<uint8_t> buf;
	ASSERT_TRUE(ar.GetFile("a.txt", buf));
	EXPECT_EQ(buf, Bytes(text));
	ASSERT_TRUE(ar.GetFile("b.bin", buf));
	EXPECT_EQ(buf, Bytes("short"));
}

TEST_F(ZipArchiveFixture, LooksUpNamesCaseInsensitivelyFirstListedWins)
{
	dir.Write("src/A.txt", "upper");
	dir.Write("src/a.txt", "lower");
	// Naming A.txt first gives it id 0. The two files need a file system that tells case apart.
	const std::string zip = MakeZip("t.zip", "A.txt a.txt");
	CZipArchive ar(zip);
	ASSERT_EQ(ar.NumFiles(), 2u);
	for (const char* query : {"A.TXT", "a.txt", "A.txt"}) {
		SCOPED_TRACE(query);
		// Even "a.txt", the exact name of entry 1, finds entry 0.
		EXPECT_EQ(ar.FindFile(query), 0u);
	}
	std::vector<uint8_t> buf = Bytes("kept");
	EXPECT_FALSE(ar.GetFile(std::string("missing.txt"), buf));
	// An unknown name leaves the buffer alone, unlike a failed CRC check, which empties it.
	EXPECT_EQ(buf, Bytes("kept"));
}

TEST_F(ZipArchiveFixture, EmptyFileReadsButDoesNotHash)
{
	dir.Write("src/empty", "");
	CZipArchive ar(MakeZip("t.zip", "empty"));
	std::vector<uint8_t> buf = Bytes("x");
	EXPECT_TRUE(ar.GetFile(0, buf));
	EXPECT_TRUE(buf.empty());
	uint8_t hash[64] = {};
	// Reading an empty file succeeds and clears the buffer, yet there is no content to hash, so
	// the answer is false.
	EXPECT_FALSE(ar.CalcHash(0, hash, buf));
}

TEST_F(ZipArchiveFixture, ContentNotMatchingItsCrcFailsWithEmptyBuffer)
{
	const std::string content = "0123456789ABCDEF-marker-0123456789";
	dir.Write("src/f.txt", content);
	// -0 stores without compressing, so the text can be found in the archive's bytes. Changing one
	// letter in place keeps all sizes and offsets valid and leaves only the CRC wrong.
	const std::string zip = MakeZip("t.zip", "-0 f.txt");
	std::string bytes = ReadFileText(zip);
	const size_t at = bytes.find("marker");
	ASSERT_NE(at, std::string::npos);
	bytes[at] = 'M';
	dir.Write("t.zip", bytes);

	CZipArchive ar(zip);
	ASSERT_TRUE(ar.IsOpen());
	std::vector<uint8_t> buf = Bytes("old");
	EXPECT_FALSE(ar.GetFile(0, buf));
	EXPECT_TRUE(buf.empty());
}

TEST_F(ZipArchiveFixture, FileThatIsNotAZipDoesNotOpen)
{
	for (const std::string& content : {std::string("not a zip at all"), std::string()}) {
		const std::string path = dir.Write("bad.zip", content);
		CZipArchive ar(path);
		EXPECT_FALSE(ar.IsOpen());
		EXPECT_EQ(ar.NumFiles(), 0u);
	}
	CZipArchive missing(dir.Path("missing.zip"));
	EXPECT_FALSE(missing.IsOpen());
}

TEST_F(ZipArchiveFixture, NamesLongerThan512BytesAreReadWhole)
{
	// 200 + 1 + 200 + 1 + 200 + 4 = 606 bytes in all, while each part stays below the 255 bytes
	// common file systems allow.
	const std::string longName =
	    std::string(200, 'd') + "/" + std::string(200, 'e') + "/" + std::string(200, 'f') + ".txt";
	dir.Write("src/" + longName, "deep");
	CZipArchive ar(MakeZip("t.zip", "-r ."));
	ASSERT_EQ(ar.NumFiles(), 1u);
	EXPECT_EQ(ar.FileName(0), longName);
	std::vector<uint8_t> buf;
	EXPECT_TRUE(ar.GetFile(longName, buf));
	EXPECT_EQ(buf, Bytes("deep"));
}

TEST_F(ZipArchiveFixture, CachesAFileFromItsSecondRead)
{
	dir.Write("src/a", TestContent(5000, 3));
	dir.Write("src/b", TestContent(3000, 4));
	CZipArchive ar(MakeZip("t.zip", "a b"));
	std::vector<uint8_t> buf;
	ASSERT_TRUE(ar.GetFile(0, buf));
	// The first read leaves the cache empty, the second fills it, and the third must give the same
	// bytes.
	EXPECT_EQ(ar.GetCacheStats().cachedFiles, 0u);
	ASSERT_TRUE(ar.GetFile(0, buf));
	EXPECT_EQ(ar.GetCacheStats().cachedFiles, 1u);
	EXPECT_EQ(ar.GetCacheStats().cachedBytes, 5000u);
	std::vector<uint8_t> third;
	ASSERT_TRUE(ar.GetFile(0, third));
	EXPECT_EQ(third, buf);
	// The table has a slot for each file in the archive, including b, which is never read.
	EXPECT_EQ(ar.GetCacheStats().tableSize, 2u);
}

TEST_F(ZipArchiveFixture, CachingSwitchedOffCreatesNoTable)
{
	dir.Write("src/a", "abc");
	CZipArchive ar(MakeZip("t.zip", "a"));
	// The switch is static and so shared by all archives. It is set back below before anything can
	// leave the test early, as EXPECT checks do not return.
	CBufferedArchive::SetCacheArchiveFiles(false);
	std::vector<uint8_t> buf;
	for (int i = 0; i < 3; ++i)
		EXPECT_TRUE(ar.GetFile(0, buf));
	CBufferedArchive::SetCacheArchiveFiles(true);
	// The table is not made on opening: with caching off, even three reads leave its size at 0.
	EXPECT_EQ(ar.GetCacheStats().tableSize, 0u);
}

TEST_F(ZipArchiveFixture, ConcurrentReadsOfOneFileAgree)
{
	const std::string content = TestContent(200000, 5);
	dir.Write("src/a", content);
	dir.Write("src/b", TestContent(1000, 6));
	CZipArchive ar(MakeZip("t.zip", "a b"));
	constexpr int Threads = 8;
	// Holds every thread until all eight have arrived, so that their first reads overlap.
	std::latch start(Threads);
	// Each thread adds to its own element, so the counts need no lock; they are read after the
	// joins.
	std::vector<int> good(Threads, 0);
	std::vector<std::thread> pool;
	for (int t = 0; t < Threads; ++t) {
		pool.emplace_back([&, t] {
			start.arrive_and_wait();
			std::vector<uint8_t> buf;
			for (int i = 0; i < 10; ++i)
				good[t] += ar.GetFile(static_cast<uint32_t>(i % 2 == 0 ? 0 : 1), buf) ? 1 : 0;
			if (ar.GetFile(0u, buf) && buf == Bytes(content))
				good[t] += 1;
		});
	}
	for (std::thread& th : pool)
		th.join();
	for (int g : good)
		EXPECT_EQ(g, 11);
	// Both files were read far more than twice, and however the reads overlapped, each counts
	// once.
	EXPECT_EQ(ar.GetCacheStats().cachedFiles, 2u);
}
