// A recording OpenAL for tests: installed in the sound system's entry-point
// table for its lifetime (the library's table again afterwards), it keeps the
// state the sound system reads back (sources with their parameters and play
// state, buffers, the listener, the distance model, errors) and records every
// call as text, so tests see exact call sequences. Any thread: the sound
// thread calls it while the test reads it, under the fake's own mutex.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class CFakeOpenAL {
public:
	struct SSource {
		ALint state = AL_INITIAL;
		/// Every parameter as the last call set it, floats and integers alike.
		std::map<ALenum, std::vector<float>> params;
		std::vector<ALuint> queued;
		ALint processed = 0;
	};

	CFakeOpenAL();
	~CFakeOpenAL();
	CFakeOpenAL(const CFakeOpenAL&) = delete;
	CFakeOpenAL& operator=(const CFakeOpenAL&) = delete;

	// What the fake device offers; set before the sound system opens it.
	/// Extension names alcIsExtensionPresent answers true for (any device).
	std::set<std::string> extensions = {"ALC_ENUMERATION_EXT"};
	/// False: alcOpenDevice fails.
	bool deviceOpens = true;
	/// alGenSources fails with AL_OUT_OF_MEMORY beyond this many live sources.
	size_t maxSources = 256;
	/// The device's attribute list (key, value pairs), as ALC_ALL_ATTRIBUTES gives it.
	std::vector<ALCint> attributes;
	/// alGenAuxiliaryEffectSlots fails beyond this many slots.
	int maxEffectSlots = 4;
	ALCint auxSends = 2;
	/// The device list of ALC_DEVICE_SPECIFIER.
	std::vector<std::string> devices = {"Fake Output"};
	/// Runs on the opening thread before alcOpenDevice answers (a slow device).
	std::function<void()> beforeOpenDevice;

	/// The next alGetError returns this once.
	void RaiseError(ALenum error);

	std::vector<std::string> Calls() const;
	/// The calls whose text starts with the prefix.
	std::vector<std::string> CallsStartingWith(const std::string& prefix) const;
	size_t CountCalls(const std::string& prefix) const;
	void ClearCalls();

	SSource Source(ALuint id) const;
	/// The first value of a source parameter; NaN when never set.
	float SourceParam(ALuint id, ALenum param, size_t index = 0) const;
	/// Plays of a source end as OpenAL would when its buffer ran out.
	void FinishSource(ALuint id);
	void SetProcessed(ALuint id, ALint processed);
	size_t LiveSources() const;
	size_t LiveBuffers() const;
	/// Bytes given to the buffer by alBufferData; -1 for an unknown buffer.
	long BufferBytes(ALuint id) const;
	float ListenerParam(ALenum param, size_t index = 0) const;
	ALint DistanceModel() const;

	/// The fake being called; null outside its lifetime.
	static CFakeOpenAL* current;

	mutable std::recursive_mutex mutex;
	std::vector<std::string> calls;
	ALenum pendingError = AL_NO_ERROR;
	ALuint nextName = 1;
	std::map<ALuint, SSource> sources;
	std::map<ALuint, long> buffers;
	std::map<ALenum, std::vector<float>> listener;
	ALint distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
	std::set<ALuint> effects;
	std::set<ALuint> filters;
	std::set<ALuint> slots;
	std::map<ALuint, std::map<ALenum, std::vector<float>>> effectParams;
	std::map<ALuint, std::map<ALenum, std::vector<float>>> filterParams;
	std::map<ALuint, ALint> slotEffect;
	bool contextCurrent = false;
	long renderedFrames = 0;
	int renderFrameBytes = 0;
	int openDevices = 0;

	void Record(const std::string& text);
};
