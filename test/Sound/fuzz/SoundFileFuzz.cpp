// Sound files as the sound system loads them: the first byte picks the loader
// (WAV, Ogg Vorbis, MP3) as a file's extension would, the rest is the file.
#include "SilentOpenAL.h"
#include "Sound/SoundBuffer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	silent_openal::Install();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1)
		return 0;
	std::vector<uint8_t> bytes(data + 1, data + size);
	SoundBuffer buffer;
	switch (data[0] % 3) {
	case 0:
		buffer.LoadWAV("fuzz.wav", bytes);
		break;
	case 1:
		buffer.LoadVorbis("fuzz.ogg", bytes);
		break;
	default:
		buffer.LoadMp3("fuzz.mp3", bytes);
		break;
	}
	buffer.Release();
	return 0;
}
