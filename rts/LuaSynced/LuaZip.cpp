#include "LuaSynced/LuaZip.h"

#include "LuaHosting/LuaIO.h"
#include "LuaHosting/LuaUtils.h"
#include "System/FileSystem/Archives/IArchive.h"
#include "System/FileSystem/DataDirsAccess.h"
#include "System/FileSystem/FileHandler.h"
#include "System/FileSystem/FileSystem.h"

#include <minizip/zip.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {
constexpr const char* ReaderMeta = "ZipFileReader";
constexpr const char* WriterMeta = "ZipFileWriter";

struct SReadStream {
	std::vector<uint8_t> bytes;
	size_t pos = 0;

	size_t Remaining() const { return bytes.size() - pos; }
};

/// Lives in the userdata's memory. The archive is borrowed: null once the engine's use of
/// the archive has ended. Only the stream owns memory, and __gc releases it, so the object
/// needs no destructor.
struct SZipReader {
	IArchive* archive = nullptr;
	/// The file opened last; null before the first open and after close.
	std::unique_ptr<SReadStream> stream;
};

struct SZipWriter {
	zipFile zip = nullptr;
	bool entryOpen = false;
};

SZipReader* CheckReader(lua_State* L)
{
	return static_cast<SZipReader*>(luaL_checkudata(L, 1, ReaderMeta));
}

SZipWriter* CheckWriter(lua_State* L)
{
	return static_cast<SZipWriter*>(luaL_checkudata(L, 1, WriterMeta));
}

// Also the reader's close: the stream goes, the archive stays (it belongs to the engine).
int ReaderGC(lua_State* L)
{
	CheckReader(L)->stream.reset();
	return 0;
}

int ReaderOpen(lua_State* L)
{
	SZipReader* reader = CheckReader(L);
	const std::string fileName = luaL_checkstring(L, 2);
	if (reader->archive == nullptr)
		luaL_error(L, "zip not open");

	auto stream = std::make_unique<SReadStream>();
	const bool found = reader->archive->GetFile(fileName, stream->bytes);
	if (!found)
		stream->bytes.clear();
	reader->stream = std::move(stream);

	lua_pushboolean(L, found ? 1 : 0);
	if (found)
		return 1;
	lua_pushliteral(L, "open failed");
	return 2;
}

/// Pushes up to count bytes (all that remain for a negative count); true when all came or at
/// least one did, as Lua's file read has it.
bool ReadChars(lua_State* L, SReadStream& stream, int count)
{
	const size_t want = (count < 0) ? stream.Remaining() : static_cast<size_t>(count);
	const size_t got = std::min(want, stream.Remaining());
	if (got == 0)
		lua_pushliteral(L, "");
	else
		lua_pushlstring(L, reinterpret_cast<const char*>(stream.bytes.data() + stream.pos), got);
	stream.pos += got;
	return (count >= 0 && got == want) || got > 0;
}

bool ReadFormat(lua_State* L, SReadStream& stream, int arg)
{
	if (lua_type(L, arg) == LUA_TNUMBER) {
		const int count = lua_tointeger(L, arg);
		if (count != 0)
			return ReadChars(L, stream, count);
		lua_pushliteral(L, "");
		return stream.Remaining() > 0;
	}
	const char* format = lua_tostring(L, arg);
	luaL_argcheck(L, format != nullptr && format[0] == '*', arg, "invalid option");
	switch (format[1]) {
	case 'a':
		ReadChars(L, stream, -1);
		return true;
	case 'l':
		luaL_argerror(L, arg, "*l is not supported");
		break;
	case 'n':
		luaL_argerror(L, arg, "*n is not supported");
		break;
	default:
		luaL_argerror(L, arg, "invalid format");
	}
	return false;
}

int ReaderRead(lua_State* L)
{
	SZipReader* reader = CheckReader(L);
	if (reader->archive == nullptr)
		luaL_error(L, "zip not open");
	if (reader->stream == nullptr)
		luaL_error(L, "file in zip not open");
	const int formats = lua_gettop(L) - 1;
	if (formats == 0)
		luaL_error(L, "read() without arguments is not supported");
	luaL_checkstack(L, formats + 20, "too many arguments");

	bool success = true;
	int arg = 2;
	for (; arg <= formats + 1 && success; ++arg)
		success = ReadFormat(L, *reader->stream, arg);
	if (!success) {
		lua_pop(L, 1);
		lua_pushnil(L);
	}
	return arg - 2;
}

// Also the writer's close: the archive belongs to the save code, which finishes the last entry.
int WriterGC(lua_State* L)
{
	CheckWriter(L);
	return 0;
}

int WriterOpen(lua_State* L)
{
	SZipWriter* writer = CheckWriter(L);
	const std::string entryName = luaL_checkstring(L, 2);
	if (writer->zip == nullptr)
		luaL_error(L, "zip not open");

	writer->entryOpen = zipOpenNewFileInZip(writer->zip, entryName.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr,
	                                        Z_DEFLATED, Z_BEST_COMPRESSION) == ZIP_OK;
	lua_pushboolean(L, writer->entryOpen ? 1 : 0);
	if (writer->entryOpen)
		return 1;
	lua_pushliteral(L, "zipOpenNewFileInZip failed");
	return 2;
}

