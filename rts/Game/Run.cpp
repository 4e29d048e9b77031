#include "Game/Run.h"

#include <gflags/gflags.h>

#include <clocale>
#include <string>

int Run(int argc, char** argv)
{
	std::setlocale(LC_ALL, "C");

	gflags::SetUsageMessage(std::string("Usage: ") + argv[0] + " [options] [path_to_script.txt or demo.qdfz]");
	gflags::ParseCommandLineFlags(&argc, &argv, true);
	return 0;
}
