/*
 * Maps the files of opened archives into one sorted table per section and answers reads and
 * directory listings from it. AddArchive finds or opens an archive, and MapArchiveFiles merges its
 * lower-cased names into the table, which GetFileData searches by bisection, so every change must
 * leave it sorted. File entries hold plain pointers to archives owned by the archive tables, and
 * must not outlive them. Mod, Map and Menu have shadow slots, TempMod places further on, where
 * UnMapArchives parks files or archives. One mutex serves the tables of all handlers.
 */
#include "System/FileSystem/VFSHandler.h"

#include "System/Exceptions.h"
#include "System/FileSystem/ArchiveLoader.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/Archives/IArchive.h"
#include "System/FileSystem/FileSystem.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string_view>

LOG_REGISTER_SECTION_GLOBAL("VFS")

namespace {
constexpr const char* LogSection = "VFS";
constexpr const char* BaseContentArchive = "Tarnel content v1";
// Starting capacities, not limits: the tables may grow past them.
constexpr size_t ReservedArchivesPerSlot = 64;
constexpr size_t ReservedFilesPerSlot = 2048;

CVFSHandler* vfs = nullptr;
// Recursive because a thread may already hold it: ReserveArchives calls AddArchive under the lock,
// and code between GrabLock and FreeLock may call methods that lock again.
std::recursive_mutex vfsMutex;

bool IsSlot(int section)
{
	return section >= 0 && section < CVFSHandler::NumSlots;
}

// Narrower than IsSlot: it stops before Count, whose place in the file tables is the scratch space
// of MapArchiveFiles.
bool IsLiveSection(int section)
{
	return section >= CVFSHandler::Mod && section < CVFSHandler::Count;
}

/// Whether lexical normalisation would return the path unchanged: no backslash,
/// no repeated separator and no "." or ".." component. Content readers almost
/// always pass such paths, and the full normalisation dominates a look-up.
bool IsNormalPath(const std::string& path)
{
	if (path.find('\\') != std::string::npos)
		return false;

	// One leading slash is stepped over so that it does not count as an empty component. In "a//b"
	// the second component is empty and the path is rejected, while "units/" passes, because start
	// reaches the size after the slash.
	size_t start = (!path.empty() && path[0] == '/') ? 1 : 0;
	while (start < path.size()) {
		const size_t end = std::min(path.find('/', start), path.size());
		const std::string_view component(path.data() + start, end - start);
		if (component.empty() || component == "." || component == "..")
			return false;
		start = end + 1;
	}
	return true;
}

bool EntryLess(const CVFSHandler::FileEntry& entry, const std::string& name)
{
	return entry.first < name;
}

/// The key of the archive tables: the archive's directory and file name;
/// empty for a name the catalogue does not know.
std::string GetArchivePath(const std::string& archiveName)
{
	if (archiveName.empty() || archiveScanner == nullptr)
		return {};
	const std::string fileName = archiveScanner->ArchiveFromName(archiveName);
	// An answer equal to the question is taken to mean that the catalogue does not know the name.
	if (fileName == archiveName)
		return {};
	return archiveScanner->GetArchivePath(fileName) + fileName;
}

// Without a catalogue the type is 0, which GetModTypeSection turns into Mod.
int GetArchiveModType(const std::string& archiveName)
{
	if (archiveScanner == nullptr)
		return 0;
	return archiveScanner->GetArchiveData(archiveName).GetInfoValueInteger("modType");
}
} // namespace

CVFSHandler::~CVFSHandler()
{
	DeleteArchives();
}

CVFSHandler* CVFSHandler::GetGlobalInstance()
{
	std::scoped_lock lock(vfsMutex);
	return vfs;
}

void CVFSHandler::SetGlobalInstance(CVFSHandler* handler)
{
	std::scoped_lock lock(vfsMutex);
	SetGlobalInstanceRaw(handler);
}

// Takes no lock itself, unlike SetGlobalInstance, and does not free the handler it replaces.
void CVFSHandler::SetGlobalInstanceRaw(CVFSHandler* handler)
{
	log_frontend_record(LOG_LEVEL_INFO, LogSection, "[VFSHandler::%s] handler=%p (%s) global=%p (%s)",
	                    "SetGlobalInstanceRaw", static_cast<void*>(handler), handler ? handler->vfsName : "null",
	                    static_cast<void*>(vfs), vfs ? vfs->vfsName : "null");
	vfs = handler;
}

