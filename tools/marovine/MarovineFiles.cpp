// Where content lives and how a lobby reads it: the data directories, the
// archives mounted into the library's VFS and their checksums; files of the
// VFS opened by handle and read in sequence; single archives opened by handle
// outside the VFS, their files listed, found, sized and read by number.
// Handles are never given out twice in one process, and open files and
// archives stay usable across UnInit and a new Init: only their close
// functions end them.
#include "marovine.h"

#include "MarovineCore.h"

#include "System/Exceptions.h"
#include "System/FileSystem/ArchiveLoader.h"
#include "System/FileSystem/ArchiveNameResolver.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/Archives/IArchive.h"
#include "System/FileSystem/DataDirLocater.h"
#include "System/FileSystem/FileHandler.h"
#include "System/FileSystem/FileSystem.h"
#include "System/FileSystem/VFSHandler.h"
#include "System/SafeCStrings.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {
// The raw data directories first, then the game, map, menu and base sections.
constexpr const char* DefaultModes = "rMmeb";

std::map<int, std::unique_ptr<CFileHandler>> openFiles;
int nextFile = 0;
std::map<int, std::unique_ptr<IArchive>> openArchives;
int nextArchive = 0;
std::vector<std::string> curFindFiles;

CFileHandler& CheckFileHandle(int handle)
{
	marovine::CheckInit();
	const auto it = openFiles.find(handle);
	if (it == openFiles.end())
		throw content_error("Unregistered file handle. Pass a file handle returned by OpenFileVFS.");
	return *it->second;
}

IArchive& CheckArchiveHandle(int handle)
{
	marovine::CheckInit();
	const auto it = openArchives.find(handle);
	if (it == openArchives.end())
		throw content_error("Unregistered archive handle. Pass an archive handle returned by OpenArchive.");
	return *it->second;
}

/// The first four bytes of a 64-byte checksum as the machine reads them (little-endian here).
uint32_t FirstWord(const sha512::raw_digest& digest)
{
	uint32_t word = 0;
	std::memcpy(&word, digest.data(), sizeof(word));
	return word;
}

std::string OrDefault(const char* text, const char* fallback)
{
	return std::string((text != nullptr) ? text : fallback);
}

/// The path to checksum: the argument made absolute where it names an archive, else the
/// scanned archive of that file name. The scanner checksums the archive at a full path;
/// given a relative one or a bare file name it would answer the zero checksum of the
/// known but unread record.
std::string ChecksumPath(const std::string& archiveName)
{
	if (FileSystem::FileExists(archiveName) || FileSystem::DirExists(archiveName))
		return std::filesystem::absolute(archiveName).lexically_normal().string();
	const std::string dir = archiveScanner->GetArchivePath(archiveName);
	return dir.empty() ? archiveName : dir + FileSystem::GetFilename(archiveName);
}

/// Whether the scanner holds an archive of that file name or versioned name.
bool IsKnownArchive(const std::string& name)
{
	return !archiveScanner->GetArchivePath(archiveScanner->ArchiveFromName(ArchiveNameResolver::GetGame(name))).empty();
}

/// The next handle of a kind; numbers are never given out twice.
int NextHandle(int& last)
{
	if (last == std::numeric_limits<int>::max())
		throw content_error("no handles left: 2147483647 were given out");
	return ++last;
}

/// A file number below the archive's count.
bool IsFileNumber(const IArchive& archive, int file)
{
	return file >= 0 && static_cast<uint32_t>(file) < archive.NumFiles();
}
} // namespace

using namespace marovine;

