/*
 * Provides functions with OpenAL's signatures that the constructor installs in the global openAL
 * table, so the sound code's calls land here. Those that touch state reach the live fake through
 * CFakeOpenAL::current, lock its mutex, update the maps that model sources, buffers and effects,
 * and in many cases add a line to the call list. Tests read the outcome through the member
 * functions, which take the same mutex and return copies. Nothing is played: a source's state
 * changes only when a call or the test sets it.
 */
#include "FakeOpenAL.h"

#include "Sound/ALEntryPoints.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

// Set by the constructor and cleared by the destructor. There is a single slot, so one fake may
// exist at a time.
CFakeOpenAL* CFakeOpenAL::current = nullptr;

namespace {
// %g keeps six significant digits and drops trailing zeros: 0.5 gives "0.5" and 1234567 gives
// "1.23457e+06". Tests that compare call texts depend on this form.
std::string Num(float v)
{
	char text[32];
	std::snprintf(text, sizeof(text), "%g", static_cast<double>(v));
	return text;
}

// The fold joins the arguments with commas and no spaces. Enums are printed as decimal numbers, so
// setting AL_GAIN (0x100A) of source 3 to 0.5 is recorded as "alSourcef(3,4106,0.5)".
template <typename... Args> std::string Text(const char* name, Args... args)
{
	std::string out = std::string(name) + "(";
	bool first = true;
	((out += (first ? "" : ","), out += Num(static_cast<float>(args)), first = false), ...);
	return out + ")";
}

// Dereferences current without a check, so the installed functions may be called only while a fake
// is alive.
CFakeOpenAL& F()
{
	return *CFakeOpenAL::current;
}

// Holds the mutex to the end of the enclosing scope. The mutex has to be recursive, because
// functions call Record while they hold it and Record locks it again.
#define LOCKED const std::scoped_lock lock(F().mutex)

// Only the addresses of these two are used, as non-null handles for the device and the context.
char fakeDevice;
char fakeContext;

// core
ALenum AL_APIENTRY GetError()
{
	LOCKED;
	const ALenum e = F().pendingError;
	// Reading clears the error, so a raised error is reported to one caller.
	F().pendingError = AL_NO_ERROR;
	return e;
}
const ALchar* AL_APIENTRY GetString(ALenum param)
{
	return (param == AL_VENDOR) ? "Fake" : "";
}
ALint AL_APIENTRY GetInteger(ALenum param)
{
	LOCKED;
	return (param == AL_DISTANCE_MODEL) ? F().distanceModel : 0;
}
void AL_APIENTRY SetDistanceModel(ALenum model)
{
	LOCKED;
	F().distanceModel = model;
	F().Record(Text("alDistanceModel", model));
}
void AL_APIENTRY DopplerFactor(ALfloat v)
{
	LOCKED;
	F().Record(Text("alDopplerFactor", v));
}
void AL_APIENTRY Listenerf(ALenum p, ALfloat v)
{
	LOCKED;
	F().listener[p] = {v};
	F().Record(Text("alListenerf", p, v));
}
void AL_APIENTRY Listener3f(ALenum p, ALfloat x, ALfloat y, ALfloat z)
{
	LOCKED;
	F().listener[p] = {x, y, z};
	F().Record(Text("alListener3f", p, x, y, z));
}
void AL_APIENTRY Listenerfv(ALenum p, const ALfloat* v)
{
	LOCKED;
	// An orientation is two vectors, "at" and "up", hence six floats; other vector parameters have
	// three. The recorded text leaves the values out, so tests read them with ListenerParam.
	F().listener[p] = std::vector<float>(v, v + ((p == AL_ORIENTATION) ? 6 : 3));
	F().Record(Text("alListenerfv", p));
}
void AL_APIENTRY GenSources(ALsizei n, ALuint* ids)
{
	LOCKED;
	for (ALsizei i = 0; i < n; ++i) {
		// The limit counts live sources and is tested for each name. With a limit of 2 and three
		// requested from an empty fake, the caller gets two names, then a 0 and AL_OUT_OF_MEMORY.
		if (F().sources.size() >= F().maxSources) {
			F().pendingError = AL_OUT_OF_MEMORY;
			ids[i] = 0;
			continue;
		}
		ids[i] = F().nextName++;
		F().sources[ids[i]] = {};
	}
}
void AL_APIENTRY DeleteSources(ALsizei n, const ALuint* ids)
{
	LOCKED;
	for (ALsizei i = 0; i < n; ++i)
		F().sources.erase(ids[i]);
}
// The caller must hold the lock. An unknown source raises AL_INVALID_NAME and stores nothing, but
// the callers still record the call, so a recorded line does not prove that the value was taken.
void SetParam(ALuint id, ALenum p, std::vector<float> v)
{
	auto it = F().sources.find(id);
	if (it == F().sources.end()) {
		F().pendingError = AL_INVALID_NAME;
		return;
	}
	it->second.params[p] = std::move(v);
}
void AL_APIENTRY Sourcef(ALuint id, ALenum p, ALfloat v)
{
	LOCKED;
	SetParam(id, p, {v});
	F().Record(Text("alSourcef", id, p, v));
}
void AL_APIENTRY Source3f(ALuint id, ALenum p, ALfloat x, ALfloat y, ALfloat z)
{
	LOCKED;
	SetParam(id, p, {x, y, z});
	F().Record(Text("alSource3f", id, p, x, y, z));
}
void AL_APIENTRY Sourcei(ALuint id, ALenum p, ALint v)
{
	LOCKED;
	SetParam(id, p, {static_cast<float>(v)});
	// Setting the buffer to 0 detaches everything queued, as OpenAL does. The count check keeps
	// the index operator from creating a source for an unknown name.
	if (p == AL_BUFFER && v == 0 && F().sources.count(id) != 0)
		F().sources[id].queued.clear();
	F().Record(Text("alSourcei", id, p, v));
}
void AL_APIENTRY Source3i(ALuint id, ALenum p, ALint x, ALint y, ALint z)
{
	LOCKED;
	SetParam(id, p, {float(x), float(y), float(z)});
	F().Record(Text("alSource3i", id, p, x, y, z));
}
void AL_APIENTRY GetSourcei(ALuint id, ALenum p, ALint* v)
{
	LOCKED;
	auto it = F().sources.find(id);
	if (it == F().sources.end()) {
		F().pendingError = AL_INVALID_NAME;
		*v = 0;
		return;
	}
	// State and queue counts have fields of their own. Other parameters return the first value
	// last set, cut to an integer, or 0 if never set.
	if (p == AL_SOURCE_STATE)
		*v = it->second.state;
	else if (p == AL_BUFFERS_PROCESSED)
		*v = it->second.processed;
	else if (p == AL_BUFFERS_QUEUED)
		*v = static_cast<ALint>(it->second.queued.size());
	else
		*v = it->second.params.count(p) ? static_cast<ALint>(it->second.params[p][0]) : 0;
}
// Takes the lock itself, so the play, stop and pause functions do not. AL_PLAYING lasts until
// another call or FinishSource changes it, since no time passes in the fake.
void SetState(ALuint id, ALint state, const char* name)
{
	LOCKED;
	auto it = F().sources.find(id);
	if (it == F().sources.end())
		F().pendingError = AL_INVALID_NAME;
	else
		it->second.state = state;
	F().Record(Text(name, id));
}
void AL_APIENTRY SourcePlay(ALuint id)
{
	SetState(id, AL_PLAYING, "alSourcePlay");
}
void AL_APIENTRY SourceStop(ALuint id)
{
	SetState(id, AL_STOPPED, "alSourceStop");
}
void AL_APIENTRY SourcePause(ALuint id)
{
	SetState(id, AL_PAUSED, "alSourcePause");
}
void AL_APIENTRY SourceQueueBuffers(ALuint id, ALsizei n, const ALuint* b)
{
	LOCKED;
	for (ALsizei i = 0; i < n; ++i)
		F().sources[id].queued.push_back(b[i]);
	F().Record(Text("alSourceQueueBuffers", id, n));
}
void AL_APIENTRY SourceUnqueueBuffers(ALuint id, ALsizei n, ALuint* b)
{
	LOCKED;
	CFakeOpenAL::SSource& s = F().sources[id];
	// Buffers leave oldest first, and the processed count falls with them but not below zero. With
	// 3 queued and 2 processed, unqueuing 2 leaves 1 queued and 0 processed. An empty queue gives
	// name 0 and AL_INVALID_VALUE.
	for (ALsizei i = 0; i < n; ++i) {
		if (s.queued.empty()) {
			F().pendingError = AL_INVALID_VALUE;
			b[i] = 0;
			continue;
		}
		b[i] = s.queued.front();
		s.queued.erase(s.queued.begin());
		if (s.processed > 0)
			--s.processed;
	}
	F().Record(Text("alSourceUnqueueBuffers", id, n));
}
void AL_APIENTRY GenBuffers(ALsizei n, ALuint* ids)
{
	LOCKED;
	for (ALsizei i = 0; i < n; ++i) {
		// Sources, buffers, effects, filters and slots draw from one counter, so no two objects
		// share a number and passing the wrong kind of name cannot match by chance.
		ids[i] = F().nextName++;
		F().buffers[ids[i]] = 0;
	}
}
void AL_APIENTRY DeleteBuffers(ALsizei n, const ALuint* ids)
{
	LOCKED;
	for (ALsizei i = 0; i < n; ++i)
		F().buffers.erase(ids[i]);
}
void AL_APIENTRY BufferData(ALuint id, ALenum format, const ALvoid*, ALsizei size, ALsizei freq)
{
	LOCKED;
	if (F().buffers.count(id) == 0) {
		F().pendingError = AL_INVALID_NAME;
		return;
	}
	// Only the byte count is kept; the samples are ignored.
	F().buffers[id] = size;
	F().Record(Text("alBufferData", id, format, size, freq));
}
void AL_APIENTRY GetBufferi(ALuint id, ALenum p, ALint* v)
{
	LOCKED;
	*v = (p == AL_SIZE && F().buffers.count(id)) ? static_cast<ALint>(F().buffers[id]) : 0;
}

// ALC
ALCdevice* ALC_APIENTRY OpenDevice(const ALCchar* name)
{
	// Outside the fake's lock: the test's wait may read the fake meanwhile.
	if (F().beforeOpenDevice)
		F().beforeOpenDevice();
	LOCKED;
	F().Record(std::string("alcOpenDevice(") + ((name != nullptr) ? name : "") + ")");
	if (!F().deviceOpens)
		return nullptr;
	// A null name asks for the default device and succeeds. Any other name must be exactly "Fake
	// Output", whatever the test put into the device list.
	if (name != nullptr && std::strcmp(name, "Fake Output") != 0)
		return nullptr;
	++F().openDevices;
	return reinterpret_cast<ALCdevice*>(&fakeDevice);
}
ALCboolean ALC_APIENTRY CloseDevice(ALCdevice*)
{
	LOCKED;
	--F().openDevices;
	return ALC_TRUE;
}
ALCcontext* ALC_APIENTRY CreateContext(ALCdevice*, const ALCint*)
{
	return reinterpret_cast<ALCcontext*>(&fakeContext);
}
void ALC_APIENTRY DestroyContext(ALCcontext*) {}
ALCboolean ALC_APIENTRY MakeContextCurrent(ALCcontext* c)
{
	LOCKED;
	F().contextCurrent = (c != nullptr);
	return ALC_TRUE;
}
ALCboolean ALC_APIENTRY IsExtensionPresent(ALCdevice*, const ALCchar* name)
{
	LOCKED;
	return F().extensions.count(name) ? ALC_TRUE : ALC_FALSE;
}
ALCdevice* ALC_APIENTRY LoopbackOpenDevice(const ALCchar*)
{
	LOCKED;
	F().Record("alcLoopbackOpenDeviceSOFT()");
	return F().deviceOpens ? reinterpret_cast<ALCdevice*>(&fakeDevice) : nullptr;
}
ALCboolean ALC_APIENTRY IsRenderFormatSupported(ALCdevice*, ALCsizei freq, ALCenum channels, ALCenum type)
{
	LOCKED;
	F().Record(Text("alcIsRenderFormatSupportedSOFT", freq, channels, type));
	// Stereo float is 2 * 4 = 8 bytes a frame and stereo 16-bit is 4. RenderSamples relies on the
	// size stored here: before this call it is 0 and rendering would write nothing to the buffer.
	const int sampleBytes = (type == ALC_FLOAT_SOFT) ? 4 : (type == ALC_SHORT_SOFT || type == ALC_UNSIGNED_SHORT_SOFT) ? 2 : 1;
	F().renderFrameBytes = ((channels == ALC_STEREO_SOFT) ? 2 : 1) * sampleBytes;
	return ALC_TRUE;
}
// Called by SDL's audio thread: silence, as a device without plays renders.
void ALC_APIENTRY RenderSamples(ALCdevice*, ALCvoid* buffer, ALCsizei frames)
{
	LOCKED;
	// With 8-byte frames, 512 frames clear 4096 bytes, so the caller's buffer must be at least
	// that large.
	std::memset(buffer, 0, static_cast<size_t>(frames) * static_cast<size_t>(F().renderFrameBytes));
	F().renderedFrames += frames;
}
// Resolves just the three loopback functions. The EFX functions are looked up through
// GetProcAddress below.
ALCvoid* ALC_APIENTRY GetProcAddressALC(ALCdevice*, const ALCchar* name)
{
	const std::string n = name;
	if (n == "alcLoopbackOpenDeviceSOFT")
		return reinterpret_cast<ALCvoid*>(&LoopbackOpenDevice);
	if (n == "alcIsRenderFormatSupportedSOFT")
		return reinterpret_cast<ALCvoid*>(&IsRenderFormatSupported);
	if (n == "alcRenderSamplesSOFT")
		return reinterpret_cast<ALCvoid*>(&RenderSamples);
	return nullptr;
}
const ALCchar* ALC_APIENTRY GetStringALC(ALCdevice* device, ALCenum p)
{
	LOCKED;
	// Static so that the returned pointer stays valid after the call; the next device list query
	// rewrites it.
	static std::string list;
	if (p == ALC_DEVICE_SPECIFIER && device == nullptr) {
		list.clear();
		// ALC expects names that each end in a zero byte, with one more zero byte closing the
		// list. The default device list becomes "Fake Output\0\0".
		for (const std::string& d : F().devices)
			list += d + '\0';
		list += '\0';
		return list.data();
	}
	if (p == ALC_DEFAULT_DEVICE_SPECIFIER)
		return "Fake Output";
	return "";
}
void ALC_APIENTRY GetIntegerv(ALCdevice*, ALCenum p, ALCsizei n, ALCint* v)
{
	LOCKED;
	// The reported size has one extra entry for the terminating zero, so four stored integers
	// report 5. The copy below stops at the stored integers or at n, whichever is smaller, and
	// leaves the rest of the caller's array untouched.
	if (p == ALC_ATTRIBUTES_SIZE && n >= 1)
		*v = static_cast<ALCint>(F().attributes.size()) + 1;
	else if (p == ALC_ALL_ATTRIBUTES)
		for (ALCsizei i = 0; i < n && i < static_cast<ALCsizei>(F().attributes.size()); ++i)
			v[i] = F().attributes[i];
	else if (p == ALC_MAX_AUXILIARY_SENDS && n >= 1)
		*v = F().auxSends;
}

// EFX
void AL_APIENTRY GenEffects(ALsizei n, ALuint* ids)
{
	LOCKED;
	for (ALsizei i = 0; i < n; ++i)
		F().effects.insert(ids[i] = F().nextName++);
}
void AL_APIENTRY DeleteEffects(ALsizei n, const ALuint* ids)
{
	LOCKED;
	for (ALsizei i = 0; i < n; ++i)
		F().effects.erase(ids[i]);
}
ALboolean AL_APIENTRY IsEffect(ALuint id)
{
	LOCKED;
	return F().effects.count(id) ? AL_TRUE : AL_FALSE;
}
void AL_APIENTRY Effecti(ALuint id, ALenum p, ALint v)
{
	LOCKED;
	F().effectParams[id][p] = {float(v)};
	F().Record(Text("alEffecti", id, p, v));
}
void AL_APIENTRY Effectf(ALuint id, ALenum p, ALfloat v)
{
	LOCKED;
	F().effectParams[id][p] = {v};
	F().Record(Text("alEffectf", id, p, v));
}
void AL_APIENTRY Effectfv(ALuint id, ALenum p, const ALfloat* v)
{
	LOCKED;
	// Reads exactly three floats, the size of the reverb's pan vectors. The values are missing
	// from the recorded text and are found in effectParams.
	F().effectParams[id][p] = {v[0], v[1], v[2]};
	F().Record(Text("alEffectfv", id, p));
}
void AL_APIENTRY GenFilters(ALsizei n, ALuint* ids)
{
	LOCKED;
	for (ALsizei i = 0; i < n; ++i)
		F().filters.insert(ids[i] = F().nextName++);
}
void AL_APIENTRY DeleteFilters(ALsizei n, const ALuint* ids)
{
	LOCKED;
	for (ALsizei i = 0; i < n; ++i)
		F().filters.erase(ids[i]);
}
ALboolean AL_APIENTRY IsFilter(ALuint id)
{
	LOCKED;
	return F().filters.count(id) ? AL_TRUE : AL_FALSE;
}
void AL_APIENTRY Filteri(ALuint id, ALenum p, ALint v)
{
	LOCKED;
	// Stored but not recorded, unlike Filterf, so a search of the call list finds no trace of it.
	F().filterParams[id][p] = {float(v)};
}
void AL_APIENTRY Filterf(ALuint id, ALenum p, ALfloat v)
{
	LOCKED;
	F().filterParams[id][p] = {v};
	F().Record(Text("alFilterf", id, p, v));
}
void AL_APIENTRY GenSlots(ALsizei n, ALuint* ids)
{
	LOCKED;
	for (ALsizei i = 0; i < n; ++i) {
		// Counts the slots alive now, so deleting one makes room for another.
		if (static_cast<int>(F().slots.size()) >= F().maxEffectSlots) {
			F().pendingError = AL_OUT_OF_MEMORY;
			ids[i] = 0;
			continue;
		}
		F().slots.insert(ids[i] = F().nextName++);
	}
}
void AL_APIENTRY DeleteSlots(ALsizei n, const ALuint* ids)
{
	LOCKED;
	for (ALsizei i = 0; i < n; ++i)
		F().slots.erase(ids[i]);
}
ALboolean AL_APIENTRY IsSlot(ALuint id)
{
	LOCKED;
	return F().slots.count(id) ? AL_TRUE : AL_FALSE;
}
void AL_APIENTRY Sloti(ALuint id, ALenum p, ALint v)
{
	LOCKED;
	// Remembers which effect a slot holds; AL_EFFECT_NULL is stored like any other value and means
	// detached.
	if (p == AL_EFFECTSLOT_EFFECT)
		F().slotEffect[id] = v;
	F().Record(Text("alAuxiliaryEffectSloti", id, p, v));
}

void* AL_APIENTRY GetProcAddress(const ALchar* name)
{
	const std::string n = name;
	// An EFX function added to the fake needs an entry here to be found, while core functions
	// belong in the constructor's table. An unlisted name gives null.
	const std::map<std::string, void*> table = {
	    {"alGenEffects", reinterpret_cast<void*>(&GenEffects)},
	    {"alDeleteEffects", reinterpret_cast<void*>(&DeleteEffects)},
	    {"alIsEffect", reinterpret_cast<void*>(&IsEffect)},
	    {"alEffecti", reinterpret_cast<void*>(&Effecti)},
	    {"alEffectf", reinterpret_cast<void*>(&Effectf)},
	    {"alEffectfv", reinterpret_cast<void*>(&Effectfv)},
	    {"alGenFilters", reinterpret_cast<void*>(&GenFilters)},
	    {"alDeleteFilters", reinterpret_cast<void*>(&DeleteFilters)},
	    {"alIsFilter", reinterpret_cast<void*>(&IsFilter)},
	    {"alFilteri", reinterpret_cast<void*>(&Filteri)},
	    {"alFilterf", reinterpret_cast<void*>(&Filterf)},
	    {"alGenAuxiliaryEffectSlots", reinterpret_cast<void*>(&GenSlots)},
	    {"alDeleteAuxiliaryEffectSlots", reinterpret_cast<void*>(&DeleteSlots)},
	    {"alIsAuxiliaryEffectSlot", reinterpret_cast<void*>(&IsSlot)},
	    {"alAuxiliaryEffectSloti", reinterpret_cast<void*>(&Sloti)},
	};
	const auto it = table.find(n);
	return (it != table.end()) ? it->second : nullptr;
}
#undef LOCKED
} // namespace

