// The sound system's output: the SDL loopback path (OpenAL renders into memory,
// an SDL audio device plays it) and the plain OpenAL device, their release,
// the device's mono-source limit, the device list, SDL's render callback and
// the reopening of the SDL device after a device change.
#include "System/Config/ConfigHandler.h"
#include "Sound/ALEntryPoints.h"
#include "Sound/Sound.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

namespace {
constexpr int RequestedFrequency = 44100;
// At 44100 Hz a block of 4096 frames lasts about 93 ms, so with the format asked for SDL wants new
// samples roughly eleven times a second.
constexpr Uint16 RequestedSamples = 4096;

// Returns 0 for a count it cannot map, which OpenLoopbackDevice takes as the reason to give up.
// RequestedSpec is only asked for two channels or one, so these layouts cover the requests.
ALCenum LayoutOf(int channels)
{
	switch (channels) {
	case 1:
		return ALC_MONO_SOFT;
	case 2:
		return ALC_STEREO_SOFT;
	default:
		return 0;
	}
}

// The 16-bit and float formats are mapped in little-endian order only; the requested AUDIO_S16SYS
// equals AUDIO_S16LSB on such a machine. Since AllowedChanges lets SDL answer with a format of its
// own, an unlisted one, such as 32-bit integers, can arrive here, and the 0 then ends the loopback
// path.
ALCenum TypeOf(SDL_AudioFormat format)
{
	switch (format) {
	case AUDIO_U8:
		return ALC_UNSIGNED_BYTE_SOFT;
	case AUDIO_U16LSB:
		return ALC_UNSIGNED_SHORT_SOFT;
	case AUDIO_S8:
		return ALC_BYTE_SOFT;
	case AUDIO_S16LSB:
		return ALC_SHORT_SOFT;
	case AUDIO_F32LSB:
		return ALC_FLOAT_SOFT;
	default:
		return 0;
	}
}

const char* LayoutName(ALCenum layout)
{
	switch (layout) {
	case ALC_MONO_SOFT:
		return "Mono";
	case ALC_STEREO_SOFT:
		return "Stereo";
	case ALC_QUAD_SOFT:
		return "Quadraphonic";
	case ALC_5POINT1_SOFT:
		return "5.1 Surround";
	case ALC_6POINT1_SOFT:
		return "6.1 Surround";
	case ALC_7POINT1_SOFT:
		return "7.1 Surround";
	default:
		return "Unknown Channels";
	}
}

const char* TypeName(ALCenum type)
{
	switch (type) {
	case ALC_BYTE_SOFT:
		return "S8";
	case ALC_UNSIGNED_BYTE_SOFT:
		return "U8";
	case ALC_SHORT_SOFT:
		return "S16";
	case ALC_UNSIGNED_SHORT_SOFT:
		return "U16";
	case ALC_INT_SOFT:
		return "S32";
	case ALC_UNSIGNED_INT_SOFT:
		return "U32";
	case ALC_FLOAT_SOFT:
		return "Float32";
	default:
		return "Unknown Type";
	}
}

SDL_AudioSpec RequestedSpec(void* userData, int channels)
{
	SDL_AudioSpec spec;
	// This is a plain C struct, so the fields not assigned below would otherwise hold garbage.
	std::memset(&spec, 0, sizeof(spec));
	spec.freq = RequestedFrequency;
	spec.format = AUDIO_S16SYS;
	spec.channels = static_cast<Uint8>(channels);
	spec.samples = RequestedSamples;
	spec.callback = &CSound::RenderSDLSamples;
	// RenderSDLSamples casts this back to CSound, so it must be the sound object itself and must
	// outlive the open device.
	spec.userdata = userData;
	return spec;
}

// The channel count is left out, so SDL converts channels itself rather than handing back another
// count. Rate, format and block size may differ from the request, because the loopback context is
// built from what SDL answers.
constexpr int AllowedChanges = SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_FORMAT_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE;
} // namespace

