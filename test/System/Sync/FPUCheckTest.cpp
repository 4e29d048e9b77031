/*
 * Checks that good_fpu_init and good_fpu_control_registers put the MXCSR into one deterministic
 * mode: a test loads a chosen register value, makes the call and reads the register back. That
 * register is the state the fixture's tests share, so it is saved before and restored after each
 * one. Log output is observed through a CLogCapture, which has to exist before the call it
 * watches. The last test leaves the register alone and compares the reported processor feature
 * bits with the flags the kernel lists.
 */
#include "System/Sync/FPUCheck.h"
#include "System/Log/Level.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {
constexpr uint32_t DefaultMxcsr = 0x1F80; // every exception masked, round to nearest
constexpr uint32_t RoundTowardZero = 3u << 13;
constexpr uint32_t RoundUp = 2u << 13;
constexpr uint32_t FlushToZero = 1u << 15;
constexpr uint32_t DenormalsAreZero = 1u << 6;
constexpr uint32_t InvalidFlag = 1u << 0;

/// Restores the thread's MXCSR after each test.
class FPUCheck : public testing::Test {
protected:
	void SetUp() override { saved = _mm_getcsr(); }
	void TearDown() override { _mm_setcsr(saved); }

	/// A product whose exact result is subnormal: zero when results are flushed.
	static float SubnormalProduct()
	{
		// volatile makes the multiplication happen at run time under the current MXCSR instead of
		// being folded at compile time. The result, about 1e-40, lies below the smallest normal
		// float of about 1.18e-38.
		volatile float a = 1e-20f;
		volatile float b = 1e-20f;
		return a * b;
	}

	uint32_t saved = 0;
};

std::set<std::string> CpuinfoFlags()
{
	std::ifstream in("/proc/cpuinfo");
	for (std::string line; std::getline(in, line);) {
		// Only the first flags line is used, the one of the first processor listed. If the file is
		// absent or has no such line, the set stays empty and the caller skips its test.
		if (line.rfind("flags", 0) != 0)
			continue;
		std::istringstream words(line.substr(line.find(':') + 1));
		std::set<std::string> flags;
		for (std::string w; words >> w;)
			flags.insert(w);
		return flags;
	}
	return {};
}
} // namespace

TEST_F(FPUCheck, InitSetsDeterministicModeAndKeepsOtherBits)
{
	struct Case {
		uint32_t before;
		const char* why;
	};
	const Case cases[] = {
	    {DefaultMxcsr, "already deterministic"},
	    {DefaultMxcsr | RoundTowardZero, "rounding toward zero"},
	    {DefaultMxcsr | RoundUp, "rounding up"},
	    {DefaultMxcsr | FlushToZero, "flush-to-zero"},
	    {DefaultMxcsr | DenormalsAreZero, "denormals-are-zero"},
	    {DefaultMxcsr | RoundTowardZero | FlushToZero | DenormalsAreZero | InvalidFlag, "all, with a sticky flag"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		_mm_setcsr(c.before);
		good_fpu_init();
		// RoundTowardZero sets both bits of the rounding field, so clearing it removes RoundUp as
		// well. In the last case 0xFFC1 becomes 0x1F81: the sticky flag survives. The register is
		// compared before SubnormalProduct runs, because that multiplication can raise sticky
		// flags itself.
		EXPECT_EQ(_mm_getcsr(), c.before & ~(RoundTowardZero | FlushToZero | DenormalsAreZero));
		EXPECT_NE(SubnormalProduct(), 0.0f) << "subnormal results are kept";
	}
}

TEST_F(FPUCheck, InitLogsTheSseModeAndTheRegisterBeforeTheChange)
{
	// 0x1F80 with bit 15 added is 0x9F80, so the last expected log line can only come from a read
	// made before the correction.
	_mm_setcsr(DefaultMxcsr | FlushToZero);
	CLogCapture capture;
	good_fpu_init();
	const std::vector<std::string> expected = {
	    "[good_fpu_init][STREFLOP_SSE]",
	    "\tSSE: available (mandatory on x86-64)",
	    "\tStreflop SSE mode, MXCSR verification active",
	    "\tMXCSR: 0x00009F80",
	};
	EXPECT_EQ(capture.Texts(), expected);
}

TEST_F(FPUCheck, FlushToZeroReallyChangesResults)
{
	// Guards the test above: without the mode change the product would be lost.
	_mm_setcsr(DefaultMxcsr | FlushToZero);
	EXPECT_EQ(SubnormalProduct(), 0.0f);
}

TEST_F(FPUCheck, CheckpointReportsAndRestoresAChangedMode)
{
	_mm_setcsr(DefaultMxcsr);
	EXPECT_EQ(good_fpu_control_registers("Init"), DefaultMxcsr);
	EXPECT_EQ(_mm_getcsr(), DefaultMxcsr);

	// Capturing starts after the "Init" call, so the emptiness check covers the second call alone.
	CLogCapture capture;
	good_fpu_control_registers("CGame::Update");
	EXPECT_TRUE(capture.Texts().empty()) << "a sound mode is not reported";

	_mm_setcsr(DefaultMxcsr | FlushToZero | RoundUp);
	EXPECT_EQ(good_fpu_control_registers("CGame::SimFrame"), DefaultMxcsr | FlushToZero | RoundUp)
	    << "the value found is returned";
	EXPECT_EQ(_mm_getcsr(), DefaultMxcsr) << "and the deterministic mode is back";
	const std::vector<SCapturedRecord> records = capture.Records();
	ASSERT_EQ(records.size(), 1u);
	EXPECT_EQ(records[0].level, LOG_LEVEL_WARNING);
	EXPECT_NE(records[0].text.find("\"CGame::SimFrame\""), std::string::npos) << records[0].text;
	EXPECT_NE(records[0].text.find("MXCSR 0x0000DF80"), std::string::npos) << records[0].text;
}

TEST(FPUCheckCpuid, FeatureBitsMatchCpuinfo)
{
	const std::set<std::string> flags = CpuinfoFlags();
	if (flags.empty())
		GTEST_SKIP() << "no /proc/cpuinfo flags here";

	struct Case {
		int bit;
		const char* flag;
	};
	// Only the standard-leaf features: kernels and hypervisors may hide extended ones from the flags
	// while the instruction still reports them.
	const Case cases[] = {{0, "sse4_2"}, {1, "sse4_1"}, {2, "ssse3"}, {3, "pni"}, {4, "sse2"}, {5, "sse"}, {6, "mmx"}};
	// Bit 0 is the lowest bit of the result; the shift below brings the tested bit down to that
	// place.
	const uint32_t bits = tarnelproc::GetProcSSEBits();
	for (const Case& c : cases) {
		SCOPED_TRACE(c.flag);
		EXPECT_EQ(((bits >> c.bit) & 1u) != 0, flags.count(c.flag) != 0);
	}
	EXPECT_EQ(bits >> 10, 0u);
	EXPECT_GE(tarnelproc::GetProcMaxStandardLevel(), 1u);
	EXPECT_GT(tarnelproc::GetProcMaxExtendedLevel(), 0x80000000u);
}
