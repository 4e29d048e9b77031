// MP3 decoding from bytes in memory through libmpg123, as interleaved signed
// 16-bit frames, for music streams and whole-file sound buffers. The decoder
// reads the caller's bytes without copying them: they must stay unchanged
// while it is open. One owner, one thread at a time. Unsynced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

typedef struct mpg123_handle_struct mpg123_handle;

class Mp3Decoder {
public:
	Mp3Decoder();
	~Mp3Decoder();
	Mp3Decoder(const Mp3Decoder&) = delete;
	Mp3Decoder& operator=(const Mp3Decoder&) = delete;

	/// Opens the stream on the bytes; false (with an Error) when none opens.
	bool LoadData(const uint8_t* bytes, size_t size);
	/// Bytes of whole frames decoded, 0 at the end or on a decoding error; never negative.
	long Read(uint8_t* buffer, int length, int, int, int, int*);
	int GetChannels() const { return channels; }
	int GetRate() const { return rate; }
	/// Seconds: the total frame count over the rate; 0 when it cannot be made.
	float GetTotalTime();

	struct SMemStream {
		const uint8_t* data = nullptr;
		size_t pos = 0;
		size_t size = 0;
	};

private:
	void Free();

	mpg123_handle* handle = nullptr;
	std::unique_ptr<SMemStream> memStream = std::make_unique<SMemStream>();
	int channels = 0;
	int rate = 0;
};