bool WriteBytes(zipFile zip, const char* data, size_t length)
{
	// the write call takes a 32-bit length
	constexpr size_t MaxChunkBytes = size_t(1) << 30;
	for (size_t done = 0; done < length;) {
		const size_t chunk = std::min(MaxChunkBytes, length - done);
		if (zipWriteInFileInZip(zip, data + done, static_cast<unsigned>(chunk)) != ZIP_OK)
			return false;
		done += chunk;
	}
	return true;
}

int WriterWrite(lua_State* L)
{
	SZipWriter* writer = CheckWriter(L);
	if (writer->zip == nullptr)
		luaL_error(L, "zip not open");
	if (!writer->entryOpen)
		luaL_error(L, "file in zip not open");

	bool success = true;
	const int top = lua_gettop(L);
	for (int arg = 2; arg <= top; ++arg) {
		size_t length = 0;
		const char* data = luaL_checklstring(L, arg, &length);
		success = success && WriteBytes(writer->zip, data, length);
	}
	lua_pushboolean(L, success ? 1 : 0);
	if (success)
		return 1;
	lua_pushliteral(L, "write failed");
	return 2;
}

/// The metatable is its own __index, so the functions are called as methods.
void CreateMetatable(lua_State* L, const char* name, lua_CFunction gc, lua_CFunction open, SLuaHashedKey accessKey,
                     lua_CFunction access)
{
	luaL_newmetatable(L, name);
	LuaPushNamedCFunc(L, "__gc", gc);
	LuaPushNamedCFunc(L, "close", gc);
	LuaPushNamedCFunc(L, "open", open);
	LuaPushNamedCFunc(L, accessKey, access);
	lua_pushliteral(L, "__index");
	lua_pushvalue(L, -2);
	lua_rawset(L, -3);
	lua_pop(L, 1);
}

bool CreateReaderMetatable(lua_State* L)
{
	CreateMetatable(L, ReaderMeta, ReaderGC, ReaderOpen, "read", ReaderRead);
	return true;
}

bool CreateWriterMetatable(lua_State* L)
{
	CreateMetatable(L, WriterMeta, WriterGC, WriterOpen, "write", WriterWrite);
	return true;
}

template <typename T> T* PushObject(lua_State* L, const char* meta)
{
	luaL_checkstack(L, 2, "PushNew");
	T* object = new (lua_newuserdata(L, sizeof(T))) T();
	luaL_getmetatable(L, meta);
	lua_setmetatable(L, -2);
	return object;
}

template <typename... Args> int PushMessage(lua_State* L, const char* format, Args... args)
{
	char buffer[1024];
	std::snprintf(buffer, sizeof(buffer), format, args...);
	lua_pushstring(L, buffer);
	return 1;
}

/// The date fields of the file's modification time (UTC). A file that has no date of its own
/// (one found only inside an archive) gets the earliest date a zip entry can hold, 1980-01-01.
zip_fileinfo GenerateZipFileInfo(const std::string& realPath)
{
	zip_fileinfo info{};
	info.tmz_date.tm_year = 80;
	info.tmz_date.tm_mday = 1;

	const std::string date = FileSystem::GetFileModificationDate(realPath);
	if (date.size() != 14)
		return info;
	const auto field = [&date](size_t pos, size_t length) { return std::stoul(date.substr(pos, length)); };
	info.tmz_date.tm_year = field(0, 4) - 1900;
	info.tmz_date.tm_mon = field(4, 2) - 1;
	info.tmz_date.tm_mday = field(6, 2);
	info.tmz_date.tm_hour = field(8, 2);
	info.tmz_date.tm_min = field(10, 2);
	info.tmz_date.tm_sec = field(12, 2);
	return info;
}

bool WriteEntry(zipFile zip, const std::string& entryName, const zip_fileinfo& info, const std::string& data)
{
	if (zipOpenNewFileInZip(zip, entryName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
	                        Z_BEST_COMPRESSION) != ZIP_OK)
		return false;
	const bool written = WriteBytes(zip, data.data(), data.size());
	return (zipCloseFileInZip(zip) == ZIP_OK) && written;
}

/// Adds one directory level: every sub-directory's tree first, then the directory's own files.
/// False at the first entry that cannot be read or written, with its path in outFailed.
bool RecurseZipFolder(const std::string& path, zipFile zip, const std::string& prefix, const std::string& modes,
                      std::string& outFailed)
{
	for (const std::string& dir : CFileHandler::SubDirs(path, "*", modes, false)) {
		const std::string entryName = prefix + FileSystem::GetFilename(FileSystem::StripTrailingSlashes(dir)) + "/";
		if (!WriteEntry(zip, entryName, GenerateZipFileInfo(dataDirsAccess.LocateDir(dir)), "")) {
			outFailed = dir;
			return false;
		}
		if (!RecurseZipFolder(dir, zip, entryName, modes, outFailed))
			return false;
	}
	for (const std::string& file : CFileHandler::DirList(path, "*", modes, false)) {
		CFileHandler handler(file, modes);
		std::string data;
		if (!handler.LoadStringData(data) || !WriteEntry(zip, prefix + FileSystem::GetFilename(file),
		                                                 GenerateZipFileInfo(dataDirsAccess.LocateFile(file)), data)) {
			outFailed = file;
			return false;
		}
	}
	return true;
}
} // namespace