// There is no return value: success shows as a non-null alcContext, with the SDL device open but
// paused until StartSDLPlayback. SDL is opened first because its answer fixes the format that the
// loopback context has to render. From then on each failure goes through Cleanup, so no half-open
// pair of devices stays behind.
void CSound::OpenLoopbackDevice(const std::string& name)
{
	loopbackSupported = openAL.alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") == ALC_TRUE;
	if (!loopbackSupported) {
		LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[Sound::%s] ALC_SOFT_loopback extension NOT found using alcIsExtensionPresent(...)!",
		       "OpenLoopbackDevice");
		return;
	}
	if (!LoadLoopbackEntryPoints())
		return;
	if (!useSDLAudio) {
		LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[Sound::%s] UseSDLAudio is NOT set, falling back to openal-soft backends",
		       "OpenLoopbackDevice");
		return;
	}
	LOG_SL(LOG_SECTION_SOUND, L_NOTICE,
	       "[Sound::%s] UseSDLAudio is set, rendering openal-soft audio to SDL buffer and let SDL audio handle the hardware",
	       "OpenLoopbackDevice");

	SDL_AudioSpec spec;
	std::memset(&spec, 0, sizeof(spec));
	// On failure OpenSdlDevice has already released what it opened, so nothing is left to undo
	// here.
	if (!OpenSdlDevice(name, spec))
		return;

	const ALCenum layout = LayoutOf(spec.channels);
	if (layout == 0) {
		LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[Sound::%s] unhandled SDL channel count: %d", "OpenLoopbackDevice",
		       int(spec.channels));
		Cleanup();
		return;
	}
	const ALCenum type = TypeOf(spec.format);
	if (type == 0) {
		LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[Sound::%s] unhandled SDL format: 0x%04x", "OpenLoopbackDevice",
		       unsigned(spec.format));
		Cleanup();
		return;
	}

	LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[Sound::%s] opening loopback device", "OpenLoopbackDevice");
	alcDevice = openAL.alcLoopbackOpenDeviceSOFT(nullptr);
	if (alcDevice == nullptr) {
		LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[Sound::%s] failed to create loopback device", "OpenLoopbackDevice");
		Cleanup();
		return;
	}
	// Samples are rendered straight into SDL's buffer with no conversion in between, so the
	// loopback device must support exactly the rate, layout and type that SDL settled on.
	if (openAL.alcIsRenderFormatSupportedSOFT(alcDevice, spec.freq, layout, type) != ALC_TRUE) {
		LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[Sound::%s] render format not supported: %s, %s, %dhz\n",
		       "OpenLoopbackDevice", LayoutName(layout), TypeName(type), spec.freq);
		Cleanup();
		return;
	}

	// Key and value pairs, closed by a 0. A loopback device has no hardware to take a format from,
	// so the context must be told all three values.
	const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, layout, ALC_FORMAT_TYPE_SOFT, type, ALC_FREQUENCY, spec.freq, 0};
	alcContext = openAL.alcCreateContext(alcDevice, attributes);
	if (alcContext == nullptr) {
		LOG_SL(LOG_SECTION_SOUND, L_ERROR, "[Sound::%s] failed to create loopback context", "OpenLoopbackDevice");
		Cleanup();
		return;
	}
	// SDL's callback renders in the loopback device's frames, whatever SDL says later.
	renderFrameSize = frameSize.load();
	LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[Sound::%s] device=%p(%s) context=%p  numChannels=%d frameSize=%d",
	       "OpenLoopbackDevice", static_cast<void*>(alcDevice), deviceName.c_str(), static_cast<void*>(alcContext),
	       int(spec.channels), frameSize.load());
}

// The three sdl fields are written only on success. A non-zero sdlChannels is what later makes
// OpenSdlDeviceOnly insist on the same format.
bool CSound::OpenSdlDevice(const std::string& name, SDL_AudioSpec& outSpec)
{
	if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
		LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[Sound::%s] failed to initialize SDL audio, error:  \"%s\"", "OpenSdlDevice",
		       SDL_GetError());
		return false;
	}
	// Set before the device is opened, because Cleanup in the failing paths uses it to match this
	// SDL_InitSubSystem with one SDL_QuitSubSystem.
	sdlAudioInitialised = true;
	if (!OpenSdlDeviceOnly(name, outSpec))
		return false;
	sdlFrequency = outSpec.freq;
	sdlFormat = outSpec.format;
	sdlChannels = outSpec.channels;
	return true;
}

