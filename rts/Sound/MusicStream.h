// One piece of music decoded piece by piece into two OpenAL buffers that take
// turns on the owning source, so long tracks need little memory. Created by a
// CSoundSource for each PlayStream, updated from the sound thread, destroyed
// when the music ends. Under soundMutex only. Unsynced.
#pragma once

#include "System/FileSystem/FileHandler.h"
#include "System/Misc/TarnelTime.h"
#include "Sound/Mp3Decoder.h"
#include "Sound/OggDecoder.h"

#include <AL/al.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

class MusicStream {
public:
	MusicStream() = default;
	~MusicStream();
	MusicStream(const MusicStream&) = delete;
	MusicStream& operator=(const MusicStream&) = delete;

	/// Opens, decodes and starts the file on the source; the volume is the source's business.
	void Play(const std::string& path, float volume, ALuint source);
	void Stop();
	/// Once a sound-thread tick.
	void Update();
	/// Inverts the pause unless stopped; the new paused state.
	bool TogglePause();
	bool IsPlaying();

	/// 0 once playback has ended and the buffers are gone: the owner stops then.
	ALuint GetSource() const { return source; }
	float GetTotalTime() const { return totalTime; }
	/// Seconds played, paused time excluded.
	float GetPlayTime() const { return static_cast<float>(playTime.ToNanoSecsi()) * 1e-9f; }
	bool IsStopped() const { return stopped; }
	bool IsPaused() const { return paused; }

	/// Reads that fail in a row before a piece is given up; the sound thread holds the
	/// sound mutex meanwhile.
	static constexpr int MaxReadFailures = 8;

private:
	bool StartPlaying();
	bool UpdateBuffers();
	bool DecodeStream(ALuint buffer);
	void EmptyBuffers();
	void ReleaseBuffers();
	long ReadDecoder(uint8_t* dst, int length);
	int DecoderChannels() const;
	long DecoderRate() const;

	std::vector<uint8_t> pcmDecodeBuffer;
	std::array<ALuint, 2> buffers{0, 0};
	ALuint source = 0;
	ALenum format = AL_FORMAT_MONO16;
	bool stopped = true;
	bool paused = false;
	tarnel_time playTime;
	tarnel_time lastTick;
	float totalTime = 0.0f;
	std::variant<OggDecoder, Mp3Decoder> decoder;
	std::unique_ptr<CFileHandler> fileHandler;
	std::vector<uint8_t> fileBytes;
};
