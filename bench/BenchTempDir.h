// A benchmark's scratch directory: a fresh directory under the system's
// temporary directory, removed with everything in it when the object goes. The
// test suites have their own, which reports through the test framework; a build
// without the tests has no test framework, and the benchmarks are built there
// too. One object per fixture, on one thread.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tarnel::bench {
class CTempDir {
public:
	CTempDir()
	{
		std::string pattern = (std::filesystem::temp_directory_path() / "tarnel-bench-XXXXXX").string();
		if (mkdtemp(pattern.data()) == nullptr)
			throw std::runtime_error("cannot create a temporary directory from " + pattern);
		root = pattern;
	}
	~CTempDir()
	{
		std::error_code ec;
		std::filesystem::remove_all(root, ec);
	}
	CTempDir(const CTempDir&) = delete;
	CTempDir& operator=(const CTempDir&) = delete;

	/// Absolute path of name below the directory; the directory itself for "".
	std::string Path(const std::string& name = "") const { return name.empty() ? root.string() : (root / name).string(); }
	/// Writes the bytes to name below the directory, creating parent directories; returns the path.
	std::string Write(const std::string& name, const std::string& content) const
	{
		const std::filesystem::path p = root / name;
		std::filesystem::create_directories(p.parent_path());
		std::ofstream out(p, std::ios::binary | std::ios::trunc);
		out.write(content.data(), static_cast<std::streamsize>(content.size()));
		if (!out)
			throw std::runtime_error("cannot write " + p.string());
		return p.string();
	}

private:
	std::filesystem::path root;
};
} // namespace tarnel::bench
