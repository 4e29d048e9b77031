/*
 * Opens a named file from the first place in a mode string that yields it, then serves reads from
 * one of two sources. A VFS hit fills fileBuffer and advances filePos; a raw hit keeps ifs open
 * and uses the stream's own position. Read, Seek, GetPos and Eof choose between them by whether
 * ifs is open, so a failed attempt has to leave the stream closed and the buffer empty. fileSize
 * stays -1 until an attempt succeeds, which is how a found file is told from a missing one. The
 * static queries walk mode strings without opening a handler, and the listings merge the results
 * of several places.
 */
#include "System/FileSystem/FileHandler.h"

#include "System/FileSystem/DataDirsAccess.h"
#include "System/FileSystem/FileSystem.h"
#include "System/FileSystem/VFSHandler.h"
#include "System/Platform/Misc.h"
#include "System/StringUtil.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "System/Regex.h"

namespace {
bool IsSectionLetter(char mode)
{
	return CVFSHandler::GetModeSection(mode) != CVFSHandler::Error;
}

/// The working-directory place refuses what could leave the directory.
bool IsUsablePWDPath(const std::string& filePath)
{
	return !FileSystem::IsAbsolutePath(filePath) && FileSystem::CheckFile(filePath);
}

// Matching ignores case, so the pattern "*.LUA" also finds "a.lua".
std::regex GlobRegex(const std::string& pattern)
{
	return FileSystem::MakeRegex(FileSystem::ConvertGlobToRegex(pattern), std::regex::ECMAScript | std::regex::icase);
}

// An empty path stays empty, because adding "/" would turn relative results into absolute ones.
// "maps" becomes "maps/", and "maps/" is left alone.
std::string ListPrefix(const std::string& path)
{
	if (path.empty() || path.back() == '/' || path.back() == '\\')
		return path;
	return path + "/";
}

void SortUnique(std::vector<std::string>& list)
{
	// std::unique drops only neighbouring equals, so the list must be sorted first. The comparison
	// is case-sensitive: "maps/A" and "maps/a" both stay.
	std::stable_sort(list.begin(), list.end());
	list.erase(std::unique(list.begin(), list.end()), list.end());
}
} // namespace

CFileHandler::CFileHandler(const char* fileName, const char* modes)
    : CFileHandler(std::string(fileName), std::string(modes))
{
}

// Virtual calls made during this constructor reach CFileHandler's own TryRead methods, not a
// derived class's overrides. A derived handler therefore uses the protected default constructor
// and calls Open once it is constructed itself.
CFileHandler::CFileHandler(const std::string& fileName, const std::string& modes)
{
	Close();
	Open(fileName, modes);
}

CFileHandler::~CFileHandler()
{
	Close();
}

void CFileHandler::Open(const std::string& fileName, const std::string& modes)
{
	// Stored before any attempt, so GetFileExt answers even when no place has the file.
	filename = fileName;

	// The order of the letters is the priority, and a letter that names no place is skipped
	// silently. With "Mr", a file missing from the game section but present in a data directory is
	// opened raw; loadCode then still tells of the failed VFS attempt although FileExists() is
	// true.
	for (const char mode : modes) {
		if (IsSectionLetter(mode) && TryReadFromVFS(fileName, CVFSHandler::GetModeSection(mode)))
			return;
		if (mode == 'r' && TryReadFromRawFS(fileName))
			return;
		if (mode == 'p' && TryReadFromPWD(fileName))
			return;
	}
}

void CFileHandler::Close()
{
	if (ifs.is_open())
		ifs.close();
	fileBuffer.clear();
	filePos = 0;
	fileSize = -1;
	loadCode = -3;
}

bool CFileHandler::TryReadFromPWD(const std::string& fileName)
{
	if (!IsUsablePWDPath(fileName))
		return false;
	// The two strings are joined without adding a separator, so the directory string has to end in
	// one.
	return OpenStream(Platform::GetOrigCWD() + fileName);
}

bool CFileHandler::TryReadFromRawFS(const std::string& fileName)
{
	const std::string filePath = dataDirsAccess.LocateFileInside(fileName);
	// An empty path stands for a refused name. Returning false lets Open go on to the next letter.
	if (filePath.empty())
		return false;
	return OpenStream(filePath);
}

