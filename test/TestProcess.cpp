/*
 * Starts programs with posix_spawnp, forks copies of the test process, and turns their wait
 * statuses into SProcessResult values. RunProgram builds the argument and environment arrays, ties
 * the child's output to a pipe or pseudo-terminal, reads until that output closes and only then
 * reaps the child; RunCommand and HaveTool go through it. CChildProcess captures no output and
 * shares just the reaping helpers. Its pid is -1 once there is nothing left to reap, so a
 * collected pid is not signalled or waited for again.
 */
#include "TestProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

extern char** environ;

namespace {
// Drops each inherited entry that a change names, then appends the "NAME=value" changes. With
// {"A=2", "B"}, an inherited "A=1" and "B=x" both go and only "A=2" is added.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes)
{
	std::vector<std::string> env;
	for (char** e = environ; *e != nullptr; ++e) {
		const std::string entry(*e);
		const std::string name = entry.substr(0, entry.find('='));
		const bool changed = std::any_of(changes.begin(), changes.end(), [&](const std::string& c) {
			// rfind at position 0 tests for a prefix; the "=" keeps the name PATH from matching a
			// change to PATH_X.
			return c == name || c.rfind(name + "=", 0) == 0;
		});
		if (!changed)
			env.push_back(entry);
	}
	for (const std::string& c : changes) {
		if (c.find('=') != std::string::npos)
			env.push_back(c);
	}
	return env;
}

// The pointers lead into the strings' own buffers, so texts must stay alive and unchanged while
// they are used. The null at the end terminates the array for the spawn call.
std::vector<char*> Pointers(std::vector<std::string>& texts)
{
	std::vector<char*> pointers;
	for (std::string& t : texts)
		pointers.push_back(t.data());
	pointers.push_back(nullptr);
	return pointers;
}

void ReadUntilClosed(int fd, std::string& out)
{
	char buf[65536];
	// A pseudo-terminal reports EIO instead of end-of-file once the child is gone.
	for (ssize_t n; (n = read(fd, buf, sizeof(buf))) > 0;)
		out.append(buf, static_cast<size_t>(n));
}

/// Reads until the child closes its output, handing complete lines to the options'
/// callback and killing the child once the timeout has passed.
void ReadWatching(int fd, pid_t pid, const SProcessOptions& options, std::string& out)
{
	using Clock = std::chrono::steady_clock;
	const auto deadline = Clock::now() + std::chrono::duration<double>(options.timeoutSeconds);
	// Start of the first line not yet handed to onLine. It outlives each read, so a line split
	// over two reads is passed on once and whole; a last line without a line feed reaches only
	// out.
	size_t lineStart = 0;
	char buf[65536];
	for (;;) {
		int waitMs = -1;
		if (options.timeoutSeconds > 0) {
			const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
			// Kills once: with pid at -1 the following polls wait without a limit for the output
			// to close. The pid > 0 test also matters because kill(-1, ...) addresses every
			// process the caller may signal.
			if (left <= 0 && pid > 0) {
				kill(pid, SIGKILL);
				pid = -1;
			}
			waitMs = static_cast<int>(std::clamp<long long>(left, 0, 1000));
		}
		pollfd watched{fd, POLLIN, 0};
		if (poll(&watched, 1, pid > 0 ? waitMs : -1) == 0)
			continue;
		const ssize_t n = read(fd, buf, sizeof(buf));
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return;
		out.append(buf, static_cast<size_t>(n));
		for (size_t end; options.onLine && (end = out.find('\n', lineStart)) != std::string::npos;
		     lineStart = end + 1) {
			if (const int signal = options.onLine(out.substr(lineStart, end - lineStart)); signal != 0 && pid > 0)
				kill(pid, signal);
		}
	}
}

// An exit with 3 gives exited true, exitCode 3 and signal 0; a death by SIGKILL gives false, -1
// and 9.
void SetStatus(SProcessResult& result, int status)
{
	result.exited = WIFEXITED(status);
	result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
	result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// When waitpid fails for another reason than an interruption, result keeps the values it came
// with.
void Reap(pid_t pid, SProcessResult& result)
{
	int status = 0;
	while (waitpid(pid, &status, 0) < 0) {
		if (errno != EINTR)
			return;
	}
	SetStatus(result, status);
}
} // namespace

SProcessResult RunProgram(const std::vector<std::string>& args, const SProcessOptions& options)
{
	SProcessResult result;
	if (args.empty())
		return result;
	std::vector<std::string> argStrings = args;
	std::vector<char*> argv = Pointers(argStrings);
	std::vector<std::string> envStrings = EnvironmentWith(options.env);
	std::vector<char*> envp = Pointers(envStrings);

	int fds[2] = {-1, -1};
	if (options.terminal ? openpty(&fds[0], &fds[1], nullptr, nullptr, nullptr) != 0 : pipe2(fds, O_CLOEXEC) != 0)
		return result;
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
	if (options.stderrTo == SProcessOptions::EStderr::Merge)
		posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
	else if (options.stderrTo == SProcessOptions::EStderr::Discard)
		posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
	posix_spawn_file_actions_addclose(&actions, fds[0]);
	if (!options.dir.empty())
		posix_spawn_file_actions_addchdir_np(&actions, options.dir.c_str());
	pid_t pid = 0;
	const int spawned = posix_spawnp(&pid, options.program.empty() ? argv[0] : options.program.c_str(), &actions,
	                                 nullptr, argv.data(), envp.data());
	posix_spawn_file_actions_destroy(&actions);
	// The parent's copy of the writing end must go before reading, or the read would not see the
	// end of the output after the child has exited.
	close(fds[1]);
	if (options.onLine || options.timeoutSeconds > 0)
		ReadWatching(fds[0], spawned == 0 ? pid : -1, options, result.output);
	else
		ReadUntilClosed(fds[0], result.output);
	close(fds[0]);
	// Reaping comes after reading: a child blocked on a full pipe would not exit while the parent
	// waited for it.
	if (spawned == 0)
		Reap(pid, result);
	return result;
}

SProcessResult RunCommand(const std::string& dir, const std::string& command)
{
	SProcessOptions options;
	options.dir = dir;
	options.stderrTo = SProcessOptions::EStderr::Discard;
	return RunProgram({"/bin/sh", "-c", command}, options);
}

bool HaveTool(const std::string& tool)
{
	// A shell that cannot be started leaves exitCode at -1, so the tool counts as missing.
	return RunCommand("/", "command -v '" + tool + "' >/dev/null").exitCode == 0;
}

// The fork happens in the initialiser, so both processes enter this body; the child sees 0 and
// leaves through _exit. An exception from body becomes status 1, and only the low eight bits of a
// result survive: 256 is seen as 0.
CChildProcess::CChildProcess(const std::function<int()>& body) : pid(fork())
{
	if (pid == 0) {
		int status = 1;
		try {
			status = body();
		} catch (...) {
		}
		// No exit handlers or static destructors: they belong to the parent.
		_exit(status);
	}
}

CChildProcess::~CChildProcess()
{
	if (pid > 0) {
		kill(pid, SIGKILL);
		SProcessResult ignored;
		Reap(pid, ignored);
	}
}

SProcessResult CChildProcess::Wait()
{
	SProcessResult result;
	if (pid > 0)
		Reap(pid, result);
	pid = -1;
	return result;
}

// Empty also when the fork failed or the result has already been collected, so a polling loop must
// stop after the first result.
std::optional<SProcessResult> CChildProcess::TryWait()
{
	if (pid <= 0)
		return std::nullopt;
	int status = 0;
	pid_t ended = 0;
	while ((ended = waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
	}
	if (ended != pid)
		return std::nullopt;
	pid = -1;
	SProcessResult result;
	SetStatus(result, status);
	return result;
}

SProcessResult RunInChild(const std::function<int()>& body)
{
	return CChildProcess(body).Wait();
}
