// The package pool on disk: the decompressing hash, pool names and ages,
// descriptors and the checks of pool files and packages.
#include "DovrelTestUtil.h"
#include "FileSystem/FileSystem.h"
#include "FileSystem/HashGzip.h"
#include "FileSystem/HashMD5.h"
#include "PoolTestUtil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {
// Feeds the data in blocks of blockBytes, the last one shorter: 10 bytes in blocks of 4 go in as
// 4, 4 and 2. blockBytes must not be 0, or the loop would never advance.
std::string GzipHashOf(const std::string& data, size_t blockBytes)
{
	HashGzip hash(std::make_unique<HashMD5>());
	hash.Init();
	for (size_t pos = 0; pos < data.size(); pos += blockBytes)
		hash.Update(data.data() + pos, static_cast<int>(std::min(blockBytes, data.size() - pos)));
	hash.Final();
	return hash.toString();
}

// Turns raw digest bytes into the text form that Md5Hex returns, two digits per byte, so that the
// two can be compared.
std::string Hex(const std::string& raw)
{
	return IHash::toString(reinterpret_cast<const unsigned char*>(raw.data()), static_cast<int>(raw.size()));
}

// Gives each test its own temporary data directory behind the process-wide file system object. The
// destructor body shuts that object down before the member dir goes away, and the next test's
// GetInstance starts from a fresh write path.
class DownloaderPool : public testing::Test {
protected:
	DownloaderPool()
	{
		CStdCapture quiet;
		fs()->setWritePath(Data());
	}
	~DownloaderPool() override { CFileSystem::Shutdown(); }
	static CFileSystem* fs() { return CFileSystem::GetInstance(); }
	// Without a path the result has no trailing slash, so expectations can append "/pool/..." to
	// it directly.
	std::string Data(const std::string& path = "") const
	{
		return path.empty() ? dir.Path("data") : dir.Path("data/" + path);
	}

	CTempDir dir;
};

// DamagedDescriptorsFail computes byte offsets from the first two names, 1 and 11 characters long.
// Changing them or their order moves its cuts. The three contents differ, so each entry has a pool
// file of its own.
const std::vector<SPoolEntry> Package = {{"a", "x"}, {"units/b.lua", "return {}"}, {"c", std::string(20000, 'c')}};
} // namespace

TEST(HashGzip, InflatesAnyBlockSizeToTheContentsMd5)
{
	std::string content;
	// The bytes follow a pattern that repeats after 251 values (0, 138, 25, ...), so the data
	// compresses well and a small input block can inflate to far more output than its own size.
	for (int i = 0; i < 30000; ++i)
		content += static_cast<char>((i * 7919) % 251);
	const struct {
		const char* why;
		std::string data;
	} formats[] = {{"gzip", Gzip(content)}, {"zlib", Zlib(content)}, {"gzip of nothing", Gzip("")}};
	for (const auto& f : formats) {
		SCOPED_TRACE(f.why);
		const std::string expected = f.data == Gzip("") ? Md5Hex("") : Md5Hex(content);
		// One-byte blocks split the header and the trailer at every position, while the last size
		// hands over the whole stream in a single Update.
		for (const size_t block : {size_t(1), size_t(7), size_t(4096), f.data.size()})
			EXPECT_EQ(GzipHashOf(f.data, block), expected) << block;
	}
	EXPECT_EQ(GzipHashOf(Gzip(content) + "trailing junk", 100), Md5Hex(content)) << "only the first stream counts";
}

