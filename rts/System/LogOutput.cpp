/*
 * Chooses the path of the log file, hands it to the file sink and logs the opening blocks about
 * sections, settings and system. Initialize derives filePath from the name and the working
 * directory; a non-empty filePath is what marks the object as initialized and freezes the name.
 * Rotation comes between choosing the path and opening the file, since it moves what an earlier
 * run left there. The static Log functions write through LOG_L, so Initialize has to register the
 * file before their output can reach it.
 */
#include "System/LogOutput.h"

#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/FileSystem/FileSystem.h"
#include "System/GameVersion/TarnelVersion.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/FileSink.h"
#include "System/Log/ILog.h"
#include "System/Log/LogUtil.h"
#include "System/Log/SectionConfig.h"
#include "System/Misc/TarnelTime.h"
#include "System/Platform/Misc.h"
#include "System/Threading/ThreadAffinity.h"

#include <cstdio>
#include <filesystem>

// Initialize reads this twice: first to start the move, then to decide whether a file still in
// place must be left alone.
CONFIG(bool, RotateLogFiles)
    .defaultValue(false)
    .description("Rotate logfiles, old logfiles will be moved into the subfolder \"log\".");
// Read by LogSectionInfo rather than Initialize, so the section levels change only when that block
// is about to be printed.
CONFIG(std::string, LogSections)
    .defaultValue("")
    .description("Comma-separated list of enabled logsections, use this for log filtering by setting log level for "
                 "each sections. See infolog.txt / console output for possible values.");
CONFIG(int, LogFlushLevel)
    .defaultValue(50)
    .description("Flush the logfile when a message's level exceeds this value. ERROR is flushed by default, WARNING "
                 "is not.");
CONFIG(int, LogRepeatLimit)
    .defaultValue(0)
    .description("Allow at most this many consecutive identical messages to be logged. Set to 0 to disable the "
                 "limit.");

CLogOutput logOutput;

namespace {
/// The path itself when nothing is there, else the first free one with "-N"
/// before the extension: a log must never replace an older one.
std::string FreePath(const std::string& path)
{
	if (!std::filesystem::exists(path))
		return path;
	const std::filesystem::path p(path);
	// stem() drops the folder, so it is joined back on: "log/a.txt" gives "log/a", and the loop
	// then tries "log/a-1.txt", "log/a-2.txt" and so on.
	const std::string stem = (p.parent_path() / p.stem()).string();
	const std::string extension = p.extension().string();
	for (int n = 1;; ++n) {
		std::string candidate = stem + "-" + std::to_string(n) + extension;
		if (!std::filesystem::exists(candidate))
			return candidate;
	}
}
} // namespace

void CLogOutput::SetFileName(std::string name)
{
	if (!IsInitialized())
		fileName = std::move(name);
}

std::string CLogOutput::CreateFilePath(const std::string& fileName)
{
	return FileSystem::EnsurePathSepAtEnd(FileSystem::GetCwd()) + fileName;
}

void CLogOutput::Initialize()
{
	if (IsInitialized())
		return;

	// From here on IsInitialized returns true. RotateLogFile reads this member too, so it has to
	// be set before that call.
	filePath = CreateFilePath(fileName);
	if (configHandler->Get<bool>("RotateLogFiles"))
		RotateLogFile();
	// A log that could not be moved aside is kept: this run writes beside it. So does a run
	// whose log name is taken by something that is no file (a FIFO, a device).
	const std::string wantedPath = filePath;
	// With an error_code, these calls return false instead of throwing when the path cannot be
	// examined, so start-up goes on.
	std::error_code ec;
	const bool taken = std::filesystem::exists(filePath, ec) && !std::filesystem::is_regular_file(filePath, ec);
	// With rotation on and the old infolog.txt still in place, this run logs to infolog-1.txt.
	// With rotation off, a regular file at the path does not change it.
	if (taken || (configHandler->Get<bool>("RotateLogFiles") && FileSystem::FileExists(filePath)))
		filePath = FreePath(filePath);

	log_filter_setRepeatLimit(configHandler->Get<int>("LogRepeatLimit"));
	// The messages below come after this call so that the new file receives them too.
	log_file_addLogFile(filePath.c_str(), nullptr, 0, configHandler->Get<int>("LogFlushLevel"));
	if (taken)
		LOG_L(L_WARNING, "\"%s\" is not a regular file; logging beside it", wantedPath.c_str());
	LOG_L(L_NOTICE, "LogOutput initialized. Logging to %s", filePath.c_str());
}

