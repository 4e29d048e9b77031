#include "System/FileSystem/DataDirsAccess.h"

#include "System/FileSystem/DataDirLocater.h"
#include "System/FileSystem/FileSystem.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <set>
#include <string_view>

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

/// Parts of the names of every settings file the engine reads or writes: the plain, the
/// versioned ("tarnelsettings-<version>.cfg", "tarnelrc-<version>") and the hidden ones.
constexpr std::array<std::string_view, 2> SettingsNameParts = {"tarnelsettings", "tarnelrc"};
constexpr std::array<std::string_view, 5> ExecutableExtensions = {"exe", "dll", "so", "bat", "com"};

bool NamesSettingsFile(std::string_view path)
{
	std::string lower(path);
	for (char& c : lower)
		c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
	return std::any_of(SettingsNameParts.begin(), SettingsNameParts.end(),
	                   [&](std::string_view part) { return lower.find(part) != std::string::npos; });
}

bool HasExecutableExtension(const std::string& path)
{
	const std::string ext = FileSystem::GetExtensionLowerCase(path);
	return std::find(ExecutableExtensions.begin(), ExecutableExtensions.end(), ext) != ExecutableExtensions.end();
}

/// The name with empty and "." parts dropped, parts joined by "/".
std::string NormalisedContentPath(const std::string& name)
{
	std::string normal;
	for (const auto& part : std::filesystem::path(name)) {
		const std::string text = part.string();
		if (text.empty() || text == "." || text == "/")
			continue;
		normal += normal.empty() ? text : "/" + text;
	}
	return normal;
}

/// A part that begins or ends with a blank, or ends with a dot: some systems drop those, so
/// "x.dll " or "x.dll." would be written as the library the extension check refuses.
bool HasTrimmedPart(std::string_view path)
{
	constexpr std::string_view Blanks = " \t\r\n\v\f";
	std::size_t start = 0;
	while (start <= path.size()) {
		std::size_t end = path.find_first_of("/\\", start);
		if (end == std::string_view::npos)
			end = path.size();
		const std::string_view part = path.substr(start, end - start);
		if (!part.empty() && part != "." &&
		    (Blanks.find(part.front()) != std::string_view::npos ||
		     Blanks.find(part.back()) != std::string_view::npos || part.back() == '.'))
			return true;
		start = end + 1;
	}
	return false;
}

/// Why a write to base + relative is refused: a part on the way, or the file itself, is a
/// link (which could lead anywhere), a part on the way is no folder, or the file has a second
/// name (a hard link, which could be a file outside). Empty when none is.
std::string LinkOnTheWay(const std::string& base, const std::string& relative)
{
	std::filesystem::path at(base);
	const std::filesystem::path rel(relative);
	for (auto part = rel.begin(); part != rel.end(); ++part) {
		at /= *part;
		std::error_code ec;
		const std::filesystem::file_status status = std::filesystem::symlink_status(at, ec);
		const bool last = std::next(part) == rel.end();
		if (std::filesystem::is_symlink(status))
			return last ? "is a link" : "passes a link";
		if (!last && std::filesystem::exists(status) && !std::filesystem::is_directory(status))
			return "passes a file that is no folder";
		if (last && std::filesystem::is_regular_file(status) && std::filesystem::hard_link_count(at, ec) > 1 && !ec)
			return "is a file with more than one name (a hard link)";
	}
	return {};
}

SContentPath ContentRefusal(std::string why)
{
	return {std::string(), std::move(why)};
}

SContentPath CheckContentRead(const std::string& name)
{
	const std::string located = dataDirsAccess.LocateFile(name);
	// Found nowhere: LocateFile gives the name back as it was.
	if (located.empty() || located == name)
		return {};
	const std::string target = RealPath(located);
	if (target.empty() || !IsInsideADataDir(target))
		return ContentRefusal("leads outside every data directory");
	if (NamesSettingsFile(FileSystem::GetFilename(target)))
		return ContentRefusal("leads to a settings file");
	return {located, std::string()};
}

SContentPath CheckContentWrite(const std::string& name, const std::string& writeFolder)
{
	if (HasTrimmedPart(name))
		return ContentRefusal("has a name part that begins or ends with a blank, or ends with a dot");
	if (HasExecutableExtension(name))
		return ContentRefusal("has an executable or library extension");
	// Without one (only before start-up ends) the path is the working directory's, which the
	// engine makes its writable data directory.
	const std::string writeDir = DataDirLocater::GetInstance()->GetWriteDirPath();
	const std::string normal = NormalisedContentPath(name);
	if (normal.empty())
		return ContentRefusal("names no file");
	if (!writeFolder.empty() &&
	    (normal.size() <= writeFolder.size() || normal.compare(0, writeFolder.size(), writeFolder) != 0))
		return ContentRefusal("lies outside the folder \"" + writeFolder + "\"");
	if (std::string why = LinkOnTheWay(writeDir.empty() ? std::string(".") : writeDir, normal); !why.empty())
		return ContentRefusal(std::move(why));
	return {writeDir + normal, std::string()};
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

SContentPath DataDirsAccess::CheckContentPath(const std::string& name, EContentAccess access,
                                              const std::string& writeFolder) const
{
	if (!FileSystem::IsSimpleContentPath(name))
		return ContentRefusal("is no relative path without \"..\"");
	if (NamesSettingsFile(name))
		return ContentRefusal("names a settings file");
	return (access == EContentAccess::Read) ? CheckContentRead(name) : CheckContentWrite(name, writeFolder);
}

std::string DataDirsAccess::LocateFileInside(const std::string& path) const
{
	if (FileSystem::IsAbsolutePath(path))
		return LocateFile(path);
	const SContentPath checked = CheckContentPath(path, EContentAccess::Read);
	if (!checked.IsRefused())
		return checked.path.empty() ? path : checked.path;

	LogRefusalOnce("DataDirsAccess::LocateFileInside", path, checked.refusal);
	return "";
}

bool DataDirsAccess::LeadsOutside(const std::string& name) const
{
	if (name.empty() || FileSystem::IsAbsolutePath(name))
		return false;
	for (const DataDir& dataDir : DataDirs()) {
		const std::string candidate = dataDir.path + name;
		std::error_code ec;
		if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, ec)))
			continue;
		// A link that leads nowhere shows nothing outside; its reads fail where they are made.
		const std::string target = RealPath(candidate);
		if (!target.empty() && !IsInsideADataDir(target))
			return true;
	}
	return false;
}

void DataDirsAccess::LogRefusalOnce(const char* reader, const std::string& name, const std::string& refusal) const
{
	// Content asking for the same file again and again floods nothing; the bound keeps a
	// stream of new names from growing the set without end.
	static std::mutex loggedMutex;
	static std::set<std::string, std::less<>> logged;
	std::string key = std::string(reader) + '\n' + name.substr(0, 256);
	const std::scoped_lock lock(loggedMutex);
	if (logged.size() >= 1024 || !logged.insert(std::move(key)).second)
		return;
	LOG_L(L_WARNING, "[%s] not reading \"%s\": it %s", reader, EscapeForLog(name).c_str(), refusal.c_str());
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