// Serves both the first opening and DeviceChanged, told apart by sdlChannels: 0 means a first
// opening, where SDL may adjust the format. Each failure runs Cleanup, which also destroys
// alcContext and closes alcDevice, so a caller that wants to keep them must take them out of the
// members beforehand.
bool CSound::OpenSdlDeviceOnly(const std::string& name, SDL_AudioSpec& outSpec)
{
	// SDL can return -1 when it cannot tell which devices exist; that counts as none here.
	if (SDL_GetNumAudioDevices(0) < 1) {
		LOG_SL(LOG_SECTION_SOUND, L_NOTICE,
		       "[Sound::%s] UseSDLAudio is set, but no SDL sound devices for playback can be found. Falling back to "
		       "openal-soft backends",
		       "OpenSdlDevice");
		Cleanup();
		return false;
	}
	LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[Sound::%s] SDL audio device(s): ", "OpenSdlDevice");
	for (int i = 0, n = SDL_GetNumAudioDevices(0); i < n; ++i) {
		const char* deviceText = SDL_GetAudioDeviceName(i, 0);
		LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[Sound::%s]  * \"%d\" \"%s\"", "OpenSdlDevice", i,
		       (deviceText != nullptr) ? deviceText : "");
	}

	deviceName.clear();
	sdlDeviceID = 0;
	// A reopened device must match what the loopback device renders: no changes then.
	const bool reopening = (sdlChannels > 0);
	for (const int channels : {2, 1}) {
		if (reopening && channels != sdlChannels)
			continue;
		SDL_AudioSpec want = RequestedSpec(this, channels);
		if (reopening) {
			want.freq = sdlFrequency;
			want.format = sdlFormat;
		}
		// With 0, SDL must deliver exactly the requested format and converts to the hardware's own
		// where they differ.
		const int allowed = reopening ? 0 : AllowedChanges;

		if (!name.empty()) {
			LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[Sound::%s] opening configured device \"%s\"", "OpenSdlDevice",
			       name.c_str());
			sdlDeviceID = static_cast<int32_t>(SDL_OpenAudioDevice(name.c_str(), 0, &want, &outSpec, allowed));
			deviceName = name;
		}
		// A configured device that fails to open falls through to the default one, and deviceName
		// follows so that it names the device really tried last.
		if (name.empty() || sdlDeviceID <= 0) {
			LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[Sound::%s] opening default device", "OpenSdlDevice");
			sdlDeviceID = static_cast<int32_t>(SDL_OpenAudioDevice(nullptr, 0, &want, &outSpec, allowed));
			deviceName = "default";
		}
		if (sdlDeviceID <= 0)
			break;
		// Only a count other than the one asked for leads to another round. If stereo came back as
		// 6 channels, the device would be closed and mono tried; a mismatch in the last round
		// leaves the ID at 0, which is handled as a failure below.
		if (outSpec.channels == channels)
			break;
		LOG_SL(LOG_SECTION_SOUND, L_NOTICE,
		       "[Sound::%s] SDL returned %d channels, when we asked for %d. Closing previously opened device.",
		       "OpenSdlDevice", int(outSpec.channels), channels);
		SDL_CloseAudioDevice(static_cast<SDL_AudioDeviceID>(sdlDeviceID));
		sdlDeviceID = 0;
	}

	if (sdlDeviceID <= 0) {
		sdlDeviceID = 0;
		LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[Sound::%s] failed to open SDL audio, error:  \"%s\"", "OpenSdlDevice",
		       SDL_GetError());
		Cleanup();
		return false;
	}

	// Bytes per frame: S16 stereo gives 16 * 2 >> 3 = 4, and Float32 stereo gives 8.
	frameSize = (SDL_AUDIO_BITSIZE(outSpec.format) * outSpec.channels) >> 3;
	if (frameSize <= 0) {
		LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[Sound::%s] failed to obtain valid SDL spec: numChannels=%d formatBits=%d",
		       "OpenSdlDevice", int(outSpec.channels), int(outSpec.format & 0xFF));
		Cleanup();
		return false;
	}
	return true;
}

// Expects alcDevice to be null on entry: with no name, or with one that fails to open, the null
// test is what leads to the default device. When that fails as well, soundThreadQuit is raised
// besides the usual Cleanup.
void CSound::OpenOpenALDevice(const std::string& name)
{
	if (!name.empty()) {
		LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[Sound::%s] opening configured device \"%s\"", "OpenOpenALDevice",
		       name.c_str());
		alcDevice = openAL.alcOpenDevice(name.c_str());
	}
	if (alcDevice == nullptr) {
		const ALCchar* defaultName = openAL.alcGetString(nullptr, ALC_DEFAULT_DEVICE_SPECIFIER);
		LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[Sound::%s] opening default device \"%s\"", "OpenOpenALDevice",
		       (defaultName != nullptr) ? defaultName : "");
		alcDevice = openAL.alcOpenDevice(nullptr);
		if (alcDevice == nullptr) {
			LOG_SL(LOG_SECTION_SOUND, L_ERROR, "[%s][2] failed to open device", "OpenOpenALDevice");
			Cleanup();
			soundThreadQuit = true;
			return;
		}
	}
	const ALCchar* opened = openAL.alcGetString(alcDevice, ALC_DEFAULT_DEVICE_SPECIFIER);
	deviceName = (opened != nullptr) ? opened : "";
	alcContext = openAL.alcCreateContext(alcDevice, nullptr);
	LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[Sound::%s] device=%p(%s) context=%p", "OpenOpenALDevice",
	       static_cast<void*>(alcDevice), deviceName.c_str(), static_cast<void*>(alcContext));
}

