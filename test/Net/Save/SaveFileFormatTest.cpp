// The byte pieces of the binary saved game on hostile input: strings at and past
// their limit, blocks longer than what is left, sizes at the unit boundaries, and
// the gzip file writer and reader on cut, flipped and foreign files.
#include "Net/Save/SaveFileFormat.h"

#include "System/Exceptions.h"

#include "TestTempDir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {
std::string ReadFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), {});
}
void WriteFile(const std::string& path, const std::string& bytes)
{
	// The temporary stream closes at the end of the statement, so the bytes are on disk before the
	// next read.
	std::ofstream(path, std::ios::binary) << bytes;
}
// Gives the message of a content_error, or an empty string when nothing was thrown. Any other
// exception type passes through and fails the test.
std::string ThrownText(const std::function<void()>& fn)
{
	try {
		fn();
	} catch (const content_error& e) {
		return e.what();
	}
	return {};
}
} // namespace

TEST(SaveFileFormat, SaveStringsRoundTripUpToTheirLimitAndRefuseTheRest)
{
	// Exactly the limit, which still has to be accepted; one more byte is refused below.
	const std::string longest(SaveFileFormat::MaxStringBytes, 'x');
	std::stringstream s;
	SaveFileFormat::WriteString(s, longest);
	// The empty string sits between two others, so a reader that took a byte too many or too few
	// would spoil "map" after it.
	SaveFileFormat::WriteString(s, "");
	SaveFileFormat::WriteString(s, "map");
	EXPECT_EQ(SaveFileFormat::ReadString(s, "f.qsf", "start script"), longest);
	EXPECT_EQ(SaveFileFormat::ReadString(s, "f.qsf", "map name"), "");
	EXPECT_EQ(SaveFileFormat::ReadString(s, "f.qsf", "map name"), "map");

	std::stringstream refused;
	const std::string tooLong = ThrownText([&] { SaveFileFormat::WriteString(refused, longest + "x"); });
	EXPECT_NE(tooLong.find("[creg::WriteString] string \""), std::string::npos);
	EXPECT_NE(tooLong.find("\" too long"), std::string::npos);
	// The zero byte ends a string in the stream, so a text holding one would read back as "a" and
	// leave "b" to the next read.
	EXPECT_FALSE(ThrownText([&] { SaveFileFormat::WriteString(refused, std::string("a\0b", 3)); }).empty());
	EXPECT_EQ(refused.str(), "") << "a refused text writes nothing";
}

