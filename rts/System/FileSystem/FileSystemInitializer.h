// The application's entry into the file system. This first stage finds the
// data directories, moves into the writable one and creates the configuration
// handler and the log file there, before the window exists. Static members
// only; main thread. Unsynced.
#pragma once

#include <string>

class FileSystemInitializer {
public:
	/// `configSource` empty means the default settings-file locations; a
	/// non-empty `userName` is stored in the "name" setting with blanks made
	/// underscores. Also applies VFSCacheArchiveFiles to the buffered archives.
	/// Throws content_error, before writing anything, when no data directory is writable.
	static void PreInitializeConfigHandler(const std::string& configSource, const std::string& userName, bool safemode);
	/// Opens the log file in the working directory; a non-empty name replaces
	/// "infolog.txt" when the log is not open yet.
	static void InitializeLogOutput(const std::string& fileName);
};
