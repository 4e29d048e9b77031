// Writes one file safely: the data go to "<target>.tmp" beside the target, which
// replaces the target only when the writer is closed with success. Owned by
// whoever made it; one thread at a time. Unsynced.
#pragma once

#include <cstdio>
#include <string>

class CFile {
public:
	CFile() = default;
	/// A writer dropped while open discards its data: it never finished.
	~CFile();
	CFile(const CFile&) = delete;
	CFile& operator=(const CFile&) = delete;

	/// Creates the target's directories and opens the temporary file; the target is untouched.
	bool Open(const std::string& filename);
	/// Appends the bytes; an empty block succeeds. False, logged, when the write fails.
	bool Write(const char* data, int size);
	/// Closes the temporary file, then removes it (discard) or moves it over the target.
	bool Close(bool discard);
	const std::string& GetPath() const { return filename; }

private:
	std::string filename;
	std::string tmpfile;
	FILE* handle = nullptr;
};
