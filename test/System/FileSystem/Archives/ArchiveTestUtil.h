// Helpers for archive tests: a temporary directory removed at the end of the
// test, file writing, running the archive tools that serve as oracles, and
// digest text. Each test owns its own objects; single-threaded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class CTempDir {
public:
	CTempDir();
	~CTempDir();
	CTempDir(const CTempDir&) = delete;
	CTempDir& operator=(const CTempDir&) = delete;

	/// Absolute path of name below the directory.
	std::string Path(const std::string& name = "") const;
	/// Writes the bytes, creating parent directories.
	std::string Write(const std::string& name, const std::string& content) const;

private:
	std::filesystem::path root;
};

struct SCommandResult {
	int status = -1;
	std::string output;
};

/// Runs a command line through the shell in dir; only test-made paths go into it.
SCommandResult RunCommand(const std::string& dir, const std::string& command);
bool HaveTool(const std::string& tool);
std::string Sha512Hex(const std::vector<uint8_t>& bytes);
std::string Sha512Hex(const std::string& bytes);
std::vector<uint8_t> Bytes(const std::string& text);
/// Deterministic pseudo-random bytes, compressible to about the given ratio.
std::string TestContent(size_t size, uint32_t seed);
std::string ReadWholeFile(const std::string& path);
