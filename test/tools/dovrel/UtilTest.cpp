// The downloader's log lines, progress bar and small helpers.
#include "Util.h"
#include "DovrelTestUtil.h"
#include "Hooks.h"
#include "Logger.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
// The progress line remembers when and what it last drew for the whole process, so tests would
// influence each other. The constructor therefore moves the manual clock beyond earlier drawings
// and forces one line of its own, which gives each test the same starting point. The clock's time
// is never set back, only its hook is removed.
class DownloaderLog : public testing::Test {
protected:
	DownloaderLog()
	{
		DownloaderHooks::SetClock(SManualClock::Read);
		// a drawn line far in the past, so that the next call passes the interval; past every
		// clock that other tests' progress lines were drawn by, too (the jumping one leads them all)
		SManualClock::now = std::max(SManualClock::now, JumpingClock()) + std::chrono::hours(1);
		CStdCapture quiet;
		// The forced call records the new time as the last drawing. Its odd numbers give a line no
		// test here draws, so a test's first line isn't dropped as a repeat.
		LOG_PROGRESS(-7, 1, true);
	}
	~DownloaderLog() override
	{
		// Turns logging back on even if a test ended while it was disabled.
		LOG_DISABLE(false);
		DownloaderHooks::SetClock(nullptr);
	}
	static void Advance(int ms) { SManualClock::now += std::chrono::milliseconds(ms); }
};

// Unpacks a whole gzip stream in one call. Text longer than the 4096-byte buffer, a cut stream or
// a bad checksum all come back as "<broken>", so a comparison with the expected text fails
// visibly.
std::string GunzipText(const std::string& gz)
{
	std::string out(4096, '\0');
	z_stream s{};
	// 31 is the largest window, 15 bits, plus 16, which makes zlib expect a gzip header and
	// trailer instead of its own format.
	inflateInit2(&s, 31);
	s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
	s.avail_in = static_cast<uInt>(gz.size());
	s.next_out = reinterpret_cast<Bytef*>(out.data());
	s.avail_out = static_cast<uInt>(out.size());
	const int result = inflate(&s, Z_FINISH);
	// total_out has to be read before inflateEnd, while the stream state still holds.
	out.resize(s.total_out);
	inflateEnd(&s);
	return result == Z_STREAM_END ? out : "<broken>";
}
} // namespace

TEST_F(DownloaderLog, LevelsGoToTheirStreamWithTheirPrefix)
{
	CStdCapture capture;
	L_LOG("f.cpp", 7, "Fn", LEVEL_ERROR, "e %d", 1);
	L_LOG("f.cpp", 8, "Fn", LEVEL_INFO, "i");
	L_LOG("f.cpp", 9, "Fn", LEVEL_WARN, "w");
	L_LOG("f.cpp", 10, "Fn", LEVEL_DEBUG, "d");
	// Raw text gets neither a prefix nor a line break, which is why the expected output ends right
	// after it.
	L_LOG("f.cpp", 11, "Fn", LEVEL_RAW, "raw");
	// A level outside the enumeration is treated as an error and not lost.
	L_LOG("f.cpp", 12, "Fn", static_cast<L_LEVEL>(99), "odd");
	EXPECT_EQ(capture.Out(), "[Info] f.cpp:8:Fn():i\n[Warn] f.cpp:9:Fn():w\n[Debug] f.cpp:10:Fn():d\nraw");
	EXPECT_EQ(capture.Err(), "[Error] f.cpp:7:Fn():e 1\n[Error] f.cpp:12:Fn():odd\n");
}

TEST_F(DownloaderLog, ProgressLineAndItsInterval)
{
	CStdCapture capture;
	// The fixture has just drawn a line at the current time, so without this step the first
	// unforced call would be too soon.
	Advance(1000);
	LOG_PROGRESS(150, 300);
	Advance(10);
	LOG_PROGRESS(160, 300); // too soon
	// Forcing skips the interval but not the comparison with the last line, as the next call
	// shows.
	LOG_PROGRESS(180, 300, true);
	LOG_PROGRESS(180, 300, true); // the same line again
	Advance(1000);
	// A total of zero must not be divided by; it shows as 0%. The second 0/0 call comes after the
	// interval, yet it is missing from the output because the line is unchanged.
	LOG_PROGRESS(0, 0);
	Advance(1000);
	LOG_PROGRESS(0, 0);
	Advance(1000);
	// A count above the total draws a half-full bar at 50%, while the numbers are printed as
	// given.
	LOG_PROGRESS(400, 300); // past the total
	EXPECT_EQ(capture.Out(), "[Progress]  50% [===============               ] 150/300 \r"
	                         "[Progress]  60% [==================            ] 180/300 \r"
	                         "[Progress]   0% [                              ] 0/0 \r"
	                         "[Progress]  50% [===============               ] 400/300 \r");
}