void CVFSHandler::FreeInstance(CVFSHandler* handler)
{
	if (handler == nullptr)
		return;
	// Cleared before the delete, so that the global pointer does not keep naming a destroyed
	// handler.
	if (handler == vfs)
		vfs = nullptr;
	delete handler;
}

void CVFSHandler::FreeGlobalInstance()
{
	FreeInstance(vfs);
}

// Lets a caller keep the tables unchanged across several calls. The mutex counts its locks, so
// each GrabLock needs its own FreeLock on the same thread.
void CVFSHandler::GrabLock()
{
	vfsMutex.lock();
}

void CVFSHandler::FreeLock()
{
	vfsMutex.unlock();
}

// Case matters here: 'M' and 'm' select different sections.
CVFSHandler::Section CVFSHandler::GetModeSection(char mode)
{
	switch (mode) {
	case 'M':
		return Mod;
	case 'm':
		return Map;
	case 'b':
		return Base;
	case 'e':
		return Menu;
	default:
		return Error;
	}
}

// Types 0 and 1 share a section. Type 2, like negative numbers and those above 5, gives Error,
// which AddArchive must refuse before it indexes a table.
CVFSHandler::Section CVFSHandler::GetModTypeSection(int modType)
{
	switch (modType) {
	case 0:
	case 1:
		return Mod;
	case 3:
		return Map;
	case 4:
		return Base;
	case 5:
		return Menu;
	default:
		return Error;
	}
}

CVFSHandler::Section CVFSHandler::GetArchiveSection(const std::string& archiveName)
{
	return GetModTypeSection(GetArchiveModType(archiveName));
}

std::string CVFSHandler::GetNormalizedPath(const std::string& path)
{
	// Lower case is needed because MapArchiveFiles stores names in lower case and lookups compare
	// them exactly.
	std::string lowerPath = StringToLower(path);
	if (IsNormalPath(lowerPath))
		return lowerPath;
	return FileSystem::GetNormalizedPath(lowerPath);
}

bool CVFSHandler::AddArchive(const std::string& archiveName, bool overwrite)
{
	std::scoped_lock lock(vfsMutex);

	const int modType = GetArchiveModType(archiveName);
	const std::string archivePath = GetArchivePath(archiveName);
	const Section section = GetModTypeSection(modType);

	// The tables have slots for the known mod types only; content may carry any number.
	if (section == Error) {
		log_frontend_record(LOG_LEVEL_ERROR, LogSection,
		                    "[%s::%s<this=%p>] archive '%s' (path '%s') has modType %d, which maps to no section",
		                    vfsName, "AddArchive", static_cast<void*>(this), archiveName.c_str(), archivePath.c_str(),
		                    modType);
		return false;
	}

	IArchive* archive = FindOrOpenArchive(archiveName, archivePath, section, modType, overwrite);
	if (archive == nullptr)
		return false;

	MapArchiveFiles(archive, section, overwrite);
	return true;
}

// Looks in the shadow slot first, then in the live one, and opens the archive only if neither
// supplies it. The archive stays owned by the table it was found in or put into, so the caller
// must not delete it.
IArchive* CVFSHandler::FindOrOpenArchive(const std::string& archiveName, const std::string& archivePath,
                                         Section section, int modType, bool overwrite)
{
	ArchiveTable& shadowTable = archives[section + TempMod];
	ArchiveTable& liveTable = archives[section];

	// Indexing with a missing path creates an entry holding null. It is erased below unless a
	// cached archive is returned, since HasArchive tests only for the key and would report an
	// archive that is not there.
	IArchive* cached = shadowTable[archivePath];
	log_frontend_record(LOG_LEVEL_INFO, LogSection,
	                    "[%s::%s<this=%p>(arName=\"%s\", overwrite=%s)] section=%d cached=%d", vfsName, "AddArchive",
	                    static_cast<void*>(this), archiveName.c_str(), overwrite ? "true" : "false", section,
	                    cached != nullptr ? 1 : 0);

	// A directory may have changed during a reload, so only packed archives are reused.
	if (cached != nullptr && cached->GetType() != ARCHIVE_TYPE_QDD)
		return cached;
	// Reached with null, where delete does nothing, or with a directory archive. The entry is
	// erased next, so that the shadow table keeps no pointer to a freed archive.
	delete cached;
	shadowTable.erase(archivePath);

	if (IArchive* live = liveTable[archivePath]; live != nullptr)
		return live;
	// Removes the null entry the look-up just made, so a failed open leaves no key behind.
	liveTable.erase(archivePath);

	IArchive* opened = CArchiveLoader::GetInstance().OpenArchive(archivePath, "");
	if (opened == nullptr) {
		log_frontend_record(LOG_LEVEL_ERROR, LogSection,
		                    "[%s::%s<this=%p>] failed to open archive '%s' (path '%s', type %d)", vfsName, "AddArchive",
		                    static_cast<void*>(this), archiveName.c_str(), archivePath.c_str(), modType);
		return nullptr;
	}
	liveTable.insert(archivePath, opened);
	return opened;
}