bool CFileHandler::OpenStream(const std::string& filePath)
{
	// The stream's own open would wait for ever on a FIFO without a writer.
	const int probe = FileSystem::OpenRegularFile(filePath, O_RDONLY);
	if (probe < 0)
		return false;
	close(probe);

	// Error flags left by an earlier use would make the checks below fail.
	ifs.clear();
	ifs.open(Quenor::filesystem::u8path(filePath), std::ios::in | std::ios::binary);
	if (ifs.is_open() && ifs.good()) {
		// The length comes from seeking to the end, so the stream must be put back to the start
		// before the first read.
		ifs.seekg(0, std::ios::end);
		const std::streamoff length = ifs.tellg();
		ifs.seekg(0, std::ios::beg);
		// A directory opens as a stream but has no length.
		if (length >= 0 && ifs.good()) {
			fileSize = length;
			return true;
		}
	}
	// Read and Seek take an open stream as the source, so leaving it open here would hide a VFS
	// file that a later mode letter loads.
	ifs.close();
	ifs.clear();
	return false;
}

bool CFileHandler::TryReadFromVFS(const std::string& fileName, int section)
{
	const CVFSHandler* vfs = CVFSHandler::GetGlobalInstance();
	if (vfs == nullptr) {
		loadCode = -2;
		return false;
	}

	const std::string lowerName = StringToLower(fileName);

	// The VFS is asked with the lower-case name, while the raw places get the name as the caller
	// wrote it.
	loadCode = vfs->LoadFile(lowerName, fileBuffer, static_cast<CVFSHandler::Section>(section));
	if (loadCode != 1) {
		// Whatever a failed load left in the buffer must go, since a non-empty buffer counts as an
		// open file elsewhere.
		fileBuffer.clear();
		return false;
	}
	filePos = 0;
	// An empty VFS file gives size 0, not -1, so it counts as existing even though its buffer is
	// empty; reads return 0 and Eof is true at once.
	fileSize = static_cast<int64_t>(fileBuffer.size());
	return true;
}

int64_t CFileHandler::Read(void* dst, int64_t n)
{
	if (ifs.is_open()) {
		// The stream fails a request far beyond its end as a whole; ask only for what is left.
		const int64_t pos = GetPos();
		// With 10 bytes in the file and the position at 8, a request for 100 becomes a read of 2,
		// which keeps the stream free of error flags. A failed stream reports position -1 and
		// yields 0 below.
		const int64_t count = std::min(n, fileSize - pos);
		if (pos < 0 || count <= 0)
			return 0;
		ifs.read(static_cast<char*>(dst), count);
		return ifs.gcount();
	}
	if (fileBuffer.empty())
		return 0;

	// Seek keeps filePos inside [0, fileSize], so the copy stays inside the buffer.
	const int64_t count = std::min(n, fileSize - filePos);
	if (count <= 0)
		return count;
	std::memcpy(dst, fileBuffer.data() + filePos, static_cast<size_t>(count));
	filePos += count;
	return count;
}

// Reads up to n bytes at once, looks for the terminator in them, then seeks back to just behind
// the string. For the bytes "abc", zero, "def" and n = 8, Read takes all 7, length is 3 and the
// position returns to 4, at "d". With n = 3 no terminator is among the 3 bytes, so dst holds "ab",
// the result is 2 and "c" is read next.
int64_t CFileHandler::ReadString(char* dst, int64_t n)
{
	// Without room for even the terminator, dst is not touched.
	if (n <= 0)
		return 0;

	const int64_t start = GetPos();
	// When nothing can be read, numRead is 0 and the first branch below still writes a terminator,
	// so dst becomes an empty string.
	const int64_t numRead = std::max<int64_t>(Read(dst, n), 0);
	int64_t length = static_cast<int64_t>(strnlen(dst, static_cast<size_t>(numRead)));
	int64_t next = start + length + 1;
	if (length == numRead && numRead < n) {
		// The file ended before a terminator.
		dst[numRead] = 0;
		next = start + numRead;
	} else if (length == numRead) {
		// The string does not fit: its last byte gives way to the terminator and is read next.
		length = n - 1;
		dst[length] = 0;
		next = start + length;
	}
	if (numRead > 0 && (ifs.is_open() || !fileBuffer.empty()))
		Seek(next, std::ios_base::beg);
	return length;
}

