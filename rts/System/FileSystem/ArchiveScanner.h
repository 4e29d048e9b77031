// The archive catalogue: one record per content archive found in the data
// directories (its info, where it lies, when it changed, its checksum), the
// archives that failed to scan, and the queries by name, type and dependency.
// One instance, the global `archiveScanner`, owns every record; callers get
// copies. Any thread may call it: the recursive `scannerMutex` guards the
// catalogue. Unsynced, though its checksums decide whether peers may play.
#pragma once

#include "System/Info.h"
#include "System/Sync/SHA512.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class IArchive;
class IFileFilter;
class ILuaDataTable;

class CArchiveScanner {
public:
	/// Mod types, the integer "modtype" info value; other values are kept as read.
	static constexpr int ModTypeHidden = 0;
	static constexpr int ModTypePrimary = 1;
	static constexpr int ModTypeUnused = 2;
	static constexpr int ModTypeMap = 3;
	static constexpr int ModTypeBase = 4;
	static constexpr int ModTypeMenu = 5;

	struct KnownInfoTag {
		const char* name;
		const char* desc;
		bool required;
	};
	static const std::array<KnownInfoTag, 12> knownTags;

	/// An archive's info: typed items sorted by lower-case key, plus the
	/// "depend" and "replace" name lists, which never become items.
	class ArchiveData {
	public:
		ArchiveData() = default;
		/// Builds the record from an info table (an archive's own info file, or
		/// an entry of the archive cache with fromCache set): string keys become
		/// typed items, "depend" and "replace" the two lists, the version joins
		/// the name (ApplyVersionSuffix). An invalid table gives an empty record.
		ArchiveData(const ILuaDataTable& table, bool fromCache);

		static bool IsReservedKey(const std::string& lowerKey);
		/// The known-key description, or "<custom property>"; any case.
		static std::string GetKeyDescription(const std::string& key);

		/// Null when absent; any case.
		const InfoItem* GetInfoItem(const std::string& key) const;
		/// Inserts a new integer item 0 in sorted place when absent.
		/// Throws content_error for "depend" and "replace" in any case.
		InfoItem& GetAddInfoItem(const std::string& key);

		void SetInfoItemValueString(const std::string& key, const std::string& value);
		void SetInfoItemValueInteger(const std::string& key, int value);
		void SetInfoItemValueFloat(const std::string& key, float value);
		void SetInfoItemValueBool(const std::string& key, bool value);

		/// Items of other types in their text form, booleans as "1"/"0"; empty when absent.
		std::string GetInfoValueString(const std::string& key) const;
		/// 0, 0 and false when absent or of another type.
		int GetInfoValueInteger(const std::string& key) const;
		float GetInfoValueFloat(const std::string& key) const;
		bool GetInfoValueBool(const std::string& key) const;

		/// The name without the version suffix ("name_pure").
		std::string GetName() const { return GetInfoValueString("name_pure"); }
		std::string GetNameVersioned() const { return GetInfoValueString("name"); }
		int GetModType() const { return GetInfoValueInteger("modType"); }

		/// Copies in key order, each with its key description.
		std::vector<InfoItem> GetInfoItems() const;
		/// False, with the text, at the first required key that is missing.
		bool IsValid(std::string& outError) const;
		bool IsEmpty() const { return infoItems.empty(); }

		/// Appends the version to "name" unless it already holds it, and fills
		/// "name_pure" when empty; the last step of building a record from info
		/// text. fromCache silences the "included in name" warning.
		void ApplyVersionSuffix(bool fromCache);

		const std::vector<std::string>& GetDependencies() const { return dependencies; }
		std::vector<std::string>& GetDependencies() { return dependencies; }
		const std::vector<std::string>& GetReplaces() const { return replaces; }
		std::vector<std::string>& GetReplaces() { return replaces; }

	private:
		/// Sorted by the lower-case key, keys unique.
		std::vector<std::pair<std::string, InfoItem>> infoItems;
		std::vector<std::string> dependencies;
		std::vector<std::string> replaces;
	};

	/// One file's digest, kept so that unchanged files are not read again.
	struct FileInfo {
		/// -1 = unknown.
		int32_t size = -1;
		/// Seconds since the epoch; 0 = unknown.
		uint32_t modTime = 0;
		sha512::raw_digest checksum = sha512::NULL_RAW_DIGEST;
	};

