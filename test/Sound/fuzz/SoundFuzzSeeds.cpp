// Writes the seeds of the sound fuzz programs: a WAV, an Ogg Vorbis and an MP3
// file, each behind the byte that selects its reader.
#include "Sound/EncodedSound.h"

#include <fstream>
#include <string>

namespace {
void Write(const std::string& path, char selector, const std::string& bytes)
{
	std::ofstream(path, std::ios::binary) << selector << bytes;
}

std::string Wav()
{
	std::string wav(44 + 64, '\0');
	const unsigned char header[44] = {'R', 'I', 'F', 'F', 100, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
	                                  16,  0,   0,   0,   1,   0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0,
	                                  2,   0,   16,  0,   'd', 'a', 't', 'a', 64, 0, 0, 0};
	wav.replace(0, 44, reinterpret_cast<const char*>(header), 44);
	return wav;
}
} // namespace

/// seeds SOUND_FILE_DIR MUSIC_STREAM_DIR
int main(int argc, char** argv)
{
	if (argc != 3)
		return 1;
	const std::string files = argv[1];
	const std::string music = argv[2];
	const std::string ogg = EncodeOggSine(0.3f);
	const std::string mp3 = EncodeMp3Sine(0.3f);
	Write(files + "/wav", 0, Wav());
	Write(files + "/ogg", 1, ogg);
	Write(files + "/mp3", 2, mp3);
	Write(music + "/ogg", 0, ogg);
	Write(music + "/mp3", 1, mp3);
	Write(music + "/stereo-ogg", 0, EncodeOggSine(0.2f, 44100, 2));
	return 0;
}
