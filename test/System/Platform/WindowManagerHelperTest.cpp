// The window icon on a real window system: what the window manager reads back
// from the window's icon property (through xprop), the bitmaps refused, an icon
// set from another thread, an icon replaced and one removed. The program runs under a virtual
// display (see CMakeLists.txt); without an X display its cases are skipped.
#include "Rendering/Window/WindowManagerHelper.h"

#include "Rendering/GlobalRendering.h"
#include "Rendering/Textures/Bitmap.h"
#include "System/Config/ConfigHandler.h"
#include "System/Log/LogCapture.h"
#include "System/Threading/Threading.h"
#include "TestTempDir.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {
/// A bitmap of one colour: red, green, blue and alpha as far as it has channels.
CBitmap Solid(int size, int channels)
{
	const std::uint8_t rgba[4] = {0x11, 0x22, 0x33, 0xFF};
	std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * size * channels);
	for (std::size_t i = 0; i < pixels.size(); ++i)
		pixels[i] = rgba[i % channels];
	return CBitmap(pixels.data(), size, size, channels);
}

class WindowManagerHelperTest : public testing::Test {
protected:
	void SetUp() override
	{
		if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
			GTEST_SKIP() << "no display: " << SDL_GetError();
		const char* driver = SDL_GetCurrentVideoDriver();
		if (driver == nullptr || std::string(driver) != "x11") {
			SDL_QuitSubSystem(SDL_INIT_VIDEO);
			GTEST_SKIP() << "no X display";
		}
		Threading::SetMainThread();
		ConfigHandler::InstantiateWithLocations({dir.Path("tarnelsettings.cfg")}, false);
		CBitmap::InitPool(16);
		CGlobalRendering::InitStatic();
		// xprop finds the window by its title
		title = "tarnel-icon-test-" + std::to_string(getpid());
		window = SDL_CreateWindow(title.c_str(), 0, 0, 16, 16, SDL_WINDOW_HIDDEN);
		ASSERT_NE(window, nullptr) << SDL_GetError();
		// the helper sets the icon of the application's window
		globalRendering->sdlWindow = window;
	}
	void TearDown() override
	{
		if (window == nullptr)
			return;
		WindowManagerHelper::SetIconSurface(window, nullptr);
		// the window is the test's, not the renderer's: it is not torn down as one
		globalRendering->sdlWindow = nullptr;
		SDL_DestroyWindow(window);
		CGlobalRendering::KillStatic();
		CBitmap::KillPool();
		ConfigHandler::Deallocate();
	}

	/// The window's icon property as the window manager reads it: width, height, then
	/// ARGB pixels; empty when the window has no icon.
	std::vector<std::uint32_t> IconProperty() const
	{
		const std::string command =
		    "xprop -name " + title + " -notype -f _NET_WM_ICON 32c '=$0+' _NET_WM_ICON 2>/dev/null";
		FILE* pipe = popen(command.c_str(), "r");
		if (pipe == nullptr)
			return {};
		std::string text;
		char buffer[4096];
		for (std::size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
			text.append(buffer, n);
		pclose(pipe);
		std::vector<std::uint32_t> values;
		const std::size_t eq = text.find('=');
		if (eq == std::string::npos)
			return values;
		for (std::size_t pos = eq + 1; pos < text.size();) {
			char* end = nullptr;
			const unsigned long value = std::strtoul(text.c_str() + pos, &end, 0);
			if (end == text.c_str() + pos)
				break;
			values.push_back(static_cast<std::uint32_t>(value));
			pos = static_cast<std::size_t>(end - text.c_str());
			while (pos < text.size() && (text[pos] == ',' || text[pos] == ' '))
				++pos;
		}
		return values;
	}

	CTempDir dir;
	CLogCapture log;
	std::string title;
	SDL_Window* window = nullptr;
};

constexpr std::uint32_t SolidArgb = 0xFF112233u;
const char* const FormatWarning =
    "[WindowManager::SetIcon] icon-format has to be RGB or RGBA, and 32x32 pixels on Windows";
} // namespace

