// Compressed sound fixtures made in process: a sine tone encoded as Ogg Vorbis
// (libvorbisenc) or MP3 (libmp3lame), for the decoder and stream tests and the
// fuzz programs' seeds. Any thread; each call is self-contained.
#pragma once

#include <cstdint>
#include <string>

/// `seconds` of a 440 Hz tone at `rate` Hz with `channels` channels.
std::string EncodeOggSine(float seconds, int rate = 22050, int channels = 1);
std::string EncodeMp3Sine(float seconds, int rate = 22050, int channels = 1);
