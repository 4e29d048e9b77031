/*
 * Helpers that keep no state between calls: they compress, decode, check and split what they are
 * given and report failure by their result. Only the argument parser throws on bad input.
 */
#include "Util.h"

#include "Logger.h"

#include <zlib.h>

#include <cstdlib>

int gzip_str(const char* in, int inSize, char* out, int* outSize)
{
	z_stream stream{};
	// For zlib, 31 means the largest window (15) plus 16, which asks for a gzip header and trailer
	// instead of the zlib ones.
	int result = deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
	if (result != Z_OK)
		return result;
	stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
	stream.avail_in = static_cast<uInt>(inSize > 0 ? inSize : 0);
	const int capacity = *outSize > 0 ? *outSize : 0;
	// Z_FINISH returns Z_OK while output is still pending, so the loop goes on only while there is
	// room. total_out sets both the write position and the room left, so nothing is written past
	// the capacity.
	do {
		stream.next_out = reinterpret_cast<Bytef*>(out) + stream.total_out;
		stream.avail_out = static_cast<uInt>(capacity - static_cast<int>(stream.total_out));
		result = deflate(&stream, Z_FINISH);
	} while (result == Z_OK && stream.avail_out > 0);
	deflateEnd(&stream);
	*outSize = static_cast<int>(stream.total_out);
	// a stream that did not finish did not fit, even when all input was taken in
	if (stream.avail_in > 0 || result != Z_STREAM_END) {
		LOG_ERROR("Couldn't compress string");
		return -1;
	}
	return 0;
}

uint32_t parse_int32(const unsigned char* buf)
{
	// Each byte is widened before the shift, since a byte of 0x80 or more shifted by 24 would
	// overflow a signed int. Bytes 00 00 01 02 give 258.
	return (static_cast<uint32_t>(buf[0]) << 24) | (static_cast<uint32_t>(buf[1]) << 16) |
	       (static_cast<uint32_t>(buf[2]) << 8) | static_cast<uint32_t>(buf[3]);
}

int intmin(int x, int y)
{
	return x < y ? x : y;
}

bool urlToPath(const std::string& url, std::string& path)
{
	const size_t pos = url.find("//");
	if (url.size() < 2 || pos == std::string::npos) {
		LOG_ERROR("urlToPath failed: %s", path.c_str());
		return false;
	}
	path = url.substr(pos + 2);
	for (char& c : path) {
		if (c == ':')
			c = '-';
	}
	return true;
}

bool isSafeRelativePath(const std::string& path)
{
	if (path.empty() || path[0] == '/')
		return false;
	// Whole components are compared, so "a/../b" is refused while "..a/b" passes. Empty
	// components, as in "a//b", are accepted.
	for (const std::string& part : tokenizeString(path, '/')) {
		if (part == "." || part == "..")
			return false;
	}
	return true;
}

std::string normalizeMd5Text(const std::string& text)
{
	if (text.size() != 32)
		return "";
	std::string lower = text;
	for (char& c : lower) {
		if (c >= 'A' && c <= 'F')
			c = static_cast<char>(c - 'A' + 'a');
		else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
			return "";
	}
	return lower;
}

void ensureUtf8Argv(int*, char***) {}

std::optional<std::string> getEnvVar(const std::string& name)
{
	const char* value = std::getenv(name.c_str());
	if (value == nullptr)
		return std::nullopt;
	return std::string(value);
}

std::vector<std::string> tokenizeString(const std::string& str, char delimiter)
{
	std::vector<std::string> pieces;
	size_t start = 0;
	for (size_t i = 0; i < str.size(); ++i) {
		if (str[i] == delimiter) {
			pieces.push_back(str.substr(start, i - start));
			start = i + 1;
		}
	}
	// The rest is added even when empty, so there is always at least one piece: "" gives one empty
	// piece and "a/" gives "a" and "".
	pieces.push_back(str.substr(start));
	return pieces;
}

SParsedArguments parseArguments(int argc, char** argv, const std::map<std::string, bool>& validOptions)
{
	SParsedArguments parsed;
	// Index 0 is the program's own name.
	for (int i = 1; i < argc; ++i) {
		const std::string arg = argv[i];
		if (!arg.starts_with("--")) {
			parsed.positional.push_back(arg);
			continue;
		}
		const size_t equals = arg.find('=');
		// The leading dashes are cut off and the name ends before the first "=": in
		// "--category=map" that sign is at 10, so 8 characters from 2 give "category". Later "="
		// signs belong to the value.
		const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
		const auto valid = validOptions.find(name);
		if (valid == validOptions.end())
			throw ArgumentParseEx("unknown option --" + name);
		if (!valid->second) {
			if (equals != std::string::npos)
				throw ArgumentParseEx("option --" + name + " is not taking value, got value");
			// Naming the key creates an entry with no values, which is how contains finds the
			// option.
			parsed.options[name];
			continue;
		}
		if (equals != std::string::npos) {
			parsed.options[name].push_back(arg.substr(equals + 1));
			continue;
		}
		if (i + 1 >= argc)
			throw ArgumentParseEx("option --" + name + " is taking value, didn't got any");
		// The next argument is taken as the value whatever it looks like, even with leading
		// dashes, and the index moves past it.
		parsed.options[name].push_back(argv[++i]);
	}
	return parsed;
}

const char* getVersion()
{
	return "0.7-768-g09a1f37";
}

const char* getAgent()
{
	return "dovrel/0.7-768-g09a1f37";
}

const char* platformToString(Platform platform)
{
	switch (platform) {
	case PLATFORM_WINDOWS64:
		return "windows64";
	case PLATFORM_WINDOWS_ARM64:
		return "windows_arm64";
	case PLATFORM_LINUX64:
		return "linux64";
	case PLATFORM_LINUX_ARM64:
		return "linux_arm64";
	case PLATFORM_MACOS_ARM64:
		return "macos_arm64";
	}
	return "";
}
