// The downloader's digests, its write path and directory chains, and the safe
// file writer.
#include "DovrelTestUtil.h"
#include "FileSystem/File.h"
#include "FileSystem/FileSystem.h"
#include "FileSystem/HashMD5.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {
// Checks digest parsing and hashing, the write path, the directory helpers and the file writer
// against real files in a temporary directory. The fixture owns that directory and shuts the
// CFileSystem singleton down after each of its tests, so a write path set by one test does not
// reach the next. The digest tests need neither and stand alone. Where an error text is checked, a
// CStdCapture is created before the call that writes it.
class DownloaderFileSystem : public testing::Test {
protected:
	~DownloaderFileSystem() override { CFileSystem::Shutdown(); }
	CTempDir dir;
};
} // namespace

TEST(HashMD5, TextAndBytes)
{
	HashMD5 fresh;
	// A digest that was neither fed nor set prints as 16 zero bytes.
	EXPECT_EQ(fresh.toString(), std::string(32, '0'));
	const unsigned char bytes[] = {0x00, 0xab, 0xff};
	EXPECT_EQ(IHash::toString(bytes, 3), "00abff");

	HashMD5 fed;
	fed.Init();
	// Input split over two calls must give the digest of the joined text, "abc".
	fed.Update("a", 1);
	fed.Update("bc", 2);
	fed.Final();
	EXPECT_EQ(fed.toString(), Md5Hex("abc"));

	HashMD5 upper;
	ASSERT_TRUE(upper.Set("900150983CD24FB0D6963F7D28E17F72"));
	EXPECT_EQ(upper.toString(), "900150983cd24fb0d6963f7d28e17f72");
	EXPECT_TRUE(upper.compare(&fed));
	// Comparing with null counts as a match, so true does not prove that two digests were
	// compared.
	EXPECT_TRUE(upper.compare(nullptr));
	HashMD5 other;
	other.Set(Md5Hex("abd"));
	EXPECT_FALSE(other.compare(&fed));
}

TEST(HashMD5, BadTextIsRefusedAndLeavesTheDigest)
{
	// 31 characters cannot form whole bytes, and 258 are too many. 30 valid hex digits make only
	// 15 of the 16 bytes, and the fourth text has the right length, 32, but holds an x.
	const struct {
		std::string text;
		const char* message;
	} cases[] = {
	    {std::string(31, 'a'), "IHash::Set(): buffer%2  != 0"},
	    {std::string(258, 'a'), "IHash::Set(): buffer to small"},
	    {std::string(30, 'a'), "IHash:Set(): Error setting"},
	    {std::string(30, 'a') + "xg", "IHash::Set(): invalid character"},
	    {"", "IHash:Set(): Error setting"},
	};
	for (const auto& c : cases) {
		HashMD5 hash;
		// A known digest is set first, so the last check can tell a refused text from one that was
		// partly taken over.
		hash.Set(Md5Hex("kept"));
		CStdCapture capture;
		EXPECT_FALSE(hash.Set(c.text));
		EXPECT_NE(capture.Err().find(c.message), std::string::npos) << c.text << ": " << capture.Err();
		EXPECT_EQ(hash.toString(), Md5Hex("kept"));
	}
}

TEST_F(DownloaderFileSystem, WritePathAndItsDefault)
{
	CFileSystem* fs = CFileSystem::GetInstance();
	EXPECT_TRUE(fs->setWritePath(dir.Path("dl/")));
	EXPECT_EQ(fs->getTarnelDir(), dir.Path("dl"));
	// One trailing slash is dropped, not all of them: "dl/" becomes "dl", but "dl//" becomes
	// "dl/".
	EXPECT_TRUE(fs->setWritePath(dir.Path("dl//")));
	EXPECT_EQ(fs->getTarnelDir(), dir.Path("dl/"));

	// The value is copied into a string because a later setenv may invalidate the pointer getenv
	// returned.
	const std::string home = getenv("HOME") != nullptr ? getenv("HOME") : "";
	setenv("HOME", dir.Path("home").c_str(), 1);
	// Without the shutdown the singleton would keep the write path set above, and the default
	// below HOME would not be used.
	CFileSystem::Shutdown();
	EXPECT_EQ(CFileSystem::GetInstance()->getTarnelDir(), dir.Path("home") + "/.tarnel");
	EXPECT_TRUE(CFileSystem::directoryExists(dir.Path("home") + "/.tarnel"));
	setenv("HOME", home.c_str(), 1);
}