void CFileHandler::Seek(int64_t offset, std::ios_base::seekdir dir)
{
	if (!ifs.is_open() && fileBuffer.empty())
		return;

	int64_t base = 0;
	if (dir == std::ios_base::cur)
		base = GetPos();
	else if (dir == std::ios_base::end)
		base = fileSize;

	// Offsets come from file contents; a position outside the file would make Read copy from outside it.
	const int64_t target = std::clamp(base + std::clamp<int64_t>(offset, -fileSize, fileSize), int64_t(0), fileSize);

	if (ifs.is_open()) {
		// seekg does nothing while a failure flag is set, so the flags are cleared first.
		ifs.clear();
		ifs.seekg(target, std::ios_base::beg);
		return;
	}
	filePos = target;
}

int64_t CFileHandler::GetPos()
{
	if (ifs.is_open())
		return static_cast<int64_t>(ifs.tellg());
	return filePos;
}

bool CFileHandler::Eof()
{
	// Reads never ask past the end, so the stream alone would not report it.
	if (ifs.is_open())
		return ifs.eof() || GetPos() >= fileSize;
	// With nothing open the buffer is empty, so this reports the end and a loop that reads until
	// Eof stops.
	return fileBuffer.empty() || filePos >= fileSize;
}

bool CFileHandler::LoadStringData(std::string& data)
{
	// Only a handler without a file fails here; an empty file gives an empty string and true.
	if (fileSize < 0)
		return false;
	data.assign(static_cast<size_t>(fileSize), '\0');
	Read(data.data(), fileSize);
	return true;
}

std::string CFileHandler::GetFileExt() const
{
	return FileSystem::GetExtensionLowerCase(filename);
}

bool CFileHandler::FileExists(const std::string& filePath, const std::string& modes)
{
	const CVFSHandler* vfs = CVFSHandler::GetGlobalInstance();

	for (const char mode : modes) {
		if (IsSectionLetter(mode)) {
			// Without a VFS the section letters are passed over, and 'r' and 'p' can still answer.
			if (vfs != nullptr && vfs->FileExists(filePath, CVFSHandler::GetModeSection(mode)) == 1)
				return true;
			continue;
		}
		// Through the same check as a read: a link leading outside tells nothing either.
		if (mode == 'r' && FileSystem::FileExists(dataDirsAccess.LocateFileInside(filePath)))
			return true;
		if (mode == 'p' && IsUsablePWDPath(filePath) && FileSystem::FileExists(Platform::GetOrigCWD() + filePath))
			return true;
	}
	return false;
}

// Returns the path from the first place in mode order that has the file, or an empty string when
// none has it.
std::string CFileHandler::GetFileAbsolutePath(const std::string& filePath, const std::string& modes)
{
	const CVFSHandler* vfs = CVFSHandler::GetGlobalInstance();

	for (const char mode : modes) {
		if (IsSectionLetter(mode)) {
			const CVFSHandler::Section section = CVFSHandler::GetModeSection(mode);
			// The first section holding the file decides, even when it has no real path for it.
			if (vfs != nullptr && vfs->FileExists(filePath, section) == 1)
				return vfs->GetFileAbsolutePath(filePath, section);
			continue;
		}
		if (mode == 'r') {
			const std::string located = dataDirsAccess.LocateFileInside(filePath);
			if (FileSystem::FileExists(located))
				return located;
		}
		if (mode == 'p' && IsUsablePWDPath(filePath)) {
			const std::string inPWD = Platform::GetOrigCWD() + filePath;
			if (FileSystem::FileExists(inPWD))
				return inPWD;
		}
	}
	return {};
}

std::string CFileHandler::GetArchiveContainingFile(const std::string& filePath, const std::string& modes)
{
	const CVFSHandler* vfs = CVFSHandler::GetGlobalInstance();
	if (vfs == nullptr)
		return {};

	for (const char mode : modes) {
		// Raw places belong to no archive, so 'r' and 'p' are skipped wherever they stand: "rM"
		// names the game section's archive even if a data directory also holds the file.
		if (!IsSectionLetter(mode))
			continue;
		const CVFSHandler::Section section = CVFSHandler::GetModeSection(mode);
		if (vfs->FileExists(filePath, section) == 1)
			return vfs->GetFileArchiveName(filePath, section);
	}
	return {};
}

std::vector<std::string> CFileHandler::DirList(const std::string& path, const std::string& pattern,
                                               const std::string& modes, bool recursive)
{
	const std::string glob = pattern.empty() ? "*" : pattern;
	std::vector<std::string> list;

	// Unlike Open, this does not stop at the first place with a result but gathers from all of
	// them; 'p' adds nothing. The same name can arrive from several sections or data directories,
	// which is why SortUnique runs at the end.
	for (const char mode : modes) {
		if (IsSectionLetter(mode))
			InsertVFSFiles(list, path, glob, recursive, CVFSHandler::GetModeSection(mode));
		else if (mode == 'r')
			InsertRawFiles(list, path, glob, recursive);
	}
	SortUnique(list);
	return list;
}

