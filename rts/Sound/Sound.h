// The OpenAL sound system: owns the device and context, the pool of sources,
// the sound items with their definitions and the listener, and runs the sound
// thread, which opens the device and then every 33 ms loads queued items,
// updates the sources and applies the listener. All shared state is guarded
// by soundMutex, the one recursive mutex of the sound system; the flags the
// front end polls are atomics. Created and owned by the front end (ISound.h).
// Main thread and sound thread; SDL's audio thread only renders. Unsynced.
#pragma once

#include "System/HashMap.h"
#include "System/HashSet.h"
#include "Sound/EFX.h"
#include "System/Sound/ISound.h"
#include "Sound/SoundItem.h"
#include "Sound/SoundSource.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <AL/alc.h>
struct SDL_AudioSpec;

/// Held by the sound thread for each tick and by every channel, source and reverb operation.
extern std::recursive_mutex soundMutex;

class CSound : public ISound {
public:
	using DefinitionMap = SoundItem::DefinitionMap;

	CSound();
	~CSound() override;
	CSound(const CSound&) = delete;
	CSound& operator=(const CSound&) = delete;

	void Init() override;
	void Kill() override;

	bool HasSoundItem(const std::string& name) const override;
	bool PreloadSoundItem(const std::string& name) override;
	int GetDefSoundId(const std::string& name) override;
	int GetSoundId(const std::string& name) override;
	SoundItem* GetSoundItem(int id) override;
	CSoundSource* GetNextBestSource(bool lock = true) override;

	void UpdateListener(const float3& pos, const float3& forward, const float3& up, float groundHeight) override;
	void NewFrame() override;
	void ConfigNotify(const std::string& key, const std::string& value) override;
	void PitchAdjust(float newPitch) override;
	bool Mute() override;
	bool IsMuted() const override { return muted; }
	void DeviceChanged(unsigned deviceIndex) override;
	void Iconified(bool state) override;
	void PrintDebugInfo() override;
	bool SoundThreadQuit() const override { return soundThreadQuit.load(); }
	bool CanLoadSoundDefs() const override { return canLoadDefs.load(); }
	const float3& GetListenerPos() const override { return listenerPos; }
	std::vector<std::string> GetSoundDevices() override;
	void CommitEffects(const EAXSfxProps* props) override;

	/// Init's state reset (settings, channel volumes, tables) without the thread.
	void ResetState();
	// The sound thread's steps; public so that tests can drive them one by one.
	void UpdateThread(int cfgMaxSounds);
	/// Opens the device, the sources and the reverb; false (with soundThreadQuit set)
	/// when no device or context could be made.
	bool InitThread(int cfgMaxSounds);
	/// One tick: preloads, sources, listener.
	void Update();
	void GenSources(int alMaxSounds);
	/// Frees what the sound thread made: sources, items, reverb, device.
	void TeardownThread();
	/// Notice line of the items played since the start, by name, with their counts.
	void LogPlayedItems() const;

	// Device opening (SoundDevices.cpp).
	void OpenLoopbackDevice(const std::string& deviceName);
	bool OpenSdlDevice(const std::string& deviceName, SDL_AudioSpec& outSpec);
	void OpenOpenALDevice(const std::string& deviceName);
	void Cleanup();
	int GetMaxMonoSources(ALCdevice* device, int maxSounds);
	/// SDL's audio callback: renders `length` bytes of whole frames from the loopback device.
	static void RenderSDLSamples(void* userData, uint8_t* stream, int length);

	// Items and buffers (SoundItemLoader.cpp).
	int MakeItemFromDef(const DefinitionMap& itemDef);
	size_t LoadSoundBuffer(const std::string& path);

	size_t SourceCount() const { return soundSources.size(); }
	CSoundSource& Source(size_t i) { return soundSources[i]; }
	size_t ItemCount() const { return soundItems.size(); }
	size_t PreloadQueueSize() const { return preloadSet.size(); }
	int GetFrameSize() const { return frameSize; }
	float GetMasterVolume() const { return masterVolume; }
	const std::string& GetDeviceName() const { return deviceName; }
	bool IsLoopbackSupported() const { return loopbackSupported; }
	int32_t GetSDLDeviceID() const { return sdlDeviceID; }

protected:
	bool LoadSoundDefsImpl(LuaParser* parser) override;

private:
	void UpdateListenerReal();
	void StartSDLPlayback();
	/// SDL's device opening with the start-up request, without initialising SDL audio.
	bool OpenSdlDeviceOnly(const std::string& deviceName, SDL_AudioSpec& outSpec);
	void ApplyListenerGain();

	ALCdevice* alcDevice = nullptr;
	ALCcontext* alcContext = nullptr;
	int32_t sdlDeviceID = -1;
	bool loopbackSupported = false;
	std::string deviceName;
	std::thread soundThread;

	emilib::HashMap<std::string, int> soundMap;
	emilib::HashSet<std::string> preloadSet;
	emilib::HashSet<std::string> failureSet;
	std::vector<SoundItem> soundItems;
	std::vector<CSoundSource> soundSources;
	std::vector<uint8_t> fileBuffer;
	DefinitionMap defaultItemNameMap;
	emilib::HashMap<std::string, DefinitionMap> soundItemDefsMap;

	float masterVolume = 0.0f;
	// Written by UpdateListener on the main thread, read by the sound thread; the lock
	// keeps the three vectors and the height from tearing.
	mutable std::mutex listenerMutex;
	float3 listenerPos;
	float3 listenerDir;
	float3 listenerUp;
	float listenerHeightAboveGround = 1.0f;
	int pitchAdjustMode = 0;
	// Read by SDL's audio thread while the SDL device is open.
	std::atomic<int> frameSize{-1};
	// The loopback device's own frame size: SDL's callback renders in its units.
	std::atomic<int> renderFrameSize{-1};
	bool muted = false;
	bool appIsIconified = false;
	std::atomic<bool> listenerNeedsUpdate{false};
	std::atomic<bool> soundThreadQuit{false};
	std::atomic<bool> canLoadDefs{false};
	// SDL's audio subsystem is shut down once for each time it was initialised here.
	bool sdlAudioInitialised = false;
	// Settings the sound thread uses, read on the main thread by ResetState.
	std::string configuredDevice;
	bool useSDLAudio = false;
	CEFX::SSettings efxSettings;
	// The format SDL granted at start-up; a reopened device must deliver the same one,
	// since the loopback device keeps rendering in it.
	int sdlFrequency = 0;
	uint16_t sdlFormat = 0;
	int sdlChannels = 0;
};
