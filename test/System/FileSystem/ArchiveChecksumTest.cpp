/*
 * Checks how the scanner turns the files of an archive into one checksum and how that is compared
 * with the host's. The fixture builds archives in a temporary directory and registers a record for
 * each, which must happen before a checksum is asked for, since an unknown archive yields zero.
 * Results are compared with values worked out separately from the same content. Clearing the
 * hashed flag of a record forces a new computation, and the running total numFilesHashed then
 * tells how many files were really read.
 */
#include "ChecksumFixtures.h"

#include "System/Config/ConfigHandler.h"
#include "System/Exceptions.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/FileSystem.h"
#include "System/Log/LogCapture.h"
#include "System/Sync/SHA512.h"
#include "System/Threading/ThreadPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <utime.h>

namespace {
using Digest = sha512::raw_digest;

std::string Lower(std::string s)
{
	// Changes only A to Z, so the locale has no influence: 'Q' (81) - 'A' (65) + 'a' (97) gives
	// 'q' (113).
	std::transform(s.begin(), s.end(), s.begin(), [](char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; });
	return s;
}

// Combines digests the way the checksum does. The order does not matter, and a digest that is
// combined twice cancels itself out.
Digest XorOf(const Digest& a, const Digest& b)
{
	Digest r{};
	for (size_t j = 0; j < r.size(); ++j)
		r[j] = a[j] ^ b[j];
	return r;
}

// Raw digest of a text, for expectations that are put together by hand with XorOf.
Digest Sha(const std::string& text)
{
	return sha512::read_digest(Sha512Hex(text));
}

// Sets access and modification time alike. A failed assertion leaves only this helper, and the
// calling test goes on.
void SetModTime(const std::string& path, time_t when)
{
	const utimbuf times{when, when};
	ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

// Holds a scanner with an empty catalogue, so a test's records are exactly those it registers.
class ArchiveScannerChecksum : public ::testing::Test {
protected:
	void SetUp() override
	{
		TARNEL_REQUIRE_ORACLES("python3", "zip", "7zz");
		// Several threads, so the parallel passes really run in parallel under the sanitizers.
		ThreadPool::SetThreadCount(4);
	}
	// Resets the thread count so that later tests in the process do not inherit the four threads.
	void TearDown() override { ThreadPool::SetThreadCount(0); }

	/// A current record for the archive, as a scan would leave it (without info).
	void Register(const std::string& fullPath, const std::string& name = "",
	              const std::vector<std::string>& depends = {})
	{
		const std::string file = FileSystem::GetFilename(fullPath);
		CArchiveScanner::ArchiveInfo& info = scanner.GetAddArchiveInfo(Lower(file));
		info.path = FileSystem::GetDirectory(fullPath);
		info.origName = file;
		// Taken from the disk, so the record matches the archive as it is now.
		info.modified = FileSystem::GetFileModificationTime(fullPath);
		info.updated = true;
		// Without a name the archive can be found by its file name only, and depends is ignored.
		if (!name.empty()) {
			info.archiveData.SetInfoItemValueString("name", name);
			info.archiveData.SetInfoItemValueString("name_pure", name);
			info.archiveData.GetDependencies() = depends;
		}
	}
	CArchiveScanner::ArchiveInfo& Record(const std::string& fullPath)
	{
		// The same call creates records, so an archive that was never registered would get a blank
		// one here instead of an error.
		return scanner.GetAddArchiveInfo(Lower(FileSystem::GetFilename(fullPath)));
	}
	std::string Checksum(const std::string& fullPath)
	{
		return sha512::dump_digest(scanner.GetArchiveSingleChecksumBytes(fullPath));
	}

	// Declared first because content works inside this directory; it is therefore also destroyed
	// last.
	CTempDir dataDir;
	CChecksumContent content{dataDir};
	CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
};
} // namespace

// The same content must give one checksum whether it is a directory, a zip, a 7z archive or a pool
// package, since players may hold the same game in different forms.
TEST_F(ArchiveScannerChecksum, SameFilesGiveTheSameChecksumInEveryArchiveKind)
{
	// The ignore file has CR LF line ends. A reader that kept the carriage return would look for
	// names ending in \".bak\\r\", match none, and wrongly count maps/old.bak.
	const std::vector<SChecksumFile> files = {
	    {"modinfo.lua", "return { name = 'Checksum Game' }\n"},
	    {"Units/Tank.LUA", TestContent(70000, 1)},
	    {"units/scout.lua", TestContent(300, 2)},
	    {"sounds/boom.wav", TestContent(120000, 3)},
	    {"sub/.keep", "only names that begin with a dot are left out\n"},
	    {"src/docs/readme.txt", "not ignored: the rule is anchored at the root\n"},
	    {"DOCS/readme.txt", "ignored: rules ignore case\n"},
	    {"maps/old.bak", "ignored\n"},
	    {"keep.bak", "kept by the negated rule\n"},
	    {".git/config", "ignored\n"},
	    {".hidden", "ignored\n"},
	    {"tarnelignore.txt", "# build leftovers\r\n*.bak\r\n!keep.bak\r\n/docs\r\n"},
	};
	// The ignore file itself counts, and so does keep.bak, because the negated rule comes after
	// *.bak.
	const std::vector<std::string> counted = {"modinfo.lua",     "Units/Tank.LUA",  "units/scout.lua",
	                                          "sounds/boom.wav", "sub/.keep",       "src/docs/readme.txt",
	                                          "keep.bak",        "tarnelignore.txt"};
	// Must come before the zip and 7z calls, which receive only the name and pack the directory
	// written here.
	const std::string qdd = content.WriteDirArchive("game", files);
	const std::string expected = content.ExpectedChecksum("game", counted);
	const std::vector<std::string> paths = {qdd, content.WriteZip("game"), content.WriteSevenZip("game"),
	                                        content.WritePool("game", files)};
	for (const std::string& path : paths) {
		SCOPED_TRACE(path);
		Register(path);
		EXPECT_EQ(Checksum(path), expected);
		EXPECT_TRUE(Record(path).hashed);
	}
}

TEST_F(ArchiveScannerChecksum, EmptyFileCountsOnlyItsNameOutsidePoolPackages)
{
	const std::vector<SChecksumFile> files = {{"A.txt", "abc"}, {"empty.lua", ""}};
	content.WriteDirArchive("e", files);
	const std::string nameOnly = content.ExpectedChecksum("e", {"A.txt", "empty.lua"});
	const std::string withEmptyContent = content.ExpectedChecksum("e", {"A.txt", "empty.lua"}, true);
	// If both values were equal, the cases below could not tell the two ways of counting apart.
	ASSERT_NE(nameOnly, withEmptyContent);

	struct SCase {
		std::string path;
		std::string expected;
		const char* why;
	};
	// Only the pool package adds the digest of empty content for empty.lua; in the other two kinds
	// the file contributes just the digest of its name.
	const std::vector<SCase> cases = {
	    {dataDir.Path("e.qdd"), nameOnly, "a directory cannot hash empty content"},
	    {content.WriteZip("e"), nameOnly, "a zip archive cannot hash empty content"},
	    {content.WritePool("e", files), withEmptyContent, "the pool records the digest of empty content"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		Register(c.path);
		EXPECT_EQ(Checksum(c.path), c.expected);
	}
	// "A.txt" holding "abc" alone: the digest of "a.txt" XOR the digest of "abc".
	const std::string single = content.WriteDirArchive("single", {{"A.txt", "abc"}});
	Register(single);
	EXPECT_EQ(scanner.GetArchiveSingleChecksumBytes(single), XorOf(Sha("a.txt"), Sha("abc")));
}

// With nothing to combine, the XOR stays at zero. That is a valid result, so the record still
// counts as hashed; the flag, and not a checksum other than zero, tells that the work was done.
TEST_F(ArchiveScannerChecksum, ArchiveWithoutCountedFilesHasTheZeroChecksum)
{
	const std::string qdd = content.WriteDirArchive("none", {{".only-hidden", "x"}});
	Register(qdd);
	EXPECT_EQ(scanner.GetArchiveSingleChecksumBytes(qdd), sha512::NULL_RAW_DIGEST);
	EXPECT_TRUE(Record(qdd).hashed);
}

TEST_F(ArchiveScannerChecksum, UnknownOrUnopenableArchiveGivesZeroAndIsLogged)
{
	CLogCapture log;
	// Never registered, so there is no record to work from; the message shows the name in lower
	// case.
	EXPECT_EQ(scanner.GetArchiveSingleChecksumBytes(dataDir.Path("Missing.qdz")), sha512::NULL_RAW_DIGEST);
	EXPECT_NE(log.AllText().find("[CAS::GASCB] Archive file=\"missing.qdz\" cs=\"" +
	                             sha512::dump_digest(sha512::NULL_RAW_DIGEST) + "\""),
	          std::string::npos)
	    << log.AllText();

	const std::string bad = dataDir.Write("Bad.qdz", "not a zip archive");
	Register(bad);
	EXPECT_EQ(scanner.GetArchiveSingleChecksumBytes(bad), sha512::NULL_RAW_DIGEST);
	// The flag stays false, so the zero is not kept as a finished result and a later request tries
	// the archive again.
	EXPECT_FALSE(Record(bad).hashed);
}

TEST_F(ArchiveScannerChecksum, UnchangedDirectoryFilesAreNotHashedAgain)
{
	const std::string qdd = content.WriteDirArchive(
	    "dir", {{"a.lua", TestContent(5000, 4)}, {"b.lua", TestContent(6000, 5)}, {"c/d.lua", TestContent(10, 6)}});
	const std::string expected = content.ExpectedChecksum("dir", {"a.lua", "b.lua", "c/d.lua"});
	Register(qdd);
	EXPECT_EQ(Checksum(qdd), expected);
	// The counter is never reset, so the following checks read as totals: 3 after the first pass,
	// still 3 when nothing changed, and 4 once b.lua has a new time.
	EXPECT_EQ(scanner.numFilesHashed.load(), 3u);

	// A record whose checksum is not trusted (as one read back unhashed from the
	// cache) is recomputed from the per-file digests without reading the files.
	Record(qdd).hashed = false;
	EXPECT_EQ(Checksum(qdd), expected);
	EXPECT_EQ(scanner.numFilesHashed.load(), 3u);
	EXPECT_TRUE(Record(qdd).hashed);

	// A new modification time with the same content: read again, same checksum.
	SetModTime(qdd + "/b.lua", 1000000000);
	Record(qdd).hashed = false;
	EXPECT_EQ(Checksum(qdd), expected);
	EXPECT_EQ(scanner.numFilesHashed.load(), 4u);

	// A removed file leaves the per-file table.
	std::filesystem::remove(qdd + "/c/d.lua");
	Record(qdd).hashed = false;
	// Both the name digest and the content digest of the removed file must leave the result.
	EXPECT_EQ(Checksum(qdd), content.ExpectedChecksum("dir", {"a.lua", "b.lua"}));
	EXPECT_EQ(Record(qdd).filesInfo.count("c/d.lua"), 0u);
}

TEST_F(ArchiveScannerChecksum, FileWithUnknownTimeKeepsTheDirectoryUnhashed)
{
	const std::string qdd = content.WriteDirArchive("t0", {{"a.lua", "abc"}, {"zero.lua", "time zero"}});
	// A modification time of 0 stands for an unknown time, so a stored digest of this file could
	// never be recognised as current.
	SetModTime(qdd + "/zero.lua", 0);
	Register(qdd);
	const std::string expected = content.ExpectedChecksum("t0", {"a.lua", "zero.lua"});
	// The second run shows that the state does not settle: the checksum is right again, yet the
	// record is still not marked as hashed.
	for (int run = 0; run < 2; ++run) {
		SCOPED_TRACE(run);
		EXPECT_EQ(Checksum(qdd), expected);
		EXPECT_FALSE(Record(qdd).hashed);
	}
}

TEST_F(ArchiveScannerChecksum, ZipAndPoolPackagesKeepNoPerArchiveFileTable)
{
	const std::vector<SChecksumFile> files = {{"a.lua", "abc"}, {"b.lua", "def"}};
	content.WriteDirArchive("z", files);
	const std::string qdz = content.WriteZip("z");
	const std::string qdp = content.WritePool("z", files);
	for (const std::string& path : {qdz, qdp}) {
		SCOPED_TRACE(path);
		Register(path);
		// The table is empty before any work is done, so the check below has meaning only after a
		// checksum was computed.
		Checksum(path);
		EXPECT_TRUE(Record(path).filesInfo.empty());
	}
}

TEST_F(ArchiveScannerChecksum, PoolFilesSharedByPackagesAreHashedOnce)
{
	const std::vector<SChecksumFile> first = {{"a.lua", "shared one"}, {"b.lua", "shared two"}, {"c.lua", "first"}};
	// Two of the contents repeat those of the first package under other names. Pool files are
	// known by their content, so only \"new\" has to be read and the counter goes from 3 to 4.
	const std::vector<SChecksumFile> second = {{"x/a.lua", "shared one"}, {"y.lua", "shared two"}, {"z.lua", "new"}};
	const std::string p1 = content.WritePool("first", first);
	const std::string p2 = content.WritePool("second", second);
	// Serves only as the source for ExpectedChecksum; this directory is never registered.
	content.WriteDirArchive("second", second);
	Register(p1);
	Register(p2);

	Checksum(p1);
	EXPECT_EQ(scanner.numFilesHashed.load(), 3u);
	EXPECT_EQ(Checksum(p2), content.ExpectedChecksum("second", {"x/a.lua", "y.lua", "z.lua"}, true));
	EXPECT_EQ(scanner.numFilesHashed.load(), 4u) << "only the pool file the first package lacked is read";
}

TEST_F(ArchiveScannerChecksum, UnreadablePoolFileLeavesThePackageUnhashedUntilRepaired)
{
	const std::vector<SChecksumFile> files = {{"a.lua", "present"}, {"b.lua", "lost in the download"}};
	const std::string qdp = content.WritePool("broken", files);
	content.WriteDirArchive("broken", files);
	const std::string poolFile = content.PoolFilePath("lost in the download");
	// Keeps the exact stored bytes, so the repair below puts back the same file under the same
	// path.
	const std::string saved = ReadFileText(poolFile);
	std::filesystem::remove(poolFile);
	Register(qdp);

	// The lost file still contributes the digest of its name but nothing for its content, so the
	// result is a.lua in full XOR the digest of \"b.lua\".
	EXPECT_EQ(scanner.GetArchiveSingleChecksumBytes(qdp),
	          XorOf(sha512::read_digest(content.ExpectedChecksum("broken", {"a.lua"}, true)), Sha("b.lua")));
	EXPECT_FALSE(Record(qdp).hashed) << "a package with a missing pool file must be hashed again";

	// The download is repaired; the package descriptor itself did not change.
	std::filesystem::create_directories(std::filesystem::path(poolFile).parent_path());
	// Write takes a path relative to the data directory, while poolFile is a full path.
	dataDir.Write(std::filesystem::relative(poolFile, dataDir.Path()).string(), saved);
	// The flag alone triggers this second computation. It also shows that the failed read was not
	// remembered for the pool file.
	EXPECT_EQ(Checksum(qdp), content.ExpectedChecksum("broken", {"a.lua", "b.lua"}, true));
	EXPECT_TRUE(Record(qdp).hashed);
}

TEST_F(ArchiveScannerChecksum, NameListedTwiceCancelsOutAndIsHashedOnce)
{
	// Pool descriptors may list a name twice; each listing is combined.
	const std::string qdp = content.WritePool("twice", {{"a.lua", "abc"}, {"dup.lua", "one"}, {"dup.lua", "two"}});
	content.WriteDirArchive("twice", {{"a.lua", "abc"}});
	Register(qdp);
	EXPECT_EQ(Checksum(qdp), content.ExpectedChecksum("twice", {"a.lua"}, true));
	EXPECT_EQ(scanner.numFilesHashed.load(), 2u);
}

TEST_F(ArchiveScannerChecksum, CompleteChecksumCoversEveryDependency)
{
	content.WriteDirArchive("maphelper", {{"helper.lua", "helper"}});
	content.WriteDirArchive("base", {{"base.lua", "base"}});
	const std::string helper = content.WriteZip("maphelper");
	const std::string base = content.WriteSevenZip("base");
	const std::string map = content.WriteDirArchive("MyMap", {{"mapinfo.lua", "return {}"}, {"maps/my.qmf", "x"}});
	Register(helper, "Map Helper v1", {"Base v1"});
	Register(base, "Base v1");
	Register(map, "My Map 1.0", {"Map Helper v1", "Base v1"});

	// The base archive is reached twice, directly from the map and through the helper. Combined
	// twice it would cancel out and a changed base would go unnoticed, so each archive must enter
	// the XOR once.
	const Digest expected =
	    XorOf(XorOf(scanner.GetArchiveSingleChecksumBytes(map), scanner.GetArchiveSingleChecksumBytes(helper)),
	          scanner.GetArchiveSingleChecksumBytes(base));
	EXPECT_EQ(scanner.GetArchiveCompleteChecksumBytes("My Map 1.0"), expected) << "the base archive counts once";
	EXPECT_EQ(scanner.GetArchiveCompleteChecksumBytes("mymap.qdd"), expected) << "a file name serves as well";
	EXPECT_EQ(scanner.GetArchiveCompleteChecksumBytes("Base v1"), scanner.GetArchiveSingleChecksumBytes(base));

	Register(content.WriteDirArchive("orphan", {{"o.lua", "o"}}), "Orphan 1", {"Nowhere v1"});
	// A dependency that cannot be found is an error; silently leaving it out would give a checksum
	// that does not cover everything the archive needs.
	EXPECT_THROW(scanner.GetArchiveCompleteChecksumBytes("Orphan 1"), content_error);
}

TEST_F(ArchiveScannerChecksum, CheckArchiveThrowsOnlyForADifferentHostChecksum)
{
	const std::string qdd = content.WriteDirArchive("game", {{"modinfo.lua", "return {}"}});
	Register(qdd, "Game 1");
	const Digest local = scanner.GetArchiveCompleteChecksumBytes("Game 1");

	Digest out{};
	EXPECT_NO_THROW(scanner.CheckArchive("Game 1", local, out));
	EXPECT_EQ(out, local);

	Digest host = local;
	// Flips one bit in the last of the 64 bytes, so a comparison that stopped early would miss it.
	host[63] ^= 1;
	// Cleared so that the check at the end proves the failing call filled it in before throwing.
	out = {};
	try {
		scanner.CheckArchive("Game 1", host, out);
		// Reached only if nothing was thrown. The try block is used because the text of the
		// exception has to be compared as well.
		ADD_FAILURE() << "a different host checksum must throw";
	} catch (const content_error& e) {
		EXPECT_EQ(std::string(e.what()),
		          "Archive Game 1 (checksum " + sha512::dump_digest(local) +
		              ") differs from the host's copy (checksum " + sha512::dump_digest(host) +
		              "). This may be caused by a corrupted download or there may even be two different versions in "
		              "circulation. Make sure you and the host have installed the chosen archive and its "
		              "dependencies and consider redownloading it.");
	}
	EXPECT_EQ(out, local) << "the local checksum is reported with the error";
}

TEST_F(ArchiveScannerChecksum, HostSkipValueIsComparedUnlessAllowedLocally)
{
	const std::string qdd = content.WriteDirArchive("game", {{"modinfo.lua", "return {}"}});
	Register(qdd, "Game 1");
	// The skip value has 0x80 in its first byte and zeros after it. By default it is an ordinary
	// mismatch, so a host cannot turn the check off by itself.
	Digest skip{};
	skip[0] = 0x80;
	Digest out{};

	// The settings file lies in the temporary directory, so the test does not depend on the user's
	// own settings.
	ConfigHandler::Instantiate(dataDir.Path("settings.cfg"), false);
	EXPECT_THROW(scanner.CheckArchive("Game 1", skip, out), content_error) << "off by default";
	EXPECT_THROW(scanner.CheckArchive("Game 1", sha512::NULL_RAW_DIGEST, out), content_error)
	    << "the zero checksum is compared like any other host value";

	configHandler->Set("HonourHostChecksumSkip", true, true);
	out = {};
	EXPECT_NO_THROW(scanner.CheckArchive("Game 1", skip, out));
	// A computed checksum would have replaced the zeros.
	EXPECT_EQ(out, Digest{}) << "skipped before anything is computed";
	// The handler is global, so it is removed again to keep the changed setting from later tests.
	ConfigHandler::Deallocate();
}
