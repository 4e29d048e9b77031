// The whole path on Mesa's software renderer: SDL's offscreen video driver for
// the window, surfaceless EGL for the context, and the window presenter.
#include "Rendering/GlobalRendering.h"

#include "Rendering/GL/FramePresenter.h"
#include "Rendering/GlobalRenderingInfo.h"
#include "RenderingTestEnv.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(RealFrame, ClearedColourIsReadBackIntoTheWindow)
{
	setenv("SDL_VIDEODRIVER", "offscreen", 1);
	ScopedConfig config("Fullscreen = 0\nXResolutionWindowed = 640\nYResolutionWindowed = 480\nWindowPosY = 0\n");
	ScopedErrorBox boxes;
	CLogCapture log;
	globalRenderingInfo = GlobalRenderingInfo{};

	CGlobalRendering::InitStatic();
	CGlobalRendering& gr = *globalRendering;
	ASSERT_TRUE(gr.CreateWindowAndContext("Quenor test")) << log.AllText();
	gr.PostInit();
	gr.UpdateGLConfigs();
	gr.UpdateGLGeometry();
	gr.InitGLState();
	EXPECT_EQ(gr.winSizeX, 640);
	EXPECT_EQ(gr.winSizeY, 480);
	EXPECT_EQ(gr.viewSizeX, 640);
	EXPECT_TRUE(gr.haveMesa);
	EXPECT_EQ(globalRenderingInfo.glVersionNum, 45);
	EXPECT_NE(log.AllText().find("\tGPU memory  : unknown\n"), std::string::npos);

	glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
	glClear(GL_COLOR_BUFFER_BIT);
	// A white band along the top edge: it must come out at the window's top.
	glEnable(GL_SCISSOR_TEST);
	glScissor(0, 470, 640, 10);
	glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
	glClear(GL_COLOR_BUFFER_BIT);
	glDisable(GL_SCISSOR_TEST);
	gr.SwapBuffers(true, false);

	SDL_Surface* surface = SDL_GetWindowSurface(gr.sdlWindow);
	ASSERT_NE(surface, nullptr);
	ASSERT_EQ(surface->w, 640);
	const auto* px = static_cast<const std::uint8_t*>(surface->pixels) + surface->pitch * 240 + 4 * 320;
	EXPECT_NEAR(px[0], 191, 1) << "blue";
	EXPECT_NEAR(px[1], 128, 1) << "green";
	EXPECT_NEAR(px[2], 64, 1) << "red";
	const auto* top = static_cast<const std::uint8_t*>(surface->pixels);
	EXPECT_EQ(top[0] + top[1] + top[2], 3 * 255) << "the top row is white";
	EXPECT_TRUE(ScopedErrorBox::Boxes().empty());

	CGlobalRendering::KillStatic();
	GLPresent::SetPresenter(nullptr);
	unsetenv("SDL_VIDEODRIVER");
}
