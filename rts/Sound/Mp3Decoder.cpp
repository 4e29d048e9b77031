/*
 * Decodes an MP3 held in memory by giving libmpg123 two callbacks that read and seek in a byte
 * block instead of a file. LoadData limits the output formats, installs the callbacks, opens the
 * stream and takes rate and channel count from it. Read and GetTotalTime work on that open handle
 * and answer 0 without one. Free restores the closed state, and LoadData begins with it, so one
 * decoder can be loaded repeatedly.
 */
#include "Sound/Mp3Decoder.h"

#include "System/Sound/ISound.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {
// Required once per process by older library versions; harmless on newer ones.
void InitLibrary()
{
	static std::once_flag once;
	std::call_once(once, [] { mpg123_init(); });
}

mpg123_ssize_t MemRead(void* handle, void* dst, size_t count)
{
	auto* mem = static_cast<Mp3Decoder::SMemStream*>(handle);
	// MemSeek refuses positions outside the block, so pos stays within size and the subtraction
	// cannot wrap. At the end n is 0, which libmpg123 takes as the end of the data.
	const size_t n = std::min(count, mem->size - mem->pos);
	if (n > 0)
		std::memcpy(dst, mem->data + mem->pos, n);
	mem->pos += n;
	return static_cast<mpg123_ssize_t>(n);
}

off_t MemSeek(void* handle, off_t offset, int whence)
{
	auto* mem = static_cast<Mp3Decoder::SMemStream*>(handle);
	int64_t base = 0;
	if (whence == SEEK_CUR)
		base = static_cast<int64_t>(mem->pos);
	else if (whence == SEEK_END)
		base = static_cast<int64_t>(mem->size);
	// With a size of 1000, SEEK_END and an offset of -128 give 872. A target outside the block
	// leaves pos where it was.
	const int64_t target = base + static_cast<int64_t>(offset);
	if (target < 0 || target > static_cast<int64_t>(mem->size))
		return -1;
	mem->pos = static_cast<size_t>(target);
	return static_cast<off_t>(target);
}
} // namespace

Mp3Decoder::Mp3Decoder() = default;

Mp3Decoder::~Mp3Decoder()
{
	Free();
}

void Mp3Decoder::Free()
{
	if (handle == nullptr)
		return;
	mpg123_close(handle);
	mpg123_delete(handle);
	handle = nullptr;
	channels = 0;
	rate = 0;
}

bool Mp3Decoder::LoadData(const uint8_t* bytes, size_t size)
{
	Free();
	InitLibrary();
	*memStream = {bytes, 0, size};

	const auto fail = [this] {
		LOG_SL(LOG_SECTION_SOUND, L_ERROR, "[Mp3Decoder::LoadFile] Failed to load");
		Free();
		return false;
	};
	if (bytes == nullptr || size == 0)
		return fail();

	int error = MPG123_OK;
	handle = mpg123_new(nullptr, &error);
	if (handle == nullptr)
		return fail();
	mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
	// Only signed 16-bit output, at whatever rate and channel count the stream has.
	mpg123_format_none(handle);
	for (const long r : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
		mpg123_format(handle, r, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);

	// This must precede mpg123_open_handle. The cleanup callback is null because memStream belongs
	// to the decoder.
	if (mpg123_replace_reader_handle(handle, &MemRead, &MemSeek, nullptr) != MPG123_OK)
		return fail();
	if (mpg123_open_handle(handle, memStream.get()) != MPG123_OK)
		return fail();

	long streamRate = 0;
	int streamChannels = 0;
	int encoding = 0;
	if (mpg123_getformat(handle, &streamRate, &streamChannels, &encoding) != MPG123_OK || streamChannels <= 0 ||
	    streamRate <= 0)
		return fail();
	// The format stays fixed from here on, so a later frame cannot change it under the reader.
	mpg123_format_none(handle);
	mpg123_format(handle, streamRate, streamChannels, MPG123_ENC_SIGNED_16);
	rate = static_cast<int>(streamRate);
	channels = streamChannels;
	return true;
}

long Mp3Decoder::Read(uint8_t* buffer, int length, int, int, int, int*)
{
	if (handle == nullptr || channels <= 0 || length <= 0)
		return 0;
	// Two bytes per sample and channel: a stereo frame is 4 bytes, so a length of 10 asks for 8.
	const size_t frameBytes = static_cast<size_t>(channels) * 2;
	const size_t wanted = (static_cast<size_t>(length) / frameBytes) * frameBytes;
	size_t total = 0;
	while (total < wanted) {
		size_t done = 0;
		const int result = mpg123_read(handle, buffer + total, wanted - total, &done);
		total += done;
		// A format notice is no error, so reading goes on. MPG123_OK without bytes ends the loop
		// instead of spinning, and bytes decoded before a stop are still returned.
		if (result == MPG123_NEW_FORMAT || (result == MPG123_OK && done > 0))
			continue;
		break;
	}
	return static_cast<long>((total / frameBytes) * frameBytes);
}

float Mp3Decoder::GetTotalTime()
{
	if (handle == nullptr || rate <= 0)
		return 0.0f;
	// The scan walks the whole stream; the reading position is restored by the library.
	const off_t pos = mpg123_tell(handle);
	mpg123_scan(handle);
	const off_t frames = mpg123_length(handle);
	mpg123_seek(handle, pos, SEEK_SET);
	if (frames <= 0)
		return 0.0f;
	// Frames count once for all channels: 441000 at 44100 Hz are 10 seconds, mono or stereo.
	return static_cast<float>(frames) / static_cast<float>(rate);
}
