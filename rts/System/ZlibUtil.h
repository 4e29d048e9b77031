// One-shot zlib (RFC 1950) compression and decompression of byte buffers, for
// network setup texts, client data and the Lua VFS functions, and the opening
// of gzip files from disk. Stateless; any thread may call them. Failures give
// an empty vector (or null) and no message; callers treat that as failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct gzFile_s;

namespace zlib {
/// Output limit of inflate unless the caller names another: compressed data
/// from peers or content must not be able to demand gigabytes.
constexpr size_t DefaultInflateLimitBytes = size_t(64) << 20;

/// The zlib stream of the bytes at the default level; empty on failure.
std::vector<uint8_t> deflate(const uint8_t* data, size_t size);
std::vector<uint8_t> deflate(const std::vector<uint8_t>& bytes);

/// The bytes of one complete zlib stream; empty when the stream is damaged or
/// truncated, or when its output would pass maxSizeBytes.
std::vector<uint8_t> inflate(const uint8_t* data, size_t size, size_t maxSizeBytes = DefaultInflateLimitBytes);
std::vector<uint8_t> inflate(const std::vector<uint8_t>& bytes, size_t maxSizeBytes = DefaultInflateLimitBytes);

/// A gzip file opened for reading; as FileSystem::OpenRegularFile, the open never waits and
/// anything but a regular file is refused. Null on failure; the caller closes it with gzclose.
gzFile_s* OpenRegularGzFile(const std::string& path);
} // namespace zlib