extern "C" {
MAROVINE_API const char* GetWritableDataDirectory(void)
{
	return Guarded("GetWritableDataDirectory", static_cast<const char*>(nullptr), [] {
		CheckInit();
		return GetStr(DataDirLocater::GetInstance()->GetWriteDirPath());
	});
}

MAROVINE_API int GetDataDirectoryCount(void)
{
	return Guarded("GetDataDirectoryCount", -1, [] {
		CheckInit();
		return Size(DataDirLocater::GetInstance()->GetDataDirs());
	});
}

MAROVINE_API const char* GetDataDirectory(int index)
{
	return Guarded("GetDataDirectory", static_cast<const char*>(nullptr), [index]() -> const char* {
		CheckInit();
		const std::vector<std::string> paths = DataDirLocater::GetInstance()->GetDataDirPaths();
		if (index < 0 || index >= Size(paths))
			return nullptr;
		return GetStr(paths[static_cast<size_t>(index)]);
	});
}

MAROVINE_API void AddArchive(const char* archiveName)
{
	GuardedVoid("AddArchive", [archiveName] {
		CheckInit();
		_CheckNullOrEmpty(archiveName, "archiveName");
		// Both the file name and the archive's own name are accepted.
		const std::string name = archiveScanner->NameFromArchive(archiveName);
		(void)CVFSHandler::GetGlobalInstance()->AddArchive(name, false);
	});
}

MAROVINE_API void AddAllArchives(const char* rootArchiveName)
{
	GuardedVoid("AddAllArchives", [rootArchiveName] {
		CheckInit();
		_CheckNullOrEmpty(rootArchiveName, "rootArchiveName");
		// The scanner's own complaint about a name it does not know names no
		// archive a client could act on.
		if (!IsKnownArchive(rootArchiveName))
			throw content_error(std::string("[AddArchiveWithDeps] could not find any archives for '") +
			                    rootArchiveName + "'.");
		(void)CVFSHandler::GetGlobalInstance()->AddArchiveWithDeps(rootArchiveName, false);
	});
}

MAROVINE_API void RemoveAllArchives(void)
{
	GuardedVoid("RemoveAllArchives", [] {
		CheckInit();
		SetEmptyGlobalVFS("MaroVineVFS");
	});
}

MAROVINE_API uint32_t GetArchiveChecksum(const char* archiveName)
{
	return Guarded("GetArchiveChecksum", 0u, [archiveName] {
		CheckInit();
		_CheckNullOrEmpty(archiveName, "archiveName");
		return FirstWord(archiveScanner->GetArchiveSingleChecksumBytes(ChecksumPath(archiveName)));
	});
}

MAROVINE_API const char* GetArchivePath(const char* archiveName)
{
	return Guarded("GetArchivePath", static_cast<const char*>(nullptr), [archiveName] {
		CheckInit();
		_CheckNullOrEmpty(archiveName, "archiveName");
		return GetStr(archiveScanner->GetArchivePath(archiveName));
	});
}

MAROVINE_API int InitFindVFS(const char* pattern)
{
	return Guarded("InitFindVFS", -1, [pattern] {
		CheckInit();
		_CheckNullOrEmpty(pattern, "pattern");
		curFindFiles = CFileHandler::FindFiles(FileSystem::GetDirectory(pattern), FileSystem::GetFilename(pattern));
		return 0;
	});
}

MAROVINE_API int InitDirListVFS(const char* path, const char* pattern, const char* modes)
{
	return Guarded("InitDirListVFS", -1, [path, pattern, modes] {
		CheckInit();
		curFindFiles = CFileHandler::DirList(OrDefault(path, ""), OrDefault(pattern, "*"),
		                                     OrDefault(modes, DefaultModes), false);
		return 0;
	});
}

MAROVINE_API int InitSubDirsVFS(const char* path, const char* pattern, const char* modes)
{
	return Guarded("InitSubDirsVFS", -1, [path, pattern, modes] {
		CheckInit();
		curFindFiles = CFileHandler::SubDirs(OrDefault(path, ""), OrDefault(pattern, "*"),
		                                     OrDefault(modes, DefaultModes), false);
		return 0;
	});
}

MAROVINE_API int FindFilesVFS(int file, char* nameBuf, int size)
{
	return Guarded("FindFilesVFS", 0, [file, nameBuf, size] {
		CheckInit();
		_CheckNull(nameBuf, "nameBuf");
		_CheckPositive(size, "size");
		if (file < 0 || file >= Size(curFindFiles))
			return 0;
		safe_strcpy(nameBuf, static_cast<size_t>(size), curFindFiles[static_cast<size_t>(file)].c_str());
		return file + 1;
	});
}

MAROVINE_API int OpenFileVFS(const char* name)
{
	return Guarded("OpenFileVFS", 0, [name] {
		CheckInit();
		_CheckNullOrEmpty(name, "name");
		auto file = std::make_unique<CFileHandler>(std::string(name), std::string(DefaultModes));
		if (!file->FileExists())
			throw content_error(std::string("File '") + name + "' does not exist");
		const int handle = NextHandle(nextFile);
		openFiles.emplace(handle, std::move(file));
		return handle;
	});
}

MAROVINE_API int ReadFileVFS(int file, uint8_t* buf, int numBytes)
{
	return Guarded("ReadFileVFS", -1, [file, buf, numBytes] {
		CFileHandler& handler = CheckFileHandle(file);
		_CheckNull(buf, "buf");
		_CheckPositive(numBytes, "numBytes");
		return static_cast<int>(handler.Read(buf, numBytes));
	});
}

MAROVINE_API int FileSizeVFS(int file)
{
	return Guarded("FileSizeVFS", -1, [file] { return static_cast<int>(CheckFileHandle(file).FileSize()); });
}

MAROVINE_API void CloseFileVFS(int file)
{
	GuardedVoid("CloseFileVFS", [file] {
		CheckFileHandle(file);
		openFiles.erase(file);
	});
}

MAROVINE_API int OpenArchive(const char* name)
{
	return Guarded("OpenArchive", 0, [name] {
		CheckInit();
		_CheckNullOrEmpty(name, "name");
		std::unique_ptr<IArchive> archive(CArchiveLoader::GetInstance().OpenArchive(name, ""));
		if (archive == nullptr)
			throw content_error(std::string("Archive '") + name + "' could not be opened");
		const int handle = NextHandle(nextArchive);
		openArchives.emplace(handle, std::move(archive));
		return handle;
	});
}

MAROVINE_API void CloseArchive(int archive)
{
	GuardedVoid("CloseArchive", [archive] {
		CheckArchiveHandle(archive);
		openArchives.erase(archive);
	});
}

MAROVINE_API int FindFilesArchive(int archive, int file, char* nameBuf, int* size)
{
	return Guarded("FindFilesArchive", 0, [archive, file, nameBuf, size] {
		IArchive& ar = CheckArchiveHandle(archive);
		_CheckNull(nameBuf, "nameBuf");
		_CheckNull(size, "size");
		if (!IsFileNumber(ar, file))
			return 0;
		const auto fid = static_cast<uint32_t>(file);
		const int capacity = *size;
		*size = ar.FileSize(fid);
		const std::string& name = ar.FileName(fid);
		if (capacity <= 0 || name.size() >= static_cast<size_t>(capacity)) {
			_SetLastError("FindFilesArchive: name-buffer is too small");
			return 0;
		}
		std::memcpy(nameBuf, name.c_str(), name.size() + 1);
		return file + 1;
	});
}

MAROVINE_API int OpenArchiveFile(int archive, const char* name)
{
	return Guarded("OpenArchiveFile", -1, [archive, name] {
		IArchive& ar = CheckArchiveHandle(archive);
		_CheckNullOrEmpty(name, "name");
		const uint32_t fid = ar.FindFile(name);
		return (fid == ar.NumFiles()) ? -2 : static_cast<int>(fid);
	});
}

MAROVINE_API int ReadArchiveFile(int archive, int file, uint8_t* buffer, int numBytes)
{
	return Guarded("ReadArchiveFile", -1, [archive, file, buffer, numBytes] {
		IArchive& ar = CheckArchiveHandle(archive);
		_CheckNull(buffer, "buffer");
		_CheckPositive(numBytes, "numBytes");
		if (!IsFileNumber(ar, file))
			return -1;
		std::vector<uint8_t> content;
		if (!ar.GetFile(static_cast<uint32_t>(file), content))
			return -1;
		const size_t count = std::min(content.size(), static_cast<size_t>(numBytes));
		std::memcpy(buffer, content.data(), count);
		return static_cast<int>(count);
	});
}

MAROVINE_API int SizeArchiveFile(int archive, int file)
{
	return Guarded("SizeArchiveFile", -1, [archive, file] {
		IArchive& ar = CheckArchiveHandle(archive);
		if (!IsFileNumber(ar, file))
			return -1;
		return static_cast<int>(ar.FileSize(static_cast<uint32_t>(file)));
	});
}

MAROVINE_API void CloseArchiveFile(int archive, int file)
{
	// Archive file numbers need no closing.
	(void)archive, (void)file;
}
} // extern "C"
