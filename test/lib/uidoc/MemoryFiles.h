// Files served from memory to the document library, shared by its tests, fuzz
// programs and benchmark.
#pragma once

#include "lib/uidoc/FileInterface.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

namespace uidoctest {
// Serves files from strings held in a map. Open hands out a handle with its own read position, and
// the other calls look that handle up with at(), which throws for one that is unknown or closed.
class MemoryFiles : public Rml::FileInterface {
public:
	void Add(const std::string& path, std::string bytes) { files[path] = std::move(bytes); }

	Rml::FileHandle Open(const std::string& path) override
	{
		const auto it = files.find(path);
		// 0 reports a missing file, so real handles count up from 1.
		if (it == files.end())
			return 0;
		const Rml::FileHandle h = next++;
		open[h] = {&it->second, 0};
		return h;
	}
	void Close(Rml::FileHandle file) override { open.erase(file); }
	size_t Read(void* buffer, size_t size, Rml::FileHandle file) override
	{
		OpenFile& f = open.at(file);
		// Reads stop at the end: asking for 10 bytes at position 3 of 4 gives 1, and then 0.
		const size_t n = std::min(size, f.data->size() - f.position);
		std::copy_n(f.data->data() + f.position, n, static_cast<char*>(buffer));
		f.position += n;
		return n;
	}
	bool Seek(Rml::FileHandle file, long offset, int origin) override
	{
		OpenFile& f = open.at(file);
		const long base = origin == SEEK_CUR   ? static_cast<long>(f.position)
		                  : origin == SEEK_END ? static_cast<long>(f.data->size())
		                                       : 0;
		const long to = base + offset;
		// The end itself is a valid target, so seeking there and calling Tell gives the length. A
		// refused seek leaves the position alone.
		if (to < 0 || to > static_cast<long>(f.data->size()))
			return false;
		f.position = static_cast<size_t>(to);
		return true;
	}
	size_t Tell(Rml::FileHandle file) override { return open.at(file).position; }

private:
	struct OpenFile {
		// Points into files, whose map entries stay in place when other paths are added.
		const std::string* data;
		size_t position;
	};
	std::map<std::string, std::string> files;
	std::map<Rml::FileHandle, OpenFile> open;
	Rml::FileHandle next = 1;
};
} // namespace uidoctest
