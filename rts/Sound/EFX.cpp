/*
 * Runs one environmental reverb for the sound system: a single effect slot, an EAX reverb effect
 * and a low-pass filter, created by Init after probing what OpenAL offers. The wanted values live
 * in sfxProperties; Commit writes them to the effect and filter, and CommitRoomRolloff loads the
 * effect into the slot. Init needs a current context and comes first, since the methods that touch
 * OpenAL objects return early while supported is false. Commit, CommitRoomRolloff and
 * DeleteObjects take no lock themselves and rely on their caller holding soundMutex.
 */
#include "Sound/EFX.h"

#include "System/Config/ConfigHandler.h"
#include "Sound/ALEntryPoints.h"
#include "System/Sound/ISound.h"
#include "Sound/Sound.h"

#include <AL/efx.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

CEFX efx;

namespace {
constexpr ALuint EffectTypes[] = {AL_EFFECT_REVERB,          AL_EFFECT_EAXREVERB,     AL_EFFECT_CHORUS,
                                  AL_EFFECT_DISTORTION,      AL_EFFECT_ECHO,          AL_EFFECT_FLANGER,
                                  AL_EFFECT_FREQUENCY_SHIFTER, AL_EFFECT_VOCAL_MORPHER, AL_EFFECT_PITCH_SHIFTER,
                                  AL_EFFECT_RING_MODULATOR,  AL_EFFECT_AUTOWAH,       AL_EFFECT_COMPRESSOR,
                                  AL_EFFECT_EQUALIZER};
constexpr ALuint FilterTypes[] = {AL_FILTER_LOWPASS, AL_FILTER_HIGHPASS, AL_FILTER_BANDPASS};
constexpr int MaxProbedSlots = 128;

// Keeps the factor in the range EFX accepts for a source's air absorption: 12 becomes 10, and -1
// becomes 0.
float ClampAbsorption(float factor)
{
	return std::clamp(factor, 0.0f, 10.0f);
}
} // namespace

// Overwrites the names of the slot, effect and filter, so Kill has to delete those objects first.
// Takes no lock itself.
void CEFX::Reset()
{
	*this = CEFX();
}

void CEFX::Init(ALCdevice* device, const SSettings& settings)
{
	const std::scoped_lock lock(soundMutex);
	airAbsorptionFactor = ClampAbsorption(settings.airAbsorption);

	const bool hasExtension = openAL.alcIsExtensionPresent(device, "ALC_EXT_EFX") == ALC_TRUE;
	// A copy first: inserting "default" may move the table's entries.
	const EAXSfxProps defaultProps = eaxPresets[DefaultPreset];
	eaxPresets["default"] = defaultProps;
	sfxProperties = defaultProps;

	if (!hasExtension) {
		supported = false;
		LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "  EFX Supported: no");
		return;
	}
	LoadEFXEntryPoints();
	if (openAL.alGenEffects == nullptr || openAL.alDeleteEffects == nullptr) {
		supported = false;
		LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "  EFX is supported but software does not seem to work properly");
		return;
	}
	supported = true;

	// Drops an error left by earlier calls, which would otherwise be taken for a failure of the
	// probe.
	openAL.alGetError();
	ALuint probeEffect = 0;
	openAL.alGenEffects(1, &probeEffect);
	if (openAL.alGetError() == AL_NO_ERROR) {
		for (const ALuint type : EffectTypes) {
			openAL.alEffecti(probeEffect, AL_EFFECT_TYPE, static_cast<ALint>(type));
			effectsSupported[type] = (openAL.alGetError() == AL_NO_ERROR);
		}
	}
	openAL.alDeleteEffects(1, &probeEffect);

	ALuint probeFilter = 0;
	openAL.alGenFilters(1, &probeFilter);
	if (openAL.alGetError() == AL_NO_ERROR) {
		for (const ALuint type : FilterTypes) {
			openAL.alFilteri(probeFilter, AL_FILTER_TYPE, static_cast<ALint>(type));
			filtersSupported[type] = (openAL.alGetError() == AL_NO_ERROR);
		}
	}
	openAL.alDeleteFilters(1, &probeFilter);

	ALuint probeSlots[MaxProbedSlots] = {};
	// Counts by creating slots until one fails: if the fifth fails, maxSlots is 4 and the four
	// made are deleted. They must go before the real slot is made, or a library at its limit would
	// have none left to give.
	for (maxSlots = 0; maxSlots < MaxProbedSlots; ++maxSlots) {
		openAL.alGenAuxiliaryEffectSlots(1, &probeSlots[maxSlots]);
		if (openAL.alGetError() != AL_NO_ERROR)
			break;
	}
	if (maxSlots > 0)
		openAL.alDeleteAuxiliaryEffectSlots(maxSlots, probeSlots);

	ALCint sends = 0;
	openAL.alcGetIntegerv(device, ALC_MAX_AUXILIARY_SENDS, 1, &sends);
	maxSlotsPerSource = sends;

	// Of everything probed, only the EAX reverb, the low-pass filter, one slot and one send per
	// source are required.
	if (!effectsSupported[AL_EFFECT_EAXREVERB] || !filtersSupported[AL_FILTER_LOWPASS] || maxSlots <= 0 ||
	    maxSlotsPerSource == 0) {
		supported = false;
		return;
	}

	openAL.alGenAuxiliaryEffectSlots(1, &sfxSlot);
	openAL.alGenEffects(1, &sfxReverb);
	openAL.alEffecti(sfxReverb, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
	openAL.alGenFilters(1, &sfxFilter);
	openAL.alFilteri(sfxFilter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
	if (!openAL.alIsAuxiliaryEffectSlot(sfxSlot) || !openAL.alIsEffect(sfxReverb) || !openAL.alIsFilter(sfxFilter)) {
		LOG_SL(LOG_SECTION_SOUND, L_ERROR, "  Initializing EFX failed!");
		DeleteObjects();
		supported = false;
		return;
	}

	Commit();
	if (!CheckError("  EFX")) {
		LOG_SL(LOG_SECTION_SOUND, L_ERROR, "  Initializing EFX failed!");
		openAL.alAuxiliaryEffectSloti(sfxSlot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
		DeleteObjects();
		supported = false;
		return;
	}

	// The setting is read as a number, so "1" turns the effects on, while "0" and text that does
	// not start with a number leave them off.
	enabled = std::atof(settings.useEFX.c_str()) != 0.0;
	LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "  EFX Enabled: %s", enabled ? "yes" : "no");
}

void CEFX::DeleteObjects()
{
	openAL.alDeleteFilters(1, &sfxFilter);
	openAL.alDeleteEffects(1, &sfxReverb);
	openAL.alDeleteAuxiliaryEffectSlots(1, &sfxSlot);
	sfxFilter = sfxReverb = sfxSlot = 0;
}

void CEFX::Kill()
{
	const std::scoped_lock lock(soundMutex);
	if (!supported)
		return;
	openAL.alAuxiliaryEffectSloti(sfxSlot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
	DeleteObjects();
}

void CEFX::Enable()
{
	const std::scoped_lock lock(soundMutex);
	if (!supported || enabled)
		return;
	enabled = true;
	// Disable took the effect out of the slot; Commit loads it back, along with any properties set
	// in the meantime.
	Commit();
	LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "EAX enabled");
}

void CEFX::Disable()
{
	const std::scoped_lock lock(soundMutex);
	if (!enabled)
		return;
	enabled = false;
	openAL.alAuxiliaryEffectSloti(sfxSlot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
	LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "EAX disabled");
}

void CEFX::SetPreset(const std::string& name, bool verbose, bool commit)
{
	const std::scoped_lock lock(soundMutex);
	if (!supported || eaxPresets.empty())
		return;
	const EAXSfxProps* preset = eaxPresets.try_get(name);
	if (preset == nullptr)
		return;
	// Without commit the preset is only remembered, and the next Commit writes it.
	sfxProperties = *preset;
	if (commit)
		Commit();
	if (verbose)
		LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "EAX Preset changed to: %s", name.c_str());
}

