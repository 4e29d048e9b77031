// The 7z container: signature header, (possibly compressed) header, folders
// with their coder chains, pack streams and file records, plus the decoding of
// one folder through liblzma. The database is built once and read-only after;
// any thread may decode with its own file handle. Unsynced.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace sevenzip {

/// Result codes, numbered as the 7z tools number them.
enum Result : int {
	SZ_OK = 0,
	SZ_ERROR_DATA = 1,
	SZ_ERROR_MEM = 2,
	SZ_ERROR_CRC = 3,
	SZ_ERROR_UNSUPPORTED = 4,
	SZ_ERROR_INPUT_EOF = 6,
	SZ_ERROR_READ = 8,
	SZ_ERROR_FAIL = 11,
	SZ_ERROR_ARCHIVE = 16,
	SZ_ERROR_NO_ARCHIVE = 17,
};

const char* ResultText(int code);

struct SCoder {
	std::vector<uint8_t> id;
	uint64_t numInStreams = 1;
	uint64_t numOutStreams = 1;
	std::vector<uint8_t> props;
};

struct SFolder {
	std::vector<SCoder> coders;
	std::vector<std::pair<uint64_t, uint64_t>> bindPairs; // (in index, out index)
	std::vector<uint64_t> packedStreams;
	std::vector<uint64_t> unpackSizes;
	uint64_t firstPackStream = 0;
	uint64_t numSubstreams = 1;
	bool crcDefined = false;
	uint32_t crc = 0;

	uint64_t UnpackSize() const;
};

struct SFile {
	std::u16string name;
	bool hasStream = true;
	bool isDir = false;
	uint64_t size = 0;
	bool crcDefined = false;
	uint32_t crc = 0;
	bool mtimeDefined = false;
	uint64_t mtime = 0;
	bool attribDefined = false;
	uint32_t attrib = 0;
	uint32_t folder = UINT32_MAX;
	uint64_t offsetInFolder = 0;
};

struct SDatabase {
	uint64_t dataOffset = 32; // start of the pack streams in the file
	std::vector<uint64_t> packSizes;
	std::vector<uint64_t> packStarts;
	std::vector<SFolder> folders;
	std::vector<SFile> files;
	bool hasMTimes = false;
};

/// Reads the whole database from an open file; SZ_OK or a failure code.
int ReadDatabase(FILE* file, SDatabase& db);
/// Decodes folder fi into out (grown as data arrives, up to the declared size).
int DecodeFolder(FILE* file, const SDatabase& db, uint32_t fi, std::vector<uint8_t>& out);

} // namespace sevenzip