void CVFSHandler::MapArchiveFiles(IArchive* archive, Section section, bool overwrite)
{
	// New entries are gathered in a spare table, because appending them to the section's own table
	// inside the loop would break the order its binary search needs.
	FileTable& scratch = files[Count];
	FileTable& table = files[section];

	scratch.clear();
	scratch.reserve(archive->NumFiles());

	for (uint32_t fid = 0; fid < archive->NumFiles(); ++fid) {
		std::string name = StringToLower(archive->FileName(fid));
		if (!overwrite) {
			// Searches only what earlier calls mapped into this section; the same name in another
			// section does not count.
			const auto it = std::lower_bound(table.begin(), table.end(), name, EntryLess);
			if (it != table.end() && it->first == name)
				continue;
		}
		// An archive's name index is fixed when it opens, so whether it holds the
		// name is settled once here instead of on every FileExists.
		const bool inNameIndex = archive->FindFile(name) < archive->NumFiles();
		// The name is moved into the entry, so whatever needs it must come before this step.
		scratch.emplace_back(std::move(name), FileData{archive, archive->FileSize(fid), inNameIndex});
	}

	table.insert(table.end(), std::make_move_iterator(scratch.begin()), std::make_move_iterator(scratch.end()));
	scratch.clear();
	// Stable, so the first archive mapped keeps supplying a name that a later one repeats.
	std::stable_sort(table.begin(), table.end(),
	                 [](const FileEntry& a, const FileEntry& b) { return a.first < b.first; });
}

// Maps the archives in the order the catalogue lists them, which matters because the first one
// mapped supplies a repeated name. The lock is taken for each archive, not for the whole set. When
// one fails, the exception leaves those before it mapped.
bool CVFSHandler::AddArchiveWithDeps(const std::string& archiveName, bool overwrite)
{
	const std::vector<std::string> used =
	    (archiveScanner != nullptr) ? archiveScanner->GetAllArchivesUsedBy(archiveName) : std::vector<std::string>();

	if (used.empty())
		throw content_error("[AddArchiveWithDeps] could not find any archives for '" + archiveName + "'.");

	for (const std::string& member : used) {
		if (!AddArchive(member, overwrite))
			throw content_error("[AddArchiveWithDeps] failed loading archive '" + member + "', dependency of '" +
			                    archiveName + "'.");
	}
	return true;
}

// Gives true also when there was nothing to remove: a type without a live section, or a path
// without an entry, changes nothing.
bool CVFSHandler::RemoveArchive(const std::string& archiveName)
{
	std::scoped_lock lock(vfsMutex);

	const std::string archivePath = GetArchivePath(archiveName);
	const Section section = GetArchiveSection(archiveName);

	log_frontend_record(LOG_LEVEL_INFO, LogSection, "[%s::%s<this=%p>(archiveName=\"%s\")][1] section=%d", vfsName,
	                    "RemoveArchive", static_cast<void*>(this), archivePath.c_str(), section);

	if (!IsLiveSection(section))
		return true;

	IArchive** slot = archives[section].try_get(archivePath);
	if (slot == nullptr || *slot == nullptr)
		return true;

	IArchive* archive = *slot;
	FileTable& table = files[section];
	const size_t numBefore = table.size();
	// Entries are matched by archive pointer and must go before the archive is deleted. Erasing
	// keeps the order of the rest, so no new sort is needed.
	std::erase_if(table, [archive](const FileEntry& entry) { return entry.second.ar == archive; });

	log_frontend_record(LOG_LEVEL_INFO, LogSection, "[%s::%s<this=%p>][2] #files[section]=%llu/%llu", vfsName,
	                    "RemoveArchive", static_cast<void*>(this), static_cast<unsigned long long>(numBefore),
	                    static_cast<unsigned long long>(table.size()));

	delete archive;
	archives[section].erase(archivePath);
	return true;
}

