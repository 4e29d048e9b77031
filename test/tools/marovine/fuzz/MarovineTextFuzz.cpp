// The lobby library's entry points that take text, given the fuzzer's bytes as
// names, paths, keys, values, patterns and Lua texts, on a small data
// directory made at start-up. Nothing may crash, leak or hang, and whatever a
// call leaves as the pending error names that call first.
//
// Input: one byte picks the entry point, the rest splits at its first NUL
// into two texts. Paths are kept inside the data directory (no absolute paths,
// no ".."), so that no input reads or writes elsewhere.
#include "marovine.h"

#include "Lua/fuzz/LuaFuzzLimits.h"

#include <minizip/zip.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {
// Filled by MakeDataDir before Init runs. As a global it outlives the exit handler that still
// reads it.
std::string dataDir;

// Each pair becomes one deflated entry, its first half the name inside the archive and its second
// the whole content.
void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& files)
{
	// zipOpen creates the file but no directories, so one like base/tarnel has to exist first.
	std::filesystem::create_directories(std::filesystem::path(path).parent_path());
	zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
	if (zip == nullptr)
		std::abort();
	for (const auto& [name, content] : files) {
		zipOpenNewFileInZip(zip, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6);
		zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size()));
		zipCloseFileInZip(zip);
	}
	zipClose(zip, nullptr);
}

// ModInfo("Fuzz Game", 1) gives "return {name = 'Fuzz Game', version = 'v1', modtype = 1}". The
// name goes between single quotes unescaped, so it must not hold one.
std::string ModInfo(const char* name, int modType)
{
	return std::string("return {name = '") + name + "', version = 'v1', modtype = " + std::to_string(modType) + "}";
}

/// A map file of 128 x 128 squares with every section present and no minimap.
std::string MapFile()
{
	// The sections follow each other from byte 80. Heights take 129 * 129 * 2 = 33282 bytes and
	// each layer 64 * 64 = 4096, so types start at 33362, metal at 37458, tiles at 41554 and
	// features at 41562. The minimap offset, 41570, is also the file's length, so nothing lies
	// behind it.
	const int32_t mapx = 128, mapy = 128;
	const int32_t heights = (mapx + 1) * (mapy + 1) * 2, layer = (mapx / 2) * (mapy / 2);
	const int32_t heightAt = 80, typeAt = heightAt + heights, metalAt = typeAt + layer, tilesAt = metalAt + layer;
	const int32_t featuresAt = tilesAt + 8, minimapAt = featuresAt + 8;
	std::string file(static_cast<size_t>(minimapAt), '\0');
	// The text has 15 characters; the sixteenth byte copied is its closing NUL.
	std::memcpy(file.data(), "tarnel map file", 16);
	// Seven 4-byte fields fill bytes 16 to 43, the two floats 44 to 51 and the seven offsets 52 to
	// 79, which is why the heights can start at 80. Adding a field means moving all that follows.
	const int32_t fields[] = {1, 0, mapx, mapy, 8, 8, 32};
	std::memcpy(file.data() + 16, fields, sizeof(fields));
	const float range[] = {0.0f, 100.0f};
	std::memcpy(file.data() + 44, range, sizeof(range));
	// The header lists the offsets in another order than the sections have in the file: tiles and
	// minimap come before metal.
	const int32_t offsets[] = {heightAt, typeAt, tilesAt, minimapAt, metalAt, featuresAt, 0};
	std::memcpy(file.data() + 52, offsets, sizeof(offsets));
	return file;
}

void MakeDataDir()
{
	// The process id keeps fuzzers that run side by side apart; a directory left under the same id
	// is removed before the new one is filled.
	dataDir = (std::filesystem::temp_directory_path() / ("marovine-fuzz-" + std::to_string(getpid()))).string();
	std::filesystem::remove_all(dataDir);
	WriteZip(dataDir + "/base/tarnelcontent.qdz", {{"modinfo.lua", ModInfo("Tarnel content", 4)}});
	WriteZip(dataDir + "/base/maphelper.qdz",
	         {{"modinfo.lua", ModInfo("Map Helper", 4)}, {"maphelper/mapinfo.lua", "return {}"}});
	WriteZip(dataDir + "/base/tarnel/bitmaps.qdz", {{"modinfo.lua", ModInfo("Tarnel Bitmaps", 4)}});
	WriteZip(dataDir + "/base/cursors.qdz", {{"modinfo.lua", ModInfo("Tarnel Cursors", 4)}});
	WriteZip(dataDir + "/maps/fuzz.qdz",
	         {{"mapinfo.lua", "return {name = 'Fuzz Map', modtype = 3, mapfile = 'maps/fuzz.qmf', "
	                          "teams = {[0] = {startPos = {x = 1, z = 2}}}}"},
	          {"maps/fuzz.qmf", MapFile()},
	          {"MapOptions.lua", "return {{key = 'm', type = 'bool'}}"}});
	WriteZip(dataDir + "/games/fuzz.qdz",
	         {{"modinfo.lua", ModInfo("Fuzz Game", 1)},
	          {"EngineOptions.lua", "return {{key = 'e', type = 'number'}}"},
	          {"ValidMaps.lua", "return Tarnel.GetMapList()"},
	          {"gamedata/sidedata.lua", "return {{name = 'A', startUnit = 'u'}}"}});
}

