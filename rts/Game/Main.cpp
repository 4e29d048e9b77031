// Process entry: hands the arguments to Run, which owns the whole program.
// Built twice: as the windowed program and, with TARNEL_HEADLESS, as the
// headless one, which says so before anything reads the settings and runs
// without a window.
#include "Game/Run.h"
#include "System/GameVersion/TarnelVersion.h"

#ifndef TARNEL_HEADLESS
#include "Game/WindowedAppGraphics.h"
#endif

int main(int argc, char** argv)
{
#ifdef TARNEL_HEADLESS
	TarnelVersion::SetHeadless();
	return Run(argc, argv, std::make_unique<HeadlessAppGraphics>());
#else
	return Run(argc, argv, std::make_unique<WindowedAppGraphics>());
#endif
}
