// The file handler for gzip-compressed files (replays, save games): found
// through the same mode string as any file, delivered inflated through the
// same read interface, always from memory. Inflation stops at the size the
// setting "GZipMaxInflatedBytes" allows. One thread at a time per handler. Unsynced.
#pragma once

#include "System/FileSystem/FileHandler.h"

#include <string>

class CGZFileHandler : public CFileHandler {
public:
	CGZFileHandler(const char* fileName, const char* modes);
	CGZFileHandler(const std::string& fileName, const std::string& modes);

	/// The most bytes one file may inflate to.
	static int64_t GetMaxInflatedSize();

protected:
	bool TryReadFromPWD(const std::string& fileName) override;
	bool TryReadFromRawFS(const std::string& fileName) override;
	bool TryReadFromVFS(const std::string& fileName, int section) override;

	/// Reads a gzip file (or a plain one, passed through) into the buffer.
	bool ReadToBuffer(const std::string& filePath);
	/// Replaces the gzip bytes in the buffer by their inflated content.
	bool UncompressBuffer();

private:
	/// Empties the buffer and marks nothing open.
	bool Fail();
};