namespace LuaZipFileReader {
bool PushSynced(lua_State* L)
{
	return CreateReaderMetatable(L);
}

bool PushUnsynced(lua_State* L)
{
	return CreateReaderMetatable(L);
}

bool PushNew(lua_State* L, const std::string&, IArchive* archive)
{
	PushObject<SZipReader>(L, ReaderMeta)->archive = archive;
	return true;
}
} // namespace LuaZipFileReader

namespace LuaZipFileWriter {
bool PushSynced(lua_State* L)
{
	return CreateWriterMetatable(L);
}

bool PushUnsynced(lua_State* L)
{
	return CreateWriterMetatable(L);
}

bool PushNew(lua_State* L, const std::string&, void* zip)
{
	PushObject<SZipWriter>(L, WriterMeta)->zip = zip;
	return true;
}
} // namespace LuaZipFileWriter

CLuaZipHookObject::CLuaZipHookObject(lua_State* state, IArchive* archive) : L(state), isReader(true)
{
	LuaZipFileReader::PushNew(L, "", archive);
	lua_pushvalue(L, -1);
	ref = luaL_ref(L, LUA_REGISTRYINDEX);
}

CLuaZipHookObject::CLuaZipHookObject(lua_State* state, void* zip) : L(state), isReader(false)
{
	LuaZipFileWriter::PushNew(L, "", zip);
	lua_pushvalue(L, -1);
	ref = luaL_ref(L, LUA_REGISTRYINDEX);
}

CLuaZipHookObject::~CLuaZipHookObject()
{
	lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
	if (isReader) {
		auto* reader = static_cast<SZipReader*>(lua_touserdata(L, -1));
		reader->archive = nullptr;
		reader->stream.reset();
	} else {
		auto* writer = static_cast<SZipWriter*>(lua_touserdata(L, -1));
		writer->zip = nullptr;
		writer->entryOpen = false;
	}
	lua_pop(L, 1);
	luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

namespace LuaZipFolder {
int ZipFolder(lua_State* L, const std::string& folder, const std::string& zipPath, bool includeFolder,
              const std::string& modes)
{
	// Both paths are checked before anything is created, so a refused call leaves no file behind.
	if (!dataDirsAccess.InWriteDir(zipPath))
		return PushMessage(L, "[%s] cannot zip \"%s\": outside writable data-directory", "ZipFolder", zipPath.c_str());
	const std::string normalizedFolder = FileSystem::GetNormalizedPath(folder);
	if (!dataDirsAccess.InWriteDir(normalizedFolder))
		return PushMessage(L, "[%s] cannot zip \"%s\": outside writable data-directory", "ZipFolder",
		                   normalizedFolder.c_str());

	// Lua code writes its archives only where it writes its other files.
	const std::string realZipPath = LuaIO::PrepareWriteTarget(L, zipPath);
	if (realZipPath.empty())
		return PushMessage(L, "[%s] cannot zip to \"%s\": Lua code of this handle writes only below \"%s\"",
		                   "ZipFolder", zipPath.c_str(), LuaIO::WriteFolder(L).c_str());
	zipFile zip = zipOpen(realZipPath.c_str(), APPEND_STATUS_CREATE);
	if (zip == nullptr)
		return PushMessage(L, "[%s] could not open zipfile \"%s\" for writing", "ZipFolder", zipPath.c_str());

	// the folder's own name, also when it was given with a trailing separator
	const std::string prefix =
	    includeFolder ? FileSystem::GetFilename(FileSystem::StripTrailingSlashes(normalizedFolder)) + "/" : "";
	std::string failed;
	const bool complete = RecurseZipFolder(folder, zip, prefix, modes, failed);
	const bool closed = zipClose(zip, nullptr) == ZIP_OK;
	// The archive is a file the code wrote: an archive of a folder holding its earlier ones
	// grows with each, until the files' budget ends it.
	std::error_code sizeError;
	const std::uintmax_t bytes = std::filesystem::file_size(realZipPath, sizeError);
	if (complete && closed && !LuaIO::ChargeWrittenBytes(L, sizeError ? 0 : bytes, zipPath)) {
		FileSystem::DeleteFile(realZipPath);
		return PushMessage(L, "[%s] zipfile \"%s\" would take more than the files' budget", "ZipFolder",
		                   zipPath.c_str());
	}
	if (complete && closed)
		return 0;

	// an archive that silently lacks entries would pass for a good copy of the folder
	FileSystem::DeleteFile(realZipPath);
	if (!complete)
		return PushMessage(L, "[%s] could not add \"%s\" to zipfile \"%s\"", "ZipFolder", failed.c_str(),
		                   zipPath.c_str());
	return PushMessage(L, "[%s] could not finish zipfile \"%s\"", "ZipFolder", zipPath.c_str());
}
} // namespace LuaZipFolder
