// The windowed program's clipboard reader: SDL's clipboard text read back
// through CClipboard (the test runs under a virtual display, see CMakeLists.txt;
// without a display it is skipped).
#include "System/Platform/Clipboard.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>

namespace {
class ClipboardTest : public testing::Test {
protected:
	void SetUp() override
	{
		if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
			GTEST_SKIP() << "no display: " << SDL_GetError();
		// without a window system SDL keeps the text itself, which would test nothing
		const char* driver = SDL_GetCurrentVideoDriver();
		if (driver == nullptr || std::string(driver) != "x11")
			GTEST_SKIP() << "no X display";
		// X11 serves the clipboard through a window of the program's own
		window = SDL_CreateWindow("clipboard", 0, 0, 16, 16, SDL_WINDOW_HIDDEN);
		ASSERT_NE(window, nullptr) << SDL_GetError();
	}
	void TearDown() override
	{
		if (window != nullptr)
			SDL_DestroyWindow(window);
		SDL_QuitSubSystem(SDL_INIT_VIDEO);
	}
	SDL_Window* window = nullptr;
};
} // namespace

TEST_F(ClipboardTest, TextSetThroughTheWindowSystemReadsBack)
{
	const struct {
		const char* text;
		const char* why;
	} cases[] = {
	    {"paste me", "plain text"},
	    {"zwei Zeilen\nmit \xc3\xbc", "a newline and UTF-8 survive"},
	    {"", "an empty clipboard gives an empty text"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		ASSERT_EQ(SDL_SetClipboardText(c.text), 0) << SDL_GetError();
		EXPECT_EQ(CClipboard().GetContents(), c.text);
	}
}
