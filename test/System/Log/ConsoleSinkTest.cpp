/*
 * Checks the bytes that the console sink writes to standard output: time and frame prefix, colours
 * and escaped control bytes. CStdoutCapture redirects the file descriptor to a temporary file, the
 * test logs, and Finish puts the descriptor back and returns what arrived. MaskTime then replaces
 * the changing time with "[T]" so that whole lines can be compared. The colour switch and the
 * frame reference are process-wide, and the fixture resets both after each of its tests.
 */
#include "System/Log/ConsoleSink.h"
#include "System/Log/FramePrefixer.h"
#include "System/Log/ILog.h"
#include "TimeMask.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {
// Sends standard output to a temporary file for as long as it lives.
class CStdoutCapture {
public:
	CStdoutCapture()
	{
		// Text still waiting in the stdio buffer belongs to the real output; without the flush it
		// would land in the capture.
		std::fflush(stdout);
		file = std::tmpfile();
		// Keeps a second descriptor for the real output, because dup2 below replaces the original.
		savedFd = dup(STDOUT_FILENO);
		dup2(fileno(file), STDOUT_FILENO);
	}
	~CStdoutCapture() { Finish(); }
	CStdoutCapture(const CStdoutCapture&) = delete;
	CStdoutCapture& operator=(const CStdoutCapture&) = delete;

	// Ends the redirection and returns the captured text. Later calls return the same text, so the
	// destructor can call it after the test already has.
	std::string Finish()
	{
		if (file == nullptr)
			return text;
		// Must come before the descriptor is put back, or the buffered end of the captured text
		// would go to the real output.
		std::fflush(stdout);
		dup2(savedFd, STDOUT_FILENO);
		close(savedFd);
		std::rewind(file);
		char buffer[4096];
		for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;)
			text.append(buffer, n);
		std::fclose(file);
		// Null marks the capture as finished, which keeps the file and the saved descriptor from
		// being closed twice.
		file = nullptr;
		return text;
	}

private:
	FILE* file = nullptr;
	int savedFd = -1;
	std::string text;
};

class ConsoleSink : public testing::Test {
protected:
	void TearDown() override
	{
		log_console_colorizedOutput(false);
		// The reference may point to a local variable of the test, so it must not stay set if a
		// test ends early.
		log_framePrefixer_setFrameNumReference(nullptr);
	}

	const ConsoleSinkRegistrator console;
};

TEST_F(ConsoleSink, PlainLineIsTimePrefixAndTextWithoutEscapes)
{
	log_console_colorizedOutput(false);
	CStdoutCapture out;
	LOG_L(L_ERROR, "plain m1");
	LOG("plain m2");
	const std::string text = out.Finish();

	EXPECT_EQ(MaskTime(text), "[T] Error: plain m1\n[T] plain m2\n");
	EXPECT_EQ(text.rfind("[t=00:", 0), 0u) << "a test run stays within its first hour";
	EXPECT_EQ(text.find('\x1b'), std::string::npos);
}

TEST_F(ConsoleSink, ColoursFollowTheLevel)
{
	struct SCase {
		int level;
		// Levels with a colour switch back to the default with code 39 at the end of the line;
		// Notice and Info switch before the text and need nothing after it.
		const char* expected;
		const char* why;
	} const cases[] = {
	    {L_ERROR, "\x1b[90m[T] \x1b[31mError: c n1\x1b[39m\n", "Error in red"},
	    {L_FATAL, "\x1b[90m[T] \x1b[31mFatal: c n1\x1b[39m\n", "Fatal in red"},
	    {L_DEPRECATED, "\x1b[90m[T] \x1b[34mDeprecated: c n1\x1b[39m\n", "Deprecated in blue"},
	    {L_WARNING, "\x1b[90m[T] \x1b[33mWarning: c n1\x1b[39m\n", "Warning in yellow"},
	    {45, "\x1b[90m[T] \x1b[33m<unknown>: c n1\x1b[39m\n", "between Warning and Error: yellow"},
	    {L_NOTICE, "\x1b[90m[T] \x1b[39mc n1\n", "Notice in the default colour"},
	    {L_INFO, "\x1b[90m[T] \x1b[39mc n1\n", "Info in the default colour"},
	};
	log_console_colorizedOutput(true);
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		CStdoutCapture out;
		log_frontend_record(c.level, "", "c n1");
		// A different line in between keeps the repeat filter out of the way.
		log_frontend_record(L_FATAL, "", "separator %d", c.level);
		const std::string text = MaskTime(out.Finish());
		// The separator line begins with the same escape as the first line. Searching from index 1
		// skips the one at the start, so the cut falls exactly between the two lines.
		EXPECT_EQ(text.substr(0, text.find("\x1b[90m", 1)), c.expected);
	}
}

TEST_F(ConsoleSink, ControlBytesOfATextAreWrittenEscapedInEitherMode)
{
	for (const bool colours : {false, true}) {
		SCOPED_TRACE(colours ? "coloured" : "plain");
		log_console_colorizedOutput(colours);
		CStdoutCapture out;
		// ESC and BEL must come out as readable "\x1b" and "\x07", while the sink's own colour
		// codes stay real escapes. The number makes the two passes differ, so the second is no
		// repeat.
		log_frontend_record(L_NOTICE, "", "\x1b]0;owned\x07 title %d", int(colours));
		const std::string text = MaskTime(out.Finish());
		EXPECT_EQ(text, std::string(colours ? "\x1b[90m[T] \x1b[39m" : "[T] ") + "\\x1b]0;owned\\x07 title " +
		                    std::to_string(int(colours)) + "\n");
	}
}

TEST_F(ConsoleSink, FramePrefixShowsTheCurrentFrameWhileSet)
{
	int frame = 42;
	CStdoutCapture out;
	log_framePrefixer_setFrameNumReference(&frame);
	LOG("frame o1");
	// The sink holds the address, not the value, so the new number shows without another call.
	// Frames are padded with zeros to seven digits.
	frame = 1234567;
	LOG("frame o2");
	log_framePrefixer_setFrameNumReference(nullptr);
	LOG("frame o3");

	EXPECT_EQ(MaskTime(out.Finish()), "[T][f=0000042] frame o1\n[T][f=1234567] frame o2\n[T] frame o3\n");
}

TEST(FramePrefixer, ReturnsTheFullLengthAndNeverOverrunsTheBuffer)
{
	char prefix[128];
	EXPECT_EQ(log_framePrefixer_createPrefix(prefix, sizeof(prefix)), 20);
	EXPECT_EQ(MaskTime(prefix), "[T] ") << prefix;

	char small[8] = "xxxxxxx";
	// The result is the full length of 20, as with snprintf, although size 4 has room for just
	// "[t=" and the terminator. The untouched x at index 5 shows that nothing was written past the
	// given size.
	EXPECT_EQ(log_framePrefixer_createPrefix(small, 4), 20);
	EXPECT_STREQ(small, "[t=");
	EXPECT_EQ(small[5], 'x');
}
} // namespace
