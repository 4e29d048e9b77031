// The archive cache file: the catalogue kept between runs as Lua source that
// returns one table, read back through the game-data parser and written here
// as plain text. Every value is written so that it reads back unchanged.
#include "System/FileSystem/ArchiveScanner.h"

#include "System/FileSystem/Archives/PoolArchive.h"
#include "System/FileSystem/FileSystem.h"
#include "System/FileSystem/LuaDataReader.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace {
constexpr int CacheInternalVersion = 22;

/// The leading decimal number of a text (blanks and a sign allowed before it),
/// its low 32 bits kept. Throws std::invalid_argument when there is none and
/// std::out_of_range beyond 64 bits.
int64_t LeadingNumber(const std::string& text)
{
	errno = 0;
	char* end = nullptr;
	const long long value = std::strtoll(text.c_str(), &end, 10);
	if (end == text.c_str())
		throw std::invalid_argument("no number in \"" + text + "\"");
	if (errno == ERANGE)
		throw std::out_of_range("number out of range in \"" + text + "\"");
	return value;
}

uint32_t ReadU32(const ILuaDataTable& table, const char* key, const char* def)
{
	return static_cast<uint32_t>(LeadingNumber(table.GetString(key, def)));
}

void ReadFilesInfo(const ILuaDataTable& list, std::unordered_map<std::string, CArchiveScanner::FileInfo>& files)
{
	for (int i = 1; list.KeyExists(i); ++i) {
		const std::unique_ptr<ILuaDataTable> e = list.SubTable(i);
		const std::string fileName = FileSystem::ForwardSlashes(e->GetString("fileName", ""));
		if (fileName.empty())
			continue;
		CArchiveScanner::FileInfo& fi = files[fileName];
		fi.size = static_cast<int32_t>(LeadingNumber(e->GetString("size", "-1")));
		fi.modTime = ReadU32(*e, "modTime", "0");
		fi.checksum = sha512::read_digest(e->GetString("checksum", ""));
	}
}

bool IsLuaName(const std::string& key)
{
	static const std::set<std::string> reserved = {"and", "break",    "do",     "else", "elseif", "end",   "false",
	                                               "for", "function", "if",     "in",   "local",  "nil",   "not",
	                                               "or",  "repeat",   "return", "then", "true",   "until", "while"};
	if (key.empty() || (key[0] >= '0' && key[0] <= '9'))
		return false;
	for (const char c : key) {
		const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
		if (!ok)
			return false;
	}
	return reserved.count(key) == 0;
}

/// The text as the inside of a double-quoted Lua string. Beyond the backslash,
/// the double quote and the line end, carriage returns and other control bytes
/// are escaped too: the Lua reader refuses them raw in a quoted string.
std::string EscapeQuoted(const std::string& text)
{
	std::string out;
	out.reserve(text.size() + 8);
	for (const char c : text) {
		const auto u = static_cast<unsigned char>(c);
		switch (c) {
		case '\\':
			out += "\\\\";
			break;
		case '"':
			out += "\\\"";
			break;
		case '\n':
			out += "\\n";
			break;
		case '\r':
			out += "\\r";
			break;
		default:
			if (u < 32 || u == 127) {
				char buf[8];
				std::snprintf(buf, sizeof(buf), "\\%03u", static_cast<unsigned>(u));
				out += buf;
			} else {
				out += c;
			}
		}
	}
	return out;
}

/// The string rule: nothing for an empty value; a long string for values with
/// backslashes, quotes or line ends; a quoted string otherwise. A long string
/// would turn carriage returns into line ends, so a value holding one (or
/// another control byte) is written quoted with escapes instead.
void SafeStr(std::string& out, const std::string& prefix, const std::string& value)
{
	if (value.empty())
		return;

	const bool needsEscapes = std::any_of(value.begin(), value.end(), [](char c) {
		const auto u = static_cast<unsigned char>(c);
		return (u < 32 && c != '\n' && c != '\t') || u == 127;
	});
	if (needsEscapes) {
		out += prefix + "\"" + EscapeQuoted(value) + "\",\n";
		return;
	}
	if (value.find_first_of("\\\"\n") == std::string::npos) {
		out += prefix + "\"" + value + "\",\n";
		return;
	}

	const std::string probe = value + "]";
	std::string equals;
	while (probe.find("]" + equals + "]") != std::string::npos)
		equals += '=';
	out += prefix + "[" + equals + "[";
	// The Lua reader drops a line end right after the opening bracket.
	if (value[0] == '\n')
		out += '\n';
	out += value + "]" + equals + "]" + ",\n";
}

