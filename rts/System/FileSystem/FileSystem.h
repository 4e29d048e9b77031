// Stateless operations on path texts and on the real file system: separators,
// lexical normalisation, name parts, existence and permission tests, directory
// creation and removal, file times, glob patterns and the directory walk.
// Nothing here owns objects or keeps state; any thread may call them, except
// ChDir, which changes the whole process. Unsynced.
#pragma once

#include "System/Regex.h"

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace Quenor::filesystem {
/// Builds a path object from UTF-8 text.
std::filesystem::path u8path(const char* text);
std::filesystem::path u8path(std::string_view text);
std::filesystem::path u8path(const std::string& text);
} // namespace Quenor::filesystem

namespace FileSystem {

/// Directory-walk flags of FindFiles, combinable.
enum FindFlags : int {
	FIND_RECURSE = 1,
	FIND_INCLUDE_DIRS = 2,
	/// Only directories may be results; nothing is found unless FIND_INCLUDE_DIRS is set too.
	FIND_ONLY_DIRS = 4,
};

// Text operations: none of these looks at the disk.

bool IsPathSeparator(char c);
bool IsPathSeparator(char8_t c);
bool IsPathSeparator(wchar_t c);
char GetNativePathSeparator();

bool HasPathSepAtEnd(const std::string& path);
bool HasPathSepAtEnd(const std::u8string& path);
/// Appends a separator when the path ends in a name, then normalises; "" stays "", "." stays ".".
std::string EnsurePathSepAtEnd(const std::string& path);
std::string EnsurePathSepAtEnd(const std::u8string& path);
/// Normalises, then drops one trailing separator; "/" becomes "".
std::string EnsureNoPathSepAtEnd(const std::string& path);
/// Drops every trailing "/" and "\" without normalising.
std::string StripTrailingSlashes(const std::string& path);
std::string ForwardSlashes(const std::string& path);
std::filesystem::path ForwardSlashes(const std::filesystem::path& path);
std::string NativeSlashes(const std::string& path);
/// ForwardSlashes followed by lexical normalisation.
std::string GetNormalizedPath(const std::string& path);
/// Removes one leading "./" (or ".\").
std::string RemoveLocalPathPrefix(const std::string& path);

bool IsAbsolutePath(const std::string& path);
bool IsFSRoot(const std::string& path);
/// Everything up to and including the last "/" or "\"; empty when there is none.
std::string GetDirectory(const std::string& path);
std::string GetFilename(const std::string& path);
std::string GetBasename(const std::string& path);
/// The extension without its dot, lower-cased byte by byte.
std::string GetExtensionLowerCase(const std::string& path);
/// The directory above the last component, ending in "/"; empty for a single name.
std::string GetParent(const std::string& path);
/// Joins pieces like path appending: an absolute piece replaces what came before.
std::string Concatenate(const std::vector<std::string>& pieces);
/// False when the text contains ".." anywhere; creating and removing operations refuse such paths.
bool CheckFile(const std::string& path);
bool CheckFile(const std::filesystem::path& path);
/// Relative and harmless, as content must name files: no leading "/", "\\" or "~", no drive
/// letter, no ".." anywhere, no NUL byte; "" passes.
bool IsSimpleContentPath(std::string_view path);
/// Regular-expression text (ECMAScript, unanchored) matching what the glob matches.
std::string ConvertGlobToRegex(const std::string& glob);
/// Compiles `text`; safe to call from several threads at once. Matching takes
/// time linear in the subject unless the text has back-references.
std::regex MakeRegex(const std::string& text, std::regex::flag_type flags);
/// The cache directory, relative to the writable data directory.
std::string GetCacheDir();
/// A file-name piece from text a stranger chose (a map name): separators, ':', control
/// bytes and DEL become '_' and ".." becomes "__". Text longer than `maxBytes` (at least
/// 16) is cut at a character's start and ends in "-" and the eight hexadecimal digits of
/// the whole text's CRC, so that long names that differ only late stay apart.
std::string SafeFileNamePart(std::string_view text, size_t maxBytes);

// Disk operations: failures answer false, -1, 0 or "" and log a warning where noted.

/// Normalises first; true for anything that exists and is not a directory.
bool FileExists(const std::string& path);
bool FileExists(const std::filesystem::path& path);
bool DirExists(const std::string& path);
bool DirExists(const std::filesystem::path& path);
bool DirIsWritable(const std::string& path);
bool IsReadableFile(const std::string& path);
/// Size in bytes; -1 (with a warning) for directories, errors and files beyond 2 GiB - 1.
int32_t GetFileSize(const std::string& path);
/// Seconds since 1970 (UTC) cut to 32 bits; 0 with a warning on failure.
uint32_t GetFileModificationTime(const std::string& path);
/// "YYYYMMDDhhmmss" in UTC; "" when the time cannot be read.
std::string GetFileModificationDate(const std::string& path);
/// The working directory without a trailing separator.
std::string GetCwd();
/// Throws std::filesystem::filesystem_error on failure. Start-up only.
void ChDir(const std::string& path);
std::string GetEngineExecutableDir();
/// True only when both paths exist and name the same device and inode.
bool ComparePaths(const std::string& a, const std::string& b);
/// Creates one directory level with mode 0755.
bool MkDir(const std::string& path);
/// Creates the directory and its missing parents; the directory itself gets mode 0755.
bool CreateDirectory(const std::string& path);
/// Creates the file when missing without truncating it; true when it then exists and is owner-readable.
/// An existing path that is not a regular file is left unopened (false).
bool TouchFile(const std::string& path);
/// Opens a regular file with open(2) flags. The open itself never waits (a FIFO without
/// a peer would hold a plain open for ever) and anything but a regular file (after links)
/// is refused: -1 with errno set, EINVAL for a file of another kind. Close-on-exec.
int OpenRegularFile(const std::string& path, int flags, mode_t mode = 0666);
/// OpenRegularFile as a stdio stream with an fopen mode ("rb", "wb", "a+b", ...); null on failure.
std::FILE* OpenRegularFileStream(const std::string& path, const char* mode);
/// Removes a file or an empty directory.
bool DeleteFile(const std::string& path);
/// DeleteFile of the normalised path, refusing paths with "..".
bool Remove(const std::string& path);
/// Whether the volume holding the path sits on a rotating disk; true whenever that cannot be told.
bool IsPathOnSpinningDisk(const std::string& path);
/// Appends to `outResults` every entry below dataDir + dir whose name matches the whole regex;
/// results are dir + the relative path, directories ending in "/". FIFOs, sockets and devices
/// (after links) are left out. Walk errors escape as std::filesystem::filesystem_error.
void FindFiles(std::vector<std::string>& outResults, const std::string& dataDir, const std::string& dir,
               const std::string& regex, int flags);

} // namespace FileSystem
