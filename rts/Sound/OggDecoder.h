// Ogg Vorbis decoding from bytes in memory through libvorbisfile, for music
// streams and whole-file sound buffers. The decoder reads the caller's bytes
// without copying them: they must stay unchanged while it is open. One owner,
// one thread at a time. Unsynced.
#pragma once

#include <vorbis/vorbisfile.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class OggDecoder {
public:
	/// The memory block the callbacks read.
	struct SMemStream {
		const uint8_t* data = nullptr;
		size_t pos = 0;
		size_t size = 0;
	};

	OggDecoder() = default;
	~OggDecoder() { Clear(); }
	OggDecoder(const OggDecoder&) = delete;
	OggDecoder& operator=(const OggDecoder&) = delete;
	OggDecoder(OggDecoder&& other) noexcept { *this = std::move(other); }
	/// Exchanges the whole state; the memory stream record moves along with the file.
	OggDecoder& operator=(OggDecoder&& other) noexcept;

	/// Opens the stream on the bytes; false (with a Warning) when they hold no Vorbis stream.
	bool LoadData(const uint8_t* bytes, size_t size);
	/// Decoded bytes, 0 at the end, or a negative libvorbisfile error.
	long Read(uint8_t* buffer, int length, int bigEndian, int wordSize, int sgned, int* bitstream);
	int GetChannels() const;
	long GetRate() const;
	/// Seconds: the whole stream when seekable, else the current position.
	float GetTotalTime();
	void DisplayInfo();
	void Clear();
	bool IsOpen() const { return vorbisInfo != nullptr; }

	/// The read callback's seek, as libvorbisfile calls it; always 0.
	static int MemSeek(void* stream, ogg_int64_t offset, int whence);
	/// The text of a libvorbisfile error code.
	static std::string ErrorString(int code);

private:
	OggVorbis_File oggStream{};
	vorbis_info* vorbisInfo = nullptr;
	// Heap-held so that the file's callback pointer survives a move of the decoder.
	std::unique_ptr<SMemStream> memStream = std::make_unique<SMemStream>();
};