void FileRecordLine(std::string& out, int tabs, const std::string& name, const CArchiveScanner::FileInfo& fi)
{
	out += fmt::format("{}{{ fileName = \"{}\", size = \"{}\", modTime = \"{}\", checksum = \"{}\" }},\n",
	                   std::string(static_cast<size_t>(tabs), '\t'), EscapeQuoted(name), fi.size, fi.modTime,
	                   sha512::dump_digest(fi.checksum));
}

/// Per-file tables in name order, so that an unchanged catalogue writes the same bytes.
void FileRecords(std::string& out, int tabs, const std::unordered_map<std::string, CArchiveScanner::FileInfo>& files)
{
	std::vector<const std::pair<const std::string, CArchiveScanner::FileInfo>*> sorted;
	sorted.reserve(files.size());
	for (const auto& entry : files)
		sorted.push_back(&entry);
	std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
	for (const auto* entry : sorted)
		FileRecordLine(out, tabs, entry->first, entry->second);
}

/// The value of a number, bool or integer item; non-finite floats as
/// expressions, since the Lua reader knows no words for them.
std::string ItemValueText(const InfoItem& item)
{
	if (item.valueType == InfoValueType::Float && !std::isfinite(item.value.floatValue)) {
		if (std::isnan(item.value.floatValue))
			return "0/0";
		return item.value.floatValue > 0 ? "1/0" : "-1/0";
	}
	return item.GetValueAsString(false);
}

void FilterDep(std::vector<std::string>& deps, const std::string& name)
{
	deps.erase(std::remove(deps.begin(), deps.end(), name), deps.end());
}

bool ReadWholeFile(const std::string& path, std::string& out)
{
	std::FILE* f = FileSystem::OpenRegularFileStream(path, "rb");
	if (f == nullptr)
		return false;
	out.clear();
	char block[8192];
	for (size_t n; (n = std::fread(block, 1, sizeof(block), f)) > 0;)
		out.append(block, n);
	const bool ok = std::ferror(f) == 0;
	std::fclose(f);
	return ok;
}

/// Writes the text to a temporary file beside the target and renames it over
/// the target, so that a failure leaves the old file whole.
bool ReplaceFile(const std::string& path, const std::string& text)
{
	const std::string tmp = path + ".tmp";
	std::FILE* f = FileSystem::OpenRegularFileStream(tmp, "wb");
	if (f == nullptr)
		return false;
	bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
	ok = (std::fflush(f) == 0) && ok;
	ok = (std::ferror(f) == 0) && ok;
	ok = (std::fclose(f) == 0) && ok;
	if (ok)
		ok = std::rename(tmp.c_str(), path.c_str()) == 0;
	if (!ok)
		std::remove(tmp.c_str());
	return ok;
}
} // namespace

