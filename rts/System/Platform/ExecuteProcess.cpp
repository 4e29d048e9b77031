// Starting another program (the engine's restart path). The arguments go to
// the program as they are: no shell ever sees them.
#include "System/Log/ILog.h"
#include "System/Platform/Misc.h"

#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

namespace {
constexpr size_t ExecErrorSize = 1024;
char execError[ExecErrorSize];

void SetExecError(const std::string& text)
{
	const size_t n = std::min(text.size(), ExecErrorSize - 1);
	std::memcpy(execError, text.data(), n);
	execError[n] = '\0';
}

const char* ReportFailure(const std::string& program, int error)
{
	SetExecError(Platform::GetLastErrorAsString(static_cast<uint32_t>(error)));
	LOG_L(L_NOTICE, "[%s] error: \"%s\" %s (%d)", "ExecuteProcess", program.c_str(), execError, error);
	return execError;
}
} // namespace

namespace Platform {

const char* ExecuteProcess(ProcessArgs& args, bool asSubprocess)
{
	SetExecError("ExecuteProcess failure");
	args[0] = GetShortFileName(args[0]);

	std::vector<char*> argv;
	argv.reserve(args.size() + 1);
	for (std::string& arg : args) {
		if (arg.empty())
			break;
		argv.push_back(arg.data());
	}
	argv.push_back(nullptr);

	const std::string& program = args[0];

	if (!asSubprocess) {
		execvp(program.c_str(), argv.data());
		return ReportFailure(program, errno);
	}

	// posix_spawnp reports a failed exec to this process, so no forked copy
	// of the engine can ever keep running when the program cannot be started.
	pid_t pid = 0;
	const int error = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
	if (error != 0)
		return ReportFailure(program, error);

	SetExecError("");
	return execError;
}

} // namespace Platform
