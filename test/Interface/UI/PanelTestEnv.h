// The panel tests' world: the settings over a temporary file, the fonts of the
// font tests (a recording renderer unless a case has a real context), the
// global rendering state with a fixed view, and an empty receiver list
// afterwards. Test thread only.
#pragma once

#include "FontTestEnv.h"
#include "Interface/UI/InputReceiver.h"
#include "Rendering/Fonts/glFont.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/RenderingTestEnv.h"

#include <string>

class PanelTestBase : public FontTestBase {
protected:
	static constexpr int ViewX = 1024;
	static constexpr int ViewY = 768;

	explicit PanelTestBase(const std::string& settings = "") : config(settings)
	{
		CGlobalRendering::InitStatic();
		SetView(ViewX, ViewY);
	}
	~PanelTestBase() override
	{
		smallFont.reset();
		font.reset();
		CGlobalRendering::KillStatic();
		CInputReceiver::CollectGarbage();
	}

	static void SetView(int x, int y)
	{
		globalRendering->viewSizeX = globalRendering->winSizeX = x;
		globalRendering->viewSizeY = globalRendering->winSizeY = y;
		globalRendering->viewPosX = globalRendering->viewPosY = 0;
		globalRendering->pixelX = 1.0f / float(x);
		globalRendering->pixelY = 1.0f / float(y);
	}
	static void LoadFonts()
	{
		smallFont = CglFont::LoadFont("fonts/DejaVuSans.ttf", 14, 2, 25.0f);
		font = CglFont::LoadFont("fonts/DejaVuSans.ttf", 23, 2, 25.0f);
	}
	/// Window pixels (y from the top) of a view fraction point.
	static int PixelX(float fx) { return int(fx * float(globalRendering->viewSizeX) + 0.5f); }
	static int PixelY(float fy) { return int((1.0f - fy) * float(globalRendering->viewSizeY) + 0.5f); }

	ScopedConfig config;
};
