// Captures what the log writes to standard error during a scope, for tests
// that check log lines. Main thread only; one capture at a time.
#pragma once

#include "System/Log/ILog.h"

#include <gtest/gtest.h>

#include <string>

class StderrCapture {
public:
	StderrCapture() { testing::internal::CaptureStderr(); }
	~StderrCapture()
	{
		if (!taken)
			testing::internal::GetCapturedStderr();
	}
	StderrCapture(const StderrCapture&) = delete;
	StderrCapture& operator=(const StderrCapture&) = delete;

	/// Ends the capture and returns everything written.
	std::string Take()
	{
		log_frontend_cleanup();
		taken = true;
		return testing::internal::GetCapturedStderr();
	}

private:
	bool taken = false;
};
