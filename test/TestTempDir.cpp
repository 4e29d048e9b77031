/*
 * Makes a unique directory, resolves and writes paths below it, and clears the tree in a
 * destructor that takes error codes instead of exceptions. The free functions move whole files in
 * binary mode.
 */
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

CTempDir::CTempDir()
{
	std::string pattern = (std::filesystem::temp_directory_path() / "tarnel-test-XXXXXX").string();
	// mkdtemp replaces the X characters in place, so pattern then holds the real name.
	if (mkdtemp(pattern.data()) == nullptr)
		ADD_FAILURE() << "cannot create a temporary directory from " << pattern;
	root = pattern;
}

CTempDir::~CTempDir()
{
	namespace fs = std::filesystem;
	std::error_code ec;
	// Tests take write or search permission away to provoke failures; removal needs it back.
	const auto restore = [&ec](const fs::path& p) {
		fs::permissions(p, fs::perms::owner_all, fs::perm_options::add, ec);
	};
	restore(root);
	for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
	     !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
		// Access is restored while the iterator stands on a directory, before increment descends
		// into it. Links are left out because changing permissions follows them to their target.
		if (it->is_directory(ec) && !it->is_symlink(ec))
			restore(it->path());
	}
	ec.clear();
	fs::remove_all(root, ec);
}

std::string CTempDir::Path(const std::string& name) const
{
	// Joining an empty name would add a trailing separator.
	return name.empty() ? root.string() : (root / name).string();
}

std::string CTempDir::Write(const std::string& name, const std::string& content) const
{
	const std::filesystem::path p = root / name;
	std::filesystem::create_directories(p.parent_path());
	WriteFileText(p.string(), content);
	return p.string();
}

std::string ReadFileText(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream out;
	out << in.rdbuf();
	return out.str();
}

void WriteFileText(const std::string& path, const std::string& text)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(text.data(), static_cast<std::streamsize>(text.size()));
}