std::vector<std::string> CFileHandler::SubDirs(const std::string& path, const std::string& pattern,
                                               const std::string& modes, bool recursive)
{
	const std::string glob = pattern.empty() ? "*" : pattern;
	std::vector<std::string> list;

	for (const char mode : modes) {
		if (IsSectionLetter(mode))
			InsertVFSDirs(list, path, glob, recursive, CVFSHandler::GetModeSection(mode));
		else if (mode == 'r')
			InsertRawDirs(list, path, glob, recursive);
	}
	SortUnique(list);
	return list;
}

std::vector<std::string> CFileHandler::FindFiles(const std::string& path, const std::string& pattern)
{
	return DirList(path, pattern, "rMmeb", false);
}

// Keeps repeated letters as well as their order, so the priority the caller chose survives: modes
// "rMb" with allowed "bM" gives "Mb".
std::string CFileHandler::AllowModes(const std::string& modes, const std::string& allowed)
{
	std::string result;
	for (const char mode : modes) {
		if (allowed.find(mode) != std::string::npos)
			result += mode;
	}
	return result;
}

std::string CFileHandler::ForbidModes(const std::string& modes, const std::string& forbidden)
{
	std::string result;
	for (const char mode : modes) {
		if (forbidden.find(mode) == std::string::npos)
			result += mode;
	}
	return result;
}

namespace {
/// Appends the names that match the glob, each behind the listed directory's prefix.
void AppendMatching(std::vector<std::string>& list, const std::string& path, const std::string& pattern,
                    const std::vector<std::string>& names)
{
	const std::string prefix = ListPrefix(path);
	// Compiled once for the whole list, since building a regex costs far more than a match.
	const std::regex regex = GlobRegex(pattern);
	for (const std::string& name : names) {
		// regex_match needs the glob to cover the entire name, and it is tested before the
		// directory prefix is added, so the pattern does not see the path.
		if (std::regex_match(name, regex))
			list.push_back(prefix + name);
	}
}
} // namespace

// False means only that there is no VFS; true says nothing about whether a name matched. Matches
// are appended, and what the list already holds is kept.
bool CFileHandler::InsertVFSFiles(std::vector<std::string>& list, const std::string& path, const std::string& pattern,
                                  bool recursive, int section)
{
	const CVFSHandler* vfs = CVFSHandler::GetGlobalInstance();
	if (vfs == nullptr)
		return false;
	AppendMatching(list, path, pattern,
	               vfs->GetFilesInDir(path, recursive, static_cast<CVFSHandler::Section>(section)));
	return true;
}

bool CFileHandler::InsertRawFiles(std::vector<std::string>& list, const std::string& path, const std::string& pattern,
                                  bool recursive)
{
	std::vector<std::string> found =
	    dataDirsAccess.FindFiles(path, pattern, recursive ? FileSystem::FIND_RECURSE : 0);
	// A name reached through a link leading outside every data directory is no content's business.
	std::erase_if(found, [](const std::string& name) { return dataDirsAccess.LeadsOutside(name); });
	list.insert(list.end(), found.begin(), found.end());
	return true;
}

bool CFileHandler::InsertVFSDirs(std::vector<std::string>& list, const std::string& path, const std::string& pattern,
                                 bool recursive, int section)
{
	const CVFSHandler* vfs = CVFSHandler::GetGlobalInstance();
	if (vfs == nullptr)
		return false;
	AppendMatching(list, path, pattern, vfs->GetDirsInDir(path, recursive, static_cast<CVFSHandler::Section>(section)));
	return true;
}

// Differs from InsertRawFiles only by FIND_ONLY_DIRS; directories reached through links that lead
// outside are dropped in the same way. Names held by two data directories appear twice until the
// caller removes duplicates.
bool CFileHandler::InsertRawDirs(std::vector<std::string>& list, const std::string& path, const std::string& pattern,
                                 bool recursive)
{
	const int flags = (recursive ? FileSystem::FIND_RECURSE : 0) | FileSystem::FIND_ONLY_DIRS;
	std::vector<std::string> found = dataDirsAccess.FindFiles(path, pattern, flags);
	std::erase_if(found, [](const std::string& name) { return dataDirsAccess.LeadsOutside(name); });
	list.insert(list.end(), found.begin(), found.end());
	return true;
}
