// The application object: reads the command line, runs the listing commands
// that end the process before any window exists, and prepares the start-up.
// Exactly one lives on the stack of Run, on the main thread. Unsynced.
#pragma once

#include <string>

class TarnelApp {
public:
	/// Reads the command line; a command flag prints its output and ends the process.
	TarnelApp(int argc, char** argv);

	/// The first positional argument left after flag parsing; empty when there is none.
	const std::string& GetInputArgument() const { return inputArgument; }

private:
	void ParseCmdLine(int argc, char** argv);

	std::string inputArgument;
};

namespace TarnelAppDetail {
/// Console colours need a terminal on standard output and no opt-out by flag or environment.
bool WantsColorizedConsole(bool nocolorFlag, bool noColorEnvSet, bool stdoutIsTerminal);
} // namespace TarnelAppDetail
