// The checksum command of the built engine: one game packed four ways in a data
// directory of its own, with a small base content archive beside it, against
// the checksums python3 computes over the same files.
#include "System/FileSystem/ChecksumFixtures.h"

#include "TestOracle.h"
#include "TestProcess.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
std::vector<std::string> ChecksumNamesOf(const std::vector<SChecksumFile>& files)
{
	std::vector<std::string> names;
	for (const SChecksumFile& f : files)
		names.push_back(f.name);
	return names;
}

// XORs two hex digests byte by byte, stopping at the shorter one: "f0" and "3c" give "cc". Two
// digits and the terminator fill buf exactly, as the XOR of two bytes stays below 256.
std::string XorHexDigests(const std::string& a, const std::string& b)
{
	std::string out;
	for (size_t i = 0; i < a.size() && i < b.size(); i += 2) {
		const auto x = std::stoul(a.substr(i, 2), nullptr, 16) ^ std::stoul(b.substr(i, 2), nullptr, 16);
		char buf[3];
		std::snprintf(buf, sizeof(buf), "%02lx", x);
		out += buf;
	}
	return out;
}

// The parent directory is made first because rename does not create it.
void MoveInto(const std::string& from, const std::string& to)
{
	fs::create_directories(fs::path(to).parent_path());
	fs::rename(from, to);
}
} // namespace

TEST(CalcChecksum, EveryArchiveKindGivesTheIndependentChecksumWithItsBaseContent)
{
	TARNEL_REQUIRE_ORACLES("zip", "7zz", "python3");
	const std::vector<SChecksumFile> game = {
	    {"modinfo.lua", "return { name = 'Foo', version = '1.2', modtype = 1 }\n"},
	    {"units/tank.lua", TestContent(5000, 1)},
	    {"Sounds/Boom.wav", TestContent(20000, 2)},
	};
	const std::vector<SChecksumFile> base = {
	    {"modinfo.lua", "return { name = 'Tarnel content v1', modtype = 4 }\n"},
	    {"gamedata/defs.lua", "return {}\n"},
	};

	struct SKind {
		const char* name;
		// Path under the data directory, or empty to leave the packed game where it was written.
		const char* target;
	};
	for (const SKind& kind : std::vector<SKind>{
	         {"zip", "games/foo.qdz"}, {"7z", "games/foo.qd7"}, {"dir", "games/foo.qdd"}, {"pool", ""}}) {
		SCOPED_TRACE(kind.name);
		CTempDir data;
		CTempDir home;
		const CChecksumContent content(data);

		// WriteZip and ExpectedChecksum are given the archive's name but no contents, so the
		// directory form has to be written before either call.
		content.WriteDirArchive("tarnelcontent", base);
		const std::string baseChecksum = content.ExpectedChecksum("tarnelcontent", ChecksumNamesOf(base));
		MoveInto(content.WriteZip("tarnelcontent"), data.Path("base/tarnelcontent.qdz"));

		const std::string dirArchive = content.WriteDirArchive("foo", game);
		// Taken before the move below, which for "dir" carries off the very files the checksum is
		// computed over.
		const std::string gameChecksum = content.ExpectedChecksum("foo", ChecksumNamesOf(game));
		// kind.name is a plain pointer, so one side is made a std::string to compare the
		// characters and not the addresses.
		const std::string packed = kind.name == std::string("zip")   ? content.WriteZip("foo")
		                           : kind.name == std::string("7z")  ? content.WriteSevenZip("foo")
		                           : kind.name == std::string("dir") ? dirArchive
		                                                             : content.WritePool("foo", game);
		if (*kind.target != '\0')
			MoveInto(packed, data.Path(kind.target));

		SProcessOptions options;
		// HOME is a fresh directory, so settings of the user who runs the test stay out of it.
		options.env = {"HOME=" + home.Dir(), "XDG_CONFIG_HOME", "TARNEL_WRITEDIR", "TARNEL_DATADIR", "TARNEL_ISOLATED"};
		options.stderrTo = SProcessOptions::EStderr::Merge;
		// Isolation and write directory are the same, so the cache written by this run is found
		// under data afterwards.
		const SProcessResult r = RunProgram(
		    {TARNEL_BINARY, "--isolation-dir", data.Path(), "--write-dir", data.Path(), "--calc-checksum", "Foo 1.2"},
		    options);
		EXPECT_EQ(r.exitCode, 0) << r.output;
		// The command's answer covers the game and its base content: the two single checksums
		// combined by XOR. The cache below holds them uncombined.
		const std::string expected = XorHexDigests(gameChecksum, baseChecksum);
		EXPECT_NE(r.output.find("Archive \"Foo 1.2\", checksum = \"" + expected + "\""), std::string::npos) << r.output;

		// the single checksums are kept in the cache for the next start
		const std::string cache = ReadFileText(data.Path("cache/ArchiveCache22.lua"));
		EXPECT_NE(cache.find("checksum = \"" + gameChecksum + "\""), std::string::npos) << cache;
		EXPECT_NE(cache.find("checksum = \"" + baseChecksum + "\""), std::string::npos) << cache;
	}
}

TEST(CalcChecksum, UnknownArchiveEndsWithTheFatalReport)
{
	CTempDir data;
	CTempDir home;
	SProcessOptions options;
	options.env = {"HOME=" + home.Dir(), "XDG_CONFIG_HOME", "TARNEL_WRITEDIR", "TARNEL_DATADIR", "TARNEL_ISOLATED"};
	options.stderrTo = SProcessOptions::EStderr::Merge;
	const SProcessResult r = RunProgram(
	    {TARNEL_BINARY, "--isolation-dir", data.Path(), "--write-dir", data.Path(), "--calc-checksum", "Nothing 1.0"},
	    options);
	EXPECT_TRUE(r.exited);
	// The exit status keeps only the low eight bits: -1003 + 4 * 256 = 21.
	EXPECT_EQ(r.exitCode, -1003 & 0xff) << r.output;
	EXPECT_NE(r.output.find("content_error"), std::string::npos) << r.output;
}