CFakeOpenAL::CFakeOpenAL()
{
	// Must be set before the table is installed, because the functions dereference it as soon as
	// they can be reached.
	current = this;
	SOpenALEntryPoints t;
	t.alGetError = &GetError;
	t.alGetString = &GetString;
	t.alGetInteger = &GetInteger;
	t.alGetProcAddress = &GetProcAddress;
	t.alDistanceModel = &SetDistanceModel;
	t.alDopplerFactor = &DopplerFactor;
	t.alListenerf = &Listenerf;
	t.alListener3f = &Listener3f;
	t.alListenerfv = &Listenerfv;
	t.alGenSources = &GenSources;
	t.alDeleteSources = &DeleteSources;
	t.alSourcef = &Sourcef;
	t.alSource3f = &Source3f;
	t.alSourcei = &Sourcei;
	t.alSource3i = &Source3i;
	t.alGetSourcei = &GetSourcei;
	t.alSourcePlay = &SourcePlay;
	t.alSourceStop = &SourceStop;
	t.alSourcePause = &SourcePause;
	t.alSourceQueueBuffers = &SourceQueueBuffers;
	t.alSourceUnqueueBuffers = &SourceUnqueueBuffers;
	t.alGenBuffers = &GenBuffers;
	t.alDeleteBuffers = &DeleteBuffers;
	t.alBufferData = &BufferData;
	t.alGetBufferi = &GetBufferi;
	t.alcOpenDevice = &OpenDevice;
	t.alcCloseDevice = &CloseDevice;
	t.alcCreateContext = &CreateContext;
	t.alcDestroyContext = &DestroyContext;
	t.alcMakeContextCurrent = &MakeContextCurrent;
	t.alcIsExtensionPresent = &IsExtensionPresent;
	t.alcGetProcAddress = &GetProcAddressALC;
	t.alcGetString = &GetStringALC;
	t.alcGetIntegerv = &GetIntegerv;
	openAL = t;
}