void CEFX::CommitEffects(const EAXSfxProps* props)
{
	const std::scoped_lock lock(soundMutex);
	if (!supported)
		return;
	if (props != nullptr)
		sfxProperties = *props;
	Commit();
}

// Scales the preset's room rolloff by the height modifier: 0.5 with a modifier of 2 gives 1, and a
// preset without the value gives 0. A slot keeps its own copy of the effect's parameters, so a
// change is heard only after the effect is loaded into the slot again.
void CEFX::CommitRoomRolloff()
{
	const float* roomRolloff = sfxProperties.reverb_props_f.try_get(AL_EAXREVERB_ROOM_ROLLOFF_FACTOR);
	const float value = (roomRolloff != nullptr) ? *roomRolloff : 0.0f;
	openAL.alEffectf(sfxReverb, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, value * heightRolloffModifier);
	openAL.alAuxiliaryEffectSloti(sfxSlot, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(sfxReverb));
}

void CEFX::Commit()
{
	for (const auto& [param, value] : sfxProperties.reverb_props_f)
		openAL.alEffectf(sfxReverb, static_cast<ALenum>(param), value);
	for (const auto& [param, value] : sfxProperties.reverb_props_i)
		openAL.alEffecti(sfxReverb, static_cast<ALenum>(param), value);
	for (const auto& [param, value] : sfxProperties.reverb_props_v) {
		const float v[3] = {value.x, value.y, value.z};
		openAL.alEffectfv(sfxReverb, static_cast<ALenum>(param), v);
	}
	// Has to follow the three loops: it replaces the unscaled rolloff the first may have written,
	// and its load into the slot carries over everything set before it.
	CommitRoomRolloff();
	for (const auto& [param, value] : sfxProperties.filter_props_f)
		openAL.alFilterf(sfxFilter, static_cast<ALenum>(param), value);
	// Counts full commits; a change of the height modifier alone does not raise it.
	++updates;
}

void CEFX::SetHeightRolloffModifer(float modifier)
{
	const std::scoped_lock lock(soundMutex);
	heightRolloffModifier = modifier;
	if (supported)
		CommitRoomRolloff();
}

void CEFX::SetAirAbsorptionFactor(float factor)
{
	const std::scoped_lock lock(soundMutex);
	airAbsorptionFactor = ClampAbsorption(factor);
}

void CEFX::ConfigNotify(const std::string& /*key*/, const std::string& /*value*/)
{
	// The arguments are not used: the value is read from the configuration and clamped by the
	// setter, which also takes the lock.
	SetAirAbsorptionFactor(configHandler->Get<float>("snd_airAbsorption"));
}