	/// A scanned archive, or the placeholder of one that another replaces.
	struct ArchiveInfo {
		/// Directory with a trailing separator; empty for a placeholder.
		std::string path;
		/// File name with extension as found on disk.
		std::string origName;
		/// Lower-case file name of the replacing archive, or empty.
		std::string replaced;
		/// Directory archives only: full path of the info file inside.
		std::string archiveDataPath;
		/// Keyed by the file name as the archive lists it.
		std::unordered_map<std::string, FileInfo> filesInfo;
		ArchiveData archiveData;
		/// Seconds since the epoch; 1 for a placeholder.
		uint32_t modified = 0;
		uint32_t modifiedArchiveData = 0;
		/// All zero until computed.
		sha512::raw_digest checksum = sha512::NULL_RAW_DIGEST;
		/// Seen by the current scan.
		bool updated = false;
		/// checksum is valid for the current contents.
		bool hashed = false;
	};

	struct BrokenArchive {
		/// Lower-case file name.
		std::string name;
		std::string path;
		std::string problem;
		uint32_t modified = 0;
		bool updated = false;
	};

	/// Selects the constructor that leaves the catalogue empty.
	struct EmptyCatalogue {};

	/// Reads the archive cache and scans every data directory (ReadCache); the
	/// catalogue is complete on return. Needs the data directories located and
	/// the configuration handler.
	CArchiveScanner();
	/// An empty catalogue that reads and scans nothing until asked to.
	explicit CArchiveScanner(EmptyCatalogue);
	/// Writes the cache when the catalogue changed since it was read or written.
	~CArchiveScanner();
	CArchiveScanner(const CArchiveScanner&) = delete;
	CArchiveScanner& operator=(const CArchiveScanner&) = delete;

	/// The archive and everything it uses, each once, in first-visit order,
	/// the archive's own name first. Takes an archive name or file name; names
	/// are resolved through ArchiveNameResolver, which reads the global catalogue.
	/// Throws content_error for a missing archive, dependency or replacement,
	/// and for dependencies that cannot all be visited.
	std::vector<std::string> GetAllArchivesUsedBy(const std::string& root) const;

	/// The file name of the first archive with that exact name, else the argument.
	std::string ArchiveFromName(const std::string& versionedName) const;
	/// The archive name of that file (any case), else the argument.
	std::string NameFromArchive(const std::string& archiveName) const;
	std::string GameHumanNameFromArchive(const std::string& archiveName) const;
	std::string MapHumanNameFromArchive(const std::string& archiveName) const;
	/// The directory (with separator) of the archive named by the file-name part, else empty.
	std::string GetArchivePath(const std::string& archiveName) const;
	/// The map's "mapfile" value; the argument, with a warning, for an unknown map.
	std::string MapNameToMapFile(const std::string& versionedMapName) const;
	/// A copy of the first archive's info with that exact name; empty when none.
	ArchiveData GetArchiveData(const std::string& versionedName) const;
	/// A copy of that file's info (any case); empty when absent.
	ArchiveData GetArchiveDataByArchive(const std::string& archive) const;

	/// Map names in catalogue order.
	std::vector<std::string> GetMaps() const;
	/// Sorted by name; each copy's dependency list starts with its own file name.
	std::vector<ArchiveData> GetPrimaryMods() const;
	std::vector<ArchiveData> GetAllMods() const;
	std::vector<ArchiveData> GetAllArchives() const;

	/// The archive's own checksum, computed when not yet known; 64 zero bytes
	/// for an archive outside the catalogue.
	sha512::raw_digest GetArchiveSingleChecksumBytes(const std::string& filePath);
	/// XOR of the single checksums of the archive and all it uses; throws
	/// content_error like GetAllArchivesUsedBy.
	sha512::raw_digest GetArchiveCompleteChecksumBytes(const std::string& name);
	/// Computes the local complete checksum into outClientChecksum and throws
	/// content_error when it differs from the host's.
	void CheckArchive(const std::string& name, const sha512::raw_digest& serverChecksum,
	                  sha512::raw_digest& outClientChecksum);

	/// Matches the archive's files left out of its checksum: names beginning
	/// with a dot and the rules of its "tarnelignore.txt".
	static std::unique_ptr<IFileFilter> CreateIgnoreFilter(IArchive* ar);

	/// The record of a lower-case file name, appended and indexed when new. The
	/// reference stays valid until the next record is added or removed.
	ArchiveInfo& GetAddArchiveInfo(const std::string& lcfn);
	BrokenArchive& GetAddBrokenArchive(const std::string& lcfn);

	/// Clear, load "ArchiveCache22.lua" from the cache directory (an older
	/// version only when that is absent), then ScanAllDirs.
	void ReadCache();
	/// Writes the cache when dirty, then ReadCache.
	void Reload();
	/// WriteCacheData of the scanner's cache file when dirty; nothing for a
	/// catalogue that was built empty and never read a cache.
	void WriteCache();