CFakeOpenAL::~CFakeOpenAL()
{
	// The library's functions go back first, so new calls no longer reach the fake when current
	// becomes null. Other threads must have finished their calls into the fake by then.
	openAL = SOpenALEntryPoints::Library();
	current = nullptr;
}

void CFakeOpenAL::Record(const std::string& text)
{
	std::scoped_lock lock(mutex);
	calls.push_back(text);
}

void CFakeOpenAL::RaiseError(ALenum error)
{
	std::scoped_lock lock(mutex);
	pendingError = error;
}

std::vector<std::string> CFakeOpenAL::Calls() const
{
	std::scoped_lock lock(mutex);
	return calls;
}

// Matches at position 0 only. A short prefix catches several functions: "alSource" also finds
// alSourcePlay and alSourceStop, while "alSourcef(" picks out one. An empty prefix matches every
// call.
std::vector<std::string> CFakeOpenAL::CallsStartingWith(const std::string& prefix) const
{
	std::scoped_lock lock(mutex);
	std::vector<std::string> out;
	for (const std::string& c : calls)
		if (c.rfind(prefix, 0) == 0)
			out.push_back(c);
	return out;
}

size_t CFakeOpenAL::CountCalls(const std::string& prefix) const
{
	return CallsStartingWith(prefix).size();
}