TEST_F(DownloaderLog, DisabledWritesNothingAnywhere)
{
	CStdCapture capture;
	LOG_DISABLE(true);
	Advance(1000);
	// Forced and past the interval, so only the switch can keep this line from appearing.
	LOG_PROGRESS(1, 2, true);
	LOG_ERROR("error");
	LOG_INFO("info");
	LOG_RAW("raw");
	LOG_DISABLE(false);
	EXPECT_EQ(capture.Out(), "");
	EXPECT_EQ(capture.Err(), "");
}

TEST(DownloaderUtil, TokenizeKeepsEmptyPieces)
{
	const struct {
		std::string text;
		std::vector<std::string> pieces;
	} cases[] = {
	    {"a,,b", {"a", "", "b"}},
	    {"a,", {"a", ""}},
	    {"", {""}},
	    {"abc", {"abc"}},
	};
	for (const auto& c : cases)
		EXPECT_EQ(tokenizeString(c.text, ','), c.pieces) << c.text;
}

TEST(DownloaderUtil, UrlToPath)
{
	// The old text shows that a failed conversion leaves the output argument untouched.
	std::string path = "kept";
	CStdCapture capture;
	EXPECT_FALSE(urlToPath("no-slashes", path));
	EXPECT_EQ(path, "kept");
	EXPECT_TRUE(urlToPath("http://host:8080/a/b.gz", path));
	// The scheme is dropped and the port's colon becomes a dash.
	EXPECT_EQ(path, "host-8080/a/b.gz");
	EXPECT_NE(capture.Err().find("urlToPath failed: kept"), std::string::npos);
}

TEST(DownloaderUtil, ParseArguments)
{
	// The flag says whether the option takes a value.
	const std::map<std::string, bool> valid{{"flag", false}, {"value", true}};
	// The arguments are taken by value because argv points into these strings, which must be
	// writable and live until parsing returns.
	const auto parse = [&](std::vector<std::string> args) {
		std::vector<char*> argv;
		for (std::string& a : args)
			argv.push_back(a.data());
		return parseArguments(static_cast<int>(argv.size()), argv.data(), valid);
	};
	// The first word is the program name and is skipped. The bare "--value" takes the following
	// "--flag" as its value, so only the first and last "--flag" count as options, and "x" stays
	// positional.
	const SParsedArguments parsed = parse({"prog", "pos", "--flag", "--value=a", "--value", "--flag", "--flag", "x"});
	EXPECT_EQ(parsed.positional, (std::vector<std::string>{"pos", "x"}));
	EXPECT_EQ(parsed.options.at("flag"), std::vector<std::string>{});
	EXPECT_EQ(parsed.options.at("value"), (std::vector<std::string>{"a", "--flag"}))
	    << "a value may look like anything";

	const struct {
		std::vector<std::string> args;
		std::string message;
	} errors[] = {
	    {{"prog", "--value"}, "option --value is taking value, didn't got any"},
	    {{"prog", "--flag=1"}, "option --flag is not taking value, got value"},
	    {{"prog", "--other"}, "unknown option --other"},
	};
	for (const auto& e : errors) {
		try {
			parse(e.args);
			// Reached only if parsing did not throw.
			ADD_FAILURE() << e.message;
		} catch (const ArgumentParseEx& ex) {
			EXPECT_EQ(ex.what(), e.message);
		}
	}
}

TEST(DownloaderUtil, GzipIntoABuffer)
{
	const std::string text(1000, 'x');
	char out[200];
	// Holds the buffer's capacity going in and the compressed length coming out.
	int size = sizeof(out);
	ASSERT_EQ(gzip_str(text.data(), static_cast<int>(text.size()), out, &size), 0);
	EXPECT_EQ(GunzipText(std::string(out, static_cast<size_t>(size))), text);

	// 96 hex digits carry 48 bytes of information, and gzip's header and trailer alone take 18, so
	// 20 bytes can never be enough.
	const std::string noise = Md5Hex("a") + Md5Hex("b") + Md5Hex("c");
	int small = 20;
	CStdCapture capture;
	EXPECT_EQ(gzip_str(noise.data(), static_cast<int>(noise.size()), out, &small), -1);
	EXPECT_NE(capture.Err().find("Couldn't compress string"), std::string::npos);
}

TEST(DownloaderUtil, SmallHelpers)
{
	const unsigned char bytes[] = {0x12, 0x34, 0x56, 0x78};
	// The first byte is the most significant.
	EXPECT_EQ(parse_int32(bytes), 0x12345678u);
	EXPECT_EQ(intmin(-3, 2), -3);
	EXPECT_STREQ(getAgent(), "dovrel/0.7-768-g09a1f37");
	EXPECT_STREQ(platformToString(BuildPlatform), "linux64");
	// A variable that is set but empty must be told apart from one that is not set.
	setenv("DVL_TEST_EMPTY", "", 1);
	unsetenv("DVL_TEST_UNSET");
	EXPECT_EQ(getEnvVar("DVL_TEST_EMPTY"), std::string());
	EXPECT_EQ(getEnvVar("DVL_TEST_UNSET"), std::nullopt);
}
