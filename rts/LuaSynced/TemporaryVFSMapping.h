// A temporary mapping of the global VFS for the Lua functions that look into
// archives that are not loaded: while an object lives it holds the global VFS
// lock, the handler carries the object's label in its log lines, and only the
// base archives and the archives mapped through the object serve files.
// Created and destroyed on one thread; the lock keeps other threads out.
// Unsynced.
#pragma once

#include <string>
#include <vector>

class CVFSHandler;

class CTemporaryVFSMapping {
public:
	/// Sets the game, map and menu sections aside, unless this thread already has a temporary
	/// mapping in place (the set-aside copy has room for one): then the object only holds the
	/// lock and IsNested() is true.
	CTemporaryVFSMapping(CVFSHandler& vfs, const char* label);
	/// Unmaps the archives this object mapped that were not mapped before, brings the
	/// set-aside sections back, restores the label and releases the lock.
	~CTemporaryVFSMapping();
	CTemporaryVFSMapping(const CTemporaryVFSMapping&) = delete;
	CTemporaryVFSMapping& operator=(const CTemporaryVFSMapping&) = delete;

	/// Maps the archive into the section of its type; false when it cannot be mapped or the
	/// mapping is nested.
	bool AddArchive(const std::string& archiveName);
	bool IsNested() const { return nested; }

private:
	/// Set while a mapping is in place; read and written under the VFS lock only.
	static inline bool inPlace = false;

	CVFSHandler& vfs;
	bool nested = false;
	const char* savedLabel;
	/// Mapped here and not before: unmapped again at the end.
	std::vector<std::string> added;
};
