// The reverb over the recording OpenAL: support detection, presets, commits,
// air absorption and the preset table against the published presets.
#include "SoundTestSupport.h"

#include "System/Log/LogCapture.h"
#include "Sound/EFX.h"

#include <AL/efx-presets.h>
#include <AL/efx.h>

namespace {
// The extension is added in the constructor because support is detected when the sound starts, so
// a test can still erase it before StartSound.
class EFXTest : public CSoundFixture {
protected:
	EFXTest() { al.extensions.insert("ALC_EXT_EFX"); }
};

// A parameter missing from the preset reads as -1. The values expected in these tests are zero or
// above, so a missing one fails the comparison.
float Reverb(const EAXSfxProps& props, ALenum param)
{
	const float* v = props.reverb_props_f.try_get(static_cast<uint32_t>(param));
	return (v != nullptr) ? *v : -1.0f;
}
} // namespace

TEST_F(EFXTest, WithoutTheExtensionTheDefaultPresetStillExists)
{
	al.extensions.erase("ALC_EXT_EFX");
	CLogCapture log;
	ASSERT_TRUE(StartSound());
	EXPECT_FALSE(efx.supported);
	EXPECT_NE(log.AllText().find("  EFX Supported: no"), std::string::npos);
	ASSERT_NE(eaxPresets.try_get("default"), nullptr);
	// 0.28 and, below, 2.88 are the diffusion and decay time in the outdoors_valley row of the
	// table test, so both the active properties and the "default" entry must match that preset.
	EXPECT_FLOAT_EQ(Reverb(efx.sfxProperties, AL_EAXREVERB_DIFFUSION), 0.28f) << "outdoors_valley";
	EXPECT_FLOAT_EQ(Reverb(eaxPresets["default"], AL_EAXREVERB_DECAY_TIME), 2.88f);

	const EAXSfxProps before = efx.sfxProperties;
	// The generic preset has a diffusion of 1, so a copy made despite the missing support would
	// replace the 0.28 and show up here.
	efx.CommitEffects(&eaxPresets["generic"]);
	EXPECT_FLOAT_EQ(Reverb(efx.sfxProperties, AL_EAXREVERB_DIFFUSION), Reverb(before, AL_EAXREVERB_DIFFUSION))
	    << "unsupported: nothing copied";
}

TEST_F(EFXTest, PresetsCommitsAndSwitching)
{
	ASSERT_TRUE(StartSound());
	ASSERT_TRUE(efx.supported);
	EXPECT_TRUE(efx.enabled) << "UseEFX defaults to on";
	EXPECT_EQ(efx.maxSlots, al.maxEffectSlots);

	CLogCapture log;
	const int before = efx.updates;
	efx.SetPreset("Generic", true, true);
	EXPECT_EQ(efx.updates, before) << "names match exactly";
	efx.SetPreset("generic", true, true);
	EXPECT_EQ(efx.updates, before + 1);
	EXPECT_NE(log.AllText().find("EAX Preset changed to: generic"), std::string::npos);
	// Read from the fake's effect object: 1.49 is generic's decay time, so the preset reached
	// OpenAL and not just efx's own copy.
	EXPECT_FLOAT_EQ(al.effectParams[efx.sfxReverb][AL_EAXREVERB_DECAY_TIME][0], 1.49f);

	const int start = efx.updates;
	// Commits with unchanged properties are counted too, one for each call.
	for (int i = 0; i < 12; ++i)
		efx.CommitEffects();
	EXPECT_EQ(efx.updates, start + 12);
	efx.SetHeightRolloffModifer(0.5f);
	EXPECT_EQ(efx.updates, start + 12) << "the height modifier commits no count";
	EXPECT_FLOAT_EQ(al.effectParams[efx.sfxReverb][AL_EAXREVERB_ROOM_ROLLOFF_FACTOR][0], 0.5f);

	efx.Disable();
	EXPECT_EQ(al.slotEffect[efx.sfxSlot], AL_EFFECT_NULL);
	efx.SetHeightRolloffModifer(1.0f);
	EXPECT_EQ(al.slotEffect[efx.sfxSlot], static_cast<ALint>(efx.sfxReverb)) << "re-attached by a listener move";
	EXPECT_FALSE(efx.enabled);
}

