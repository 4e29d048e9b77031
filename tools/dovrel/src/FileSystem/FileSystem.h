// The downloader's one file-system service: the write path below which every
// download lands, the package pool's names, descriptors and checks, directory
// chains, opening, hashing, renaming and removing files, free space, and the
// unpacking of archives. One instance (GetInstance), which must exist before
// transfer workers use it; the write path is only read while downloads run.
// Unsynced.
#pragma once

#include "FileSystem/HashMD5.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class IHash;

/// One record of a package descriptor.
struct FileData {
	/// The file's path inside the package.
	std::string name;
	/// MD5 of the uncompressed content: it names the pool file.
	unsigned char md5[16] = {};
	unsigned char crc32[4] = {};
	/// Uncompressed bytes.
	uint32_t size = 0;
	/// Compressed bytes, as the streamer announced them.
	uint32_t compsize = 0;
	/// The file must be fetched.
	bool download = false;
	int mode = 0644;
};

/// One file found in the pool, with the digest its name states.
struct PoolFile {
	std::string path;
	HashMD5 md5;
};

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
	/// "<write path>/pool/<2 hex>/<30 hex>.gz"; md5 is a 32-digit MD5 text.
	std::string getPoolFilename(const std::string& md5);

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
	/// True when seconds <= 0, the file cannot be examined, or it was modified more than
	/// seconds ago.
	bool isOlder(const std::string& path, int seconds);
	static bool removeFile(const std::string& path);
	/// Removes an empty directory.
	static bool removeDir(const std::string& path);
	/// Moves the file, replacing one at the destination.
	bool Rename(const std::string& source, const std::string& destination);
	/// Whole MiB free for the caller on the file system holding the path; 0, logged, when unknown.
	static uint64_t getMBsFree(const std::string& path);
	/// Bytes of the regular file; -1, logged, when unknown.
	static int64_t getFileSize(const std::string& path);
	/// Seconds since the epoch of the last change; -1, logged, when unknown.
	static int64_t getFileTimestamp(const std::string& path);
	/// The part before the last "/"; the whole path when there is none.
	static std::string DirName(const std::string& path);
	/// Every character that no file name may hold ("\\/:?\"<>|") made "_".
	static std::string EscapeFilename(const std::string& name);

	/// Reads a package descriptor into files (emptied first); true when it was read whole and
	/// its checksum equals the MD5 text of its file name. On failure files keeps what was read.
	bool parseQdp(const std::string& path, std::vector<FileData>& files);
	/// Every pool file whose name is an MD5 text (".tmp" files skipped); empty when the pool
	/// cannot be walked.
	std::optional<std::vector<PoolFile>> getPoolFiles();
	/// The pool file inflates completely to content whose MD5 is the record's.
	bool fileIsValid(const FileData& mod, const std::string& path) const;
	/// Checks every pool file; broken ones are removed when deleteBroken, which still gives false.
	bool validatePool(bool deleteBroken);
	/// Checks the descriptor and the pool files it names; removes what is invalid.
	bool validateQDP(const std::string& path);
	/// Prints a package descriptor's entries.
	bool dumpQDP(const std::string& path);

	/// Writes every entry of a zip or 7z archive below dstdir; an entry with a ".." component
	/// fails the extraction. Existing files are skipped unless overwrite. outWritten, when
	/// given, gets the path of every file created or rewritten, also when a later one fails.
	bool extract(const std::string& filename, const std::string& dstdir, bool overwrite,
	             std::vector<std::string>* outWritten = nullptr);
	/// Unpacks a downloaded engine to "<write path>/engine/<platform>/<escaped version>",
	/// without the settings file it may carry. A failed extraction takes away what it
	/// wrote: the whole directory when it made it, else the files it wrote there.
	bool extractEngine(const std::string& filename, const std::string& version, const std::string& platform);

private:
	std::string writePath;
};

/// Creates one directory (mode 0755); false, logged, on failure.
bool CreateDir(const std::string& path);
/// The file name of the path from after its last "/" up to its first ".".
std::string getMD5fromFilename(const std::string& path);
/// Paths are UTF-8 byte strings here: both copy the bytes.
std::string pathToU8(const std::filesystem::path& path);
std::filesystem::path u8ToPath(const std::string& path);
