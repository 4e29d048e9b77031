// Turns paths relative to the data directories into real paths on disk: where a
// file or directory is read from, where one is written, which files match a
// glob across all data directories. Stateless; the one global instance is
// `dataDirsAccess`. Reads the locator's list, which is fixed after start-up, so
// any thread may call it. Unsynced.
#pragma once

#include <string>
#include <vector>

/// What content does with a file it names.
enum class EContentAccess { Read, Write };

/// The verdict on a file that content names: where it lies on disk, or why it is refused.
struct SContentPath {
	/// The file on disk; empty when refused, and for a read of a file no data directory holds.
	std::string path;
	/// Why the name is refused ("leads outside every data directory", ...); empty when it is not.
	std::string refusal;
	bool IsRefused() const { return !refusal.empty(); }
};

class DataDirsAccess {
public:
	/// Flags of LocateFile and LocateDir, combinable.
	enum LocateFlags : int {
		/// The path in the writable data directory is wanted.
		LOCATE_WRITE = 1,
		/// With LOCATE_WRITE: create the missing directories (mode 0755, no locking).
		LOCATE_CREATE_DIRS = 2,
	};

	/// The real path to use: the first data directory holding a readable file of
	/// that name, or the path in the writable data directory with LOCATE_WRITE.
	/// A relative path found nowhere comes back unchanged; a path with ".." gives
	/// "". An absolute path comes back unchanged, so it is not confined to the
	/// data directories: callers taking paths from content, scripts or the
	/// network must refuse absolute paths themselves.
	std::string LocateFile(const std::string& path, int flags = 0) const;
	/// The one check of every file that content names (Lua code, the documents it loads and
	/// what they name), for reading and for writing. Refused: a name that is not relative
	/// (a leading "/", "\\" or "~", a drive letter), that holds "..", or that names a settings
	/// file in any case. A read gives the first data directory's copy; refused when the copy
	/// resolves (its links followed) outside every data directory or to a settings file. A write
	/// gives the writable data directory's copy, below writeFolder when one is given ("" lets
	/// it go anywhere in that directory); refused with an executable or library extension, or
	/// when a folder on the way or the file itself is a link. Writes nothing, logs nothing.
	SContentPath CheckContentPath(const std::string& name, EContentAccess access,
	                              const std::string& writeFolder = "") const;
	/// As LocateFile for reading, for reads of files that content names: a relative path gives
	/// CheckContentPath's read, "" when that refuses it (with a warning, once per name), as the
	/// archive scan refuses such links. An absolute path, which only the engine's own callers
	/// give (content names are refused before), comes back unchanged.
	std::string LocateFileInside(const std::string& path) const;
	/// Whether a relative name found in some data directory resolves (its links followed)
	/// outside every data directory, as CheckContentPath's read refuses; false for absolute
	/// names, names found nowhere and links that lead nowhere.
	bool LeadsOutside(const std::string& name) const;
	/// Logs a refused read of the reader's once per name (a bounded number of names), so that
	/// content asking again and again floods nothing. Any thread.
	void LogRefusalOnce(const char* reader, const std::string& name, const std::string& refusal) const;
	/// As LocateFile, for a directory; LOCATE_CREATE_DIRS creates the result itself.
	std::string LocateDir(const std::string& path, int flags = 0) const;
	/// Every data directory's copy of a relative directory, in priority order;
	/// empty for an absolute path or one with "..".
	std::vector<std::string> LocateDirs(const std::string& path) const;

	/// Entries of `dir` whose names match the glob, with FileSystem's FIND_* flags.
	/// A relative directory is searched in every data directory, lowest priority
	/// first, and gives relative results, so a name held by two data directories
	/// is listed twice. An absolute directory is searched alone and gives absolute
	/// results. Walk errors escape as std::filesystem::filesystem_error.
	std::vector<std::string> FindFiles(std::string dir, const std::string& glob, int flags) const;
	/// Appends the matches below dataDir + dir to `outResults`.
	void FindFilesSingleDir(std::vector<std::string>& outResults, const std::string& dataDir, const std::string& dir,
	                        const std::string& glob, int flags) const;
	/// Absolute paths, ending in "/", of the directories exactly two levels below
	/// every data directory's copy of the relative path.
	std::vector<std::string> FindDirsInDirectSubDirs(const std::string& relPath) const;

	/// Whether the relative path names a readable file in some data directory.
	bool InReadDir(const std::string& path) const;
	/// Whether the path is relative, holds no ".." and a writable data directory exists.
	bool InWriteDir(const std::string& path) const;
};

extern DataDirsAccess dataDirsAccess;