TEST_F(EFXTest, AirAbsorptionIsClampedAndPositionalSourcesUseTheSlot)
{
	ASSERT_TRUE(StartSound());
	// Values are clamped to 0 to 10: 25 becomes 10, -1 becomes 0, and 2.5 stays. The order
	// matters, because the last case leaves the 2.5 that the source is checked for further down.
	const struct {
		const char* value;
		float stored;
	} cases[] = {{"25", 10.0f}, {"-1", 0.0f}, {"2.5", 2.5f}};
	for (const auto& c : cases) {
		configHandler->SetString("snd_airAbsorption", c.value);
		efx.ConfigNotify("snd_airAbsorption", c.value);
		EXPECT_FLOAT_EQ(efx.airAbsorptionFactor, c.stored) << c.value;
	}

	WriteFile("sounds/a.wav", ShortMonoWav());
	const int id = sound->GetSoundId("sounds/a.wav");
	Channels::Battle->PlaySample(id, float3(10.0f, 0.0f, 0.0f), 1.0f);
	sound->Update();
	const ALuint source = sound->Source(0).GetId();
	// The fake keeps integer parameters as floats, hence the casts. The send takes three values
	// (slot, send number, filter), and index 0 is the slot.
	EXPECT_FLOAT_EQ(al.SourceParam(source, AL_AUXILIARY_SEND_FILTER, 0), static_cast<float>(efx.sfxSlot));
	EXPECT_FLOAT_EQ(al.SourceParam(source, AL_DIRECT_FILTER), static_cast<float>(efx.sfxFilter));
	EXPECT_FLOAT_EQ(al.SourceParam(source, AL_AIR_ABSORPTION_FACTOR), 2.5f);

	efx.Disable();
	// The playing source is expected to have dropped its send and filter after this further
	// update.
	sound->Update();
	EXPECT_FLOAT_EQ(al.SourceParam(source, AL_AUXILIARY_SEND_FILTER, 0), static_cast<float>(AL_EFFECTSLOT_NULL));
	EXPECT_FLOAT_EQ(al.SourceParam(source, AL_DIRECT_FILTER), static_cast<float>(AL_FILTER_NULL));
}