bool CVFSHandler::HasArchive(const std::string& archiveName, Section section) const
{
	if (archiveName.empty() || !IsSlot(section))
		return false;

	std::scoped_lock lock(vfsMutex);
	return archives[section].contains(GetArchivePath(archiveName));
}

// Takes Mod, Map and Menu out of use and leaves Base mapped. Without reload, the file tables are
// parked and the archives stay open in their live slots. With reload, the files are dropped and
// the archives are parked, so that AddArchive can pick up the packed ones without opening them
// again.
void CVFSHandler::UnMapArchives(bool reload)
{
	std::scoped_lock lock(vfsMutex);

	log_frontend_record(
	    LOG_LEVEL_INFO, LogSection, "[%s::%s<this=%p>(reload=%d)] (#mod=%llu #map=%llu #menu=%llu)", vfsName,
	    "UnMapArchives", static_cast<void*>(this), reload ? 1 : 0, static_cast<unsigned long long>(files[Mod].size()),
	    static_cast<unsigned long long>(files[Map].size()), static_cast<unsigned long long>(files[Menu].size()));

	for (const Section section : {Mod, Map, Menu}) {
		const int shadow = section + TempMod;
		if (!reload) {
			// The swap parks the live files and brings back the shadow slot's former content,
			// which the clear then drops.
			files[section].swap(files[shadow]);
			files[section].clear();
			continue;
		}
		files[section].clear();
		for (const auto& [path, archive] : archives[section]) {
			const auto [parked, inserted] = archives[shadow].insert(path, archive);
			// The same pointer may already be parked; deleting it then would leave the shadow
			// table with a dead archive.
			if (inserted || parked->second == archive)
				continue;
			// The archive parked first is kept; a second one under the same path would be lost with the live table.
			if (parked->second == nullptr)
				parked->second = archive;
			else
				delete archive;
		}
		// Drops only the pointers, since the shadow slot now owns the archives.
		archives[section].clear();
	}
}

void CVFSHandler::ReMapArchives(bool reload)
{
	std::scoped_lock lock(vfsMutex);

	log_frontend_record(
	    LOG_LEVEL_INFO, LogSection, "[%s::%s<this=%p>(reload=%d)] (#mod=%llu #map=%llu #menu=%llu)", vfsName,
	    "ReMapArchives", static_cast<void*>(this), reload ? 1 : 0, static_cast<unsigned long long>(files[Mod].size()),
	    static_cast<unsigned long long>(files[Map].size()), static_cast<unsigned long long>(files[Menu].size()));

	// A reload parks archives, not files, so the files have to be mapped again through AddArchive;
	// the swap below would exchange them for whatever the shadow slot holds.
	if (reload)
		return;

	for (const Section section : {Mod, Map, Menu}) {
		files[section].swap(files[section + TempMod]);
		files[section + TempMod].clear();
	}
}

void CVFSHandler::SwapArchiveSections(Section src, Section dst)
{
	std::scoped_lock lock(vfsMutex);

	log_frontend_record(LOG_LEVEL_INFO, LogSection, "[%s::%s<this=%p>(src=%d dst=%d)]", vfsName, "SwapArchiveSections",
	                    static_cast<void*>(this), src, dst);

	if (!IsSlot(src) || !IsSlot(dst))
		return;

	// Both tables change places together, because RemoveArchive looks for an archive and its file
	// entries under the same section.
	files[src].swap(files[dst]);
	archives[src].swap(archives[dst]);
}

void CVFSHandler::DeleteArchives(Section section)
{
	if (!IsSlot(section))
		return;

	std::scoped_lock lock(vfsMutex);

	log_frontend_record(LOG_LEVEL_INFO, LogSection,
	                    "[%s::%s<this=%p>(section=%d)] #archives[section]=%llu #files[section]=%llu", vfsName,
	                    "DeleteArchives", static_cast<void*>(this), section,
	                    static_cast<unsigned long long>(archives[section].size()),
	                    static_cast<unsigned long long>(files[section].size()));

	// Deleting and clearing happen under one lock, so no look-up that takes the lock meets an
	// entry whose archive is gone.
	for (const auto& [path, archive] : archives[section]) {
		log_frontend_record(LOG_LEVEL_INFO, LogSection, "\tarchive=%s (%p)", path.c_str(), static_cast<void*>(archive));
		delete archive;
	}
	archives[section].clear();
	files[section].clear();
}

