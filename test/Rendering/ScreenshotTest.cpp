// Screenshots on Mesa's software renderer into a temporary writable data
// directory: the file name from the clock, the padded width with zero padding,
// the window upright in the file, saves with and without pool workers, and a
// failed save raised by the next call.
#include "Rendering/Screenshot.h"

#include "GL/GLTestFixture.h"
#include "Rendering/Textures/TexturesTestEnv.h"
#include "System/Exceptions.h"
#include "System/FileSystem/ScopedDataDirs.h"
#include "System/Threading/ThreadPool.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {
std::vector<std::filesystem::path> Screenshots(const std::string& dataDir)
{
	std::vector<std::filesystem::path> files;
	const std::filesystem::path dir = std::filesystem::path(dataDir) / "screenshots";
	if (!std::filesystem::exists(dir))
		return files;
	for (const auto& entry : std::filesystem::directory_iterator(dir))
		files.push_back(entry.path());
	std::sort(files.begin(), files.end());
	return files;
}

/// Blue everywhere, red over the top eight rows.
void DrawWindow()
{
	glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
	glClear(GL_COLOR_BUFFER_BIT);
	glEnable(GL_SCISSOR_TEST);
	glScissor(0, 56, 64, 8);
	glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
	glClear(GL_COLOR_BUFFER_BIT);
	glDisable(GL_SCISSOR_TEST);
}
} // namespace

class ScreenshotTest : public RealGLTest {
protected:
	void SetUp() override
	{
		RealGLTest::SetUp();
		globalRendering->winSizeX = 62;
		globalRendering->winSizeY = 64;
		DrawWindow();
	}
	void TearDown() override { ThreadPool::SetThreadCount(1); }

	ScopedTexPool pool;
	CScopedDataDirs dirs{1};
};

TEST(ScreenshotFileName, FollowsTheUTCClock)
{
	// 2024-05-01 14:03:07.250 UTC.
	EXPECT_EQ(ScreenshotFileName("png", 1714572187250000000LL), "screenshots/screen_2024-05-01_14-03-07-250.png");
}

TEST_F(ScreenshotTest, TheFileShowsTheWindowUprightWithZeroPadding)
{
	TakeScreenshot("");
	const auto files = Screenshots(dirs.Dir(0));
	ASSERT_EQ(files.size(), 1u) << "without workers the file exists on return";
	EXPECT_EQ(files[0].extension(), ".png");
	int w = 0, h = 0, ch = 0;
	const std::vector<std::uint8_t> px = DecodeImageFile(files[0].string(), w, h, ch);
	ASSERT_EQ(w, 64) << "62 rounded up to a multiple of 4";
	ASSERT_EQ(h, 64);
	const auto at = [&](int x, int y) {
		const std::size_t i = (std::size_t(y) * 64 + std::size_t(x)) * 4;
		return std::array<int, 3>{px[i], px[i + 1], px[i + 2]};
	};
	EXPECT_EQ(at(10, 0), (std::array<int, 3>{255, 0, 0})) << "the window's top row on top";
	EXPECT_EQ(at(10, 63), (std::array<int, 3>{0, 0, 255}));
	EXPECT_EQ(at(61, 30), (std::array<int, 3>{0, 0, 255}));
	EXPECT_EQ(at(62, 30), (std::array<int, 3>{0, 0, 0})) << "padding columns are not read from outside the window";
	EXPECT_EQ(at(63, 0), (std::array<int, 3>{0, 0, 0}));
}

TEST_F(ScreenshotTest, SavesOnWorkersOneAfterAnother)
{
	ThreadPool::SetThreadCount(2);
	TakeScreenshot("png");
	TakeScreenshot("bmp");
	TakeScreenshot("png");
	// The next call waits for the save before it.
	ThreadPool::SetThreadCount(1);
	TakeScreenshot("tga");
	const auto files = Screenshots(dirs.Dir(0));
	EXPECT_GE(files.size(), 3u) << "names differ by the millisecond at least between formats";
	for (const auto& f : files)
		EXPECT_GT(std::filesystem::file_size(f), 0u) << f;
}

TEST_F(ScreenshotTest, AFailedSaveIsRaisedByTheNextCall)
{
	// An extension no encoder takes.
	TakeScreenshot("nosuchformat");
	EXPECT_THROW(TakeScreenshot("png"), content_error);
	EXPECT_NO_THROW(TakeScreenshot("png")) << "the failure is raised once";
}
