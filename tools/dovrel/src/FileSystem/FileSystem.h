// The downloader's one file-system service: the write path below which every
// download lands, directory chains, opening, hashing, renaming and removing
// files, and free space. One instance (GetInstance), which must exist before
// transfer workers use it; the write path is only read while downloads run.
// Unsynced.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class IHash;

class CFileSystem {
public:
	/// Creates the instance on first call (empty write path).
	static CFileSystem* GetInstance();
	static void Shutdown();

	/// Sets the write path (the default below HOME when empty), drops one trailing "/" and
	/// creates its directories; false when they cannot be made.
	bool setWritePath(const std::string& path);
	/// The write path, the default applied first when none was set.
	std::string getTarnelDir();

	/// Makes the directory and every directory above it.
	static bool createSubdirs(const std::string& path);
	/// Opens with fopen's mode; null, logged, on failure.
	static FILE* propen(const std::string& filename, const std::string& mode);
	/// Hashes the whole file into hash (Init .. Final); false, logged, when it cannot be read.
	bool hashFile(IHash& hash, const std::string& path) const;
	/// A second descriptor of the stream's file, for a reader that closes its own; negative on failure.
	static int dupFileFD(FILE* f);
	static bool fileExists(const std::string& path);
	static bool directoryExists(const std::string& path);
	static bool removeFile(const std::string& path);
	/// Moves the file, replacing one at the destination.
	bool Rename(const std::string& source, const std::string& destination);
	/// Whole MiB free for the caller on the file system holding the path; 0, logged, when unknown.
	static uint64_t getMBsFree(const std::string& path);
	/// The part before the last "/"; the whole path when there is none.
	static std::string DirName(const std::string& path);
	/// Every character that no file name may hold ("\\/:?\"<>|") made "_".
	static std::string EscapeFilename(const std::string& name);

	/// Unpacks a downloaded engine archive below the write path's "engine" folder.
	bool extractEngine(const std::string& filename, const std::string& version, const std::string& platform);
	/// Checks every pool file; broken ones are removed when deleteBroken.
	bool validatePool(bool deleteBroken);
	/// Checks the pool files a package descriptor names.
	bool validateQDP(const std::string& path);
	/// Prints a package descriptor's entries.
	bool dumpQDP(const std::string& path);

private:
	std::string writePath;
};

/// Creates one directory (mode 0755); false, logged, on failure.
bool CreateDir(const std::string& path);
