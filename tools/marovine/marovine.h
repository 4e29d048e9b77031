/*
 * libmarovine: what a lobby client asks about installed content, answered in
 * the client's own process by the engine's file system, archive scanner, map
 * reader and Lua data parser. Plain C.
 *
 * Rules for every function:
 * - One calling thread at a time; the library starts no thread and takes no lock.
 * - Every content function needs a successful Init first.
 * - A failure is never thrown across this interface: the function returns its
 *   neutral value (null, -1, 0, the caller's default) and leaves one error text,
 *   the function's name, ": " and the reason, for GetNextError. A later failure
 *   replaces an earlier text.
 * - Returned strings live in one buffer of the library, valid until the next
 *   call that returns a string; the client frees nothing.
 * - Catalogues are count-then-get: a count function fills a list, and the
 *   getters read it by index until the next count call.
 * - The lp functions need no Init and leave no error text.
 */
#ifndef MAROVINE_H
#define MAROVINE_H

#include <stdbool.h>
#include <stdint.h>

#if defined(__GNUC__)
#define MAROVINE_API __attribute__((visibility("default")))
#else
#define MAROVINE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Lifecycle, errors, versions and machine hashes. */

/* Sets up settings, data directories, the log ("marovine.log") and the archive
 * scan; the arguments are not read. 1 on success, 0 on failure. May be called
 * again: the file system is built anew with a fresh scan. */
MAROVINE_API int Init(bool isServer, int id);
MAROVINE_API void UnInit(void);
/* The pending error text (taken: a second call gives null), or null. */
MAROVINE_API const char* GetNextError(void);
MAROVINE_API const char* GetTarnelVersion(void);
MAROVINE_API const char* GetTarnelVersionPatchset(void);
MAROVINE_API bool IsTarnelReleaseVersion(void);
/* Each in a buffer of its own, not the shared string buffer. */
MAROVINE_API const char* GetSysInfoHash(void);
MAROVINE_API const char* GetMacAddrHash(void);

/* Settings; these need only SetTarnelConfigFile (or Init). */

MAROVINE_API void SetTarnelConfigFile(const char* path);
MAROVINE_API const char* GetTarnelConfigFile(void);
MAROVINE_API const char* GetTarnelConfigString(const char* name, const char* defValue);
MAROVINE_API int GetTarnelConfigInt(const char* name, int defValue);
MAROVINE_API float GetTarnelConfigFloat(const char* name, float defValue);
MAROVINE_API void SetTarnelConfigString(const char* name, const char* value);
MAROVINE_API void SetTarnelConfigInt(const char* name, int value);
MAROVINE_API void SetTarnelConfigFloat(const char* name, float value);
MAROVINE_API void DeleteTarnelConfigKey(const char* name);

/* Data directories and archives of the library's VFS. */

MAROVINE_API const char* GetWritableDataDirectory(void);
MAROVINE_API int GetDataDirectoryCount(void);
MAROVINE_API const char* GetDataDirectory(int index);
MAROVINE_API void AddArchive(const char* archiveName);
MAROVINE_API void AddAllArchives(const char* rootArchiveName);
MAROVINE_API void RemoveAllArchives(void);
MAROVINE_API uint32_t GetArchiveChecksum(const char* archiveName);
MAROVINE_API const char* GetArchivePath(const char* archiveName);

/* Files of the VFS and of single archives, by handle. */

MAROVINE_API int InitFindVFS(const char* pattern);
MAROVINE_API int InitDirListVFS(const char* path, const char* pattern, const char* modes);
MAROVINE_API int InitSubDirsVFS(const char* path, const char* pattern, const char* modes);
MAROVINE_API int FindFilesVFS(int file, char* nameBuf, int size);
MAROVINE_API int OpenFileVFS(const char* name);
MAROVINE_API int ReadFileVFS(int file, uint8_t* buf, int numBytes);
MAROVINE_API int FileSizeVFS(int file);
MAROVINE_API void CloseFileVFS(int file);
MAROVINE_API int OpenArchive(const char* name);
MAROVINE_API void CloseArchive(int archive);
MAROVINE_API int FindFilesArchive(int archive, int file, char* nameBuf, int* size);
MAROVINE_API int OpenArchiveFile(int archive, const char* name);
MAROVINE_API int ReadArchiveFile(int archive, int file, uint8_t* buffer, int numBytes);
MAROVINE_API int SizeArchiveFile(int archive, int file);
MAROVINE_API void CloseArchiveFile(int archive, int file);

