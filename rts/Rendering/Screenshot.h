// Screenshots: the window's pixels read back on the render thread and turned
// into an image file named after the current UTC time in the background, one
// save in flight at a time. The pending save is process-wide and touched only
// by the render thread; the save task owns its pixels. Unsynced.
#pragma once

#include <cstdint>
#include <string>

/// Saves the window as "screenshots/screen_<UTC time>.<extension>" ("png" when
/// empty) in the writable data directory. Waits for the previous save and
/// rethrows what made it fail.
void TakeScreenshot(std::string extension, std::uint32_t quality = 80);

/// Blocks until the last save is written; rethrows what made it fail.
void WaitForScreenshotSave();

/// The file name of a screenshot taken unixNanoSecs after the epoch.
std::string ScreenshotFileName(const std::string& extension, std::int64_t unixNanoSecs);
