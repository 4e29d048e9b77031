#include "System/FileSystem/Archives/DirArchive.h"

#include "System/FileSystem/DataDirsAccess.h"
#include "System/FileSystem/FileSystem.h"
#include "System/StringUtil.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace {
// Every regular file below the directory: an absolute directory directly, a
// relative one in every data directory, lowest priority first.
std::vector<std::string> ListFiles(const std::string& dirName)
{
	return dataDirsAccess.FindFiles(dirName, "*", FileSystem::FIND_RECURSE);
}
} // namespace

CDirArchive::CDirArchive(const std::string& archiveName) : IArchive(archiveName), dirName(archiveName + "/")
{
	const bool spinning = FileSystem::IsPathOnSpinningDisk(archiveFile);
	SetSemaphore(spinning ? GetSpinningDiskParallelAccessNum() : GetNumReaderThreads());

	// The prefix the listing puts before each name: normalised, and for a
	// relative directory without a leading "./".
	std::string listedDir = FileSystem::EnsurePathSepAtEnd(dirName);
	if (!FileSystem::IsAbsolutePath(listedDir))
		listedDir = FileSystem::RemoveLocalPathPrefix(listedDir);
	for (const std::string& found : ListFiles(dirName)) {
		if (found.size() <= listedDir.size() || found.compare(0, listedDir.size(), listedDir) != 0)
			continue;
		std::string name = found.substr(listedDir.size());
		// A name listed by several data directories reads from the one that wins.
		std::string raw = dataDirsAccess.LocateFile(dirName + name);
		lcNameIndex.insert_or_assign(StringToLower(name), static_cast<uint32_t>(files.size()));
		files.emplace_back(std::move(name), std::move(raw));
	}
	// An empty listing is an empty directory only where a directory exists.
	isOpen = !files.empty() || FileSystem::DirExists(archiveName) ||
	         FileSystem::DirExists(dataDirsAccess.LocateDir(archiveName));
}

int32_t CDirArchive::FileSize(uint32_t fid) const
{
	const SDirEntry& e = files[fid];
	if (e.size == -1)
		e.size = FileSystem::GetFileSize(e.rawFileName);
	return e.size;
}

IArchive::SFileInfo CDirArchive::FileInfo(uint32_t fid) const
{
	const SDirEntry& e = files[fid];
	if (e.modTime == 0 || e.size == -1) {
		const SemaphoreGuard guard = AcquireSemaphoreScoped();
		if (e.size == -1)
			e.size = FileSystem::GetFileSize(e.rawFileName);
		if (e.modTime == 0)
			e.modTime = static_cast<int32_t>(FileSystem::GetFileModificationTime(e.rawFileName));
	}
	return {e.fileName, e.rawFileName, e.size, e.modTime};
}

bool CDirArchive::GetFile(uint32_t fid, std::vector<uint8_t>& buffer)
{
	const SemaphoreGuard guard = AcquireSemaphoreScoped();
	const int fd = FileSystem::OpenRegularFile(files[fid].rawFileName, O_RDONLY);
	if (fd < 0)
		return false;
	const off_t length = lseek(fd, 0, SEEK_END);
	buffer.resize(static_cast<size_t>(std::max<off_t>(length, 0)));
	size_t got = 0;
	while (got < buffer.size()) {
		const ssize_t n = pread(fd, buffer.data() + got, buffer.size() - got, static_cast<off_t>(got));
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			break;
		got += static_cast<size_t>(n);
	}
	close(fd);
	// A file cut short meanwhile gives what it still holds.
	buffer.resize(got);
	return length >= 0;
}