TEST(HashGzip, DamagedInputFailsAndMatchesNothing)
{
	const std::string good = Gzip(std::string(5000, 'z'));
	std::string flipped = good;
	// The gzip trailer is eight bytes, the CRC-32 and then the length, so the sixth byte from the
	// end is the third byte of the CRC. The compressed data before it stays intact, and only the
	// checksum comparison can notice the change.
	flipped[flipped.size() - 6] ^= 0x40; // inside the CRC-32 trailer
	const struct {
		const char* why;
		std::string data;
	} cases[] = {
	    {"cut short", good.substr(0, good.size() / 2)},
	    {"trailer damaged", flipped},
	    {"not compressed", "plain text, no header"},
	    {"nothing at all", ""},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		HashGzip hash(std::make_unique<HashMD5>());
		hash.Init();
		hash.Update(c.data.data(), static_cast<int>(c.data.size()));
		hash.Final();
		EXPECT_TRUE(hash.IsFailed());
		// The text of a failed hash has 16 characters instead of the 32 of an MD5, so it cannot
		// equal the name of a pool file.
		EXPECT_EQ(hash.toString(), std::string(16, 'f'));
		EXPECT_EQ(hash.get(0), 0xFF);
		// a failed digest reads as all 0xFF: an expected digest of that value must still not match
		HashMD5 allOnes;
		ASSERT_TRUE(allOnes.Set(std::string(32, 'f')));
		// The refusal has to hold whichever side failed, and also for the overload that takes raw
		// bytes, because sixteen 0xFF bytes would otherwise compare equal.
		EXPECT_FALSE(hash.compare(&allOnes));
		EXPECT_FALSE(allOnes.compare(&hash));
		const std::string ones(16, '\xff');
		CStdCapture quiet;
		EXPECT_FALSE(hash.compare(reinterpret_cast<const unsigned char*>(ones.data()), 16));
	}
	// The same object first fails and is then used again: Init has to clear the failure as well as
	// the inflate state and the inner MD5, or the good data would still read as failed.
	HashGzip reused(std::make_unique<HashMD5>());
	reused.Init();
	reused.Update("junk", 4);
	reused.Final();
	reused.Init();
	reused.Update(good.data(), static_cast<int>(good.size()));
	reused.Final();
	EXPECT_EQ(reused.toString(), Md5Hex(std::string(5000, 'z'))) << "Init starts over";
}

TEST_F(DownloaderPool, NamesAgesAndPaths)
{
	// The first two digits name the directory and the other 30 the file, which spreads the pool
	// over 256 directories.
	EXPECT_EQ(fs()->getPoolFilename("0123456789abcdef0123456789abcdef"),
	          Data() + "/pool/01/23456789abcdef0123456789abcdef.gz");
	const struct {
		const char* path;
		const char* md5;
	} names[] = {{"/w/packages/abc.qdp", "abc"},
	             {"abc", "abc"},
	             {"/w/p.d/abc", "abc"},
	             {"/w/x/", ""},
	             {"/w/packages/abc.qdp.incomplete", "abc"}};
	// The result is the part after the last slash, up to the first dot in it. So the dot in "p.d"
	// does not count, "abc.qdp.incomplete" loses both suffixes, and a path ending in a slash gives
	// an empty name.
	for (const auto& n : names)
		EXPECT_EQ(getMD5fromFilename(n.path), n.md5) << n.path;

	const std::string file = dir.Write("aged", "12345");
	EXPECT_EQ(CFileSystem::getFileSize(file), 5);
	EXPECT_TRUE(fs()->isOlder(file, 0)) << "no limit: always older";
	EXPECT_FALSE(fs()->isOlder(file, 86400));
	// Two days are 172800 seconds, well past the limit of 86400, so the time the test itself takes
	// cannot tip the result.
	const time_t twoDaysAgo = time(nullptr) - 2 * 86400;
	const utimbuf times{twoDaysAgo, twoDaysAgo};
	ASSERT_EQ(utime(file.c_str(), &times), 0);
	EXPECT_TRUE(fs()->isOlder(file, 86400));
	EXPECT_EQ(CFileSystem::getFileTimestamp(file), static_cast<int64_t>(twoDaysAgo));
	// A missing file counts as too old, so a caller that refreshes old files needs no separate
	// check for existence.
	EXPECT_TRUE(fs()->isOlder(dir.Path("missing"), 86400));

	CStdCapture capture;
	EXPECT_EQ(CFileSystem::getFileSize(dir.Path("missing")), -1);
	EXPECT_EQ(CFileSystem::getFileTimestamp(dir.Path("missing")), -1);
	EXPECT_FALSE(CFileSystem::removeDir(dir.Path("missing")));
	EXPECT_NE(capture.Err().find("Failed to get size of " + dir.Path("missing")), std::string::npos);
	EXPECT_NE(capture.Err().find("Couldn't get timestamp of file " + dir.Path("missing")), std::string::npos);
	EXPECT_NE(capture.Err().find("Couldn't delete dir " + dir.Path("missing")), std::string::npos);
}