void CVFSHandler::DeleteArchives()
{
	log_frontend_record(LOG_LEVEL_INFO, LogSection, "[%s::%s<this=%p>]", vfsName, "DeleteArchives",
	                    static_cast<void*>(this));

	// Runs over all slots rather than the live sections alone, so that parked archives are freed
	// too.
	for (int slot = 0; slot < NumSlots; ++slot)
		DeleteArchives(static_cast<Section>(slot));
}

// Empties the handler before reserving space, so anything mapped earlier is lost; call it before
// adding archives.
void CVFSHandler::ReserveArchives(bool mapBaseContent)
{
	log_frontend_record(LOG_LEVEL_INFO, LogSection, "[%s::%s<this=%p>]", vfsName, "ReserveArchives",
	                    static_cast<void*>(this));

	std::scoped_lock lock(vfsMutex);

	for (int slot = 0; slot < NumSlots; ++slot) {
		// The handler owns what its tables hold; emptying only the keys would lose the archives.
		for (const auto& [path, archive] : archives[slot])
			delete archive;
		archives[slot].clear();
		archives[slot].reserve(ReservedArchivesPerSlot);
		files[slot].clear();
		if (files[slot].capacity() < ReservedFilesPerSlot)
			files[slot].reserve(ReservedFilesPerSlot);
	}

	// Without base content the engine still starts; the failure is logged by AddArchive.
	if (mapBaseContent)
		AddArchive(BaseContentArchive, false);
}

// Expects a path already passed through GetNormalizedPath. A null ar in the result means that the
// section has no such file; otherwise the archive still belongs to the tables.
CVFSHandler::FileData CVFSHandler::GetFileData(const std::string& normalizedPath, Section section) const
{
	if (!IsSlot(section))
		return {};

	std::scoped_lock lock(vfsMutex);

	const FileTable& table = files[section];
	const auto it = std::lower_bound(table.begin(), table.end(), normalizedPath, EntryLess);
	// The search stops at the first name not below the path, which need not be equal: looking for
	// "b" among "a" and "c" stops at "c".
	if (it == table.end() || it->first != normalizedPath)
		return {};
	return it->second;
}

// Gives -1 when the path is not mapped, leaving outBuffer untouched, 0 when the archive fails to
// deliver the file, and 1 on success.
int CVFSHandler::LoadFile(const std::string& filePath, std::vector<uint8_t>& outBuffer, Section section) const
{
	const std::string normalizedPath = GetNormalizedPath(filePath);
	const FileData fileData = GetFileData(normalizedPath, section);
	if (fileData.ar == nullptr)
		return -1;
	return fileData.ar->GetFile(normalizedPath, outBuffer) ? 1 : 0;
}

// Gives -1 for an unmapped path, 1 for a file the archive can find by its lower-case name, and 0
// for one that is mapped but was not found that way.
int CVFSHandler::FileExists(const std::string& filePath, Section section) const
{
	const FileData fileData = GetFileData(GetNormalizedPath(filePath), section);
	if (fileData.ar == nullptr)
		return -1;
	return fileData.inNameIndex ? 1 : 0;
}

std::string CVFSHandler::GetFileArchiveName(const std::string& filePath, Section section) const
{
	const FileData fileData = GetFileData(GetNormalizedPath(filePath), section);
	if (fileData.ar == nullptr || archiveScanner == nullptr)
		return {};
	return archiveScanner->NameFromArchive(FileSystem::GetFilename(fileData.ar->GetArchiveFile()));
}

std::string CVFSHandler::GetFileAbsolutePath(const std::string& filePath, Section section) const
{
	const FileData fileData = GetFileData(GetNormalizedPath(filePath), section);
	// Only a file in a directory archive has a disk path of its own; one in a packed archive gives
	// an empty string.
	if (fileData.ar == nullptr || fileData.ar->GetType() != ARCHIVE_TYPE_QDD)
		return {};

	// The archive knows the name only in its own spelling: a path the caller wrote
	// with backslashes or "." parts is mapped yet not found by the archive.
	const uint32_t fid = fileData.ar->FindFile(filePath);
	// FindFile reports a missing name by an index that is not below NumFiles.
	if (fid >= fileData.ar->NumFiles())
		return {};
	return fileData.ar->GetArchiveFile() + "/" + fileData.ar->FileName(fid);
}