void CLogOutput::RotateLogFile() const
{
	if (!FileSystem::FileExists(filePath))
		return;

	const std::string logDir = FileSystem::Concatenate({FileSystem::GetDirectory(filePath), "log/"});
	// The folder may still be missing here: then nothing exists at the target and FreePath returns
	// it unchanged. A second file with the same date gets "-1" before its extension.
	const std::string newPath = FreePath(logDir + FileSystem::GetFileModificationDate(filePath) + "_" + fileName);
	// A rename does not create folders, so the target folder has to be there first.
	if (!FileSystem::DirExists(logDir))
		FileSystem::CreateDirectory(logDir);

	// A failure goes to stderr because no log file is registered yet. Initialize then finds the
	// old file still in place and picks another path.
	std::error_code ec;
	std::filesystem::rename(filePath, newPath, ec);
	if (ec)
		std::fprintf(stderr, "Failed rotating the log file\n");
}

void CLogOutput::LogSectionInfo()
{
	// Applied before anything is printed, so the block lists levels already in force, after
	// rounding to named ones.
	const std::vector<SLogSectionLevel> enabled = ApplyLogSectionConfig(configHandler->GetString("LogSections"));

	std::string availableList;
	// Each entry brings its own leading line break, so both lists fit into one record and an empty
	// list adds no blank line.
	for (int i = 0; i < log_filter_section_getNumRegisteredSections(); ++i)
		availableList.append("\n    [A] ").append(log_filter_section_getRegisteredIndex(i));
	std::string enabledList;
	for (const SLogSectionLevel& s : enabled)
		enabledList.append("\n    [E] ")
		    .append(s.section)
		    .append(" (")
		    .append(log_util_levelToString(s.level))
		    .append(")");

	LOG_L(L_NOTICE, "============== <Log Sections ([A]vailable, [E]nabled)> ==============");
	LOG_L(L_NOTICE, "  %s%s", availableList.c_str(), enabledList.c_str());
	LOG_L(L_NOTICE, "  ");
	LOG_L(L_NOTICE, "  Enable or disable log sections using the LogSections configuration key");
	LOG_L(L_NOTICE, "  or the TARNEL_LOG_SECTIONS environment variable (both comma separated).");
	LOG_L(L_NOTICE, "  Use \"none\" to disable the default log sections.");
	LOG_L(L_NOTICE, "============== </Log Sections> ==============\n");
}

void CLogOutput::LogConfigInfo()
{
	LOG_L(L_NOTICE, "============== <User Config> ==============");
	for (const auto& [key, value] : configHandler->GetDataWithoutDefaults()) {
		// Keys that no unit declares may be anything a user typed; not listed.
		if (ConfigVariable::GetMetaData(key) != nullptr)
			LOG_L(L_NOTICE, "  %s = %s", key.c_str(), value.c_str());
	}
	LOG_L(L_NOTICE, "============== </User Config> ==============\n");
}

void CLogOutput::LogSystemInfo()
{
	LOG_L(L_NOTICE, "============== <User System> ==============");
	LOG_L(L_NOTICE, "  Tarnel Engine Version: %s", TarnelVersion::GetFull().c_str());
	LOG_L(L_NOTICE, "      Build Environment: %s", TarnelVersion::GetBuildEnvironment().c_str());
	LOG_L(L_NOTICE, "       Compiler Version: %s", TarnelVersion::GetCompiler().c_str());
	LOG_L(L_NOTICE, "       Operating System: %s", Platform::GetOSDisplayStr().c_str());
	LOG_L(L_NOTICE, "        Hardware Config: %s", Platform::GetHardwareStr().c_str());
	LOG_L(L_NOTICE, "       Binary Word Size: %s", Platform::GetWordSizeStr().c_str());
	LOG_L(L_NOTICE, "          Process Clock: %s", tarnel_clock::GetName());
	LOG_L(L_NOTICE, "     Physical CPU Cores: %d", Threading::GetPhysicalCpuCores());
	LOG_L(L_NOTICE, "      Logical CPU Cores: %d", Threading::GetLogicalCpuCores());
	LOG_L(L_NOTICE, "============== </User System> ==============\n");
}

void CLogOutput::LogExceptionInfo(const char* type, const char* what)
{
	// Both texts are passed as arguments and not as the format, so a percent sign in an exception
	// message is printed as it stands.
	LOG_L(L_ERROR, "[%s] exception \"%s\"", type, what);
}
