// The package pool's descriptors and checks.
#include "FileSystem/FileSystem.h"

#include "FileSystem/HashGzip.h"
#include "FileSystem/HashMD5.h"
#include "Logger.h"
#include "Util.h"

#include <unistd.h>
#include <zlib.h>

#include <memory>
#include <system_error>

namespace {
/// The whole count, or nothing: a read that ends early inside a record is a damaged record.
bool ReadExactly(gzFile in, void* out, unsigned count)
{
	return gzread(in, out, count) == static_cast<int>(count);
}

// End is possible only between records. Failed has already been logged by ReadRecord, so callers
// just pass the failure on.
enum class ERecord { Read, End, Failed };

// A record is one length byte, the name without a terminator, the MD5, the CRC32 and a four-byte
// size, read strictly in that order.
ERecord ReadRecord(gzFile in, const std::string& path, FileData& out)
{
	unsigned char length = 0;
	if (gzread(in, &length, 1) != 1) {
		// Getting no byte where a length should stand is the normal finish only if zlib reports
		// the end of input; otherwise the read itself failed.
		if (gzeof(in) != 0)
			return ERecord::End;
		LOG_ERROR("Unexpected eof in %s", path.c_str());
		return ERecord::Failed;
	}
	unsigned char size[4];
	out.name.assign(length, '\0');
	// a zero length is no record: the name read yields nothing
	if (length == 0 || !ReadExactly(in, out.name.data(), length) || !ReadExactly(in, out.md5, sizeof(out.md5)) ||
	    !ReadExactly(in, out.crc32, sizeof(out.crc32)) || !ReadExactly(in, size, sizeof(size))) {
		LOG_ERROR("Error reading %s", path.c_str());
		return ERecord::Failed;
	}
	// The size is stored high byte first: 00 00 01 00 is 256.
	out.size = parse_int32(size);
	return ERecord::Read;
}

/// The descriptor's records into files; its checksum when read to the end.
std::optional<std::string> ReadRecords(gzFile in, const std::string& path, std::vector<FileData>& files)
{
	// The checksum is an MD5 over two digests for each record: the MD5 of its name, then the MD5
	// stored for its content. Records go in as they are read, so the same records in another order
	// give another checksum.
	HashMD5 checksum;
	checksum.Init();
	for (;;) {
		FileData record;
		const ERecord result = ReadRecord(in, path, record);
		if (result == ERecord::Failed)
			return std::nullopt;
		if (result == ERecord::End)
			break;
		HashMD5 nameHash;
		nameHash.Init();
		nameHash.Update(record.name.data(), static_cast<int>(record.name.size()));
		nameHash.Final();
		unsigned char nameDigest[16];
		for (int i = 0; i < 16; ++i)
			nameDigest[i] = nameHash.get(i);
		checksum.Update(reinterpret_cast<const char*>(nameDigest), sizeof(nameDigest));
		checksum.Update(reinterpret_cast<const char*>(record.md5), sizeof(record.md5));
		files.push_back(std::move(record));
	}
	checksum.Final();
	return checksum.toString();
}
} // namespace

bool CFileSystem::parseQdp(const std::string& path, std::vector<FileData>& files)
{
	FILE* f = propen(path, "rb");
	if (f == nullptr)
		return false;
	// The stream and zlib each get a descriptor of their own, because gzclose closes the one it
	// was given and fclose closes the stream's.
	const int fd = dupFileFD(f);
	if (fd < 0) {
		fclose(f);
		return false;
	}
	gzFile in = gzdopen(fd, "rb");
	if (in == nullptr) {
		LOG_ERROR("Could not open %s", path.c_str());
		// A failed gzdopen has not taken over the descriptor, so it must be closed here by hand.
		close(fd);
		fclose(f);
		return false;
	}
	files.clear();
	const std::optional<std::string> computed = ReadRecords(in, path, files);
	gzclose(in);
	fclose(f);
	// After a failure files may still hold the records read up to that point; callers must not use
	// them when the result is false.
	if (!computed)
		return false;
	// A descriptor is named after its own checksum, so the file name says what the records must
	// add up to.
	const std::string expected = getMD5fromFilename(path);
	if (*computed != expected) {
		LOG_ERROR("%s is invalid (%s vs %s)", path.c_str(), expected.c_str(), computed->c_str());
		return false;
	}
	return true;
}