TEST_F(DownloaderFileSystem, DirectoryChains)
{
	EXPECT_TRUE(CFileSystem::createSubdirs(dir.Path("a/b/c")));
	EXPECT_TRUE(CFileSystem::directoryExists(dir.Path("a/b/c")));
	// A chain that already exists counts as success.
	EXPECT_TRUE(CFileSystem::createSubdirs(dir.Path("a/b/c")));
	CStdCapture capture;
	EXPECT_FALSE(CFileSystem::createSubdirs(""));
	EXPECT_NE(capture.Err().find("Error creating directory : "), std::string::npos);
	EXPECT_EQ(CFileSystem::DirName("pool/ab/x.gz"), "pool/ab");
	// A name without a slash comes back whole, not as an empty directory.
	EXPECT_EQ(CFileSystem::DirName("x.gz"), "x.gz");
	EXPECT_EQ(CFileSystem::DirName("/x"), "");
	// The slash, colon, backslash, question mark, quote, angle brackets and bar each become one
	// underscore, while the dot and the star stay.
	EXPECT_EQ(CFileSystem::EscapeFilename("1.0/b:2\\?\"<>|*"), "1.0_b_2______*");
}

TEST_F(DownloaderFileSystem, FileReplacesItsTargetOnlyWhenClosedWithSuccess)
{
	const std::string target = dir.Path("w/x/f.bin");
	{
		CFile file;
		ASSERT_TRUE(file.Open(target));
		// Until the close, the data lives in a ".tmp" file beside the target.
		EXPECT_TRUE(CFileSystem::fileExists(target + ".tmp"));
		EXPECT_FALSE(CFileSystem::fileExists(target));
		EXPECT_TRUE(file.Write("old", 3));
		EXPECT_TRUE(file.Close(false));
		EXPECT_TRUE(file.Close(false)) << "a second close does nothing";
	}
	EXPECT_EQ(ReadFileText(target), "old");

	const struct {
		const char* why;
		bool discard;
		bool abandon;
		std::string expected;
	} cases[] = {
	    {"closed with success: replaced", false, false, "new"},
	    {"discarded: the old target stays", true, false, "old"},
	    {"dropped while open: it never finished", false, true, "old"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		// The old content is restored for each case, because the first case replaces it.
		WriteFileText(target, "old");
		{
			// The inner scope ends the file's life before the checks, so the abandoned case tests
			// what the destructor does.
			CFile file;
			ASSERT_TRUE(file.Open(target));
			EXPECT_TRUE(file.Write("", 0)) << "an empty block is no failure";
			EXPECT_TRUE(file.Write("new", 3));
			if (!c.abandon) {
				EXPECT_TRUE(file.Close(c.discard));
			}
		}
		EXPECT_EQ(ReadFileText(target), c.expected);
		EXPECT_FALSE(CFileSystem::fileExists(target + ".tmp"));
	}
}

TEST_F(DownloaderFileSystem, HashFileAndFreeSpace)
{
	WriteFileText(dir.Path("f"), std::string(10000, 'q'));
	HashMD5 md5;
	EXPECT_TRUE(CFileSystem::GetInstance()->hashFile(md5, dir.Path("f")));
	EXPECT_EQ(md5.toString(), Md5Hex(std::string(10000, 'q')));
	CStdCapture capture;
	EXPECT_FALSE(CFileSystem::GetInstance()->hashFile(md5, dir.Path("missing")));
	// A failed query reports 0 MB free, so only the error text tells it from a full disk.
	EXPECT_EQ(CFileSystem::getMBsFree(dir.Path("missing/deeper")), 0u);
	EXPECT_NE(capture.Err().find("Couldn't open " + dir.Path("missing")), std::string::npos);
	EXPECT_NE(capture.Err().find("Error getting free disk space on " + dir.Path("missing/deeper")),
	          std::string::npos);
}
