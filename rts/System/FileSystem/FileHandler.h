// Reads one file by name from the places a mode string lists in order: the
// VFS sections ('M' game, 'm' map, 'b' base, 'e' menu), the data directories
// ('r') and the working directory at start-up ('p'). A VFS file is held whole
// in memory, a raw file is read through a stream. A handler belongs to one
// thread at a time; the static queries may be called from any thread. Unsynced.
#pragma once

#include <cstdint>
#include <fstream>
#include <ios>
#include <string>
#include <vector>

class CFileHandler {
public:
	/// Opens at once; FileExists() tells whether any place had the file.
	CFileHandler(const char* fileName, const char* modes);
	CFileHandler(const std::string& fileName, const std::string& modes);
	virtual ~CFileHandler();
	CFileHandler(const CFileHandler&) = delete;
	CFileHandler& operator=(const CFileHandler&) = delete;

	void Open(const std::string& fileName, const std::string& modes);
	void Close();

	/// Copies at most n bytes from the read position; the number copied.
	int64_t Read(void* dst, int64_t n);
	/// Reads a zero-terminated string into dst, a buffer of n bytes: at most n - 1 characters,
	/// always terminated. Moves past the string's terminator; a string the buffer cuts short
	/// goes on at the next read. Returns the length read.
	int64_t ReadString(char* dst, int64_t n);
	/// Moves the read position, which stays inside [0, FileSize()].
	void Seek(int64_t offset, std::ios_base::seekdir dir = std::ios_base::beg);
	int64_t GetPos();
	bool Eof();
	/// The whole file; false when nothing is open.
	bool LoadStringData(std::string& data);
	std::string GetFileExt() const;

	/// -1 when nothing is open.
	int64_t FileSize() const { return fileSize; }
	bool FileExists() const { return fileSize >= 0; }
	/// Outcome of the last VFS attempt: -3 none tried, -2 no VFS, -1 not mapped,
	/// 0 mapped but unreadable, 1 read.
	int GetLoadCode() const { return loadCode; }

	static bool FileExists(const std::string& filePath, const std::string& modes);
	static std::string GetFileAbsolutePath(const std::string& filePath, const std::string& modes);
	static std::string GetArchiveContainingFile(const std::string& filePath, const std::string& modes);

	/// Sorted and duplicate-free; an empty pattern means "*".
	static std::vector<std::string> DirList(const std::string& path, const std::string& pattern,
	                                        const std::string& modes, bool recursive = false);
	static std::vector<std::string> SubDirs(const std::string& path, const std::string& pattern,
	                                        const std::string& modes, bool recursive = false);
	static std::vector<std::string> FindFiles(const std::string& path, const std::string& pattern);

	/// The letters of modes that occur in allowed, in the order of modes.
	static std::string AllowModes(const std::string& modes, const std::string& allowed);
	/// The letters of modes that do not occur in forbidden, in order.
	static std::string ForbidModes(const std::string& modes, const std::string& forbidden);

	static bool InsertVFSFiles(std::vector<std::string>& list, const std::string& path, const std::string& pattern,
	                           bool recursive, int section);
	static bool InsertRawFiles(std::vector<std::string>& list, const std::string& path, const std::string& pattern,
	                           bool recursive);
	static bool InsertVFSDirs(std::vector<std::string>& list, const std::string& path, const std::string& pattern,
	                          bool recursive, int section);
	static bool InsertRawDirs(std::vector<std::string>& list, const std::string& path, const std::string& pattern,
	                          bool recursive);

protected:
	/// For derived handlers, which open after their own construction so that
	/// their read attempts are the ones called.
	CFileHandler() = default;

	virtual bool TryReadFromPWD(const std::string& fileName);
	virtual bool TryReadFromRawFS(const std::string& fileName);
	virtual bool TryReadFromVFS(const std::string& fileName, int section);

	/// Opens the stream on a real path and takes its length; false (stream closed) on failure.
	bool OpenStream(const std::string& filePath);

	std::string filename;
	std::ifstream ifs;
	std::vector<uint8_t> fileBuffer;
	int64_t filePos = 0;
	int64_t fileSize = -1;
	int loadCode = -3;
};
