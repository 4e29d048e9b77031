#include "ArchiveTestUtil.h"

#include "System/Sync/SHA512.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

CTempDir::CTempDir()
{
	std::string pattern = (std::filesystem::temp_directory_path() / "tarnel-archives-XXXXXX").string();
	if (mkdtemp(pattern.data()) == nullptr)
		throw std::runtime_error("mkdtemp failed");
	root = pattern;
}

CTempDir::~CTempDir()
{
	std::error_code ec;
	std::filesystem::remove_all(root, ec);
}

std::string CTempDir::Path(const std::string& name) const
{
	return name.empty() ? root.string() : (root / name).string();
}

std::string CTempDir::Write(const std::string& name, const std::string& content) const
{
	const std::filesystem::path p = root / name;
	std::filesystem::create_directories(p.parent_path());
	std::ofstream out(p, std::ios::binary);
	out.write(content.data(), static_cast<std::streamsize>(content.size()));
	return p.string();
}

SCommandResult RunCommand(const std::string& dir, const std::string& command)
{
	SCommandResult result;
	const std::string line = "cd '" + dir + "' && " + command + " 2>/dev/null";
	FILE* pipe = popen(line.c_str(), "r");
	if (pipe == nullptr)
		return result;
	std::array<char, 65536> chunk;
	size_t n = 0;
	while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
		result.output.append(chunk.data(), n);
	const int status = pclose(pipe);
	result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	return result;
}

bool HaveTool(const std::string& tool)
{
	return RunCommand("/", "command -v " + tool + " >/dev/null").status == 0;
}

std::string Sha512Hex(const std::vector<uint8_t>& bytes)
{
	sha512::raw_digest d{};
	sha512::calc_digest(bytes.data(), bytes.size(), d.data());
	return sha512::dump_digest(d);
}

std::string Sha512Hex(const std::string& bytes)
{
	return Sha512Hex(Bytes(bytes));
}

std::vector<uint8_t> Bytes(const std::string& text)
{
	return {text.begin(), text.end()};
}

std::string TestContent(size_t size, uint32_t seed)
{
	std::mt19937 rng(seed);
	std::string s(size, '\0');
	// A small alphabet keeps the data compressible, like real content.
	for (char& c : s)
		c = static_cast<char>('a' + rng() % 16);
	return s;
}

std::string ReadWholeFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream ss;
	ss << in.rdbuf();
	return ss.str();
}