/* Maps. */

MAROVINE_API int GetMapCount(void);
MAROVINE_API const char* GetMapName(int index);
MAROVINE_API const char* GetMapFileName(int index);
MAROVINE_API uint32_t GetMapChecksum(int index);
MAROVINE_API uint32_t GetMapChecksumFromName(const char* mapName);
MAROVINE_API int GetMapArchiveCount(const char* mapName);
MAROVINE_API const char* GetMapArchiveName(int index);
MAROVINE_API int GetMapInfoCount(int index);
/* (1024 >> mipLevel)^2 RGB565 pixels, row by row, in a buffer of the library. */
MAROVINE_API uint16_t* GetMinimap(const char* mapName, int mipLevel);
MAROVINE_API int GetInfoMapSize(const char* mapName, const char* name, int* width, int* height);
/* typeHint: 1 for 8 bits per value, 2 for 16. */
MAROVINE_API int GetInfoMap(const char* mapName, const char* name, uint8_t* data, int typeHint);
MAROVINE_API float GetMapMinHeight(const char* mapName);
MAROVINE_API float GetMapMaxHeight(const char* mapName);

/* Games and the maps a game allows. */

MAROVINE_API int GetPrimaryModCount(void);
MAROVINE_API int GetPrimaryModIndex(const char* name);
MAROVINE_API const char* GetPrimaryModArchive(int index);
MAROVINE_API int GetPrimaryModArchiveCount(int index);
MAROVINE_API const char* GetPrimaryModArchiveList(int archiveNr);
MAROVINE_API uint32_t GetPrimaryModChecksum(int index);
MAROVINE_API uint32_t GetPrimaryModChecksumFromName(const char* name);
MAROVINE_API int GetPrimaryModInfoCount(int modIndex);
MAROVINE_API int GetModValidMapCount(void);
MAROVINE_API const char* GetModValidMap(int index);

/* Sides and units of the mounted game. */

MAROVINE_API int GetSideCount(void);
MAROVINE_API const char* GetSideName(int side);
MAROVINE_API const char* GetSideStartUnit(int side);
MAROVINE_API int ProcessUnits(void);
MAROVINE_API int GetUnitCount(void);
MAROVINE_API const char* GetUnitName(int unit);
MAROVINE_API const char* GetFullUnitName(int unit);

/* Info items and options, filled by the count functions. */

MAROVINE_API const char* GetInfoKey(int infoIndex);
/* A constant text of the library: "string", "integer", "float" or "bool". */
MAROVINE_API const char* GetInfoType(int infoIndex);
MAROVINE_API const char* GetInfoValueString(int infoIndex);
MAROVINE_API int GetInfoValueInteger(int infoIndex);
MAROVINE_API float GetInfoValueFloat(int infoIndex);
MAROVINE_API bool GetInfoValueBool(int infoIndex);
MAROVINE_API const char* GetInfoDescription(int infoIndex);