std::vector<std::string> CVFSHandler::GetAllArchiveNames() const
{
	std::vector<std::string> names;
	if (archiveScanner == nullptr)
		return names;

	std::scoped_lock lock(vfsMutex);

	// Base is included here, while archives parked in shadow slots are not listed.
	for (const Section section : {Mod, Map, Base, Menu}) {
		for (const auto& [path, archive] : archives[section])
			names.push_back(archiveScanner->NameFromArchive(FileSystem::GetFilename(archive->GetArchiveFile())));
	}
	return names;
}

// The caller must have checked the section and must hold the lock for as long as it uses the
// iterators. A non-empty dir has to end in '/', as NormalizedDir ensures, because the upper bound
// is made by raising its last character.
std::pair<CVFSHandler::FileTable::const_iterator, CVFSHandler::FileTable::const_iterator>
CVFSHandler::DirRange(const std::string& dir, Section section) const
{
	const FileTable& table = files[section];
	if (dir.empty())
		return {table.begin(), table.end()};

	// Every name starting with "dir/" sorts below "dir0" ('0' follows '/').
	std::string past = dir;
	past.back() = static_cast<char>(past.back() + 1);
	const auto first = std::lower_bound(table.begin(), table.end(), dir, EntryLess);
	// A name equal to the bound is let in as well: for "units/" the bound is "units0", and a file
	// of exactly that name falls in the range. This is why the callers test the directory of each
	// entry again.
	const auto last = std::upper_bound(first, table.end(), past,
	                                   [](const std::string& name, const FileEntry& e) { return name < e.first; });
	return {first, last};
}

namespace {
// "Units" becomes "units/", while an empty dir stays empty and so selects the whole table.
std::string NormalizedDir(const std::string& dir)
{
	std::string normalized = CVFSHandler::GetNormalizedPath(dir);
	if (!normalized.empty() && normalized.back() != '/')
		normalized += '/';
	return normalized;
}

bool HasSeparator(const std::string& name)
{
	return name.find_first_of("/\\") != std::string::npos;
}
} // namespace

// Names come back relative to dir and in table order. For "units", the file "units/a.lua" gives
// "a.lua", and "units/sub/b.lua" gives "sub/b.lua" only when recursive is set.
std::vector<std::string> CVFSHandler::GetFilesInDir(const std::string& dir, bool recursive, Section section) const
{
	std::vector<std::string> result;
	if (!IsSlot(section))
		return result;

	const std::string prefix = NormalizedDir(dir);

	std::scoped_lock lock(vfsMutex);

	const auto [first, last] = DirRange(prefix, section);
	for (auto it = first; it != last; ++it) {
		if (!FileSystem::GetDirectory(it->first).starts_with(prefix))
			continue;
		std::string name = it->first.substr(prefix.size());
		if (!recursive && HasSeparator(name))
			continue;
		result.push_back(std::move(name));
	}
	return result;
}

std::vector<std::string> CVFSHandler::GetDirsInDir(const std::string& dir, bool recursive, Section section) const
{
	std::vector<std::string> result;
	if (!IsSlot(section))
		return result;

	const std::string prefix = NormalizedDir(dir);

	{
		std::scoped_lock lock(vfsMutex);

		const auto [first, last] = DirRange(prefix, section);
		for (auto it = first; it != last; ++it) {
			if (!FileSystem::GetDirectory(it->first).starts_with(prefix))
				continue;
			const std::string rest = it->first.substr(prefix.size());
			// From "a/b/c.lua" the recursive form takes "a/b/" and the other takes "a/". A file
			// lying directly in dir has no separator left and adds nothing.
			const size_t sep = recursive ? rest.find_last_of("/\\") : rest.find_first_of("/\\");
			if (sep == std::string::npos)
				continue;
			result.push_back(rest.substr(0, sep + 1));
		}
	}

	// Table order does not put equal directories side by side: "a/b.lua", "a/c/d.lua" and
	// "a/z.lua" give "a/", "a/c/" and "a/" when recursive. unique removes only neighbours, so the
	// sort has to come first.
	std::stable_sort(result.begin(), result.end());
	result.erase(std::unique(result.begin(), result.end()), result.end());
	return result;
}
