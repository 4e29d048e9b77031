// Music as a stream decodes it: the first byte picks the decoder (Ogg Vorbis or
// MP3), the rest is the file, read in buffer-sized pieces to its end.
#include "SilentOpenAL.h"
#include "Sound/Mp3Decoder.h"
#include "Sound/MusicStream.h"
#include "Sound/OggDecoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	silent_openal::Install();
	return 0;
}

namespace {
template <typename Decoder> void StreamToEnd(const uint8_t* data, size_t size)
{
	Decoder decoder;
	if (!decoder.LoadData(data, size))
		return;
	(void)decoder.GetTotalTime();
	std::vector<uint8_t> piece(64 * 1024);
	int failures = 0;
	// The stream's own bound on failing reads.
	while (failures < MusicStream::MaxReadFailures) {
		int section = 0;
		const long read = decoder.Read(piece.data(), static_cast<int>(piece.size()), 0, 2, 1, &section);
		if (read == 0)
			break;
		if (read < 0)
			++failures;
	}
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1)
		return 0;
	if (data[0] % 2 == 0)
		StreamToEnd<OggDecoder>(data + 1, size - 1);
	else
		StreamToEnd<Mp3Decoder>(data + 1, size - 1);
	return 0;
}
