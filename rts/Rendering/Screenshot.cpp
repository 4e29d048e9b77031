#include "Rendering/Screenshot.h"

#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Textures/Bitmap.h"
#include "System/Config/ConfigVariable.h"
#include "System/Exceptions.h"
#include "System/FileSystem/DataDirsAccess.h"
#include "System/FileSystem/FileSystem.h"
#include "System/Threading/ThreadPool.h"
#include "System/TimeUtil.h"

#include <chrono>
#include <cstring>
#include <future>
#include <vector>

CONFIG(int, ScreenshotCounter)
    .defaultValue(0)
    .description("Deprecated, does nothing, but not marked as such to keep compatibility with older engine versions");

namespace {
/// The last save; a later screenshot waits for it and takes over its failure,
/// or its pixel buffer: a fresh buffer of a window's size costs the frame as much
/// in page faults as the read-back itself.
std::future<std::vector<std::uint8_t>> pendingSave;
std::vector<std::uint8_t> recycledPixels;

struct SSaveJob {
	std::vector<std::uint8_t> pixels;
	std::string fileName;
	std::uint32_t quality = 80;
	int width = 0;
	int height = 0;

	std::vector<std::uint8_t> operator()()
	{
		// GL reads the bottom row first, and the bitmap's save puts the last row on
		// top: the window comes out upright as read.
		const CBitmap bitmap(pixels.data(), width, height, 4);
		if (!bitmap.Save(fileName, true, true, quality))
			throw content_error("screenshot \"" + fileName + "\" could not be written");
		return std::move(pixels);
	}
};

std::int64_t UnixNanoSecsNow()
{
	const auto now = std::chrono::system_clock::now().time_since_epoch();
	return std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
}
} // namespace

void WaitForScreenshotSave()
{
	if (!pendingSave.valid())
		return;
	std::future<std::vector<std::uint8_t>> previous = std::move(pendingSave);
	recycledPixels = previous.get();
}

std::string ScreenshotFileName(const std::string& extension, std::int64_t unixNanoSecs)
{
	return "screenshots/screen_" + CTimeUtil::FormatTimeStr(unixNanoSecs, true) + "." + extension;
}

void TakeScreenshot(std::string extension, std::uint32_t quality)
{
	if (extension.empty())
		extension = "png";
	// The directory the bitmap writes into, not one below the working directory.
	const std::string dir = dataDirsAccess.LocateDir("screenshots", DataDirsAccess::LOCATE_WRITE);
	if (!FileSystem::CreateDirectory(dir))
		return;
	WaitForScreenshotSave();

	const int winWidth = globalRendering->winSizeX;
	const int w = (winWidth % 4 == 0) ? winWidth : winWidth + 4 - winWidth % 4;
	const int h = globalRendering->winSizeY;
	SSaveJob job;
	job.fileName = ScreenshotFileName(extension, UnixNanoSecsNow());
	job.quality = quality;
	job.width = w;
	job.height = h;
	job.pixels = std::move(recycledPixels);
	job.pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);

	// An unpadded window keeps the default row length, the driver's fast path.
	if (w == winWidth) {
		glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, job.pixels.data());
	} else {
		// Reading the padded width would copy pixels from outside the window (or
		// garbage); the window's own columns land in rows of the padded width,
		// and the padding stays black.
		const std::size_t rowBytes = static_cast<std::size_t>(w) * 4;
		const std::size_t padBytes = static_cast<std::size_t>(w - winWidth) * 4;
		for (int y = 0; y < h; y++)
			std::memset(job.pixels.data() + std::size_t(y) * rowBytes + (rowBytes - padBytes), 0, padBytes);
		GLint rowLength = 0;
		glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
		glPixelStorei(GL_PACK_ROW_LENGTH, w);
		glReadPixels(0, 0, winWidth, h, GL_RGBA, GL_UNSIGNED_BYTE, job.pixels.data());
		glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
	}

	pendingSave = ThreadPool::SubmitAsync(std::move(job));
}