TEST(EFXPresets, TheTableHoldsThePublishedPresets)
{
	size_t named = 0;
	for (const auto& [name, props] : eaxPresets) {
		// "default" is an extra entry beside the named presets, so it stays out of the count.
		if (name == "default")
			continue;
		++named;
		SCOPED_TRACE(name);
		EXPECT_EQ(props.reverb_props_v.try_get(AL_EAXREVERB_REFLECTIONS_PAN)->z, 0.3f);
		EXPECT_EQ(props.reverb_props_v.try_get(AL_EAXREVERB_LATE_REVERB_PAN)->z, 0.3f);
		EXPECT_FLOAT_EQ(Reverb(props, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR), 1.0f);
		// The 20 floats are the 19 columns listed below plus the room rolloff factor checked
		// above, so a preset that lacks a parameter fails here.
		EXPECT_EQ(props.reverb_props_f.size(), 20u);
		EXPECT_EQ(props.filter_props_f.size(), 2u);
	}
	EXPECT_EQ(named, 113u);
	EXPECT_NE(eaxPresets.try_get("carpettedhallway"), nullptr);

	// Rows written out in full, in the unrounded decibel conversions.
	const struct {
		const char* name;
		// Gains are linear factors computed as 10^(dB / 20): -10 dB gives 0.316228 and +2 dB gives
		// 1.25893. The decay limit has its own field because integer parameters are held in a
		// separate map.
		float values[19];
		int hfLimit;
	} rows[] = {
	    {"generic", {1, 1, 0.316228f, 0.891251f, 1, 1.49f, 0.83f, 1, 0.0500035f, 0.007f, 1.25893f, 0.011f, 0.25f, 0, 0.25f, 0, 0.99426f, 5000, 250}, 1},
	    {"underwater", {0.3645f, 1, 0.316228f, 0.01f, 1, 1.49f, 0.1f, 1, 0.596348f, 0.007f, 7.07946f, 0.011f, 0.25f, 0, 1.18f, 0.348f, 0.99426f, 5000, 250}, 1},
	    {"drugged", {0.428687f, 0.5f, 0.316228f, 1, 1, 8.39f, 1.39f, 1, 0.875992f, 0.002f, 3.10814f, 0.03f, 0.25f, 0, 0.25f, 1, 0.99426f, 5000, 250}, 0},
	    {"castle_smallroom", {1, 0.89f, 0.316228f, 0.398107f, 0.1f, 1.22f, 0.83f, 0.31f, 0.891251f, 0.022f, 1.99526f, 0.011f, 0.138f, 0.08f, 0.25f, 0, 0.99426f, 5168.6f, 139.5f}, 1},
	    {"outdoors_valley", {1, 0.28f, 0.316228f, 0.0281838f, 0.158489f, 2.88f, 0.26f, 0.35f, 0.141254f, 0.263f, 0.398107f, 0.1f, 0.25f, 0.34f, 0.25f, 0, 0.99426f, 2854.4f, 107.5f}, 0},
	    {"mood_memory", {1, 0.85f, 0.316228f, 0.630957f, 0.354813f, 4.06f, 0.82f, 0.56f, 0.0398107f, 0, 1.12202f, 0, 0.25f, 0, 0.474f, 0.45f, 0.988553f, 5000, 250}, 0},
	};
	// columns[i] names the parameter that values[i] belongs to, so a change of order here needs
	// the same change in every row.
	const ALenum columns[19] = {
	    AL_EAXREVERB_DENSITY, AL_EAXREVERB_DIFFUSION, AL_EAXREVERB_GAIN, AL_EAXREVERB_GAINHF, AL_EAXREVERB_GAINLF,
	    AL_EAXREVERB_DECAY_TIME, AL_EAXREVERB_DECAY_HFRATIO, AL_EAXREVERB_DECAY_LFRATIO,
	    AL_EAXREVERB_REFLECTIONS_GAIN, AL_EAXREVERB_REFLECTIONS_DELAY, AL_EAXREVERB_LATE_REVERB_GAIN,
	    AL_EAXREVERB_LATE_REVERB_DELAY, AL_EAXREVERB_ECHO_TIME, AL_EAXREVERB_ECHO_DEPTH, AL_EAXREVERB_MODULATION_TIME,
	    AL_EAXREVERB_MODULATION_DEPTH, AL_EAXREVERB_AIR_ABSORPTION_GAINHF, AL_EAXREVERB_HFREFERENCE,
	    AL_EAXREVERB_LFREFERENCE};
	for (const auto& row : rows) {
		SCOPED_TRACE(row.name);
		const EAXSfxProps* props = eaxPresets.try_get(row.name);
		ASSERT_NE(props, nullptr);
		// The tolerance is absolute up to 1 and relative above it: 0.007 may differ by 0.00005,
		// while 5168.6 may differ by about 0.26.
		for (int c = 0; c < 19; ++c)
			EXPECT_NEAR(Reverb(*props, columns[c]), row.values[c], 5e-5f * std::max(1.0f, row.values[c])) << c;
		EXPECT_EQ(*props->reverb_props_i.try_get(AL_EAXREVERB_DECAY_HFLIMIT), row.hfLimit);
	}
}
