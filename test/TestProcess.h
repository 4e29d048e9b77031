// The one way tests run other processes: programs and shell command lines
// with their output captured, and forked children that run a piece of the
// test itself. Callers wait for their children; nothing is left running.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct SProcessResult {
	/// The process ended through exit (not through a signal, and it started).
	bool exited = false;
	/// The exit status when it exited, else -1.
	int exitCode = -1;
	/// The signal that ended it, else 0.
	int signal = 0;
	/// What it wrote to its standard output (and standard error when merged).
	std::string output;
};

struct SProcessOptions {
	enum class EStderr { Inherit, Merge, Discard };
	/// The program to start when it is not argv[0].
	std::string program;
	/// Working directory of the child; empty keeps this process's.
	std::string dir;
	/// Changes to this process's environment: "NAME=value" sets, a bare "NAME" removes.
	std::vector<std::string> env;
	EStderr stderrTo = EStderr::Inherit;
	/// Standard output is a pseudo-terminal instead of a pipe.
	bool terminal = false;
	/// Seconds after which the child is killed (SIGKILL) should it still run; 0 waits for ever.
	double timeoutSeconds = 0;
	/// Called with each line of output as it comes (without its line feed); a result
	/// other than 0 is a signal sent to the child at once.
	std::function<int(const std::string& line)> onLine;
};

/// Runs the program (a path, or a name searched along PATH) with argv and waits for it.
SProcessResult RunProgram(const std::vector<std::string>& argv, const SProcessOptions& options = {});
/// Runs a shell command line in dir, standard error discarded; only test-made paths go into it.
SProcessResult RunCommand(const std::string& dir, const std::string& command);
/// Whether a program of that name is on PATH (or that path is executable).
bool HaveTool(const std::string& tool);

/// A forked copy of this process running body; body's result is the child's exit status.
/// The child never returns into the test. The destructor kills and reaps a child not waited for.
class CChildProcess {
public:
	explicit CChildProcess(const std::function<int()>& body);
	~CChildProcess();
	CChildProcess(const CChildProcess&) = delete;
	CChildProcess& operator=(const CChildProcess&) = delete;

	/// -1 when the fork failed.
	pid_t Pid() const { return pid; }
	/// Waits for the child to end.
	SProcessResult Wait();
	/// The child's result once it has ended, without waiting; empty while it runs.
	std::optional<SProcessResult> TryWait();

private:
	pid_t pid = -1;
};

/// Runs body in a forked child and waits for it.
SProcessResult RunInChild(const std::function<int()>& body);
