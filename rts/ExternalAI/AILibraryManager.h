// The installed AI interfaces and skirmish AIs as the command-line listings
// print them. No AI library can be installed yet, so both tables are empty.
// Main thread only; needs the data directories and settings. Unsynced.
#pragma once

#include <cstdio>

class AILibraryManager {
public:
	static void OutputAIInterfacesInfo() { std::puts("Available AI Interfaces: none"); }
	static void OutputSkirmishAIInfo() { std::puts("Available Skirmish AIs: none"); }
};
