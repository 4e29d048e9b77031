// The environmental reverb of all positional sounds through OpenAL's effects
// extension: one auxiliary effect slot with one EAX-reverb effect and one
// low-pass filter, the current reverb properties, switching it on and off, and
// the two values sources apply themselves (air absorption, the height roll-off
// modifier). One global object, efx; Init and Kill run on the sound thread,
// every operation takes soundMutex. Unsynced.
#pragma once

#include "System/Sound/EFXPresets.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <map>
#include <string>

class CEFX {
public:
	/// The settings Init applies, read by the sound system on the main thread: the
	/// configuration handler is the main thread's.
	struct SSettings {
		float airAbsorption = 0.1f;
		/// "UseEFX" as text; a number other than 0 switches the reverb on.
		std::string useEFX = "1";
	};

	void Init(ALCdevice* device, const SSettings& settings);
	void Kill();
	/// Back to the state before any Init.
	void Reset();

	void Enable();
	void Disable();
	/// Takes an exact preset name; unknown names are ignored.
	void SetPreset(const std::string& name, bool verbose = true, bool commit = true);
	/// Applies `props` (null: the current ones); nothing at all while unsupported.
	void CommitEffects(const EAXSfxProps* props = nullptr);
	void SetHeightRolloffModifer(float modifier);
	/// Stored within [0, 10].
	void SetAirAbsorptionFactor(float factor);
	/// Observer of "snd_airAbsorption" (through the sound system's observer): re-reads the
	/// setting. Main thread.
	void ConfigNotify(const std::string& key, const std::string& value);

	/// Raised by every commit; sources re-apply their filter when it changes.
	int updates = 0;
	int maxSlots = 0;
	bool enabled = false;
	bool supported = false;
	EAXSfxProps sfxProperties;
	ALuint sfxSlot = 0;
	ALuint sfxReverb = 0;
	ALuint sfxFilter = 0;
	int maxSlotsPerSource = 0;
	float airAbsorptionFactor = 0.0f;
	float heightRolloffModifier = 1.0f;
	std::map<ALuint, bool> effectsSupported;
	std::map<ALuint, bool> filtersSupported;

	static constexpr const char* DefaultPreset = "outdoors_valley";

private:
	void Commit();
	void CommitRoomRolloff();
	void DeleteObjects();
};

extern CEFX efx;
