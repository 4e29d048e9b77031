// The application object: reads the command line, runs the listing commands
// that end the process before any window exists, and brings the file system
// up.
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
	/// The constructor's work: flags, commands and the early start-up.
	void Start(int argc, char** argv);
	void ParseCmdLine(int argc, char** argv);
	/// The command flags in their order of precedence; the first one given ends the process.
	static void RunCommands();
	/// Brings the file system up on the "vfsi" thread and waits for it; false
	/// when that failed (the failure is then recorded as the thread's error).
	static bool InitFileSystem();

	std::string inputArgument;
	/// Console logging works from the object's first line on.
	ConsoleSinkRegistrator consoleSink;
};
