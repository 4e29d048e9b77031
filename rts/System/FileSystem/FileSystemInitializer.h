// The application's entry into the file system, in two stages. Before the
// window exists, PreInitializeConfigHandler finds the data directories, moves
// into the writable one and creates the configuration handler there, and
// InitializeLogOutput opens the log file. Later Initialize, on a thread of its
// own named "vfsi", checks the data directories, creates the archive scanner
// (which reads the archive cache, scans and writes the cache back) and the
// global VFS. Reload rescans for a new game; Cleanup takes it all down.
// Static members only; everything but Initialize runs on the main thread,
// which waits for the "vfsi" thread before it touches the file system again.
// Unsynced.
#pragma once

#include <atomic>
#include <string>

class FileSystemInitializer {
public:
	/// `configSource` empty means the default settings-file locations; a
	/// non-empty `userName` is stored in the "name" setting with blanks made
	/// underscores. Also applies VFSCacheArchiveFiles to the buffered archives.
	/// Throws content_error, before writing anything, when no data directory is writable.
	/// `headlessValues`: the program has no window (ConfigHandler::Instantiate).
	static void PreInitializeConfigHandler(const std::string& configSource, const std::string& userName, bool safemode,
	                                       bool headlessValues = false);
	/// Opens the log file in the working directory; a non-empty name replaces
	/// "infolog.txt" when the log is not open yet.
	static void InitializeLogOutput(const std::string& fileName);

	/// Runs on the thread the application starts for it: takes the file-system
	/// thread's role, its watchdog slot and the name "vfsi", then InitializeTry.
	/// True when the file system is up and no failure was recorded; a second
	/// call after a success does nothing.
	static bool Initialize();
	/// Data directories, archive scanner and global VFS, in that order. A
	/// failure is recorded in initFailure and reported through the fatal-error
	/// path of the calling thread (on a worker: handed to the main loop);
	/// nothing created before the failing step is undone.
	static void InitializeTry();
	/// Frees the scanner and the global VFS after a success; the configuration
	/// handler too when asked, even after a failure.
	static void Cleanup(bool deallocateConfigHandler);
	/// Unmaps the game, map and menu archives (kept for mapping again) and
	/// rescans the data directories. Needs a successful Initialize.
	static void Reload();

	/// The lobby library's way: Initialize runs InitializeTry on the calling thread
	/// without the file-system thread's role, watchdog slot or name, and
	/// InitializeTry re-throws its failure to the caller instead of reporting it
	/// through the fatal-error path.
	static void SetOnCallingThread(bool onCallingThread) { callingThread.store(onCallingThread); }

	static bool IsInitialized() { return initSuccess.load(std::memory_order_acquire); }
	/// Either flag set: what the splash screen waits for before the thread is joined.
	static bool IsDone()
	{
		return initSuccess.load(std::memory_order_acquire) || initFailure.load(std::memory_order_acquire);
	}

private:
	static std::atomic<bool> initSuccess;
	static std::atomic<bool> initFailure;
	static std::atomic<bool> callingThread;
};
