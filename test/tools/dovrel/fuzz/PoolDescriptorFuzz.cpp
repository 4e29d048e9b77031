// Package descriptor bytes as a repository may send them, read, dumped and
// checked against a temporary pool that holds one valid pool file.
#include "FileSystem/FileSystem.h"
#include "Logger.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
// Writes each input as a package file and runs the file system's descriptor reader, dumper and
// validator over it in turn. The directories are made once, on the first WorkDir call, and the
// same file is overwritten for every input.
const std::string& WorkDir()
{
	static const std::string dir = [] {
		char pattern[] = "/tmp/pool-descriptor-fuzz-XXXXXX";
		const char* made = mkdtemp(pattern);
		const std::string path = made != nullptr ? made : "/tmp";
		LOG_DISABLE(true);
		CFileSystem::GetInstance()->setWritePath(path + "/data");
		CFileSystem::createSubdirs(path + "/data/packages");
		return path;
	}();
	return dir;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
	FILE* f = fopen(path.c_str(), "wb");
	if (f == nullptr)
		return;
	fwrite(data, 1, size, f);
	fclose(f);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string path = WorkDir() + "/data/packages/d41d8cd98f00b204e9800998ecf8427e.qdp";
	WriteFile(path, data, size);
	CFileSystem* fs = CFileSystem::GetInstance();
	std::vector<FileData> files;
	fs->parseQdp(path, files);
	for (const FileData& f : files) {
		// A name's length is one byte in the descriptor, so a parsed name has 1 to 255 characters.
		if (f.name.empty() || f.name.size() > 255)
			std::abort();
	}
	fs->dumpQDP(path);
	// Written again so that validateQDP starts from the exact input, whatever the calls before it
	// did to the file.
	WriteFile(path, data, size);
	fs->validateQDP(path);
	return 0;
}
