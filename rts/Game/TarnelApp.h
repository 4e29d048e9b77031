// The application object: reads the command line, runs the listing commands
// that end the process before any window exists, and prepares the start-up.
// Exactly one lives on the stack of Run, on the main thread. Unsynced.
#pragma once

#include "System/Log/ConsoleSink.h"

#include <string>

class TarnelApp {
public:
	/// Reads the command line; a command flag prints its output and ends the process.
	TarnelApp(int argc, char** argv);
	~TarnelApp();
	TarnelApp(const TarnelApp&) = delete;
	TarnelApp& operator=(const TarnelApp&) = delete;

	/// The first positional argument left after flag parsing; empty when there is none.
	const std::string& GetInputArgument() const { return inputArgument; }

private:
	void ParseCmdLine(int argc, char** argv);

	std::string inputArgument;
	/// Console logging works from the object's first line on.
	ConsoleSinkRegistrator consoleSink;
};
