// Process entry: hands the arguments to Run, which owns the whole program.
// Built twice: as the windowed program, with the window and the game view of
// the drawing library, and, with TARNEL_HEADLESS, as the headless one, which
// runs without a window and with the null game view.
#include "Game/GameView.h"
#include "Game/Run.h"

#ifndef TARNEL_HEADLESS
#include "Game/View/WindowedGameView.h"
#include "Game/WindowedAppGraphics.h"
#endif

int main(int argc, char** argv)
{
#ifdef TARNEL_HEADLESS
	return Run(argc, argv, std::make_unique<HeadlessAppGraphics>(), std::make_unique<CNullGameView>());
#else
	auto view = std::make_unique<CWindowedGameView>();
	// The application keeps the view until after the graphics' shutdown, which kills the tier.
	CViewWorld& world = view->World();
	SViewAppTier appTier{[&world](const std::string& title, bool windowFlag, bool fullscreenFlag) {
		                     return world.BuildApp({title, windowFlag, fullscreenFlag});
	                     },
	                     [&world] { world.KillApp(); }};
	return Run(argc, argv, std::make_unique<WindowedAppGraphics>(std::move(appTier)), std::move(view));
#endif
}
