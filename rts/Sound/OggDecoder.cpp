/*
 * Lets libvorbisfile decode from a memory block through four callbacks that mimic file reading,
 * seeking, closing and telling on an SMemStream. LoadData opens the stream and stores its info
 * pointer, which doubles as the mark of an open stream: the other methods test it before touching
 * the file. Clear closes the stream and resets that mark; LoadData and the destructor both go
 * through it.
 */
#include "Sound/OggDecoder.h"

#include "System/Sound/ISound.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {
size_t MemRead(void* dst, size_t elemSize, size_t count, void* stream)
{
	auto* mem = static_cast<OggDecoder::SMemStream*>(stream);
	const size_t wanted = elemSize * count;
	const size_t left = mem->size - mem->pos;
	const size_t n = std::min(wanted, left);
	if (n > 0)
		std::memcpy(dst, mem->data + mem->pos, n);
	mem->pos += n;
	// This is a byte count, which equals the item count fread would give because libvorbisfile
	// reads with an element size of 1.
	return n;
}

// Nothing to close: the bytes belong to the caller and the SMemStream to the decoder.
int MemClose(void*)
{
	return 0;
}

long MemTell(void* stream)
{
	return static_cast<long>(static_cast<OggDecoder::SMemStream*>(stream)->pos);
}
} // namespace

OggDecoder& OggDecoder::operator=(OggDecoder&& other) noexcept
{
	// The state this decoder held passes to other, whose destructor or next load then clears it.
	std::swap(oggStream, other.oggStream);
	std::swap(vorbisInfo, other.vorbisInfo);
	std::swap(memStream, other.memStream);
	return *this;
}

int OggDecoder::MemSeek(void* stream, ogg_int64_t offset, int whence)
{
	auto* mem = static_cast<SMemStream*>(stream);
	switch (whence) {
	case SEEK_SET:
		mem->pos = std::min(static_cast<size_t>(static_cast<uint64_t>(offset)), mem->size);
		break;
	case SEEK_CUR:
		// A negative offset works through unsigned wrap-around: from position 100, -30 wraps to
		// 70. Results beyond the block are cut to its size.
		mem->pos = std::min(mem->pos + static_cast<size_t>(static_cast<uint64_t>(offset)), mem->size);
		break;
	case SEEK_END: {
		// With a size of 1000, an offset of -200 lands on 800 and an offset of 0 on 1000.
		// libvorbisfile seeks to the end and then asks MemTell to learn the length.
		const uint64_t back = (offset < 0) ? static_cast<uint64_t>(-offset) : 0;
		mem->pos = (offset < 0 && back <= mem->size) ? (mem->size - back) : mem->size;
	} break;
	default:
		break;
	}
	// Any answer but -1 to its first seek makes libvorbisfile treat the stream as seekable, which
	// GetTotalTime relies on for the full length.
	return 0;
}

std::string OggDecoder::ErrorString(int code)
{
	switch (code) {
	case OV_EREAD:
		return "Read from media.";
	case OV_EFAULT:
		return "Internal logic fault (bug or heap/stack corruption.";
	case OV_ENOTVORBIS:
		return "Not Vorbis data.";
	case OV_EBADHEADER:
		return "Invalid Vorbis header.";
	case OV_EVERSION:
		return "Vorbis version mismatch.";
	// Also reached by codes that Read can pass on, such as OV_HOLE for a gap in the data.
	default:
		return "Unknown Ogg error.";
	}
}

bool OggDecoder::LoadData(const uint8_t* bytes, size_t size)
{
	Clear();
	*memStream = {bytes, 0, size};

	// The order is fixed by ov_callbacks: read, seek, close, tell.
	const ov_callbacks callbacks = {&MemRead, &OggDecoder::MemSeek, &MemClose, &MemTell};
	const int result = ov_open_callbacks(memStream.get(), &oggStream, nullptr, 0, callbacks);
	if (result < 0) {
		LOG_SL(LOG_SECTION_SOUND, L_WARNING, "Could not open Ogg stream (reason: %s).", ErrorString(result).c_str());
		// A failed open leaves nothing to clear.
		oggStream = {};
		return false;
	}
	vorbisInfo = ov_info(&oggStream, -1);
	return true;
}

long OggDecoder::Read(uint8_t* buffer, int length, int bigEndian, int wordSize, int sgned, int* bitstream)
{
	if (vorbisInfo == nullptr)
		return 0;
	// A call decodes at most one packet, so callers wanting a full buffer must loop.
	return ov_read(&oggStream, reinterpret_cast<char*>(buffer), length, bigEndian, wordSize, sgned, bitstream);
}

int OggDecoder::GetChannels() const
{
	return (vorbisInfo != nullptr) ? vorbisInfo->channels : 0;
}

long OggDecoder::GetRate() const
{
	return (vorbisInfo != nullptr) ? vorbisInfo->rate : 0;
}

float OggDecoder::GetTotalTime()
{
	if (vorbisInfo == nullptr)
		return 0.0f;
	// The -1 sums all logical streams in the file.
	if (ov_seekable(&oggStream) != 0)
		return static_cast<float>(ov_time_total(&oggStream, -1));
	return static_cast<float>(ov_time_tell(&oggStream));
}

void OggDecoder::DisplayInfo()
{
	if (vorbisInfo == nullptr)
		return;
	const vorbis_comment* comment = ov_comment(&oggStream, -1);
	LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[OggStream::%s]", "DisplayInfo");
	LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "\tversion:           %d", vorbisInfo->version);
	LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "\tchannels:          %d", vorbisInfo->channels);
	// Total time covers the whole file, whereas the neighbouring values come from vorbisInfo. The
	// bitrates are header hints and may be unset.
	LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "\ttime (sec):        %lf", ov_time_total(&oggStream, -1));
	LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "\trate (Hz):         %ld", vorbisInfo->rate);
	LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "\tbitrate (upper):   %ld", vorbisInfo->bitrate_upper);
	LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "\tbitrate (nominal): %ld", vorbisInfo->bitrate_nominal);
	LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "\tbitrate (lower):   %ld", vorbisInfo->bitrate_lower);
	LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "\tbitrate (window):  %ld", vorbisInfo->bitrate_window);
	if (comment == nullptr)
		return;
	LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "\tvendor:            %s", (comment->vendor != nullptr) ? comment->vendor : "");
	LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "\ttags:              %lu", static_cast<unsigned long>(comment->comments));
	for (int i = 0; i < comment->comments; ++i)
		LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "\t\t%s", comment->user_comments[i]);
}

void OggDecoder::Clear()
{
	// The test keeps ov_clear away from a file that was not opened and makes a second Clear
	// harmless. memStream stays allocated for the next LoadData to fill.
	if (vorbisInfo != nullptr) {
		ov_clear(&oggStream);
		vorbisInfo = nullptr;
	}
	oggStream = {};
}
