#include "System/FileSystem/DataDirsAccess.h"

#include "System/FileSystem/DataDirLocater.h"
#include "System/FileSystem/FileSystem.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"

#include <climits>
#include <cstdlib>

#include <algorithm>

DataDirsAccess dataDirsAccess;

namespace {
const std::vector<DataDir>& DataDirs()
{
	return DataDirLocater::GetInstance()->GetDataDirs();
}

/// The writable data directory's copy of the path; only the text, nothing is created.
std::string WritePath(const std::string& path)
{
	// Without a writable directory the locater logs and gives "", leaving the path as it is.
	return DataDirLocater::GetInstance()->GetWriteDirPath() + path;
}

/// The path with every link resolved; empty when it does not resolve.
std::string RealPath(const std::string& path)
{
	char resolved[PATH_MAX];
	return (realpath(path.c_str(), resolved) != nullptr) ? std::string(resolved) : std::string();
}

bool IsInsideADataDir(const std::string& resolved)
{
	return std::any_of(DataDirs().begin(), DataDirs().end(), [&](const DataDir& dir) {
		std::string root = RealPath(dir.path);
		if (root.empty())
			return false;
		if (root.back() != '/')
			root += '/';
		return resolved.compare(0, root.size(), root) == 0;
	});
}

/// The sorted, duplicate-free direct sub-directories of an absolute directory.
std::vector<std::string> DirectSubDirs(const std::string& absDir)
{
	std::vector<std::string> dirs = dataDirsAccess.FindFiles(absDir, "*", FileSystem::FIND_ONLY_DIRS);
	std::sort(dirs.begin(), dirs.end());
	dirs.erase(std::unique(dirs.begin(), dirs.end()), dirs.end());
	return dirs;
}
} // namespace

std::string DataDirsAccess::LocateFile(const std::string& path, int flags) const
{
	if (!FileSystem::CheckFile(path))
		return "";
	if (FileSystem::IsAbsolutePath(path))
		return path;

	if ((flags & LOCATE_WRITE) != 0) {
		std::string writePath = WritePath(path);
		if ((flags & LOCATE_CREATE_DIRS) != 0)
			FileSystem::CreateDirectory(FileSystem::GetDirectory(writePath));
		return writePath;
	}

	for (const DataDir& dataDir : DataDirs()) {
		std::string candidate = dataDir.path + path;
		if (FileSystem::IsReadableFile(candidate))
			return candidate;
	}
	return path;
}

std::string DataDirsAccess::LocateFileInside(const std::string& path) const
{
	const std::string located = LocateFile(path);
	if (located.empty() || located == path)
		return located;
	const std::string target = RealPath(located);
	if (!target.empty() && IsInsideADataDir(target))
		return located;
	LOG_L(L_WARNING, "[DataDirsAccess::%s] not reading \"%s\": it leads to \"%s\", outside every data directory",
	      "LocateFileInside", EscapeForLog(path).c_str(), EscapeForLog(target).c_str());
	return "";
}

std::string DataDirsAccess::LocateDir(const std::string& path, int flags) const
{
	if (!FileSystem::CheckFile(path))
		return "";
	if (FileSystem::IsAbsolutePath(path))
		return path;

	if ((flags & LOCATE_WRITE) != 0) {
		std::string writePath = WritePath(path);
		if ((flags & LOCATE_CREATE_DIRS) != 0)
			FileSystem::CreateDirectory(writePath);
		return writePath;
	}

	for (const DataDir& dataDir : DataDirs()) {
		std::string candidate = dataDir.path + path;
		if (FileSystem::DirExists(candidate))
			return candidate;
	}
	return path;
}

std::vector<std::string> DataDirsAccess::LocateDirs(const std::string& path) const
{
	std::vector<std::string> found;
	if (!FileSystem::CheckFile(path) || FileSystem::IsAbsolutePath(path))
		return found;

	for (const DataDir& dataDir : DataDirs()) {
		std::string candidate = dataDir.path + path;
		if (FileSystem::DirExists(candidate))
			found.push_back(std::move(candidate));
	}
	return found;
}

std::vector<std::string> DataDirsAccess::FindFiles(std::string dir, const std::string& glob, int flags) const
{
	std::vector<std::string> matches;
	if (!FileSystem::CheckFile(dir))
		return matches;

	dir = FileSystem::EnsurePathSepAtEnd(dir);
	if ((flags & FileSystem::FIND_ONLY_DIRS) != 0)
		flags |= FileSystem::FIND_INCLUDE_DIRS;

	if (FileSystem::IsAbsolutePath(dir)) {
		FindFilesSingleDir(matches, "", dir, glob, flags);
		return matches;
	}

	dir = FileSystem::RemoveLocalPathPrefix(dir);
	// Normalising turns "./" into ".", which as a prefix would glue a dot onto every result name.
	if (dir == ".")
		dir.clear();
	// Lowest priority first, so a caller keeping the last copy of a name keeps the one that wins.
	const std::vector<DataDir>& dataDirs = DataDirs();
	for (auto it = dataDirs.rbegin(); it != dataDirs.rend(); ++it)
		FindFilesSingleDir(matches, it->path, dir, glob, flags);
	return matches;
}

void DataDirsAccess::FindFilesSingleDir(std::vector<std::string>& outResults, const std::string& dataDir,
                                        const std::string& dir, const std::string& glob, int flags) const
{
	FileSystem::FindFiles(outResults, dataDir, dir, FileSystem::ConvertGlobToRegex(glob), flags);
}

std::vector<std::string> DataDirsAccess::FindDirsInDirectSubDirs(const std::string& relPath) const
{
	std::vector<std::string> middle;
	for (const std::string& copy : LocateDirs(relPath)) {
		std::vector<std::string> subDirs = DirectSubDirs(copy);
		middle.insert(middle.end(), subDirs.begin(), subDirs.end());
	}

	std::vector<std::string> result;
	for (const std::string& dir : middle) {
		std::vector<std::string> subDirs = DirectSubDirs(dir);
		result.insert(result.end(), subDirs.begin(), subDirs.end());
	}
	return result;
}

bool DataDirsAccess::InReadDir(const std::string& path) const
{
	const std::string located = LocateFile(path);
	return !located.empty() && located != path;
}

bool DataDirsAccess::InWriteDir(const std::string& path) const
{
	const std::string located = LocateFile(path, LOCATE_WRITE);
	return !located.empty() && located != path;
}