TEST(SaveFileFormat, DamagedStringsAndBlocksNameTheFileAndTheSection)
{
	// The literal "\x05" is kept apart from "abcd" because a hex escape would swallow the letters
	// that follow. It claims five bytes where four remain. The exabyte case has eight bytes of
	// seven payload bits with the continuation bit set, then 0x7f: 63 one bits, or 2^63 - 1. A
	// reader that sized a buffer from that before checking would throw something other than
	// content_error.
	const struct {
		std::string bytes;
		bool block;
		const char* why;
	} cases[] = {
	    {"no terminator", false, "the stream ends inside the text"},
	    {std::string(SaveFileFormat::MaxStringBytes + 1, 'x') + '\0', false, "the terminator comes one byte too late"},
	    {"", true, "the length is missing"},
	    {"\x80", true, "the length is cut inside its varint"},
	    {"\x05" "abcd", true, "the block is one byte longer than what is left"},
	    {"\xff\xff\xff\xff\xff\xff\xff\xff\x7f", true, "a length of exabytes"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		std::istringstream s(c.bytes);
		const std::string error = ThrownText([&] {
			if (c.block)
				SaveFileFormat::ReadBlock(s, "Saves/x.qsf", "AI blocks");
			else
				SaveFileFormat::ReadString(s, "Saves/x.qsf", "start script");
		});
		// Finding the text at position 0 makes this a starts-with test.
		EXPECT_EQ(error.rfind("damaged save file \"Saves/x.qsf\": section \"", 0), 0u) << error;
		EXPECT_NE(error.find(c.block ? "\"AI blocks\"" : "\"start script\""), std::string::npos) << error;
	}
	std::stringstream ok;
	SaveFileFormat::WriteBlock(ok, "");
	// 300 does not fit the seven bits of a single varint byte, so this covers a length of more
	// than one byte.
	SaveFileFormat::WriteBlock(ok, std::string(300, 'a'));
	EXPECT_EQ(ok.str().substr(0, 1), std::string(1, '\0')) << "an AI that wrote nothing is the single byte 0";
	EXPECT_EQ(SaveFileFormat::ReadBlock(ok, "f", "AI blocks"), "");
	EXPECT_EQ(SaveFileFormat::ReadBlock(ok, "f", "AI blocks"), std::string(300, 'a'));
}

TEST(SaveFileFormat, SizesSwitchUnitsAboveEachPowerOf1024)
{
	// The unit changes only above a power: 1024 stays in bytes, while 1025 / 1024 rounds to 1.0
	// KB. The cast in the last row is needed because 3 << 30 does not fit a 32-bit int.
	const struct {
		std::uint64_t bytes;
		const char* text;
	} cases[] = {
	    {0, "AIs 0 B"},
	    {1024, "AIs 1024 B"},
	    {1025, "AIs 1.0 KB"},
	    {1048576, "AIs 1024.0 KB"},
	    {1048577, "AIs 1.0 MB"},
	    {std::uint64_t(3) << 30, "AIs 3.0 GB"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(SaveFileFormat::FormatSize("AIs", c.bytes), c.text) << c.bytes;
}

TEST(SaveFileFormat, GzipFilesRoundTripAndDamageIsRefusedWithItsReason)
{
	CTempDir dir;
	const std::string path = dir.Path("game.qsf");
	std::string content;
	// Well over 100 KB of text, far past the limit of 1000 used below. The largest product, 19999
	// * 7919 = 158372081, still fits an int.
	for (int i = 0; i < 20000; ++i)
		content += std::to_string(i * 7919) + ",";
	ASSERT_EQ(SaveFileFormat::WriteGzipFile(path, content), std::nullopt);
	// The content goes to a ".tmp" file beside the target, which must be gone after a successful
	// write.
	EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
	const SaveFileFormat::SInflated back = SaveFileFormat::ReadGzipFile(path, 1 << 26);
	ASSERT_EQ(back.error, "");
	// Compared inside EXPECT_TRUE so that a mismatch does not print both long texts.
	EXPECT_TRUE(back.bytes == content);

	const std::string gz = ReadFile(path);
	std::string badTrailer = gz;
	// A gzip file ends with four CRC bytes and four length bytes, so size - 6 is the third CRC
	// byte. The compressed data stays whole, and only the final check can notice the change.
	badTrailer[badTrailer.size() - 6] ^= 0x01; // the CRC of the inflated data
	// Cutting four bytes leaves the data and its CRC intact, so a reader has to insist on the
	// complete trailer. Plain text needs a refusal of its own too, as zlib's gzread by default
	// passes such a file through unchanged.
	const struct {
		std::string bytes;
		std::uint64_t limit;
		const char* why;
	} cases[] = {
	    {gz.substr(0, gz.size() / 2), 1 << 26, "cut in the middle"},
	    {gz.substr(0, gz.size() - 4), 1 << 26, "the trailer's length is missing"},
	    {badTrailer, 1 << 26, "the trailer's check does not match"},
	    {"plain text, not compressed", 1 << 26, "a file that is no gzip stream"},
	    {gz, 1000, "inflates past the limit"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		const std::string damaged = dir.Path("damaged.qsf");
		WriteFile(damaged, c.bytes);
		const SaveFileFormat::SInflated r = SaveFileFormat::ReadGzipFile(damaged, c.limit);
		EXPECT_NE(r.error, "");
		EXPECT_TRUE(r.bytes.empty()) << "nothing of a damaged file is handed on";
	}
	// A missing file is reported through the error field as well, not by an exception.
	EXPECT_NE(SaveFileFormat::ReadGzipFile(dir.Path("missing.qsf"), 1 << 26).error, "");
}

TEST(SaveFileFormat, AFailedWriteLeavesNeitherAPartialFileNorHarmsTheOldSave)
{
	CTempDir dir;
	const std::string path = dir.Path("Saves/old.qsf");
	std::filesystem::create_directories(dir.Path("Saves"));
	WriteFile(path, "old save");
	// The partial file's place is taken by a directory: the writer cannot create it.
	std::filesystem::create_directories(path + ".tmp");
	// Any value returned is the reason for the failure; nullopt means success.
	EXPECT_NE(SaveFileFormat::WriteGzipFile(path, "new"), std::nullopt);
	EXPECT_EQ(ReadFile(path), "old save");
	// Clears away the directory that blocked the partial file.
	std::filesystem::remove(path + ".tmp");

	// The writer does not create missing parent directories; the caller has to.
	EXPECT_NE(SaveFileFormat::WriteGzipFile(dir.Path("no/such/dir/x.qsf"), "new"), std::nullopt);
	EXPECT_FALSE(std::filesystem::exists(dir.Path("no/such/dir/x.qsf.tmp")));
}
