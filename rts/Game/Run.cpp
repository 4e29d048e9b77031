#include "Game/Run.h"

#include "Game/TarnelApp.h"

#include <clocale>

int Run(int argc, char** argv)
{
	// Settings, listings and every number text rely on the C formats.
	std::setlocale(LC_ALL, "C");

	// TODO(#2): name the main thread and log its affinity once the thread helpers exist.
	const TarnelApp app(argc, argv);
	return 0;
}
