// Decides where the engine reads content from and where it writes: the ordered
// list of data directories (command line, environment, marker files beside the
// executable, the user's home, the system list file, the installation, the
// settings) and the writable one among them. One instance per process, filled
// on the main thread during start-up and by the file-system thread while the
// main thread waits; read from any thread afterwards. Unsynced.
#pragma once

#include <sys/types.h>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct DataDir {
	/// Adds a trailing separator and normalises the path.
	explicit DataDir(const std::string& path);

	std::string path;
	bool writable = false;
};

class DataDirLocater {
public:
	/// The executable's directory (ending in "/") is where the marker files are
	/// looked for; the list file names further data directories, one a line.
	DataDirLocater(std::string executableDir, std::string systemListFile);

	/// Creates the process's locator on first use, looking beside GetBinaryLocation.
	static DataDirLocater* GetInstance();
	static void FreeInstance();

	/// Where the marker files and the installation are looked for: the running
	/// program's directory, or with SetBesideModule the directory of the file that
	/// holds this code (the lobby library, which a client loads from an engine's
	/// installation). Ends in "/". Set before the first GetInstance.
	static std::string GetBinaryLocation();
	static void SetBesideModule(bool besideModule);

	void SetIsolationMode(bool enable) { isolationMode = isolationMode || enable; }
	/// Forgets the isolation chosen so far and reads it again: TARNEL_ISOLATED (its
	/// value the directory), else the marker file beside the binary location.
	void UpdateIsolationModeByEnvVar();
	/// Also turns isolation mode on.
	void SetIsolationModeDir(const std::string& dir);
	void SetWriteDir(const std::string& dir) { forcedWriteDir = dir; }
	bool IsIsolationMode() const { return isolationMode; }

	/// Rebuilds the list and chooses the writable directory.
	void LocateDataDirs();
	/// Drops unusable directories, checks the writable one and its free space,
	/// moves into it and tags its cache directory. Throws content_error.
	void Check();
	/// Throws content_error when no writable data directory was found.
	void CheckWriteDirFound() const;
	void ChangeCwdToWriteDir();

	/// With a trailing "/"; empty (and logged) before a writable directory was found.
	std::string GetWriteDirPath() const;
	const std::vector<DataDir>& GetDataDirs() const { return dataDirs; }
	std::vector<std::string> GetDataDirPaths() const;
	/// The archive roots; needs the configuration handler.
	std::vector<std::string> GetDataDirRoots() const;

	bool IsPortableMode() const;
	bool IsInstallDirDataDir() const;
	static bool LooksLikeMultiVersionDataDir(const std::string& dir);
	/// Whether this process may write the directory; a missing one is created.
	static bool IsWriteableDir(DataDir& dataDir);
	/// Throws content_error for a relative path; otherwise whether the directory exists.
	static bool DeterminePermissions(const DataDir& dataDir);
	/// Word expansion (tilde, variables, quoting) repeated until the text is
	/// stable, at most 10 times; command substitution is never run.
	static std::string SubstEnvVars(const std::string& text);
	static bool CreateCacheDir(const std::string& dir);

	/// Adds each ":"-separated piece of a text from the user (environment,
	/// settings, list file, command line) after word expansion.
	void AddDirs(const std::string& text);
	void AddDir(const std::string& dir);

private:
	/// Paths derived from the executable are taken literally.
	void AddLiteralDir(const std::string& dir);
	void AddDataDir(const DataDir& dataDir);
	void AddPortableDirs();
	void AddStandardDirs();
	void AddSystemListFile();
	void FindWriteableDataDir();
	void FilterUsableDataDirs();

	const std::string executableDir;
	const std::string systemListFile;
	bool isolationMode = false;
	std::string isolationModeDir;
	/// The isolation directory came from the marker beside the executable.
	bool isolationDirIsLiteral = false;
	std::string forcedWriteDir;
	std::vector<DataDir> dataDirs;
	/// (device, inode) of every listed directory that existed when it was
	/// added: one look-up per new entry instead of a comparison with each
	/// earlier one, which made long environment lists take seconds.
	std::set<std::pair<dev_t, ino_t>> dataDirIds;
	std::optional<size_t> writeDirIndex;
};
