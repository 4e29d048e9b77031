// Presenting one frame on Mesa's software renderer: the read-back of the GL
// surface into the presenter's buffer plus the flipped copy into the window
// surface (SDL's offscreen driver, surfaceless EGL: no display needed).
#include "Rendering/GL/FramePresenter.h"
#include "Rendering/GL/OffscreenEGL.h"
#include "Rendering/GL/SDLWindowPresenter.h"
#include "Rendering/GL/myGL.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {
void BM_PresentFrame(benchmark::State& state)
{
	const int w = static_cast<int>(state.range(0));
	const int h = static_cast<int>(state.range(1));
	setenv("SDL_VIDEODRIVER", "offscreen", 1);
	if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
		state.SkipWithError(SDL_GetError());
		return;
	}
	SDL_Window* window = SDL_CreateWindow("bench", 0, 0, w, h, 0);
	auto presenter = std::make_unique<CSDLWindowPresenter>();
	if (window == nullptr || !presenter->Init(window) || !OffscreenEGL::CreateContext({3, 0}, {w, h})) {
		state.SkipWithError("no window, presenter or GL context");
		return;
	}
	GL::LoadFunctions([](const char* name) { return OffscreenEGL::GetProcAddress(name); });
	GLPresent::SetPresenter(std::move(presenter));
	glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
	glClear(GL_COLOR_BUFFER_BIT);
	glFinish();

	for (auto _ : state)
		GLPresent::SwapBuffers();
	state.SetBytesProcessed(state.iterations() * std::int64_t(w) * h * 4);

	GLPresent::SetPresenter(nullptr);
	OffscreenEGL::DestroyContext(false);
	GL::UnloadFunctions();
	SDL_DestroyWindow(window);
	SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_PresentFrame)->Args({1920, 1080})->Args({1280, 720})->Unit(benchmark::kMillisecond);
} // namespace
