/*
 * Drives the capture interface of a build that cannot record: a start request returns true yet
 * leaves `capturing` false and logs three warnings, and a stop request returns false.
 */
#include "Game/IVideoCapturing.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(VideoCapturing, ThisBuildOnlySaysItCannotCapture)
{
	CLogCapture log;
	EXPECT_FALSE(IVideoCapturing::GetInstance()->IsCapturingSupported());
	EXPECT_TRUE(IVideoCapturing::SetCapturing(true));
	EXPECT_TRUE(IVideoCapturing::SetCapturing(true)) << "capture never starts, so every request is passed on";
	EXPECT_FALSE(IVideoCapturing::GetInstance()->capturing);
	EXPECT_FALSE(IVideoCapturing::SetCapturing(false));
	IVideoCapturing::FreeInstance();

	const std::vector<std::string> once = {
	    "Warning: Creating a video is not supported by this engine build.",
	    "Warning: (requires: OS=Win32 / Compiler=MinGW / \"#define AVI_CAPTURING\")",
	    "Warning: Please use an external frame-grabbing/-capturing application.",
	};
	// Two start requests give the three warnings twice, six lines in order; the support query and
	// the stop request must add none.
	std::vector<std::string> twice = once;
	twice.insert(twice.end(), once.begin(), once.end());
	EXPECT_EQ(log.Texts(), twice);
}
