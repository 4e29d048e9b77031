// The downloader's small helpers: gzip into a buffer, big-endian reads, the
// local path of a URL, environment look-ups, string splitting, the
// command-line option parser, the version and agent texts and the platform
// names. Stateless; any thread. Unsynced.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

enum Platform : int32_t {
	PLATFORM_WINDOWS64 = 0,
	PLATFORM_WINDOWS_ARM64 = 1,
	PLATFORM_LINUX64 = 2,
	PLATFORM_LINUX_ARM64 = 3,
	PLATFORM_MACOS_ARM64 = 4,
};

/// The platform this build serves.
constexpr Platform BuildPlatform = PLATFORM_LINUX64;

/// Compresses the input into one gzip stream; *outSize is the capacity on entry and the bytes
/// written on return. 0 on success, -1 when the output was too small, else zlib's error.
int gzip_str(const char* in, int inSize, char* out, int* outSize);
/// Four bytes read as a big-endian number.
uint32_t parse_int32(const unsigned char* buf);
int intmin(int x, int y);
/// The relative local path of a URL: what follows "//", every ":" made "-". False (path left
/// as it was) when the URL has no "//".
bool urlToPath(const std::string& url, std::string& path);
/// A path that stays below the folder it is appended to: not absolute, no "." or ".." component.
bool isSafeRelativePath(const std::string& path);
/// The lower-cased text when it is 32 hexadecimal digits; empty otherwise.
std::string normalizeMd5Text(const std::string& text);
/// The arguments of this platform are already UTF-8: nothing changes.
void ensureUtf8Argv(int* argc, char*** argv);
/// Empty when the variable is not set; a set but empty variable gives the empty text.
std::optional<std::string> getEnvVar(const std::string& name);
/// The pieces between delimiters, empty pieces kept.
std::vector<std::string> tokenizeString(const std::string& str, char delimiter);

class ArgumentParseEx : public std::runtime_error {
public:
	using std::runtime_error::runtime_error;
};

struct SParsedArguments {
	/// Each option given, with its values in order (no values for an option that takes none).
	std::map<std::string, std::vector<std::string>> options;
	std::vector<std::string> positional;
};

/// Options are "--name", "--name=value" or "--name value"; validOptions says which take a
/// value. Throws ArgumentParseEx on an unknown option or a missing or surplus value.
SParsedArguments parseArguments(int argc, char** argv, const std::map<std::string, bool>& validOptions);

const char* getVersion();
/// The user agent of every request.
const char* getAgent();
const char* platformToString(Platform platform);
