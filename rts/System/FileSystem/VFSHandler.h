// The virtual file system: opened content archives mapped into four sections
// (game, map, base content, menu) as sorted tables of lower-case file names.
// The handler owns every archive in its tables. One global instance; any
// thread may call it: the recursive VFS mutex guards the tables (look-ups hold
// it only for the search) and is taken before the catalogue's lock. Unsynced.
#pragma once

#include "System/HashMap.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class IArchive;

class CVFSHandler {
public:
	/// Live sections 0..3; each has a shadow at section + 5 used across
	/// temporary mappings and reloads; Count's file table is scratch space.
	enum Section : int {
		Mod = 0,
		Map = 1,
		Base = 2,
		Menu = 3,
		Count = 4,
		TempMod = 5,
		TempMap = 6,
		TempBase = 7,
		TempMenu = 8,
		Error = 10,
	};

	struct FileData {
		/// Not owned by the entry; the archive table of some slot owns it.
		IArchive* ar = nullptr;
		int32_t size = 0;
		/// Whether the archive's lower-case name index holds the entry's name.
		bool inNameIndex = false;
	};

	using FileEntry = std::pair<std::string, FileData>;
	using FileTable = std::vector<FileEntry>;
	using ArchiveTable = emilib::HashMap<std::string, IArchive*>;

	static constexpr int NumSlots = TempMenu + 1;

	explicit CVFSHandler(const char* name = "TarnelVFS") : vfsName(name) {}
	~CVFSHandler();
	CVFSHandler(const CVFSHandler&) = delete;
	CVFSHandler& operator=(const CVFSHandler&) = delete;

	/// Null before start-up and after tear-down.
	static CVFSHandler* GetGlobalInstance();
	static void SetGlobalInstance(CVFSHandler* handler);
	/// As SetGlobalInstance, for callers that already hold the lock.
	static void SetGlobalInstanceRaw(CVFSHandler* handler);
	/// Deletes the handler with all its archives; clears the global pointer first when it is the global one.
	static void FreeInstance(CVFSHandler* handler);
	static void FreeGlobalInstance();
	/// Holds the VFS mutex across a sequence of calls (temporary mappings).
	static void GrabLock();
	static void FreeLock();

	/// 'M', 'm', 'b' and 'e' name the live sections; any other letter gives Error.
	static Section GetModeSection(char mode);
	/// 0 and 1 game, 3 map, 4 base, 5 menu; anything else Error.
	static Section GetModTypeSection(int modType);
	static Section GetArchiveSection(const std::string& archiveName);
	/// Lower-cased, forward slashes, "." and ".." and repeated separators folded.
	static std::string GetNormalizedPath(const std::string& path);

	/// Maps the archive's files into the section of its mod type. False when the
	/// archive cannot be opened or its mod type names no section.
	bool AddArchive(const std::string& archiveName, bool overwrite);
	/// Maps the archive and everything it depends on, in the catalogue's order.
	/// Throws content_error when the list is empty or a member cannot be mapped.
	bool AddArchiveWithDeps(const std::string& archiveName, bool overwrite);
	/// Unmaps and deletes a live archive; true also when nothing was mapped.
	bool RemoveArchive(const std::string& archiveName);
	bool HasArchive(const std::string& archiveName, Section section) const;

	/// reload: park the open archives for a rescan; otherwise hide the game,
	/// map and menu files until ReMapArchives(false).
	void UnMapArchives(bool reload);
	void ReMapArchives(bool reload);
	void SwapArchiveSections(Section src, Section dst);
	void DeleteArchives(Section section);
	void DeleteArchives();
	/// Empties and pre-sizes every slot, then maps the base content unless told
	/// not to: the lobby library's handlers start with nothing mapped.
	void ReserveArchives(bool mapBaseContent = true);

	/// -1 when the section does not map the path; otherwise 1 when the archive
	/// read the file into outBuffer, 0 when it could not.
	int LoadFile(const std::string& filePath, std::vector<uint8_t>& outBuffer, Section section) const;
	/// -1 not mapped; 1 the supplying archive holds the file; 0 otherwise.
	int FileExists(const std::string& filePath, Section section) const;
	std::string GetFileArchiveName(const std::string& filePath, Section section) const;
	/// The real path of a file that a directory archive supplies; empty otherwise.
	std::string GetFileAbsolutePath(const std::string& filePath, Section section) const;
	std::vector<std::string> GetAllArchiveNames() const;

	/// Lower-case names relative to dir, in table order (duplicates of the table kept).
	std::vector<std::string> GetFilesInDir(const std::string& dir, bool recursive, Section section) const;
	/// Sorted, duplicate-free sub-directory names relative to dir, each ending in "/".
	std::vector<std::string> GetDirsInDir(const std::string& dir, bool recursive, Section section) const;

	/// Label printed first on every log line; changed for the span of a temporary mapping.
	const char* vfsName;

private:
	/// The entry of an already normalised path, or ar null and size 0.
	FileData GetFileData(const std::string& normalizedPath, Section section) const;
	/// The archive to map for the path: the cached, live or newly opened one.
	IArchive* FindOrOpenArchive(const std::string& archiveName, const std::string& archivePath, Section section,
	                            int modType, bool overwrite);
	void MapArchiveFiles(IArchive* archive, Section section, bool overwrite);
	/// The candidate range of a directory listing; dir is normalised and ends in "/" unless empty.
	std::pair<FileTable::const_iterator, FileTable::const_iterator> DirRange(const std::string& dir,
	                                                                         Section section) const;

	std::array<FileTable, NumSlots> files;
	std::array<ArchiveTable, NumSlots> archives;
};