TEST_F(DownloaderPool, RootWritePathFallsBackToHome)
{
	// Copied into a string because setenv may invalidate the pointer that getenv returned.
	const std::string home = getenv("HOME") != nullptr ? getenv("HOME") : "";
	setenv("HOME", dir.Path("home").c_str(), 1);
	CStdCapture capture;
	// The call reports false for "/" but still leaves a usable path behind, the .tarnel directory
	// below HOME.
	EXPECT_FALSE(fs()->setWritePath("/"));
	EXPECT_EQ(fs()->getTarnelDir(), dir.Path("home") + "/.tarnel");
	capture.Stop();
	setenv("HOME", home.c_str(), 1);
	EXPECT_NE(capture.Out().find("Using filesystem-writepath: \n"), std::string::npos) << capture.Out();
}

TEST_F(DownloaderPool, DescriptorIsValidOnlyUnderItsChecksum)
{
	// the record of a file "a" with content "x": MD5, CRC-32 and size as they are stored
	const std::string record = std::string("\x01"
	                                       "a",
	                                       2) +
	                           RawMd5("x") + std::string("\x8c\xdc\x16\x83\x00\x00\x00\x01", 8);
	// The bytes written out by hand pin the helper to the stored format, so a mistake shared by
	// helper and parser cannot go unnoticed. The literals carry explicit lengths because the size
	// 1 is stored as 00 00 00 01 and a zero byte would end a plain C string. The name stands in
	// its own literal because "\x01a" would be read as one escape.
	ASSERT_EQ(record, DescriptorRecords({{"a", "x"}}));
	const std::string md5 = "1f31b37221b4820ebbf4160cc373b844";
	// The name is not the MD5 of the file's bytes. It is the MD5 over the raw MD5 of the name "a"
	// followed by the raw MD5 of the content "x".
	ASSERT_EQ(DescriptorMd5({{"a", "x"}}), md5);

	std::filesystem::create_directories(Data("packages"));
	// The expected digest is taken from the file name up to its first dot, so a descriptor that
	// still has its temporary name passes the same check.
	for (const std::string& name : {md5 + ".qdp", md5 + ".qdp.incomplete"}) {
		WriteFileText(Data("packages/" + name), Gzip(record));
		std::vector<FileData> files;
		CStdCapture quiet;
		ASSERT_TRUE(fs()->parseQdp(Data("packages/" + name), files)) << name;
		ASSERT_EQ(files.size(), 1u);
		EXPECT_EQ(files[0].name, "a");
		// The parsed MD5 is 16 raw bytes, which have to be turned into text before they can be
		// compared with Md5Hex.
		EXPECT_EQ(Hex(std::string(reinterpret_cast<const char*>(files[0].md5), 16)), Md5Hex("x"));
		EXPECT_EQ(files[0].size, 1u);
		EXPECT_EQ(files[0].mode, 0644);
		EXPECT_FALSE(files[0].download);
	}

	// The digest computed from the records is lower-case text and the comparison is exact, so
	// correct records under an upper-case name are refused.
	std::string upper = md5;
	std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
	const struct {
		const char* why;
		std::string name;
		std::string data;
		bool valid;
	} cases[] = {
	    {"upper-case name", upper + ".qdp", Gzip(record), false},
	    {"empty data under the MD5 of nothing", "d41d8cd98f00b204e9800998ecf8427e.qdp", Gzip(""), true},
	    {"empty data under another name", md5 + ".qdp", Gzip(""), false},
	    {"uncompressed records pass through", md5 + ".qdp", record, true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		const std::string path = Data("packages/" + c.name);
		WriteFileText(path, c.data);
		std::vector<FileData> files;
		CStdCapture capture;
		EXPECT_EQ(fs()->parseQdp(path, files), c.valid);
		if (!c.valid) {
			// The message names the digest from the file name first and the computed one after
			// "vs". Only the first is checked here.
			const std::string expected = path + " is invalid (" + getMD5fromFilename(path) + " vs ";
			EXPECT_NE(capture.Err().find(expected), std::string::npos) << capture.Err();
		}
	}
}

TEST_F(DownloaderPool, DamagedDescriptorsFail)
{
	const std::string records = DescriptorRecords(Package);
	// This adds up to 26: length byte, one-letter name, MD5, CRC-32 and size. Index 26 is
	// therefore the length byte of the second record, and the cuts below count on from there.
	const size_t first = 1 + 1 + 16 + 4 + 4; // the record of "a"
	std::string zeroLength = records;
	zeroLength[first] = 0;
	const struct {
		const char* why;
		std::string data;
		const char* message;
	} cases[] = {
	    {"zero name length", Gzip(zeroLength), "Error reading "},
	    {"cut after a length byte", Gzip(records.substr(0, first + 1)), "Error reading "},
	    {"cut inside a name", Gzip(records.substr(0, first + 4)), "Error reading "},
	    {"cut inside an MD5", Gzip(records.substr(0, first + 1 + 11 + 5)), "Error reading "},
	    {"cut inside a CRC-32", Gzip(records.substr(0, first + 1 + 11 + 16 + 2)), "Error reading "},
	    {"cut inside a size", Gzip(records.substr(0, first + 1 + 11 + 16 + 4 + 3)), "Error reading "},
	    {"gzip stream cut", Gzip(records).substr(0, 30), ""},
	};
	// For example, first + 4 = 30 keeps the length byte of the second record and 3 of its 11 name
	// letters, while first + 1 + 11 + 5 = 43 keeps the whole name and 5 of the 16 MD5 bytes. In
	// these cuts the first record stays complete.
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		// The file carries the digest of the undamaged package, so a failure comes from the
		// contents and not from a wrong name.
		const std::string path = Data("packages/" + DescriptorMd5(Package) + ".qdp");
		std::filesystem::create_directories(Data("packages"));
		WriteFileText(path, c.data);
		std::vector<FileData> files;
		CStdCapture capture;
		EXPECT_FALSE(fs()->parseQdp(path, files));
		EXPECT_NE(capture.Err().find(std::string(c.message) + path), std::string::npos) << capture.Err();
		EXPECT_LE(files.size(), 1u) << "only whole records are kept";
	}
	CStdCapture capture;
	std::vector<FileData> files;
	EXPECT_FALSE(fs()->parseQdp(Data("packages/missing.qdp"), files));
	EXPECT_NE(capture.Err().find("Couldn't open " + Data("packages/missing.qdp")), std::string::npos);
}

