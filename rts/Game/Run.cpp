#include "Game/Run.h"

#include "Game/TarnelApp.h"
#include "System/Log/ILog.h"
#include "System/Platform/ThreadAffinity.h"
#include "System/Platform/Threading.h"

#include <clocale>

int Run(int argc, char** argv)
{
	// Settings, listings and every number text rely on the C formats.
	std::setlocale(LC_ALL, "C");

	Threading::DetectCores();
	Threading::SetMainThread();

	LOG_L(L_NOTICE, "%s: thread affinity %x", __func__, Threading::GetAffinity());
	const TarnelApp app(argc, argv);
	// The application may pin the main thread while it starts.
	LOG_L(L_NOTICE, "%s: thread affinity %x", __func__, Threading::GetAffinity());
	return 0;
}
