// Process entry: hands the arguments to Run, which owns the whole program.
// Built twice: as the windowed program, with the window and the game view of
// the drawing library, and, with TARNEL_HEADLESS, as the headless one, which
// runs without a window and with the null game view.
#include "Game/GameView.h"
#include "Game/Run.h"

#ifndef TARNEL_HEADLESS
#include "Game/View/WindowedGameView.h"
#include "Game/WindowedAppGraphics.h"
#include "System/InstalledHooks.h"
#include "System/Sound/ISound.h"
#endif

int main(int argc, char** argv)
{
#ifdef TARNEL_HEADLESS
	return Run(argc, argv, std::make_unique<HeadlessAppGraphics>(), std::make_unique<CNullGameView>());
#else
	InstallHooks(SSoundStartHooks{&ISound::Initialize, &ISound::Shutdown, &ISound::ChangeOutput});
	return Run(argc, argv, std::make_unique<WindowedAppGraphics>(), std::make_unique<CWindowedGameView>());
#endif
}