TEST_F(DownloaderPool, DumpPrintsOneLinePerRecord)
{
	std::string records = DescriptorRecords({{"maps/m.qmf", std::string(100, 'm')}});
	// The last eight bytes of a record are CRC-32 and size, so this replaces the CRC with
	// 0x00001234. Its leading zeros show that the dump pads the column. The descriptor stays valid
	// because its digest covers names and contents but not the CRC.
	records.replace(records.size() - 8, 4, std::string("\x00\x00\x12\x34", 4));
	std::filesystem::create_directories(Data("packages"));
	const std::string path = Data("packages/" + DescriptorMd5({{"maps/m.qmf", std::string(100, 'm')}}) + ".qdp");
	WriteFileText(path, Gzip(records));
	CStdCapture capture;
	EXPECT_TRUE(fs()->dumpQDP(path));
	const std::string out = capture.Out();
	EXPECT_NE(out.find("md5 (filename in pool)           crc32        size filename\n"), std::string::npos) << out;
	// The CRC is padded with zeros to eight digits and the size with spaces to eight columns.
	EXPECT_NE(out.find(Md5Hex(std::string(100, 'm')) + " 00001234      100 maps/m.qmf\n"), std::string::npos) << out;
}

TEST_F(DownloaderPool, PoolWalkAndPoolCheck)
{
	const std::string good = WritePoolFile(Data(), "good content");
	const std::string bad = WritePoolFile(Data(), "will be damaged");
	// The file keeps its name and is still proper gzip data, so only comparing the MD5 of the
	// inflated content with the name can expose it.
	WriteFileText(bad, Gzip("other content"));
	// A ".tmp" file is left out of the walk, and the text file is left out with a message. Neither
	// of them makes the pool invalid.
	dir.Write("data/pool/ab/unfinished.gz.tmp", "partial");
	dir.Write("data/pool/readme.txt", "not a pool file");
	{
		CStdCapture capture;
		const auto files = fs()->getPoolFiles();
		ASSERT_TRUE(files);
		std::vector<std::string> found;
		for (const PoolFile& f : *files)
			found.push_back(f.md5.toString());
		// Directory iteration has no fixed order, so both lists are sorted before they are
		// compared.
		std::sort(found.begin(), found.end());
		std::vector<std::string> expected{Md5Hex("good content"), Md5Hex("will be damaged")};
		std::sort(expected.begin(), expected.end());
		EXPECT_EQ(found, expected);
		EXPECT_NE(capture.Out().find("Invalid file name, ignoring: " + Data("pool/readme.txt")), std::string::npos)
		    << capture.Out();
	}
	// The pass that only reports has to come first: the deleting pass removes the bad file, and a
	// later pass would have nothing left to find.
	for (const bool deleteInvalid : {false, true}) {
		SCOPED_TRACE(deleteInvalid);
		CStdCapture capture;
		EXPECT_FALSE(fs()->validatePool(deleteInvalid)) << "removing a bad file does not make the pool valid";
		EXPECT_NE(capture.Err().find("Invalid File in pool: " + bad), std::string::npos);
		EXPECT_EQ(CFileSystem::fileExists(bad), !deleteInvalid);
	}
	CStdCapture capture;
	// With the bad file gone the check succeeds, and the two files that are not pool files are
	// still there afterwards.
	EXPECT_TRUE(fs()->validatePool(false));
	EXPECT_TRUE(CFileSystem::fileExists(good));
	EXPECT_TRUE(CFileSystem::fileExists(Data("pool/ab/unfinished.gz.tmp")));
	EXPECT_TRUE(CFileSystem::fileExists(Data("pool/readme.txt")));

	// A pool directory that cannot be read is a failure, unlike one that is there and holds
	// nothing.
	std::filesystem::remove_all(Data("pool"));
	EXPECT_FALSE(fs()->validatePool(false));
	EXPECT_NE(capture.Err().find("Failed to read pool files: "), std::string::npos);
	std::filesystem::create_directories(Data("pool"));
	EXPECT_TRUE(fs()->validatePool(false)) << "an empty pool is valid";
}