bool CArchiveScanner::ReadCacheData(const std::string& filePath, bool passive)
{
	std::scoped_lock lock(scannerMutex);
	if (!FileSystem::FileExists(filePath)) {
		LOG("[AS::%s] ArchiveCache %s doesn't exist", "ReadCacheData", filePath.c_str());
		return false;
	}

	const std::unique_ptr<ILuaDataReader> reader = LuaDataReader::FromFile(filePath, "r", "b");
	if (reader == nullptr) {
		LOG_L(L_ERROR, "[AS::%s] failed to parse ArchiveCache: %s", "ReadCacheData", "no Lua data reader");
		return false;
	}
	// The parser accepts a chunk that returns no table, with a notice; a cache must return one.
	if (!reader->Execute() || !reader->GetErrorLog().empty()) {
		LOG_L(L_ERROR, "[AS::%s] failed to parse ArchiveCache: %s", "ReadCacheData", reader->GetErrorLog().c_str());
		return false;
	}

	const std::unique_ptr<ILuaDataTable> root = reader->GetRoot();
	if (root->GetInt("internalver", CacheInternalVersion + 1) != CacheInternalVersion && !passive)
		return false;

	// Read into copies first: a file with a number that cannot be read counts as
	// unreadable as a whole instead of leaving half of it merged.
	struct SReadArchive {
		std::string key;
		ArchiveInfo info;
	};
	std::vector<SReadArchive> archives;
	std::vector<BrokenArchive> broken;
	std::unordered_map<std::string, FileInfo> poolFiles;
	try {
		const std::unique_ptr<ILuaDataTable> list = root->SubTable("archives");
		for (int i = 1; list->KeyExists(i); ++i) {
			const std::unique_ptr<ILuaDataTable> e = list->SubTable(i);
			SReadArchive& read = archives.emplace_back();
			ArchiveInfo& ai = read.info;
			ai.origName = e->GetString("name", "");
			read.key = StringToLower(ai.origName);
			ai.path = FileSystem::ForwardSlashes(e->GetString("path", ""));
			ai.archiveDataPath = FileSystem::ForwardSlashes(e->GetString("archiveDataPath", ""));
			ai.modified = ReadU32(*e, "modified", "0");
			ai.modifiedArchiveData = ReadU32(*e, "modifiedArchiveData", "0");
			ReadFilesInfo(*e->SubTable("filesInfo"), ai.filesInfo);
			ai.checksum = sha512::read_digest(e->GetString("checksum", ""));
			ai.updated = false;
			ai.hashed = ai.checksum != sha512::NULL_RAW_DIGEST;
			ai.archiveData = ArchiveData(*e->SubTable("archivedata"), true);

			// The writer leaves out the dependency every archive of the kind has.
			std::vector<std::string>& deps = ai.archiveData.GetDependencies();
			const int modType = ai.archiveData.GetModType();
			const char* implied = (modType == ModTypeMap)                                   ? "Map Helper v1"
			                      : (modType == ModTypeHidden || modType == ModTypePrimary) ? "Tarnel content v1"
			                                                                                : nullptr;
			if (implied != nullptr && std::find(deps.begin(), deps.end(), implied) == deps.end())
				deps.emplace_back(implied);
		}

		const std::unique_ptr<ILuaDataTable> brokenList = root->SubTable("brokenArchives");
		for (int i = 1; brokenList->KeyExists(i); ++i) {
			const std::unique_ptr<ILuaDataTable> e = brokenList->SubTable(i);
			BrokenArchive& ba = broken.emplace_back();
			ba.name = StringToLower(e->GetString("name", ""));
			ba.path = e->GetString("path", "");
			ba.modified = ReadU32(*e, "modified", "0");
			ba.updated = false;
			ba.problem = e->GetString("problem", "unknown");
		}

		ReadFilesInfo(*root->SubTable("poolFiles"), poolFiles);
	} catch (const std::logic_error& e) {
		LOG_L(L_ERROR, "[AS::%s] failed to parse ArchiveCache: %s: %s", "ReadCacheData", filePath.c_str(), e.what());
		return false;
	}

	for (SReadArchive& read : archives)
		GetAddArchiveInfo(read.key) = std::move(read.info);
	for (BrokenArchive& ba : broken) {
		const std::string key = ba.name;
		GetAddBrokenArchive(key) = std::move(ba);
	}
	for (auto& [name, fi] : poolFiles)
		poolFilesInfo[name] = fi;

	isDirty = false;
	return true;
}