/// The text as a path inside the data directory, or empty for one that would leave it.
std::string Contained(const std::string& text)
{
	// The test for ".." is plain text, so "a..b" is refused as well as "maps/../x".
	if (text.empty() || text.front() == '/' || text.find("..") != std::string::npos)
		return "";
	return text;
}

using Call = std::function<void(const char*, const char*)>;

/// The names an error left by the call may start with (the function's own, then
/// those of the calls it makes on what it got back), and the call.
struct SEntry {
	// Must not be empty: the failure report prints the first name.
	std::vector<std::string> names;
	Call call;
};

const std::vector<SEntry>& Calls()
{
	// Built once and picked by position, so inserting or moving an entry changes which call a
	// saved input reaches. With 25 entries and the parser there are 26 choices: byte 65 gives 65 %
	// 26 = 13, the OpenArchive entry, and byte 25 gives the parser.
	static const std::vector<SEntry> calls = {
	    {{"GetTarnelConfigString"}, [](const char* a, const char* b) { (void)GetTarnelConfigString(a, b); }},
	    {{"GetTarnelConfigInt"}, [](const char* a, const char*) { (void)GetTarnelConfigInt(a, 3); }},
	    {{"GetTarnelConfigFloat"}, [](const char* a, const char*) { (void)GetTarnelConfigFloat(a, 3.0f); }},
	    {{"SetTarnelConfigString"}, [](const char* a, const char* b) { SetTarnelConfigString(a, b); }},
	    {{"DeleteTarnelConfigKey"}, [](const char* a, const char*) { DeleteTarnelConfigKey(a); }},
	    {{"AddArchive"}, [](const char* a, const char*) { AddArchive(a); }},
	    {{"AddAllArchives"}, [](const char* a, const char*) { AddAllArchives(a); }},
	    {{"GetArchiveChecksum"}, [](const char* a, const char*) { (void)GetArchiveChecksum(a); }},
	    {{"GetArchivePath"}, [](const char* a, const char*) { (void)GetArchivePath(a); }},
	    {{"InitFindVFS"}, [](const char* a, const char*) { (void)InitFindVFS(a); }},
	    {{"InitDirListVFS"}, [](const char* a, const char* b) { (void)InitDirListVFS(a, b, "rMmeb"); }},
	    {{"InitSubDirsVFS"}, [](const char* a, const char* b) { (void)InitSubDirsVFS(a, b, b); }},
	    {{"OpenFileVFS", "ReadFileVFS", "CloseFileVFS"},
	     [](const char* a, const char*) {
		     const int file = OpenFileVFS(a);
		     // Only a positive handle counts as open; it is closed again within the same input.
		     if (file > 0) {
			     uint8_t buffer[64];
			     (void)ReadFileVFS(file, buffer, sizeof(buffer));
			     CloseFileVFS(file);
		     }
	     }},
	    {{"OpenArchive", "OpenArchiveFile", "ReadArchiveFile", "CloseArchive"},
	     [](const char* a, const char* b) {
		     const int archive = OpenArchive(a);
		     if (archive > 0) {
			     const int file = OpenArchiveFile(archive, b);
			     uint8_t buffer[64];
			     // Unlike the archive handle, a file handle of 0 is accepted here.
			     if (file >= 0)
				     (void)ReadArchiveFile(archive, file, buffer, sizeof(buffer));
			     CloseArchive(archive);
		     }
	     }},
	    {{"GetMapChecksumFromName"}, [](const char* a, const char*) { (void)GetMapChecksumFromName(a); }},
	    {{"GetMapArchiveCount"}, [](const char* a, const char*) { (void)GetMapArchiveCount(a); }},
	    {{"GetMinimap"}, [](const char* a, const char*) { (void)GetMinimap(a, 8); }},
	    {{"GetInfoMapSize"},
	     [](const char* a, const char* b) {
		     int width = 0, height = 0;
		     (void)GetInfoMapSize(a, b, &width, &height);
	     }},
	    {{"GetInfoMap"},
	     [](const char* a, const char* b) {
		     // Room for the fuzz map's 129 x 129 heights at two bytes each, the largest section
		     // MapFile lays out. Static, so it is not allocated anew for each input.
		     static std::vector<uint8_t> buffer(129 * 129 * 2);
		     (void)GetInfoMap(a, b, buffer.data(), 1);
	     }},
	    {{"GetMapMinHeight"}, [](const char* a, const char*) { (void)GetMapMinHeight(a); }},
	    {{"GetMapMaxHeight"}, [](const char* a, const char*) { (void)GetMapMaxHeight(a); }},
	    {{"GetPrimaryModIndex"}, [](const char* a, const char*) { (void)GetPrimaryModIndex(a); }},
	    {{"GetPrimaryModChecksumFromName"}, [](const char* a, const char*) { (void)GetPrimaryModChecksumFromName(a); }},
	    {{"GetMapOptionCount"}, [](const char* a, const char*) { (void)GetMapOptionCount(a); }},
	    {{"GetCustomOptionCount"}, [](const char* a, const char*) { (void)GetCustomOptionCount(a); }},
	};
	return calls;
}

