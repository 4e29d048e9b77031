// The archive cache file: its exact layout, values that must survive the trip
// through Lua source, older and damaged files, and how it is replaced on disk.
#include "Archives/ArchiveTestUtil.h"
#include "System/Log/LogCapture.h"

#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/FileSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using ArchiveData = CArchiveScanner::ArchiveData;

namespace {
// 128 hex digits spell the 64 bytes of a SHA-512 digest. A record whose checksum was never set is
// written with this text.
const std::string ZeroDigest(128, '0');

// Every test gets its own temporary directory, so no cache file carries over between tests. The
// helpers fill a scanner by hand in place of a real scan.
class ArchiveCache : public ::testing::Test {
protected:
	/// A record as a scan leaves it: confirmed, so that a write keeps it.
	CArchiveScanner::ArchiveInfo& Add(CArchiveScanner& scanner, const std::string& origName)
	{
		std::string lower = origName;
		// std::tolower is undefined for negative values, so the char goes through unsigned char
		// first; bytes above 0x7f would otherwise be a problem where char is signed.
		for (char& c : lower)
			c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
		CArchiveScanner::ArchiveInfo& ai = scanner.GetAddArchiveInfo(lower);
		ai.origName = origName;
		ai.path = "/data/games/";
		ai.modified = 1700000000;
		ai.updated = true;
		return ai;
	}

	/// Marks the catalogue changed, as every scan does.
	static void Dirty(CArchiveScanner& scanner) { scanner.ScanDirs({}); }

	// Returns the whole text of the file so that tests can compare it byte by byte. The dirty mark
	// has to come first, because editing a record through its reference does not go through a
	// scan.
	std::string Write(CArchiveScanner& scanner)
	{
		Dirty(scanner);
		scanner.WriteCacheData(path);
		return ReadFileText(path);
	}