MAROVINE_API int GetModOptionCount(void);
MAROVINE_API int GetMapOptionCount(const char* name);
MAROVINE_API int GetCustomOptionCount(const char* fileName);
MAROVINE_API int GetSkirmishAIOptionCount(int aiIndex);
MAROVINE_API const char* GetOptionKey(int optIndex);
MAROVINE_API const char* GetOptionScope(int optIndex);
MAROVINE_API const char* GetOptionName(int optIndex);
MAROVINE_API const char* GetOptionSection(int optIndex);
MAROVINE_API const char* GetOptionDesc(int optIndex);
/* 1 bool, 2 list, 3 number, 4 string, 5 section. */
MAROVINE_API int GetOptionType(int optIndex);
MAROVINE_API int GetOptionBoolDef(int optIndex);
MAROVINE_API float GetOptionNumberDef(int optIndex);
MAROVINE_API float GetOptionNumberMin(int optIndex);
MAROVINE_API float GetOptionNumberMax(int optIndex);
MAROVINE_API float GetOptionNumberStep(int optIndex);
MAROVINE_API const char* GetOptionStringDef(int optIndex);
MAROVINE_API int GetOptionStringMaxLen(int optIndex);
MAROVINE_API int GetOptionListCount(int optIndex);
MAROVINE_API const char* GetOptionListDef(int optIndex);
MAROVINE_API const char* GetOptionListItemKey(int optIndex, int itemIndex);
MAROVINE_API const char* GetOptionListItemName(int optIndex, int itemIndex);
MAROVINE_API const char* GetOptionListItemDesc(int optIndex, int itemIndex);

/* Skirmish AIs: native ones found by their info files, then the mounted game's Lua AIs. */

MAROVINE_API int GetSkirmishAICount(void);
MAROVINE_API int GetSkirmishAIInfoCount(int aiIndex);

/* The Lua parser: one open file or text, its parameter tables, its run and the
 * walk of the table it returned. Value types: 1 number, 2 string, 3 boolean,
 * 4 table, -1 anything else or missing. */

MAROVINE_API int lpOpenFile(const char* filename, const char* fileModes, const char* accessModes);
MAROVINE_API int lpOpenSource(const char* source, const char* accessModes);
MAROVINE_API int lpExecute(void);
MAROVINE_API void lpClose(void);
MAROVINE_API const char* lpErrorLog(void);

MAROVINE_API void lpAddTableInt(int key, int override);
MAROVINE_API void lpAddTableStr(const char* key, int override);
MAROVINE_API void lpEndTable(void);
MAROVINE_API void lpAddIntKeyIntVal(int key, int value);
MAROVINE_API void lpAddStrKeyIntVal(const char* key, int value);
MAROVINE_API void lpAddIntKeyBoolVal(int key, int value);
MAROVINE_API void lpAddStrKeyBoolVal(const char* key, int value);
MAROVINE_API void lpAddIntKeyFloatVal(int key, float value);
MAROVINE_API void lpAddStrKeyFloatVal(const char* key, float value);
MAROVINE_API void lpAddIntKeyStrVal(int key, const char* value);
MAROVINE_API void lpAddStrKeyStrVal(const char* key, const char* value);

MAROVINE_API int lpRootTable(void);
MAROVINE_API int lpRootTableExpr(const char* expr);
MAROVINE_API int lpSubTableInt(int key);
MAROVINE_API int lpSubTableStr(const char* key);
MAROVINE_API int lpSubTableExpr(const char* expr);
MAROVINE_API void lpPopTable(void);

MAROVINE_API int lpGetKeyExistsInt(int key);
MAROVINE_API int lpGetKeyExistsStr(const char* key);
MAROVINE_API int lpGetIntKeyType(int key);
MAROVINE_API int lpGetStrKeyType(const char* key);
MAROVINE_API int lpGetIntKeyListCount(void);
MAROVINE_API int lpGetIntKeyListEntry(int index);
MAROVINE_API int lpGetStrKeyListCount(void);
MAROVINE_API const char* lpGetStrKeyListEntry(int index);
MAROVINE_API int lpGetIntKeyIntVal(int key, int defVal);
MAROVINE_API int lpGetStrKeyIntVal(const char* key, int defVal);
MAROVINE_API int lpGetIntKeyBoolVal(int key, int defVal);
MAROVINE_API int lpGetStrKeyBoolVal(const char* key, int defVal);
MAROVINE_API float lpGetIntKeyFloatVal(int key, float defVal);
MAROVINE_API float lpGetStrKeyFloatVal(const char* key, float defVal);
MAROVINE_API const char* lpGetIntKeyStrVal(int key, const char* defVal);
MAROVINE_API const char* lpGetStrKeyStrVal(const char* key, const char* defVal);

#ifdef __cplusplus
}
#endif

#endif /* MAROVINE_H */