void CArchiveScanner::WriteCacheData(const std::string& filePath)
{
	std::scoped_lock lock(scannerMutex);
	if (!isDirty)
		return;

	std::stable_sort(archiveInfos.begin(), archiveInfos.end(),
	                 [](const ArchiveInfo& a, const ArchiveInfo& b) { return a.origName < b.origName; });
	std::stable_sort(brokenArchives.begin(), brokenArchives.end(),
	                 [](const BrokenArchive& a, const BrokenArchive& b) { return a.name < b.name; });
	archiveInfos.erase(
	    std::remove_if(archiveInfos.begin(), archiveInfos.end(), [](const ArchiveInfo& ai) { return !ai.updated; }),
	    archiveInfos.end());
	brokenArchives.erase(std::remove_if(brokenArchives.begin(), brokenArchives.end(),
	                                    [](const BrokenArchive& ba) { return !ba.updated; }),
	                     brokenArchives.end());

	archiveInfosIndex.clear();
	for (size_t i = 0; i < archiveInfos.size(); ++i)
		archiveInfosIndex[StringToLower(archiveInfos[i].origName)] = i;
	brokenArchivesIndex.clear();
	for (size_t i = 0; i < brokenArchives.size(); ++i)
		brokenArchivesIndex[brokenArchives[i].name] = i;

	if (poolFilesInfo.size() > 9999) {
		std::set<std::string> poolRoots;
		for (const ArchiveInfo& ai : archiveInfos) {
			if (ai.origName.find(".qdp") != std::string::npos)
				poolRoots.insert(CPoolArchive::GetPoolRootDirectory(ai.path + ai.origName));
		}
		if (!poolRoots.empty()) {
			// From a random start, for about a second at most, so that a huge
			// table is cleaned over several writes without stalling one.
			std::mt19937 rng(static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
			std::vector<std::string> names;
			names.reserve(poolFilesInfo.size());
			for (const auto& entry : poolFilesInfo)
				names.push_back(entry.first);
			const size_t start = std::uniform_int_distribution<size_t>(0, names.size() - 1)(rng);
			const auto began = std::chrono::steady_clock::now();
			for (size_t n = 0; n < names.size(); ++n) {
				const std::string& name = names[(start + n) % names.size()];
				const bool exists = std::any_of(poolRoots.begin(), poolRoots.end(), [&](const std::string& root) {
					return FileSystem::FileExists(CPoolArchive::GetPoolFilePath(root, name));
				});
				if (!exists)
					poolFilesInfo.erase(name);
				if (std::chrono::steady_clock::now() - began > std::chrono::nanoseconds(999999999))
					break;
			}
		}
	}

	std::string out;
	out.reserve(512 + archiveInfos.size() * 512);
	out += "local archiveCache = {\n\n";
	out += fmt::format("\tinternalver = {},\n\n", CacheInternalVersion);
	out += fmt::format("\tarchives = {{  -- count = {}\n", archiveInfos.size());
	std::string keyText;
	for (const ArchiveInfo& ai : archiveInfos) {
		out += "\t\t{\n";
		SafeStr(out, "\t\t\tname = ", ai.origName);
		SafeStr(out, "\t\t\tpath = ", ai.path);
		out += fmt::format("\t\t\tmodified = \"{}\",\n", ai.modified);
		out += fmt::format("\t\t\tchecksum = \"{}\",\n", sha512::dump_digest(ai.checksum));
		SafeStr(out, "\t\t\treplaced = ", ai.replaced);
		if (!ai.archiveDataPath.empty()) {
			SafeStr(out, "\t\t\tarchiveDataPath = ", ai.archiveDataPath);
			out += fmt::format("\t\t\tmodifiedArchiveData = \"{}\",\n", ai.modifiedArchiveData);
		}
		if (!ai.filesInfo.empty()) {
			out += "\t\t\tfilesInfo = {\n";
			FileRecords(out, 4, ai.filesInfo);
			out += "\t\t\t},\n";
		}
		const ArchiveData& ad = ai.archiveData;
		if (!ad.GetName().empty()) {
			out += "\t\t\tarchivedata = {\n";
			for (const InfoItem& item : ad.GetInfoItems()) {
				const std::string key = StringToLower(item.key);
				keyText = IsLuaName(key) ? key : "[\"" + EscapeQuoted(key) + "\"]";
				if (item.valueType == InfoValueType::String) {
					SafeStr(out, "\t\t\t\t" + keyText + " = ", item.stringValue);
				} else {
					out += "\t\t\t\t" + keyText + " = " + ItemValueText(item) + ",\n";
				}
			}
			std::vector<std::string> deps = ad.GetDependencies();
			const int modType = ad.GetModType();
			if (modType == ModTypeMap)
				FilterDep(deps, "Map Helper v1");
			else if (modType == ModTypeHidden || modType == ModTypePrimary)
				FilterDep(deps, "Tarnel content v1");
			if (!deps.empty()) {
				out += "\t\t\t\tdepend = {\n";
				for (const std::string& dep : deps)
					SafeStr(out, "\t\t\t\t\t", dep);
				out += "\t\t\t\t},\n";
			}
			out += "\t\t\t},\n";
		}
		out += "\t\t},\n";
	}
	out += "\t},\n\n";
	out += fmt::format("\tbrokenArchives = {{  -- count = {}\n", brokenArchives.size());
	for (const BrokenArchive& ba : brokenArchives) {
		out += "\t\t{\n";
		SafeStr(out, "\t\t\tname = ", ba.name);
		SafeStr(out, "\t\t\tpath = ", ba.path);
		out += fmt::format("\t\t\tmodified = \"{}\",\n", ba.modified);
		SafeStr(out, "\t\t\tproblem = ", ba.problem);
		out += "\t\t},\n";
	}
	out += "\t},\n";
	if (!poolFilesInfo.empty()) {
		out += fmt::format("\tpoolFiles = {{  -- count = {}\n", poolFilesInfo.size());
		FileRecords(out, 2, poolFilesInfo);
		out += "\t},\n";
	}
	out += "}\n\n";
	out += "return archiveCache\n";

	// A scan marks the catalogue dirty even when nothing changed; leaving an
	// identical file alone keeps its time for tools that watch it.
	std::string old;
	if (ReadWholeFile(filePath, old) && old == out) {
		isDirty = false;
		return;
	}
	if (!ReplaceFile(filePath, out)) {
		LOG_L(L_ERROR, "[AS::%s] failed to write to \"%s\"!", "WriteCacheData", filePath.c_str());
		return;
	}
	isDirty = false;
}
