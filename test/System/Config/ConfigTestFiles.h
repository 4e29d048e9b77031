// Temporary directories and whole-file helpers for tests that work on real files.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

/// A fresh directory under the system's temporary directory, removed with its content.
class ScopedTempDir {
public:
	ScopedTempDir()
	{
		std::string pattern = (std::filesystem::temp_directory_path() / "tarnel-config-XXXXXX").string();
		if (mkdtemp(pattern.data()) == nullptr)
			ADD_FAILURE() << "mkdtemp failed for " << pattern;
		path = pattern;
	}
	~ScopedTempDir()
	{
		std::error_code ec;
		std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
		std::filesystem::remove_all(path, ec);
	}
	ScopedTempDir(const ScopedTempDir&) = delete;
	ScopedTempDir& operator=(const ScopedTempDir&) = delete;

	/// The directory with a trailing separator.
	std::string Dir() const { return path.string() + "/"; }
	std::string File(const std::string& name) const { return (path / name).string(); }

private:
	std::filesystem::path path;
};

inline std::string ReadFileText(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream out;
	out << in.rdbuf();
	return out.str();
}

inline void WriteFileText(const std::string& path, const std::string& text)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out << text;
}
