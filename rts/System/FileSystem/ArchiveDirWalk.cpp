/*
 * Collects archive paths from directory trees while entering each real directory at most once. The
 * constructor resolves both directory lists, and Walk then works through a queue of directories,
 * asking MayFollowLink about entries that are links. The set of visited directories lives in the
 * object, so it carries over from one Walk call to the next.
 */
#include "System/FileSystem/ArchiveDirWalk.h"

#include "System/FileSystem/ArchiveLoader.h"
#include "System/FileSystem/DataDirsAccess.h"
#include "System/FileSystem/FileSystem.h"
#include "System/Log/ILog.h"
#include "System/Platform/Watchdog.h"
#include "System/StringUtil.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {
/// The path with every link resolved, ending in "/"; empty when it does not resolve.
std::string Resolve(const std::string& path)
{
	char resolved[PATH_MAX];
	if (realpath(path.c_str(), resolved) == nullptr)
		return {};
	std::string text = resolved;
	// The root directory resolves to "/" itself, so the slash is added only where it is missing.
	if (text.back() != '/')
		text += '/';
	return text;
}

std::vector<std::string> ResolveAll(const std::vector<std::string>& paths)
{
	std::vector<std::string> resolved;
	for (const std::string& path : paths) {
		if (std::string r = Resolve(path); !r.empty())
			resolved.push_back(std::move(r));
	}
	return resolved;
}

/// Both end in "/".
bool IsInside(const std::string& path, const std::string& dir)
{
	// The closing slashes make this prefix test exact: "/data/maps2/" is not inside "/data/maps/".
	// A directory counts as inside itself.
	return path.compare(0, dir.size(), dir) == 0;
}

bool IsInsideAny(const std::string& path, const std::vector<std::string>& dirs)
{
	return std::any_of(dirs.begin(), dirs.end(), [&](const std::string& dir) { return IsInside(path, dir); });
}

bool HoldsAny(const std::string& path, const std::vector<std::string>& dirs)
{
	// The arguments are swapped here: this asks whether `path` is one of `dirs` or an ancestor of
	// one.
	return std::any_of(dirs.begin(), dirs.end(), [&](const std::string& dir) { return IsInside(dir, path); });
}

bool IsLink(const std::string& path)
{
	struct stat info {};
	// lstat looks at the link itself, but a trailing slash would make it follow the link, so Walk
	// strips slashes from names first.
	return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}
} // namespace

CArchiveDirWalk::CArchiveDirWalk(const std::vector<std::string>& roots, const std::vector<std::string>& dataDirs)
    : roots(ResolveAll(roots)), dataDirs(ResolveAll(dataDirs))
{
}

bool CArchiveDirWalk::MayFollowLink(const std::string& path, bool isArchive) const
{
	const std::string target = Resolve(path);
	// A dangling or circular link resolves to nothing and is left alone.
	if (target.empty())
		return false;
	// One archive may be linked in from anywhere; a directory outside would be walked whole.
	if (!isArchive && !IsInsideAny(target, dataDirs) && !IsInsideAny(target, roots)) {
		LOG_L(L_WARNING, "[AS::%s] not following link \"%s\": \"%s\" lies outside every data directory", "ScanDir",
		      path.c_str(), target.c_str());
		return false;
	}
	// With the root "/data/maps/", a directory link to "/data/" is skipped as well, since it holds
	// that root.
	if (IsInsideAny(target, roots) || (!isArchive && HoldsAny(target, roots))) {
		LOG_L(L_DEBUG, "[AS::%s] skipping link \"%s\": \"%s\" is scanned under its own path", "ScanDir", path.c_str(),
		      target.c_str());
		return false;
	}
	return true;
}

void CArchiveDirWalk::Walk(const std::string& startDir, std::deque<std::string>& found)
{
	const CArchiveLoader& loader = CArchiveLoader::GetInstance();
	const std::string start = FileSystem::EnsurePathSepAtEnd(startDir);
	std::deque<std::string> queue = {start};

	while (!queue.empty()) {
		Watchdog::ClearTimer(static_cast<const Threading::NativeThreadId*>(nullptr));
		const std::string dir = FileSystem::EnsurePathSepAtEnd(queue.front());
		queue.pop_front();

		struct stat info {};
		// stat follows links, so device and inode identify the real directory whatever path led to
		// it.
		if (::stat(dir.c_str(), &info) != 0 || !visited.emplace(info.st_dev, info.st_ino).second)
			continue;

		std::vector<std::string> entries;
		try {
			entries = dataDirsAccess.FindFiles(dir, "*", FileSystem::FIND_INCLUDE_DIRS);
		} catch (const std::exception& e) {
			LOG_L(L_WARNING, "[AS::%s] skipping \"%s\": %s", "ScanDir", dir.c_str(), e.what());
			// Only this directory is lost; those still queued are walked.
			continue;
		}

		for (const std::string& entry : entries) {
			const std::string name = FileSystem::StripTrailingSlashes(entry);
			// Files inside a directory archive belong to that archive; the directories above
			// the root (a data directory may itself be named like one) do not count.
			const std::string below = IsInside(name, start) ? name.substr(start.size()) : name;
			// The ".qdd" may stand anywhere in the directory part: "a.qdd.old/b.qdz" is skipped,
			// while "a.qdd" directly below the start passes.
			if (StringToLower(FileSystem::GetDirectory(below)).find(".qdd") != std::string::npos)
				continue;
			const bool isArchive = loader.IsArchiveFile(name);
			if (IsLink(name) && !MayFollowLink(name, isArchive))
				continue;
			// Tested before DirExists, so a directory with an archive extension is reported as one
			// archive and not entered.
			if (isArchive) {
				found.push_front(name);
			} else if (FileSystem::DirExists(name)) {
				queue.push_back(name);
			}
		}
	}
}
