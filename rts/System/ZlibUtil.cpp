#include "System/ZlibUtil.h"

#include "System/FileSystem/FileSystem.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <zlib.h>

namespace {
constexpr size_t InitialInflateBytes = 256 * 1024;

// zlib counts in 32-bit units; feed larger inputs in pieces.
constexpr size_t MaxChunk = std::numeric_limits<uInt>::max();

struct InflateStream {
	z_stream stream{};
	bool open = false;

	InflateStream() { open = (inflateInit(&stream) == Z_OK); }
	~InflateStream()
	{
		if (open)
			inflateEnd(&stream);
	}
	InflateStream(const InflateStream&) = delete;
	InflateStream& operator=(const InflateStream&) = delete;
};

// Grows the output geometrically up to the limit; one byte past the limit is
// allowed so that an output of exactly the limit is told apart from a larger one.
bool GrowOutput(std::vector<uint8_t>& out, size_t used, size_t maxSizeBytes)
{
	const size_t cap = (maxSizeBytes == std::numeric_limits<size_t>::max()) ? maxSizeBytes : maxSizeBytes + 1;
	if (used >= cap)
		return false;
	const size_t wanted = std::max(InitialInflateBytes, out.size() * 2);
	out.resize(std::min(wanted, cap));
	return true;
}
} // namespace

namespace zlib {
std::vector<uint8_t> deflate(const uint8_t* data, size_t size)
{
	uLongf outSize = compressBound(size);
	std::vector<uint8_t> out(outSize);
	if (compress(out.data(), &outSize, data, size) != Z_OK)
		return {};
	out.resize(outSize);
	out.shrink_to_fit();
	return out;
}

std::vector<uint8_t> deflate(const std::vector<uint8_t>& bytes)
{
	return deflate(bytes.data(), bytes.size());
}

std::vector<uint8_t> inflate(const uint8_t* data, size_t size, size_t maxSizeBytes)
{
	if (size == 0)
		return {};
	InflateStream zs;
	if (!zs.open)
		return {};

	std::vector<uint8_t> out;
	size_t used = 0;
	size_t consumed = 0;
	for (;;) {
		if (used == out.size() && !GrowOutput(out, used, maxSizeBytes))
			return {};
		zs.stream.next_in = const_cast<Bytef*>(data + consumed);
		zs.stream.avail_in = static_cast<uInt>(std::min(size - consumed, MaxChunk));
		zs.stream.next_out = out.data() + used;
		zs.stream.avail_out = static_cast<uInt>(std::min(out.size() - used, MaxChunk));
		const uInt inBefore = zs.stream.avail_in;
		const uInt outBefore = zs.stream.avail_out;

		const int result = ::inflate(&zs.stream, Z_NO_FLUSH);
		consumed += inBefore - zs.stream.avail_in;
		used += outBefore - zs.stream.avail_out;
		if (result == Z_STREAM_END)
			break;
		if (result != Z_OK && result != Z_BUF_ERROR)
			return {};
		// Room left for output but no input left: the stream was cut short.
		if (zs.stream.avail_out != 0 && consumed == size)
			return {};
	}
	if (used > maxSizeBytes)
		return {};
	out.resize(used);
	out.shrink_to_fit();
	return out;
}

std::vector<uint8_t> inflate(const std::vector<uint8_t>& bytes, size_t maxSizeBytes)
{
	return inflate(bytes.data(), bytes.size(), maxSizeBytes);
}

gzFile_s* OpenRegularGzFile(const std::string& path)
{
	const int fd = FileSystem::OpenRegularFile(path, O_RDONLY);
	if (fd < 0)
		return nullptr;
	gzFile file = gzdopen(fd, "rb");
	if (file == nullptr)
		close(fd);
	return file;
}

} // namespace zlib
