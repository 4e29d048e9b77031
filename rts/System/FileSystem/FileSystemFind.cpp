// Glob patterns, the directory walk behind every file search, and the
// rotating-disk probe of FileSystem.
#include "System/FileSystem/FileSystem.h"
#include "System/Log/ILog.h"
#include "System/Platform/Misc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>

#include "System/Regex.h"

#include <fmt/format.h>

namespace fs = std::filesystem;

namespace {
// The C locale's classes: bytes of 128 and above are never word characters.
bool IsWordByte(unsigned char c)
{
	return c < 128 && (std::isalnum(c) != 0 || c == '_');
}

bool WantEntry(bool isDir, int flags)
{
	using namespace FileSystem;
	if ((flags & FIND_ONLY_DIRS) != 0)
		return isDir && (flags & FIND_INCLUDE_DIRS) != 0;
	return !isDir || (flags & FIND_INCLUDE_DIRS) != 0;
}

void ConsiderEntry(std::vector<std::string>& outResults, const fs::directory_entry& entry, const fs::path& root,
                   const std::string& prefix, const std::regex& regex, int flags)
{
	std::error_code ec;
	const bool isDir = entry.is_directory(ec);
	// FIFOs, sockets and devices are never content, and opening one may wait for ever. A link
	// that leads nowhere stays listed: its reader reports it.
	if (entry.is_fifo(ec) || entry.is_socket(ec) || entry.is_block_file(ec) || entry.is_character_file(ec))
		return;
	if (!WantEntry(isDir, flags))
		return;
	if (!std::regex_match(entry.path().filename().string(), regex))
		return;

	std::string result = prefix + entry.path().lexically_relative(root).generic_string();
	if (isDir && !FileSystem::HasPathSepAtEnd(result))
		result += '/';
	outResults.push_back(std::move(result));
}
} // namespace

namespace FileSystem {

std::regex MakeRegex(const std::string& text, std::regex::flag_type flags)
{
	// Compiling a pattern fills the shared character facet's narrowing table one entry at a
	// time, unsynchronised; filled once here, before any concurrent use, it is only read.
	static const bool narrowingTableFilled = [] {
		const auto& facet = std::use_facet<std::ctype<char>>(std::locale());
		for (int c = 0; c < 256; ++c)
			facet.narrow(static_cast<char>(c), '\0');
		return true;
	}();
	(void)narrowingTableFilled;
#if defined(__GLIBCXX__)
	// The default matcher backtracks: a glob of many stars (".*" eighty times)
	// takes longer than anyone waits on one file name. The polynomial matcher
	// gives the same answers in time linear in the name for any pattern without
	// back-references, and refuses one that has them.
	try {
		return std::regex(text, flags | std::regex_constants::__polynomial);
	} catch (const std::regex_error& e) {
		if (e.code() != std::regex_constants::error_complexity)
			throw;
	}
#endif
	return std::regex(text, flags);
}

std::string ConvertGlobToRegex(const std::string& glob)
{
	std::string regex;
	regex.reserve(glob.size() * 2);
	int braceDepth = 0;

	for (size_t i = 0; i < glob.size(); ++i) {
		const unsigned char c = static_cast<unsigned char>(glob[i]);
		switch (c) {
		case '*':
			regex += ".*";
			break;
		case '?':
			regex += '.';
			break;
		case '{':
			regex += '(';
			++braceDepth;
			break;
		case '}':
			regex += ')';
			--braceDepth;
			break;
		case ',':
			regex += (braceDepth > 0) ? "|" : "\\,";
			break;
		case '\\': {
			// A lone backslash at the end stands for itself: escape it rather than read past the glob.
			if (i + 1 == glob.size()) {
				regex += "\\\\";
				break;
			}
			const unsigned char next = static_cast<unsigned char>(glob[++i]);
			if (!IsWordByte(next))
				regex += '\\';
			regex += static_cast<char>(next);
		} break;
		default: {
			if (!IsWordByte(c))
				regex += '\\';
			regex += static_cast<char>(c);
		} break;
		}
	}
	return regex;
}

void FindFiles(std::vector<std::string>& outResults, const std::string& dataDir, const std::string& dir,
               const std::string& regex, int flags)
{
	const std::regex compiled = MakeRegex(regex, std::regex::ECMAScript);
	const fs::path root(ForwardSlashes(dataDir) + dir);
	const std::string prefix = ForwardSlashes(dir);

	if (!fs::exists(root))
		return;

	if ((flags & FIND_RECURSE) != 0) {
		for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
			ConsiderEntry(outResults, entry, root, prefix, compiled, flags);
		return;
	}
	for (const fs::directory_entry& entry : fs::directory_iterator(root))
		ConsiderEntry(outResults, entry, root, prefix, compiled, flags);
}

bool IsPathOnSpinningDisk(const std::string& path)
{
	struct stat info {};
	if (stat(path.c_str(), &info) != 0) {
		LOG_L(L_WARNING, "[%s] Error '%s' getting stat() for file '%s'", __func__,
		      Platform::GetLastErrorAsString().c_str(), path.c_str());
		return true;
	}

	// The whole disk (minor 0) carries the queue attributes, not its partitions.
	const std::string devLink = fmt::format("/sys/dev/block/{}:{}", major(info.st_dev), 0);
	char target[1024] = {};
	const ssize_t len = readlink(devLink.c_str(), target, sizeof(target) - 1);
	if (len <= 0) {
		LOG_L(L_WARNING, "[%s] Error '%s' getting readlink() for file '%s'", __func__,
		      Platform::GetLastErrorAsString().c_str(), path.c_str());
		return true;
	}

	const std::string linkText(target, static_cast<size_t>(len));
	const size_t slash = linkText.find_last_of('/');
	if (slash == std::string::npos || slash + 1 == linkText.size()) {
		LOG_L(L_WARNING, "[%s] Error finding the device name for file '%s'", __func__, linkText.c_str());
		return true;
	}

	const std::string rotational = fmt::format("/sys/block/{}/queue/rotational", linkText.substr(slash + 1));
	const int fd = open(rotational.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0) {
		LOG_L(L_WARNING, "[%s] Error '%s' opening file '%s'", __func__, Platform::GetLastErrorAsString().c_str(),
		      rotational.c_str());
		return true;
	}
	char flag = 0;
	const ssize_t got = read(fd, &flag, 1);
	close(fd);
	if (got != 1) {
		LOG_L(L_WARNING, "[%s] Error '%s' reading file '%s'", __func__, Platform::GetLastErrorAsString().c_str(),
		      rotational.c_str());
		return true;
	}
	return flag == '1';
}

} // namespace FileSystem