void CFakeOpenAL::ClearCalls()
{
	std::scoped_lock lock(mutex);
	calls.clear();
}

// Returns a snapshot that later calls do not change. An unknown or deleted source looks like a
// fresh one in AL_INITIAL; SourceParam answers NaN for it instead.
CFakeOpenAL::SSource CFakeOpenAL::Source(ALuint id) const
{
	std::scoped_lock lock(mutex);
	const auto it = sources.find(id);
	return (it != sources.end()) ? it->second : SSource{};
}

// NaN stands for an unknown source, a parameter never set, or an index past its values. It equals
// nothing, so an equality check on a missing value fails.
float CFakeOpenAL::SourceParam(ALuint id, ALenum param, size_t index) const
{
	std::scoped_lock lock(mutex);
	const auto it = sources.find(id);
	if (it == sources.end())
		return std::numeric_limits<float>::quiet_NaN();
	const auto p = it->second.params.find(param);
	if (p == it->second.params.end() || p->second.size() <= index)
		return std::numeric_limits<float>::quiet_NaN();
	return p->second[index];
}

void CFakeOpenAL::FinishSource(ALuint id)
{
	std::scoped_lock lock(mutex);
	// Set directly and not recorded, so the call list can still show whether the sound code itself
	// stopped the source.
	sources[id].state = AL_STOPPED;
}