/// The lp functions keep no error; their results are only read.
void RunParser(const char* source, const char* key)
{
	// The getters run only after a successful execute, while the error log is read whenever the
	// source opened and lpClose runs in either case.
	if (lpOpenSource(source, "r") == 1) {
		lpAddStrKeyStrVal(key, source);
		lpAddTableStr(key, 0);
		lpAddIntKeyFloatVal(1, 0.5f);
		lpEndTable();
		if (lpExecute() == 1) {
			(void)lpSubTableExpr(key);
			(void)lpGetStrKeyStrVal(key, "");
			(void)lpGetStrKeyIntVal(key, 0);
			(void)lpGetStrKeyType(key);
			(void)lpRootTableExpr(key);
			// At most eight keys are read, so a table with very many does not slow an input down.
			for (int i = 0, n = lpGetStrKeyListCount(); i < n && i < 8; ++i)
				(void)lpGetStrKeyListEntry(i);
		}
		(void)lpErrorLog();
	}
	lpClose();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	InitLuaFuzzLimits();
	MakeDataDir();
	// Takes the error_code overload so that a failed removal does not throw during exit. abort()
	// skips exit handlers, so a crash leaves the directory behind.
	std::atexit([] {
		std::error_code ignored;
		std::filesystem::remove_all(dataDir, ignored);
	});
	// Set before Init, so the variable is in place when the library starts.
	setenv("TARNEL_ISOLATED", dataDir.c_str(), 1);
	if (Init(false, 0) != 1) {
		std::fprintf(stderr, "Init failed: %s\n", GetNextError());
		std::abort();
	}
	(void)GetMapCount();
	(void)GetPrimaryModCount();
	return 0;
}

// The bytes "Amap", NUL, "x" call the OpenArchive entry with "map" and "x". The parser branch
// returns before the error check, which covers only the entries of the table.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// Without a first byte there is nothing to pick with, and size - 1 would wrap round.
	if (size == 0)
		return 0;
	const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
	const size_t split = rest.find('\0');
	const std::string first = Contained(rest.substr(0, split));
	// With no NUL, split + 1 would wrap to 0 and make the second text a copy of the whole rest, so
	// that case is handled apart.
	const std::string second = (split == std::string::npos) ? std::string() : rest.substr(split + 1);

	const auto& calls = Calls();
	const size_t pick = data[0] % (calls.size() + 1);
	// Archives added by an earlier input would otherwise change what this one finds.
	RemoveAllArchives();
	if (pick == calls.size()) {
		// c_str() ends at the first NUL, so the parser gets the first text as it came, without the
		// path check: it is Lua source, not a path.
		RunParser(rest.c_str(), second.c_str());
		return 0;
	}
	const SEntry& entry = calls[pick];
	// null stands in for an empty first text half of the time
	entry.call((first.empty() && (data[0] & 0x80) != 0) ? nullptr : first.c_str(), second.c_str());
	if (const char* error = GetNextError(); error != nullptr) {
		const std::string text(error);
		// rfind(..., 0) == 0 tests for a prefix. These two kinds of message are accepted from
		// every entry; otherwise the name must be followed by ": ", so a GetInfoMapSize error does
		// not pass for GetInfoMap.
		bool named = text.rfind("internal_", 0) == 0 || text.rfind("Increase STRBUF_SIZE", 0) == 0;
		for (const std::string& name : entry.names)
			named = named || text.rfind(name + ": ", 0) == 0;
		if (!named) {
			std::fprintf(stderr, "%s left an error not naming it: %s\n", entry.names.front().c_str(), error);
			std::abort();
		}
	}
	return 0;
}