TEST_F(DownloaderPool, PackageCheckReportsMissingAndRemovesInvalid)
{
	const std::string descriptor = WriteDescriptor(Data(), Package);
	for (const SPoolEntry& e : Package)
		WritePoolFile(Data(), e.content);
	{
		CStdCapture quiet;
		EXPECT_TRUE(fs()->validateQDP(descriptor));
	}
	std::filesystem::remove(PoolPath(Data(), "x"));
	// The first entry is now missing and the second has the wrong content. Both messages are
	// expected from one call, so the check has to go on after the first problem, and the intact
	// third file must survive it.
	WriteFileText(PoolPath(Data(), "return {}"), Gzip("tampered"));
	{
		CStdCapture capture;
		EXPECT_FALSE(fs()->validateQDP(descriptor));
		EXPECT_NE(capture.Out().find("Missing file: " + PoolPath(Data(), "x")), std::string::npos) << capture.Out();
		EXPECT_NE(capture.Out().find("Removing invalid file: " + PoolPath(Data(), "return {}")), std::string::npos);
	}
	EXPECT_FALSE(CFileSystem::fileExists(PoolPath(Data(), "return {}")));
	EXPECT_TRUE(CFileSystem::fileExists(PoolPath(Data(), std::string(20000, 'c'))));

	WriteFileText(descriptor, "damaged");
	CStdCapture capture;
	EXPECT_FALSE(fs()->validateQDP(descriptor));
	EXPECT_FALSE(CFileSystem::fileExists(descriptor));
	// The first call deleted the damaged descriptor, so this one takes the path for a missing
	// file. One capture holds both messages.
	EXPECT_FALSE(fs()->validateQDP(descriptor));
	EXPECT_NE(capture.Err().find("Removing invalid QDP file: " + descriptor), std::string::npos);
	EXPECT_NE(capture.Err().find("QDP file doesn't exist: " + descriptor), std::string::npos);
}