	/// Scans the archive roots of every data directory, then writes the cache.
	void ScanAllDirs();
	/// Scans the archives below the listed directories (missing ones are
	/// skipped), then applies the "replace" declarations.
	void ScanDirs(const std::vector<std::string>& dirs);
	/// Walks one directory tree breadth-first and puts every archive file at
	/// the front of `found`. Directories below an archive directory are not
	/// entered; one that cannot be listed is skipped with a warning, and a
	/// directory reached again through links is walked once. Links are followed
	/// as CArchiveDirWalk says, with `startDir` as the only root.
	void ScanDir(const std::string& startDir, std::deque<std::string>& found);
	/// Scans one archive (any kind, also in-memory ones) unless its cached record
	/// is current; computes its checksum when asked. An archive that cannot be
	/// opened, whose info file is too expensive to read or runs without end is
	/// recorded as broken with its reason.
	void ScanArchive(const std::string& fullName, bool doChecksum);
	/// Reads "modinfo.lua" or "mapinfo.lua" of the archive into the record's
	/// info; false with the reason in outError.
	bool ScanArchiveLua(IArchive* ar, const std::string& fileName, ArchiveInfo& ai, std::string& outError);
	/// The first file with the extension "qmf" as the archive lists it, else empty.
	std::string SearchMapFile(const IArchive* ar, std::string& outError) const;
	/// False, with the reason appended to outError, when the archive is solid and
	/// one of its info files is expensive to read.
	static bool CheckCompression(const IArchive* ar, const std::string& fullName, std::string& outError);
	/// 1 for an info file at the archive's root, 2 for other files the catalogue
	/// and lobbies read, else 0.
	static int GetMetaFileClass(const std::string& filePath);

	/// Merges the records of a cache file into the catalogue; true when it was
	/// read. A passive read accepts any internal version. A number that cannot
	/// be read makes the whole file count as unreadable (false, nothing merged).
	bool ReadCacheData(const std::string& filePath, bool passive);
	/// When dirty: drops the records no scan confirmed and writes the whole
	/// catalogue through a temporary file that replaces the old one. Stays
	/// dirty when that fails.
	void WriteCacheData(const std::string& filePath);

	/// Empties the catalogue.
	void Clear();
	/// Archives opened and read by scans since the program started.
	static uint32_t GetNumScannedArchives();
	/// The lobby library's way: checksums run on the calling thread, one file after
	/// the other with one read buffer, without the pool or the watchdog. Same bytes.
	static void SetChecksumsOnCallingThread(bool onCallingThread);

	/// Files whose content was hashed since it was last set to 0.
	std::atomic<uint32_t> numFilesHashed{0};

private:
	/// True when the archive needs no scan; fills outModified with its time.
	bool CheckCachedData(const std::string& fullName, uint32_t& outModified, bool doChecksum);
	/// Computes the archive's checksum into the record and keeps its per-file
	/// digests; false when the archive cannot be opened or a file's size or
	/// time is unknown. Caller holds scannerMutex.
	bool GetArchiveChecksum(const std::string& filePath, ArchiveInfo& archiveInfo);
	/// Removes the record, moving the last one into its place.
	void RemoveArchiveInfo(const std::string& lcfn);
	/// ScanArchiveLua that also tells whether the file ran out of its instruction budget.
	bool ReadInfoFile(IArchive* ar, const std::string& fileName, ArchiveInfo& ai, std::string& outError,
	                  bool& outRunaway);
	/// Records the archive as broken with the reason.
	void AddBroken(const std::string& lcfn, const std::string& dir, uint32_t modified, const std::string& problem);
	/// Turns every archive that a record declares to replace into a placeholder.
	void ApplyReplacements();

	/// Lower-case file name -> position in archiveInfos.
	std::unordered_map<std::string, size_t> archiveInfosIndex;
	/// Lower-case file name -> position in brokenArchives.
	std::unordered_map<std::string, size_t> brokenArchivesIndex;
	/// Digests of package pool files, shared by all pool packages.
	std::unordered_map<std::string, FileInfo> poolFilesInfo;
	std::vector<ArchiveInfo> archiveInfos;
	std::vector<BrokenArchive> brokenArchives;
	std::string cachefile;
	bool isDirty = false;

	/// Guards every member above but numFilesHashed; recursive because queries
	/// and scans call each other.
	static std::recursive_mutex scannerMutex;
	static std::atomic<uint32_t> numScannedArchives;
};

/// Created by the file-system start-up; null before and after.
extern CArchiveScanner* archiveScanner;
