// A do-nothing OpenAL for the sound fuzz programs: buffers get names and take
// any data, no error is ever pending, sources report stopped. The decoders and
// loaders run exactly as with a device, without one. Installed once at start.
#pragma once

#include "System/Log/DefaultFilter.h"
#include "System/Log/Level.h"
#include "Sound/ALEntryPoints.h"

namespace silent_openal {
inline ALenum AL_APIENTRY GetError()
{
	return AL_NO_ERROR;
}
inline void AL_APIENTRY GenBuffers(ALsizei n, ALuint* ids)
{
	static ALuint next = 1;
	for (ALsizei i = 0; i < n; ++i)
		ids[i] = next++;
}
inline void AL_APIENTRY DeleteBuffers(ALsizei, const ALuint*) {}
inline void AL_APIENTRY BufferData(ALuint, ALenum, const ALvoid*, ALsizei, ALsizei) {}
inline void AL_APIENTRY GetSourcei(ALuint, ALenum p, ALint* v)
{
	*v = (p == AL_SOURCE_STATE) ? AL_STOPPED : 0;
}
inline void AL_APIENTRY Sourcei(ALuint, ALenum, ALint) {}
inline void AL_APIENTRY SourcePlay(ALuint) {}
inline void AL_APIENTRY QueueBuffers(ALuint, ALsizei, const ALuint*) {}
inline void AL_APIENTRY UnqueueBuffers(ALuint, ALsizei, ALuint*) {}

/// Also quiets the log: with no log file open, rejected inputs' records would stay in
/// memory and read as leaks.
inline void Install()
{
	log_filter_global_setMinLevel(LOG_LEVEL_FATAL);
	openAL = SOpenALEntryPoints{};
	openAL.alGetError = &GetError;
	openAL.alGenBuffers = &GenBuffers;
	openAL.alDeleteBuffers = &DeleteBuffers;
	openAL.alBufferData = &BufferData;
	openAL.alGetSourcei = &GetSourcei;
	openAL.alSourcei = &Sourcei;
	openAL.alSourcePlay = &SourcePlay;
	openAL.alSourceQueueBuffers = &QueueBuffers;
	openAL.alSourceUnqueueBuffers = &UnqueueBuffers;
}
} // namespace silent_openal
