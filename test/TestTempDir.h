// The temporary directory of every test that works on real files: a fresh
// directory under the system's temporary directory, removed with everything
// in it (write permission given back first) when the object goes. Each test
// owns its own objects; the paths are stable for the object's life.
#pragma once

#include <filesystem>
#include <string>

class CTempDir {
public:
	CTempDir();
	~CTempDir();
	CTempDir(const CTempDir&) = delete;
	CTempDir& operator=(const CTempDir&) = delete;

	/// Absolute path of name below the directory; the directory itself for "".
	std::string Path(const std::string& name = "") const;
	/// The directory with a trailing separator.
	std::string Dir() const { return root.string() + "/"; }
	/// Writes the bytes to name below the directory, creating parent directories; returns the path.
	std::string Write(const std::string& name, const std::string& content) const;

private:
	std::filesystem::path root;
};

/// The whole file; empty when it cannot be read.
std::string ReadFileText(const std::string& path);
/// Replaces the file's content with the bytes.
void WriteFileText(const std::string& path, const std::string& text);