	// Declared before path, which is initialised from it; members are constructed in the order of
	// their declaration.
	CTempDir tmp;
	const std::string path = tmp.Path("ArchiveCache22.lua");
};

// Pins the layout to the byte, including tabs, the order of keys and the count comments. The one
// dependency does not appear in the expected text: it is implied by modtype 1, so the write leaves
// it out and the read adds it again.
TEST_F(ArchiveCache, OneGameGivesTheGoldenFile)
{
	CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
	ArchiveData& ad = Add(scanner, "Foo.qdz").archiveData;
	ad.SetInfoItemValueString("name", "Foo 1.2");
	ad.SetInfoItemValueString("name_pure", "Foo");
	ad.SetInfoItemValueString("version", "1.2");
	ad.SetInfoItemValueInteger("modtype", 1);
	ad.GetDependencies() = {"Tarnel content v1"};

	const std::string expected = "local archiveCache = {\n"
	                             "\n"
	                             "\tinternalver = 22,\n"
	                             "\n"
	                             "\tarchives = {  -- count = 1\n"
	                             "\t\t{\n"
	                             "\t\t\tname = \"Foo.qdz\",\n"
	                             "\t\t\tpath = \"/data/games/\",\n"
	                             "\t\t\tmodified = \"1700000000\",\n"
	                             "\t\t\tchecksum = \"" +
	                             ZeroDigest +
	                             "\",\n"
	                             "\t\t\tarchivedata = {\n"
	                             "\t\t\t\tmodtype = 1,\n"
	                             "\t\t\t\tname = \"Foo 1.2\",\n"
	                             "\t\t\t\tname_pure = \"Foo\",\n"
	                             "\t\t\t\tversion = \"1.2\",\n"
	                             "\t\t\t},\n"
	                             "\t\t},\n"
	                             "\t},\n"
	                             "\n"
	                             "\tbrokenArchives = {  -- count = 0\n"
	                             "\t},\n"
	                             "}\n"
	                             "\n"
	                             "return archiveCache\n";
	EXPECT_EQ(Write(scanner), expected);

	// A second scanner does the reading, so whatever it returns can only have come from the file.
	CArchiveScanner next{CArchiveScanner::EmptyCatalogue{}};
	ASSERT_TRUE(next.ReadCacheData(path, false));
	const ArchiveData back = next.GetArchiveDataByArchive("foo.qdz");
	EXPECT_EQ(back.GetNameVersioned(), "Foo 1.2");
	EXPECT_EQ(back.GetName(), "Foo");
	EXPECT_EQ(back.GetModType(), 1);
	EXPECT_EQ(back.GetDependencies(), std::vector<std::string>{"Tarnel content v1"});
}

// Sends values that are awkward in Lua source through a write and a read, then writes the result
// again and compares both files. The second file also covers fields that have no check of their
// own, such as modifiedArchiveData.
TEST_F(ArchiveCache, OddValuesReadBackUnchanged)
{
	TARNEL_REQUIRE_ORACLES("lua5.1");
	// Each text breaks some simple way of quoting. A Lua long bracket drops a line end directly
	// after its opening and turns a carriage return with line feed into one line feed, so those
	// texts would come back changed if written that way.
	const std::vector<std::string> texts = {
	    "say \"hi\"",      "back\\slash",         "two\nlines",        "\nleading line end", "closes \"]]\" early",
	    "both \"]]\" ]=]", "ends in ]",           "carriage\rreturn",  "crlf\r\nline",       "tab\there",
	    "bell\x07",        "ends in backslash\\", "]=]]==] ]]]=]=]=]", "é unicode",          "\x7f",
	};
	const float inf = std::numeric_limits<float>::infinity();

	CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
	CArchiveScanner::ArchiveInfo& ai = Add(scanner, "Odd \"name\".qdd");
	ai.archiveDataPath = "/data/games/Odd \"name\".qdd/modinfo.lua";
	// Larger than 2147483647, so it would turn negative if it passed through a signed 32-bit
	// number.
	ai.modifiedArchiveData = 4000000000u;
	ai.checksum[0] = 0xab;
	ai.filesInfo["we\"ird name\r\n.lua"] = {12, 34, sha512::NULL_RAW_DIGEST};
	ArchiveData& ad = ai.archiveData;
	ad.SetInfoItemValueString("name", "Odd");
	ad.SetInfoItemValueString("name_pure", "Odd");
	ad.SetInfoItemValueInteger("modtype", 1);
	for (size_t i = 0; i < texts.size(); ++i)
		ad.SetInfoItemValueString("text" + std::to_string(i), texts[i]);
	// This key and the next two are not valid Lua names: one has a blank, one is a reserved word
	// and one starts with a digit. They must be written as [\"...\"], since a bare name would make
	// the whole file fail to parse.
	ad.SetInfoItemValueString("key with blank", "blank");
	ad.SetInfoItemValueString("end", "a Lua word as key");
	ad.SetInfoItemValueString("1st", "begins with a digit");
	// Lua has no literal for infinity or NaN, so the writer has to emit an expression; positive
	// infinity becomes 1/0, as checked below.
	ad.SetInfoItemValueFloat("inf", inf);
	ad.SetInfoItemValueFloat("neginf", -inf);
	ad.SetInfoItemValueFloat("nan", std::nanf(""));
	ad.SetInfoItemValueFloat("half", 1.5f);
	ad.SetInfoItemValueBool("onlylocal", true);
	ad.GetDependencies() = {"Tarnel content v1", "dep \"quoted\"]]", "Other"};
	CArchiveScanner::BrokenArchive& ba = scanner.GetAddBrokenArchive("bad.qdz");
	ba = {"bad.qdz", "/data/games/", "line one\r\nline two", 7, true};

	const std::string text = Write(scanner);
	EXPECT_NE(text.find("\t\t\t\t[\"key with blank\"] = \"blank\",\n"), std::string::npos) << text;
	EXPECT_NE(text.find("\t\t\t\tinf = 1/0,\n"), std::string::npos) << text;
	// The bracket level must be one that the text itself does not close. Text 4 contains ]], so it
	// needs one equals sign; text 5 contains both ]] and ]=], so it needs two.
	EXPECT_NE(text.find("\t\t\t\ttext4 = [=[closes \"]]\" early]=],\n"), std::string::npos) << text;
	EXPECT_NE(text.find("\t\t\t\ttext5 = [==[both \"]]\" ]=]]==],\n"), std::string::npos) << text;

	CArchiveScanner next{CArchiveScanner::EmptyCatalogue{}};
	ASSERT_TRUE(next.ReadCacheData(path, false)) << text;
	const ArchiveData back = next.GetArchiveDataByArchive("odd \"name\".qdd");
	for (size_t i = 0; i < texts.size(); ++i)
		EXPECT_EQ(back.GetInfoValueString("text" + std::to_string(i)), texts[i]) << i;
	EXPECT_EQ(back.GetInfoValueString("key with blank"), "blank");
	EXPECT_EQ(back.GetInfoValueString("end"), "a Lua word as key");
	EXPECT_EQ(back.GetInfoValueString("1st"), "begins with a digit");
	EXPECT_EQ(back.GetInfoValueFloat("inf"), inf);
	EXPECT_EQ(back.GetInfoValueFloat("neginf"), -inf);
	// NaN compares unequal even to itself, so an equality check would fail here.
	EXPECT_TRUE(std::isnan(back.GetInfoValueFloat("nan")));
	EXPECT_EQ(back.GetInfoValueFloat("half"), 1.5f);
	EXPECT_TRUE(back.GetInfoValueBool("onlylocal"));
	// The base content was put first but comes back last: it is not stored, and the read appends
	// it after the dependencies found in the file.
	EXPECT_EQ(back.GetDependencies(), (std::vector<std::string>{"dep \"quoted\"]]", "Other", "Tarnel content v1"}));
	EXPECT_EQ(next.GetArchivePath("Odd \"name\".qdd"), "/data/games/");

	// Rewriting what was read gives the same file: nothing was lost on the way.
	CArchiveScanner::ArchiveInfo& again = next.GetAddArchiveInfo("odd \"name\".qdd");
	EXPECT_EQ(again.filesInfo.count("we\"ird name\r\n.lua"), 1u);
	EXPECT_EQ(again.checksum[0], 0xab);
	// The test never sets this flag, so it comes from the read: this record had a checksum in the
	// file and counts as hashed.
	EXPECT_TRUE(again.hashed);
	// A read leaves records unconfirmed and a write drops those, so both records are confirmed by
	// hand; without this the copy would lack them and differ from the first file.
	again.updated = true;
	next.GetAddBrokenArchive("bad.qdz").updated = true;
	const std::string copyPath = tmp.Path("copy.lua");
	Dirty(next);
	next.WriteCacheData(copyPath);
	EXPECT_EQ(ReadFileText(copyPath), text);

	// The stock interpreter reads it as well.
	const SProcessResult stock = RunCommand(
	    tmp.Dir(), "lua5.1 -e 'local c = dofile(\"ArchiveCache22.lua\") "
	               "io.write(c.internalver, \" \", #c.archives, \" \", c.archives[1].archivedata.text7, \"|\", "
	               "c.brokenArchives[1].problem)'");
	EXPECT_EQ(stock.exitCode, 0);
	EXPECT_EQ(stock.output, "22 1 carriage\rreturn|line one\r\nline two");
}

// A normal read accepts only the current internalver, 22. A passive read also takes version 21 and
// a file that states no version at all.
TEST_F(ArchiveCache, OlderVersionsAreReadOnlyPassively)
{
	const std::string body = "\tarchives = { { name = \"Old.qdz\", path = \"/d/\", modified = \"5\", "
	                         "archivedata = { name = \"Old\", modtype = 3 } } },\n}\nreturn archiveCache\n";
	struct SCase {
		// nullptr leaves the internalver line out of the file altogether.
		const char* version;
		bool normal;
		bool passive;
	};
	for (const SCase& c : std::vector<SCase>{{"22", true, true}, {"21", false, true}, {nullptr, false, true}}) {
		SCOPED_TRACE(c.version == nullptr ? "none" : c.version);
		WriteFileText(path, std::string("local archiveCache = {\n") +
		                        (c.version != nullptr ? std::string("\tinternalver = ") + c.version + ",\n" : "") +
		                        body);
		CArchiveScanner normal{CArchiveScanner::EmptyCatalogue{}};
		EXPECT_EQ(normal.ReadCacheData(path, false), c.normal);
		// A separate scanner, so that records merged by the normal read cannot make the passive
		// one look successful.
		CArchiveScanner passive{CArchiveScanner::EmptyCatalogue{}};
		EXPECT_EQ(passive.ReadCacheData(path, true), c.passive);
		const ArchiveData data = passive.GetArchiveDataByArchive("old.qdz");
		EXPECT_EQ(data.GetNameVersioned(), "Old");
		// The file lists no dependency; the read adds this one because of modtype 3.
		EXPECT_EQ(data.GetDependencies(), std::vector<std::string>{"Map Helper v1"});
	}
}

TEST_F(ArchiveCache, DamagedFilesAreRefusedWhole)
{
	struct SCase {
		const char* what;
		std::string text;
		const char* logged;
	};
	const std::string good = "{ name = \"good.qdz\", path = \"/d/\", modified = \"5\", archivedata = { name = \"G\", "
	                         "modtype = 1 } }, ";
	// The first three texts fail as a whole, by not parsing, by raising an error or by returning
	// no table. The others are valid Lua with one value that is not a usable number;
	// 99999999999999999999 has only digits but exceeds the unsigned 64-bit limit of
	// 18446744073709551615.
	const std::vector<SCase> cases = {
	    {"syntax error", "local archiveCache = { internalver = 22,\n archives = {\n", "failed to parse ArchiveCache"},
	    {"run-time error", "error('broken on purpose')", "broken on purpose"},
	    {"no table", "return 5", "failed to parse ArchiveCache"},
	    {"bad number", "return { internalver = 22, archives = { " + good + "{ name = \"b.qdz\", modified = \"x\" } } }",
	     "failed to parse ArchiveCache"},
	    {"number beyond 64 bits",
	     "return { internalver = 22, archives = { " + good +
	         "{ name = \"b.qdz\", modified = \"99999999999999999999\" } } }",
	     "failed to parse ArchiveCache"},
	    {"bad file size",
	     "return { internalver = 22, archives = { " + good +
	         "{ name = \"b.qdd\", filesInfo = { { fileName = \"a\", size = \"?\" } } } } }",
	     "failed to parse ArchiveCache"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.what);
		WriteFileText(path, c.text);
		// Created inside the loop, so each case sees only its own messages and cannot pass on the
		// text logged by an earlier one.
		CLogCapture log;
		CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
		EXPECT_FALSE(scanner.ReadCacheData(path, false));
		EXPECT_NE(log.AllText().find("[AS::ReadCacheData] "), std::string::npos) << log.AllText();
		EXPECT_NE(log.AllText().find(c.logged), std::string::npos) << log.AllText();
		EXPECT_TRUE(scanner.GetArchiveDataByArchive("good.qdz").IsEmpty()) << "nothing merged";
	}

	CLogCapture log;
	CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
	// An absent file also makes the read return false, but it is logged with its own message and
	// not as a parse failure.
	EXPECT_FALSE(scanner.ReadCacheData(tmp.Path("absent.lua"), false));
	EXPECT_NE(log.AllText().find("[AS::ReadCacheData] ArchiveCache " + tmp.Path("absent.lua") + " doesn't exist"),
	          std::string::npos);
}

TEST_F(ArchiveCache, WritesReplaceTheFileOnlyWhenItChanges)
{
	CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
	ArchiveData& ad = Add(scanner, "a.qdz").archiveData;
	ad.SetInfoItemValueString("name", "A");
	ad.SetInfoItemValueInteger("modtype", 1);
	Write(scanner);

	// Moving the time back by an hour makes a rewrite visible at once, without waiting for the
	// file system clock to advance.
	const auto past = fs::last_write_time(path) - std::chrono::hours(1);
	fs::last_write_time(path, past);
	// Write marks the catalogue changed again, so it is the equal content that spares the file
	// here, not a cleared flag.
	Write(scanner);
	EXPECT_EQ(fs::last_write_time(path), past) << "an unchanged catalogue leaves the file alone";

	// A write that fails keeps the catalogue dirty, so the next one still writes.
	CLogCapture log;
	Add(scanner, "b.qdz").archiveData.SetInfoItemValueString("name", "B");
	Dirty(scanner);
	// The parent directories do not exist, so the write fails whatever rights the user running the
	// test has.
	const std::string unwritable = tmp.Path("missing/dir/ArchiveCache22.lua");
	scanner.WriteCacheData(unwritable);
	EXPECT_NE(log.AllText().find("[AS::WriteCacheData] failed to write to \"" + unwritable + "\"!"), std::string::npos);
	// There is no Dirty call before this one on purpose: the file gets written only if the failed
	// attempt left the mark in place.
	scanner.WriteCacheData(path);
	EXPECT_NE(ReadFileText(path).find("name = \"b.qdz\""), std::string::npos);
	EXPECT_NE(fs::last_write_time(path), past);
	// No temporary file may remain beside the finished one.
	EXPECT_FALSE(fs::exists(path + ".tmp"));

	// Records that no scan confirmed since the read are dropped by the next write.
	CArchiveScanner next{CArchiveScanner::EmptyCatalogue{}};
	ASSERT_TRUE(next.ReadCacheData(path, false));
	// Only a.qdz is confirmed; b.qdz stays as the read left it.
	next.GetAddArchiveInfo("a.qdz").updated = true;
	Dirty(next);
	next.WriteCacheData(path);
	EXPECT_EQ(ReadFileText(path).find("b.qdz"), std::string::npos);
	// The write removes the record from memory too, and the path of an unknown archive is the
	// empty string.
	EXPECT_EQ(next.GetArchivePath("b.qdz"), "");
}
} // namespace
