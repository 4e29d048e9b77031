// Path text operations of FileSystem: nothing here touches the disk.
#include "System/FileSystem/FileSystem.h"

#include "System/CRC.h"
#include "System/StringUtil.h"

#include <fmt/format.h>

#include <cctype>

namespace fs = std::filesystem;

namespace {
// std's lexical normalisation follows exactly the rules the engine wants
// (separator runs, ".", "name/..", root "..", trailing ".." separator), but it
// turns "" into "" and a reduced path into "."; both match.
std::string Normalize(const fs::path& p)
{
	return p.lexically_normal().generic_string();
}

bool EndsWithSeparator(const std::string& s)
{
	return !s.empty() && FileSystem::IsPathSeparator(s.back());
}
} // namespace

namespace Quenor::filesystem {
std::filesystem::path u8path(const char* text)
{
	// The explicit string_view picks the converting overload; passing `text` itself would call
	// this function again without end. `text` must not be null, as its length is measured here.
	return u8path(std::string_view(text));
}

std::filesystem::path u8path(std::string_view text)
{
	// char8_t marks the bytes as UTF-8, so the path constructor does not read them in the
	// platform's narrow encoding.
	return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::filesystem::path u8path(const std::string& text)
{
	return u8path(std::string_view(text));
}
} // namespace Quenor::filesystem

namespace FileSystem {

bool IsPathSeparator(char c)
{
	return c == '/' || c == '\\';
}
bool IsPathSeparator(char8_t c)
{
	return c == u8'/' || c == u8'\\';
}
bool IsPathSeparator(wchar_t c)
{
	return c == L'/' || c == L'\\';
}
char GetNativePathSeparator()
{
	return '/';
}

bool HasPathSepAtEnd(const std::string& path)
{
	return EndsWithSeparator(fs::path(path).generic_string());
}

bool HasPathSepAtEnd(const std::u8string& path)
{
	return !path.empty() && IsPathSeparator(path.back());
}

std::string EnsurePathSepAtEnd(const std::string& path)
{
	if (path.empty())
		return {};

	fs::path p(path);
	// "a/b" ends in a name and becomes "a/b/", while "a/b/" has an empty filename and is left
	// alone. The separator is added with += because /= with "/" would replace the whole path by
	// the root.
	if (p.has_filename())
		p += "/";
	return Normalize(p);
}

std::string EnsurePathSepAtEnd(const std::u8string& path)
{
	return EnsurePathSepAtEnd(std::string(path.begin(), path.end()));
}

std::string EnsureNoPathSepAtEnd(const std::string& path)
{
	std::string s = Normalize(fs::path(path));
	// Normalising has already folded runs of "/", so "a//" arrives here as "a/" and one removal is
	// enough.
	if (EndsWithSeparator(s))
		s.pop_back();
	return s;
}

std::string StripTrailingSlashes(const std::string& path)
{
	std::string s = fs::path(path).generic_string();
	while (EndsWithSeparator(s))
		s.pop_back();
	return s;
}

std::string ForwardSlashes(const std::string& path)
{
	std::string s = fs::path(path).generic_string();
	for (char& c : s) {
		if (c == '\\')
			c = '/';
	}
	return s;
}

fs::path ForwardSlashes(const fs::path& path)
{
	return fs::path(ForwardSlashes(path.string()));
}

std::string NativeSlashes(const std::string& path)
{
	std::string s = path;
	for (char& c : s) {
		if (IsPathSeparator(c))
			c = GetNativePathSeparator();
	}
	return s;
}

std::string GetNormalizedPath(const std::string& path)
{
	// Backslashes are turned first because the POSIX path class treats them as ordinary name
	// characters: "a\..\b" becomes "a/../b" and only then reduces to "b".
	return Normalize(fs::path(ForwardSlashes(path)));
}

std::string RemoveLocalPathPrefix(const std::string& path)
{
	std::string s = fs::path(path).generic_string();
	// "../a" is left alone, since its second character is a dot and not a separator.
	if (s.size() > 1 && s[0] == '.' && IsPathSeparator(s[1]))
		s.erase(0, 2);
	return s;
}

bool IsAbsolutePath(const std::string& path)
{
	return fs::path(path).has_root_directory();
}

bool IsFSRoot(const std::string& path)
{
	const fs::path p(path);
	// An empty path equals its own empty root path, so it has to be ruled out separately.
	return !p.empty() && p == p.root_path();
}

std::string GetDirectory(const std::string& path)
{
	const std::string s = fs::path(path).generic_string();
	const size_t pos = s.find_last_of("/\\");
	if (pos == std::string::npos)
		return {};
	return s.substr(0, pos + 1);
}

std::string GetFilename(const std::string& path)
{
	return fs::path(path).filename().string();
}

std::string GetBasename(const std::string& path)
{
	// Only the last extension goes: "a.tar.gz" gives "a.tar", and ".cfg" counts as a name without
	// an extension.
	return fs::path(path).stem().string();
}

std::string GetExtensionLowerCase(const std::string& path)
{
	std::string ext = fs::path(path).extension().string();
	// extension() keeps the dot: "map.SD7" gives ".SD7" and ends as "sd7", whereas "name." gives
	// just "." and answers "" like a name without any extension.
	if (ext.size() <= 1)
		return {};

	ext.erase(0, 1);
	return StringToLower(std::move(ext));
}

std::string GetParent(const std::string& path)
{
	// The trailing separator must go first, because the parent of "a/b/" is "a/b". Without it the
	// steps are "a/b", "a", "a/".
	const fs::path parent = fs::path(EnsureNoPathSepAtEnd(path)).parent_path();
	if (parent.empty())
		return {};
	return EnsurePathSepAtEnd(parent.string());
}

std::string Concatenate(const std::vector<std::string>& pieces)
{
	fs::path p;
	// An empty piece after a name adds a separator: "a" and "" join to "a/".
	for (const std::string& piece : pieces)
		p /= piece;
	return p.generic_string();
}

bool CheckFile(const std::string& path)
{
	return fs::path(path).generic_string().find("..") == std::string::npos;
}

bool CheckFile(const fs::path& path)
{
	return CheckFile(path.string());
}

bool IsSimpleContentPath(std::string_view path)
{
	if (path.empty())
		return true;
	if (path[0] == '/' || path[0] == '\\' || path[0] == '~')
		return false;
	if (path.size() > 1 && path[1] == ':')
		return false;
	// The view carries its own length, so a NUL inside it is seen here, whereas a C call would end
	// the name at that byte.
	return path.find("..") == std::string_view::npos && path.find('\0') == std::string_view::npos;
}

std::string GetCacheDir()
{
	return "cache";
}

} // namespace FileSystem

std::string FileSystem::SafeFileNamePart(std::string_view text, size_t maxBytes)
{
	std::string safe(text);
	for (char& c : safe) {
		const auto byte = static_cast<unsigned char>(c);
		if (IsPathSeparator(c) || c == ':' || byte < 0x20 || byte == 0x7F)
			c = '_';
	}
	// Each replacement keeps the length and leaves no dot at `pos`, so the search may resume
	// there: "a...b" becomes "a__.b".
	for (size_t pos = safe.find(".."); pos != std::string::npos; pos = safe.find("..", pos))
		safe.replace(pos, 2, "__");
	if (safe.size() <= maxBytes)
		return safe;

	// Taken over the original text, not the replaced one, so that long names differing only in
	// replaced characters, such as "a:b" and "a/b", still get different tags.
	const std::string tag = fmt::format("-{:08x}", CRC::CalcDigest(text.data(), text.size()));
	// The tag takes 9 bytes, so a limit of 64 keeps at most 55 bytes of the name. The floor of 16
	// stops the unsigned subtraction from wrapping.
	size_t cut = std::max<size_t>(maxBytes, 16) - tag.size();
	// Never half a UTF-8 sequence: its continuation bytes are 10xxxxxx.
	while (cut > 0 && (static_cast<unsigned char>(safe[cut]) & 0xC0) == 0x80)
		--cut;
	// `cut` now stands on the first byte of a character, which is dropped whole: if a two-byte one
	// fills bytes 54 and 55, the cut moves from 55 to 54.
	safe.resize(cut);
	return safe + tag;
}
