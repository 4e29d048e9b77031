// The frame every exported function of the lobby library stands in: the one
// stored error text, the string buffer results are returned through, the
// argument checks with their fixed texts and the guard that turns a failure
// into the stored text and a neutral result. Also the lists that several parts
// of the interface fill and read. Plain statics: the interface is made for one
// calling thread at a time and guards none of them.
#pragma once

#include "System/Info.h"
#include "System/Option.h"

#include <cstddef>
#include <set>
#include <string>
#include <vector>

/// Size of strBuf, terminator included.
inline constexpr std::size_t STRBUF_SIZE = 100000;

extern "C" {
/// The buffer behind every returned string but the two hash texts; exported.
extern char strBuf[STRBUF_SIZE];
}

namespace marovine {
/// The log section of every line the library writes itself.
inline constexpr const char* LogSection = "marovine";

/// Logs the text (Error level, section "marovine") and makes it the one pending error.
void _SetLastError(const std::string& text);
/// Copies s into strBuf and returns strBuf. A text that does not fit gives
/// "Increase STRBUF_SIZE (needs N bytes)" instead, which is also stored as the error.
const char* GetStr(const std::string& s);

/// Moves the pending error into strBuf and returns it; null when none is pending.
const char* TakeLastError();

/// Throws std::logic_error unless the archive scanner and the global VFS exist.
void CheckInit();
/// Throws std::logic_error unless the settings store exists.
void CheckConfigHandler();
void _CheckNull(const void* p, const char* name);
void _CheckNullOrEmpty(const char* s, const char* name);
void _CheckPositive(int v, const char* name);
void _CheckBounds(int index, int size, const char* name);
/// The text of a C string argument; a null one fails as the standard library's
/// string construction from null does (std::logic_error).
std::string Text(const char* s);

/// The size of a list as the bounds check takes it.
template <typename List> int Size(const List& list)
{
	return static_cast<int>(list.size());
}

/// Stores "function: reason" for the failure being handled; a thrown bare text
/// is stored as an unknown exception, its text only logged.
void StoreFailure(const char* function);

/// Runs body and returns its result; on any failure stores it under the
/// function's name, runs onFailure and returns neutral.
template <typename R, typename Body, typename OnFailure>
R Guarded(const char* function, R neutral, Body&& body, OnFailure&& onFailure) noexcept
{
	try {
		return body();
	} catch (...) {
		StoreFailure(function);
	}
	try {
		onFailure();
	} catch (...) {
		StoreFailure(function);
	}
	return neutral;
}

template <typename R, typename Body> R Guarded(const char* function, R neutral, Body&& body) noexcept
{
	return Guarded(function, neutral, body, [] {});
}

template <typename Body> void GuardedVoid(const char* function, Body&& body) noexcept
{
	try {
		body();
	} catch (...) {
		StoreFailure(function);
	}
}

/// The current info-item list and the keys taken while an AI's info file is read.
extern std::vector<InfoItem> infoItems;
extern std::set<std::string> infoSet;
/// The current option list and the keys taken during one filling.
extern std::vector<Option> options;
extern std::set<std::string> optionsSet;

/// The cached value of MarovineAutoUnLoadMaps, which the scoped map loader reads.
extern bool autoUnLoadmap;

/// Empties the map summaries cached by index (the library's clean-up).
void ClearMapInfos();

/// The archive and every archive it needs, by file name: the names a client
/// passes back to the calls that take an archive name.
std::vector<std::string> ArchiveFilesUsedBy(const std::string& root);
/// A new global VFS with nothing mapped, base archives included; the one before
/// it is freed. The engine's own handlers start with the base content mapped.
void SetEmptyGlobalVFS(const char* name);
} // namespace marovine
