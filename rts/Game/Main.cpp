// Process entry: hands the arguments to Run, which owns the whole program.
// Built twice: as the windowed program and, with TARNEL_HEADLESS, as the
// headless one, which says so before anything reads the settings.
#include "Game/Run.h"
#include "System/GameVersion/TarnelVersion.h"

int main(int argc, char** argv)
{
#ifdef TARNEL_HEADLESS
	TarnelVersion::SetHeadless();
#endif
	return Run(argc, argv);
}
