// Test content for archive checksums: one set of files written as a directory
// archive, packed into zip and 7z archives with the command-line tools, and
// stored as a pool package, plus the expected checksum computed outside the
// engine by python3's hashlib. Each test owns its objects; single-threaded.
#pragma once

#include "System/FileSystem/Archives/ArchiveTestUtil.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct SChecksumFile {
	std::string name;
	std::string content;
};

class CChecksumContent {
public:
	/// Everything lives below dataDir, laid out like a data directory.
	explicit CChecksumContent(const CTempDir& dataDir) : dataDir(dataDir) {}

	/// Writes the files into "<base>.qdd" in the data directory; returns its path.
	std::string WriteDirArchive(const std::string& base, const std::vector<SChecksumFile>& files) const;
	/// Packs the directory archive of that base with `zip` into "<base>.qdz".
	std::string WriteZip(const std::string& base) const;
	/// Packs the directory archive of that base with `7zz` into "<base>.qd7".
	std::string WriteSevenZip(const std::string& base) const;
	/// Stores the files in the data directory's pool and writes "packages/<base>.qdp".
	std::string WritePool(const std::string& base, const std::vector<SChecksumFile>& files) const;

	/// The pool file name that holds this content.
	static std::string PoolFileName(const std::string& content);
	/// The pool file path that holds this content, in this data directory.
	std::string PoolFilePath(const std::string& content) const;

	/// The checksum in its text form, computed by python3 over the listed
	/// files of the directory archive: XOR of SHA-512(lower-case name) and
	/// SHA-512(content); an empty file adds its content digest only when
	/// asPool is set, since only pool packages hash empty content.
	std::string ExpectedChecksum(const std::string& base, const std::vector<std::string>& names,
	                             bool asPool = false) const;

private:
	const CTempDir& dataDir;
};