TEST_F(WindowManagerHelperTest, AcceptedIconsReachTheWindowWithTheirPixels)
{
	const struct {
		int size;
		int channels;
		bool force;
		const char* why;
	} cases[] = {
	    {32, 4, false, "RGBA at the plain size"},
	    {32, 3, false, "RGB at the plain size, opaque"},
	    {64, 4, true, "another size with force"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		CBitmap icon = Solid(c.size, c.channels);
		WindowManagerHelper::SetIcon(&icon, c.force);
		const std::vector<std::uint32_t> property = IconProperty();
		ASSERT_EQ(property.size(), 2u + static_cast<std::size_t>(c.size) * c.size);
		EXPECT_EQ(property[0], static_cast<std::uint32_t>(c.size));
		EXPECT_EQ(property[1], static_cast<std::uint32_t>(c.size));
		EXPECT_EQ(property[2], SolidArgb);
		EXPECT_EQ(property.back(), SolidArgb);
	}
	EXPECT_EQ(log.AllText().find(FormatWarning), std::string::npos);
}

TEST_F(WindowManagerHelperTest, RefusedIconsWarnAndLeaveTheIconAsItWas)
{
	CBitmap first = Solid(32, 4);
	WindowManagerHelper::SetIcon(&first, false);
	const std::vector<std::uint32_t> before = IconProperty();
	ASSERT_EQ(before.size(), 2u + 32u * 32u);

	const struct {
		int size;
		int channels;
		bool force;
		const char* why;
	} cases[] = {
	    {64, 4, false, "another size without force"},
	    {32, 1, false, "one channel"},
	    {32, 1, true, "one channel, even with force"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		CLogCapture caseLog;
		CBitmap icon = Solid(c.size, c.channels);
		WindowManagerHelper::SetIcon(&icon, c.force);
		EXPECT_NE(caseLog.AllText().find(FormatWarning), std::string::npos);
		EXPECT_EQ(IconProperty(), before);
	}
}

TEST_F(WindowManagerHelperTest, AnIconFromAnotherThreadAppliesAtTheNextWindowUpdate)
{
	CBitmap icon = Solid(32, 4);
	bool queued = false;
	std::thread worker([&] { queued = WindowManagerHelper::SetIconSurface(window, &icon); });
	worker.join();
	EXPECT_TRUE(queued);
	EXPECT_TRUE(IconProperty().empty()) << "nothing changes before the main thread updates the window";

	globalRendering->UpdateWindow();
	const std::vector<std::uint32_t> property = IconProperty();
	ASSERT_EQ(property.size(), 2u + 32u * 32u);
	EXPECT_EQ(property[2], SolidArgb);
}

TEST_F(WindowManagerHelperTest, NullRemovesTheIconAndAReplacedIconIsTheNewOne)
{
	CBitmap first = Solid(32, 4);
	std::vector<std::uint8_t> otherPixels(32 * 32 * 4, 0x80);
	CBitmap second(otherPixels.data(), 32, 32, 4);
	ASSERT_TRUE(WindowManagerHelper::SetIconSurface(window, &first));
	ASSERT_TRUE(WindowManagerHelper::SetIconSurface(window, &second));
	const std::vector<std::uint32_t> replaced = IconProperty();
	ASSERT_EQ(replaced.size(), 2u + 32u * 32u);
	EXPECT_EQ(replaced[2], 0x80808080u);

	EXPECT_FALSE(WindowManagerHelper::SetIconSurface(window, nullptr));
	EXPECT_TRUE(IconProperty().empty());
	EXPECT_FALSE(WindowManagerHelper::SetIconSurface(window, nullptr)) << "twice is harmless";
	ASSERT_TRUE(WindowManagerHelper::SetIconSurface(window, &first)) << "a later icon starts afresh";
	const std::vector<std::uint32_t> again = IconProperty();
	ASSERT_EQ(again.size(), 2u + 32u * 32u);
	EXPECT_EQ(again[2], SolidArgb);
}
