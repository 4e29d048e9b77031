/*
 * Inflates gzip files completely into the base handler's memory buffer. The constructor reopens
 * the file, and the TryRead overrides then lead to one of two routes: files on disk stream through
 * gzread in ReadToBuffer, while content from the virtual file system is loaded compressed by the
 * base and then inflated by UncompressBuffer. Both hold the output to the same limit. Once either
 * has begun to read, fileBuffer, filePos and fileSize are set together, by success or by Fail.
 */
#include "System/FileSystem/GZFileHandler.h"

#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/FileSystem/DataDirsAccess.h"
#include "System/FileSystem/FileSystem.h"
#include "System/Log/ILog.h"
#include "System/Platform/Misc.h"
#include "System/ZlibUtil.h"

#include <zlib.h>

#include <array>
#include <climits>
#include <cstdint>

// The default is the largest replay the recorder writes (2 GiB - 1): a lower one
// refused long recordings the engine itself had made.
CONFIG(int, GZipMaxInflatedBytes)
    .defaultValue(INT32_MAX)
    .minimumValue(0)
    .maximumValue(INT32_MAX)
    .description("Largest size in bytes to which a gzip-compressed file (replay, save game) may inflate; larger ones "
                 "are refused as damaged.");

namespace {
constexpr size_t BlockSize = 8192;
// The 15 is zlib's largest window, 32 KiB; adding 16 makes inflate accept gzip headers only, so
// plain bytes end in an error.
constexpr int GzipOnlyWindowBits = 15 + 16;

void LogTooLarge(const std::string& fileName, int64_t limit)
{
	LOG_L(L_WARNING, "[GZFileHandler] \"%s\" inflates to more than %lld bytes (setting GZipMaxInflatedBytes)",
	      fileName.c_str(), static_cast<long long>(limit));
}
} // namespace

CGZFileHandler::CGZFileHandler(const char* fileName, const char* modes)
    : CGZFileHandler(std::string(fileName), std::string(modes))
{
}

CGZFileHandler::CGZFileHandler(const std::string& fileName, const std::string& modes)
{
	// Opened here rather than by the base so that the gzip read attempts are the ones used.
	Close();
	// Virtual calls reach the overrides of this class once its own constructor body runs; during
	// the base constructor they would reach the base versions.
	Open(fileName, modes);
}

int64_t CGZFileHandler::GetMaxInflatedSize()
{
	// The lobby library and tools run without settings; they get the declared default.
	if (configHandler == nullptr)
		return cfgdataGZipMaxInflatedBytes.defaultValue.Get();
	return configHandler->Get<int>("GZipMaxInflatedBytes");
}

bool CGZFileHandler::TryReadFromPWD(const std::string& fileName)
{
	if (FileSystem::IsAbsolutePath(fileName) || !FileSystem::CheckFile(fileName))
		return false;
	return ReadToBuffer(Platform::GetOrigCWD() + fileName);
}

bool CGZFileHandler::TryReadFromRawFS(const std::string& fileName)
{
	const std::string filePath = dataDirsAccess.LocateFileInside(fileName);
	if (filePath.empty())
		return false;
	return ReadToBuffer(filePath);
}

bool CGZFileHandler::TryReadFromVFS(const std::string& fileName, int section)
{
	if (!CFileHandler::TryReadFromVFS(fileName, section))
		return false;
	return UncompressBuffer();
}

bool CGZFileHandler::Fail()
{
	fileBuffer.clear();
	filePos = 0;
	// The size is -1 rather than 0 because an empty file that inflates correctly has size 0.
	fileSize = -1;
	return false;
}

bool CGZFileHandler::ReadToBuffer(const std::string& filePath)
{
	gzFile file = zlib::OpenRegularGzFile(filePath);
	if (file == nullptr)
		return false;

	const int64_t limit = GetMaxInflatedSize();
	std::array<uint8_t, BlockSize> block;
	fileBuffer.clear();

	for (;;) {
		const int numRead = gzread(file, block.data(), static_cast<unsigned>(block.size()));
		if (numRead < 0) {
			gzclose(file);
			return Fail();
		}
		if (numRead == 0) {
			// The reader ends a truncated stream like a complete one and only tells the difference here.
			int error = Z_OK;
			gzerror(file, &error);
			if (error != Z_OK) {
				gzclose(file);
				return Fail();
			}
			break;
		}
		// Checked before the block is stored, so the buffer stays within the limit: with a limit
		// of 10000, the first 8192 bytes are kept and a full second block, making 16384, is
		// refused.
		if (static_cast<int64_t>(fileBuffer.size()) + numRead > limit) {
			gzclose(file);
			LogTooLarge(filePath, limit);
			return Fail();
		}
		fileBuffer.insert(fileBuffer.end(), block.begin(), block.begin() + numRead);
	}

	gzclose(file);
	filePos = 0;
	fileSize = static_cast<int64_t>(fileBuffer.size());
	return true;
}

bool CGZFileHandler::UncompressBuffer()
{
	std::vector<uint8_t> compressed;
	// The swap leaves fileBuffer empty, ready to take the output.
	compressed.swap(fileBuffer);

	// avail_in is an unsigned int, so the cast below would cut a larger size short.
	if (compressed.size() > UINT_MAX)
		return Fail();

	z_stream stream{};
	if (inflateInit2(&stream, GzipOnlyWindowBits) != Z_OK)
		return Fail();

	stream.next_in = compressed.data();
	stream.avail_in = static_cast<uInt>(compressed.size());

	const int64_t limit = GetMaxInflatedSize();
	std::array<uint8_t, BlockSize> block;
	int result = Z_OK;

	while (result == Z_OK) {
		stream.next_out = block.data();
		stream.avail_out = static_cast<uInt>(block.size());
		// Input that ends early makes inflate return Z_BUF_ERROR once it can make no progress, and
		// the read fails. The block that arrives with Z_STREAM_END may still hold data, so it is
		// stored before the loop ends.
		result = inflate(&stream, Z_NO_FLUSH);
		if (result != Z_OK && result != Z_STREAM_END)
			break;

		const size_t produced = block.size() - stream.avail_out;
		if (static_cast<int64_t>(fileBuffer.size() + produced) > limit) {
			LogTooLarge(filename, limit);
			result = Z_MEM_ERROR;
			break;
		}
		fileBuffer.insert(fileBuffer.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(produced));
	}

	inflateEnd(&stream);
	if (result != Z_STREAM_END)
		return Fail();

	filePos = 0;
	fileSize = static_cast<int64_t>(fileBuffer.size());
	return true;
}
