// The archive scanner's walk over the archive roots of the data directories:
// which entries are archives, which directories are entered, and which
// symbolic links are followed. One object serves one scan of all its roots and
// remembers the directories walked so far; it belongs to the scanning thread.
// Unsynced.
#pragma once

#include <sys/types.h>

#include <deque>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CArchiveDirWalk {
public:
	/// `roots`: every directory this scan walks; `dataDirs`: the data directories they belong to.
	/// Both are resolved through links once, here; missing ones are left out.
	CArchiveDirWalk(const std::vector<std::string>& roots, const std::vector<std::string>& dataDirs);

	/// Walks one directory tree breadth-first and puts every archive at the front of `found`.
	/// A directory met again (through links, or below another root) is walked once. A link
	/// into a root, or to a directory holding one, is skipped: what it leads to is scanned
	/// under its own path. A link to a directory outside every data directory is not followed.
	void Walk(const std::string& startDir, std::deque<std::string>& found);

private:
	/// Whether the link `path` leads somewhere this scan should go.
	bool MayFollowLink(const std::string& path, bool isArchive) const;

	/// Resolved, each ending in "/".
	std::vector<std::string> roots;
	std::vector<std::string> dataDirs;
	std::set<std::pair<dev_t, ino_t>> visited;
};