// An empty vector means a pool without files, while nullopt means the folder could not be walked.
// One file system error drops the whole list, so a partly read pool is never reported as complete.
std::optional<std::vector<PoolFile>> CFileSystem::getPoolFiles()
{
	const std::filesystem::path root = u8ToPath(getTarnelDir() + "/pool");
	std::vector<PoolFile> found;
	try {
		for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
			if (!entry.is_regular_file() || entry.path().extension() == ".tmp")
				continue;
			// A pool file's digest is split over its folder and its name: "3f/a0....gz" gives "3f"
			// followed by "a0...", with the extension cut off by stem. Set then refuses text that
			// is not a digest of the right length.
			const std::string text = pathToU8(entry.path().parent_path().filename()) + pathToU8(entry.path().stem());
			PoolFile file{pathToU8(entry.path()), HashMD5()};
			if (!file.md5.Set(text)) {
				LOG_WARN("Invalid file name, ignoring: %s", file.path.c_str());
				continue;
			}
			found.push_back(std::move(file));
		}
	} catch (const std::filesystem::filesystem_error& e) {
		LOG_ERROR("Failed to read pool files: %s", e.code().message().c_str());
		return std::nullopt;
	}
	return found;
}

// Only mod.md5 is looked at, which is why validatePool can pass a record with nothing else filled
// in. A digest that could not be computed fails the compare as well.
bool CFileSystem::fileIsValid(const FileData& mod, const std::string& path) const
{
	HashGzip hash(std::make_unique<HashMD5>());
	if (!hashFile(hash, path))
		return false;
	return hash.compare(mod.md5, sizeof(mod.md5));
}

// The result tells whether the pool was intact when checked: one bad file makes it false even if
// that file is then deleted. An empty pool is valid.
bool CFileSystem::validatePool(bool deleteInvalid)
{
	const std::optional<std::vector<PoolFile>> files = getPoolFiles();
	if (!files)
		return false;
	const auto n = static_cast<int64_t>(files->size());
	LOG_PROGRESS(0, n, false);
	bool valid = true;
	int64_t i = 0;
	for (const PoolFile& file : *files) {
		FileData record;
		for (int b = 0; b < 16; ++b)
			record.md5[b] = file.md5.get(b);
		if (!fileIsValid(record, file.path)) {
			LOG_ERROR("Invalid File in pool: %s", file.path.c_str());
			valid = false;
			if (deleteInvalid)
				removeFile(file.path);
		}
		++i;
		// The last step is forced so that the bar reaches its end even within the progress
		// interval.
		LOG_PROGRESS(i, n, i == n);
	}
	return valid;
}

// True only when the descriptor and each pool file it lists are present and intact. Removing a bad
// file does not turn the result true, because the file is then missing.
bool CFileSystem::validateQDP(const std::string& path)
{
	if (path.empty() || !fileExists(path)) {
		LOG_ERROR("QDP file doesn't exist: %s", path.c_str());
		return false;
	}
	std::vector<FileData> files;
	if (!parseQdp(path, files)) {
		LOG_ERROR("Removing invalid QDP file: %s", path.c_str());
		if (!removeFile(path))
			LOG_ERROR("Failed removing %s, aborting", path.c_str());
		return false;
	}
	bool valid = true;
	for (const FileData& file : files) {
		const std::string poolFile = getPoolFilename(IHash::toString(file.md5, sizeof(file.md5)));
		// A missing file does not stop the loop, so one run reports the others too.
		if (!fileExists(poolFile)) {
			LOG_INFO("Missing file: %s", poolFile.c_str());
			valid = false;
			continue;
		}
		if (fileIsValid(file, poolFile))
			continue;
		LOG_INFO("Removing invalid file: %s", poolFile.c_str());
		if (!removeFile(poolFile)) {
			LOG_ERROR("Failed removing %s, aborting", poolFile.c_str());
			return false;
		}
		valid = false;
	}
	return valid;
}

bool CFileSystem::dumpQDP(const std::string& path)
{
	std::vector<FileData> files;
	if (!parseQdp(path, files))
		return false;
	LOG_INFO("md5 (filename in pool)           crc32        size filename");
	for (const FileData& file : files) {
		// The CRC is printed as eight hex digits in stored order: bytes 0a 0b 0c 0d show as
		// 0A0B0C0D.
		LOG_INFO("%s %.8X %8d %s", IHash::toString(file.md5, sizeof(file.md5)).c_str(), parse_int32(file.crc32),
		         static_cast<int>(file.size), file.name.c_str());
	}
	return true;
}