// SDL opens a device paused, so RenderSDLSamples does not run before this call. The loopback
// context and renderFrameSize must be in place by then.
void CSound::StartSDLPlayback()
{
	SDL_PauseAudioDevice(static_cast<SDL_AudioDeviceID>(sdlDeviceID), 0);
}

// Can be called at any stage of opening, and repeatedly: each step tests what exists and clears
// it. The SDL device goes first, since closing it ends the callback that renders from alcDevice.
void CSound::Cleanup()
{
	if (sdlDeviceID > 0) {
		LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[Sound::%s][SDL_CloseAudioDevice(%d)]", "Cleanup", int(sdlDeviceID));
		SDL_CloseAudioDevice(static_cast<SDL_AudioDeviceID>(sdlDeviceID));
	}
	// DeviceChanged ignores -1, unlike the 0 it stores itself after a failed reopening.
	sdlDeviceID = -1;
	if (sdlAudioInitialised) {
		SDL_QuitSubSystem(SDL_INIT_AUDIO);
		sdlAudioInitialised = false;
	}
	// Makes the next OpenSdlDeviceOnly a first opening again, free to negotiate its format.
	sdlChannels = 0;
	renderFrameSize = -1;

	if (alcContext != nullptr) {
		LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[Sound::%s][alcDestroyContext(%p)]", "Cleanup", static_cast<void*>(alcContext));
		// A context has to be released as current before it is destroyed, and a device can be
		// closed only once its contexts are gone, hence the order of these steps.
		openAL.alcMakeContextCurrent(nullptr);
		openAL.alcDestroyContext(alcContext);
		alcContext = nullptr;
	}
	if (alcDevice != nullptr) {
		LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[Sound::%s][alcCloseDevice(%p)]", "Cleanup", static_cast<void*>(alcDevice));
		openAL.alcCloseDevice(alcDevice);
		alcDevice = nullptr;
	}
}

// Gives the smaller of maxSounds and the device's own count, or maxSounds when the device reports
// none. With maxSounds 128, a device reporting 255 yields 128 and one reporting 64 yields 64.
int CSound::GetMaxMonoSources(ALCdevice* device, int maxSounds)
{
	ALCint size = 0;
	openAL.alcGetIntegerv(device, ALC_ATTRIBUTES_SIZE, 1, &size);
	LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[Sound::%s] #attribs=%d", "GetMaxMonoSources", size);
	if (size <= 2)
		return maxSounds;

	std::vector<ALCint> attributes(1025, 0);
	// Cuts a longer list to the vector's size, so OpenAL cannot write past its end.
	const ALCint count = std::min<ALCint>(size, 1025);
	openAL.alcGetIntegerv(device, ALC_ALL_ATTRIBUTES, count, attributes.data());
	// Moves by whole pairs, so a value that happens to equal ALC_MONO_SOURCES is not taken for a
	// key. With count 5, i is 0 and then 2; at 4 only the closing 0 is left and the loop ends.
	for (ALCint i = 0; i + 1 < count && i / 2 < (count - 1) / 2; i += 2) {
		if (attributes[i] != ALC_MONO_SOURCES)
			continue;
		LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[Sound::%s] {cfg,alc}MaxSounds={%d,%d}", "GetMaxMonoSources", maxSounds,
		       attributes[i + 1]);
		return std::min(maxSounds, static_cast<int>(attributes[i + 1]));
	}
	return maxSounds;
}

std::vector<std::string> CSound::GetSoundDevices()
{
	const bool all = openAL.alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT") == ALC_TRUE;
	if (!all && openAL.alcIsExtensionPresent(nullptr, "ALC_ENUMERATION_EXT") != ALC_TRUE)
		return {};
	const ALCchar* names = openAL.alcGetString(nullptr, all ? ALC_ALL_DEVICES_SPECIFIER : ALC_DEVICE_SPECIFIER);
	std::vector<std::string> devices;
	// OpenAL returns the names back to back, each ended by a NUL, with an empty name closing the
	// list. For the names A and BC the pointer moves on by 2, then by 3, and stops.
	while (names != nullptr && *names != '\0') {
		devices.emplace_back(names);
		names += devices.back().size() + 1;
	}
	return devices;
}