// The fake does not mark queued buffers as processed by itself. A stream test sets the number
// here, and unqueuing counts it down.
void CFakeOpenAL::SetProcessed(ALuint id, ALint processed)
{
	std::scoped_lock lock(mutex);
	sources[id].processed = processed;
}

size_t CFakeOpenAL::LiveSources() const
{
	std::scoped_lock lock(mutex);
	return sources.size();
}

size_t CFakeOpenAL::LiveBuffers() const
{
	std::scoped_lock lock(mutex);
	return buffers.size();
}

// A buffer that was generated but never filled gives 0, which is distinct from the -1 of an
// unknown one.
long CFakeOpenAL::BufferBytes(ALuint id) const
{
	std::scoped_lock lock(mutex);
	const auto it = buffers.find(id);
	return (it != buffers.end()) ? it->second : -1;
}

// For the orientation, indices 0 to 2 are the "at" vector and 3 to 5 the "up" vector. Missing
// values are NaN, as in SourceParam.
float CFakeOpenAL::ListenerParam(ALenum param, size_t index) const
{
	std::scoped_lock lock(mutex);
	const auto it = listener.find(param);
	if (it == listener.end() || it->second.size() <= index)
		return std::numeric_limits<float>::quiet_NaN();
	return it->second[index];
}

ALint CFakeOpenAL::DistanceModel() const
{
	std::scoped_lock lock(mutex);
	return distanceModel;
}