// Runs on SDL's audio thread and takes no lock. DeviceChanged closes the device while holding
// soundMutex, and SDL's close waits for a running callback, so locking that mutex here could
// deadlock.
void CSound::RenderSDLSamples(void* userData, uint8_t* stream, int length)
{
	auto* sound = static_cast<CSound*>(userData);
	const int frameBytes = sound->renderFrameSize.load();
	if (frameBytes <= 0 || length <= 0) {
		std::memset(stream, 0, static_cast<size_t>(std::max(length, 0)));
		return;
	}
	// With 4-byte frames a length of 10 gives 2 frames, or 8 bytes, and the last 2 bytes are
	// cleared below.
	const int frames = length / frameBytes;
	openAL.alcRenderSamplesSOFT(sound->alcDevice, stream, frames);
	// A partial frame at the end stays silent rather than holding stale bytes.
	const int rendered = frames * frameBytes;
	if (rendered < length)
		std::memset(stream + rendered, 0, static_cast<size_t>(length - rendered));
}

void CSound::DeviceChanged(unsigned deviceIndex)
{
	// The test for a negative ID comes before the cast, which would turn -1 into a large
	// valid-looking index.
	if (!loopbackSupported || sdlDeviceID < 0 || deviceIndex != static_cast<unsigned>(sdlDeviceID))
		return;

	LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[Sound::%s] SDL failed to handle device change, reopening", "DeviceChanged");
	const std::scoped_lock lock(soundMutex);

	if (sdlDeviceID > 0) {
		LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[Sound::%s] Pausing audio", "DeviceChanged");
		SDL_PauseAudioDevice(static_cast<SDL_AudioDeviceID>(sdlDeviceID), 1);
		LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[Sound::%s] Closing audio device", "DeviceChanged");
		SDL_CloseAudioDevice(static_cast<SDL_AudioDeviceID>(sdlDeviceID));
	}
	sdlDeviceID = 0;
	LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[Sound::%s] Attempt to reopen device", "DeviceChanged");

	const std::string name = configHandler->IsSet("snd_device") ? configHandler->GetString("snd_device") : "";
	// An earlier failed attempt ran Cleanup, which shut the subsystem down, so a later attempt has
	// to start it again.
	if (!sdlAudioInitialised) {
		if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
			LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[Sound::%s] failed to initialize SDL audio, error:  \"%s\"",
			       "OpenSdlDevice", SDL_GetError());
			LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[Sound::%s] Reopening device failed", "DeviceChanged");
			return;
		}
		sdlAudioInitialised = true;
	}

	// The loopback context stays; only SDL's end is reopened, with the same format.
	ALCdevice* keptDevice = std::exchange(alcDevice, nullptr);
	ALCcontext* keptContext = std::exchange(alcContext, nullptr);
	// Cleanup inside a failing OpenSdlDeviceOnly resets the channel count and renderFrameSize.
	// Copies are kept so that a later attempt still knows which format the loopback context
	// renders.
	const int keptChannels = sdlChannels;
	const uint16_t keptFormat = sdlFormat;
	const int keptRenderFrameSize = renderFrameSize.load();
	const int keptFrequency = sdlFrequency;
	SDL_AudioSpec spec;
	std::memset(&spec, 0, sizeof(spec));
	// sdlChannels is still set during this call, which is what makes it demand the old format.
	// With alcDevice and alcContext emptied above, a failure cannot destroy the loopback pair.
	const bool reopened = OpenSdlDeviceOnly(name, spec);
	alcDevice = keptDevice;
	alcContext = keptContext;
	sdlChannels = keptChannels;
	sdlFormat = keptFormat;
	sdlFrequency = keptFrequency;
	renderFrameSize = keptRenderFrameSize;
	if (!reopened) {
		// Cleanup left -1 here. With 0, a later event for index 0 passes the test at the top and
		// tries again.
		sdlDeviceID = 0;
		LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[Sound::%s] Reopening device failed", "DeviceChanged");
		return;
	}
	// Must follow the restoring of alcDevice and renderFrameSize, because the callback uses both
	// as soon as the device is unpaused.
	SDL_PauseAudioDevice(static_cast<SDL_AudioDeviceID>(sdlDeviceID), 0);
	LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[Sound::%s] Reopened device", "DeviceChanged");
}
