// The OpenAL sound system driven step by step over the recording OpenAL: item
// ids, preloading, source choice, the listener, settings, definitions, buffers.
#include "SoundTestSupport.h"

#include "LuaHosting/LuaParser.h"
#include "System/InstalledHooks.h"
#include "System/Log/LogCapture.h"
#include "Sound/EFX.h"

#include <AL/efx.h>

#include <algorithm>
#include <limits>

namespace {
// Exercises CSound as a whole by calling its steps in a fixed order and reading the results from
// the fake OpenAL, from item and buffer lookups and from captured log lines. Most tests begin with
// StartSound, then load definitions with LoadDefs or name files directly, and call Update where
// queued work or a moved listener has to take effect. Settings enter through ConfigNotify and act
// without a tick. Some of the state checked here, such as the pitch and the rolloff modifier, is
// static in CSoundSource and outlives the fixture, so the tests that change it end at the neutral
// value 1.
class SoundTest : public CSoundFixture {};

/// Log lines holding the text.
size_t CountLines(const CLogCapture& log, const std::string& text)
{
	// Counts lines, not occurrences: a line holding the text twice adds one. Only lines logged
	// while the capture exists are seen, so it must be created before the calls under test.
	const std::vector<std::string> texts = log.Texts();
	return static_cast<size_t>(
	    std::count_if(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(text) != std::string::npos; }));
}

/// Parses a definitions file given as Lua text.
bool LoadDefs(const std::string& lua)
{
	LuaParser parser(lua, "r", 0, false);
	// Broken Lua shows up here as false and not when the parser is built, so callers can check a
	// single result.
	return ISound::LoadSoundDefs(&parser);
}
} // namespace

TEST_F(SoundTest, WithoutADeviceEveryNameGivesNoItemAndPreloadsDrain)
{
	// Must be set before StartSound, which tries to open the device.
	al.deviceOpens = false;
	EXPECT_FALSE(StartSound());
	EXPECT_TRUE(sound->SoundThreadQuit());
	EXPECT_FALSE(sound->CanLoadSoundDefs());

	WriteFile("sounds/a.wav", ShortMonoWav());
	EXPECT_EQ(sound->GetSoundId("sounds/a.wav"), 0);
	sound->PreloadSoundItem("sounds/a.wav");
	// The tick has to empty the queue even though there is nothing to load for, or names would
	// pile up for as long as the game runs without sound.
	sound->Update();
	EXPECT_EQ(sound->PreloadQueueSize(), 0u);
	EXPECT_EQ(SoundBuffer::GetId("sounds/a.wav"), 0u) << "nothing is loaded without sources";
}

TEST_F(SoundTest, TenPreloadsLoadOverThreeTicks)
{
	ASSERT_TRUE(StartSound());
	for (int i = 0; i < 10; ++i) {
		const std::string path = "sounds/p" + std::to_string(i) + ".wav";
		WriteFile(path, ShortMonoWav());
		EXPECT_TRUE(sound->PreloadSoundItem(path));
	}
	// p0 is still waiting here, as no tick has run since it was queued.
	EXPECT_FALSE(sound->PreloadSoundItem("sounds/p0.wav")) << "a name is queued once";

	std::vector<size_t> loaded;
	// A tick loads at most four names, which spreads the cost of loading: ten go as 4, 4 and 2.
	// The fourth tick shows that nothing is loaded twice.
	for (int tick = 0; tick < 4; ++tick) {
		// The difference is taken because the count isn't 0 at the start: it includes the place of
		// id 0, which stands for no item.
		const size_t before = sound->ItemCount();
		sound->Update();
		loaded.push_back(sound->ItemCount() - before);
	}
	EXPECT_EQ(loaded, (std::vector<size_t>{4, 4, 2, 0}));
}

TEST_F(SoundTest, NextBestSourceIsTheFirstIdleElseTheLastOfTheLowestPriority)
{
	ASSERT_TRUE(StartSound(4));
	ASSERT_EQ(sound->SourceCount(), 4u);
	WriteFile("sounds/a.wav", ShortMonoWav());
	const int id = sound->GetSoundId("sounds/a.wav");
	ASSERT_NE(id, 0);

	// No tick runs before the choice is made: pending plays already make their sources busy, at
	// the priority they were given.
	for (size_t i = 0; i < 4; ++i)
		sound->Source(i).PlayAsync(Channels::General, id, float3(), float3(), 1.0f, 3.0f, false);
	EXPECT_EQ(sound->GetNextBestSource(), &sound->Source(3)) << "all busy at equal priority: the last";

	sound->Source(2).PlayAsync(Channels::General, id, float3(), float3(), 1.0f, 1.0f, false);
	EXPECT_EQ(sound->GetNextBestSource(), &sound->Source(2)) << "the lowest priority";

	// The first tick starts the pending plays, so that the fake has playing sources to finish; the
	// second lets the sources notice that they have ended.
	sound->Update();
	al.FinishSource(sound->Source(1).GetId());
	al.FinishSource(sound->Source(3).GetId());
	sound->Update();
	// Sources 1 and 3 are both idle. Being idle beats the low priority of source 2, and among idle
	// sources the first wins, unlike the tie between busy ones, where the last did.
	EXPECT_EQ(sound->GetNextBestSource(), &sound->Source(1)) << "the first idle one";
}

TEST_F(SoundTest, ListenerHeightGivesTheRolloffModifier)
{
	ASSERT_TRUE(StartSound());

	// The values fit min(1, 600 / height above ground) with the ground at 100: 1300 - 100 = 1200
	// gives 0.5 and 6000 gives 0.1. At 50 the height would be negative, so it is raised to 1 and
	// the quotient of 600 is capped at 1.
	const struct {
		float y;
		float modifier;
		const char* why;
	} cases[] = {
	    {700.0f, 1.0f, "600 above ground"},
	    {1300.0f, 0.5f, "1200 above ground"},
	    {50.0f, 1.0f, "below the ground counts as 1 above it"},
	    {100.0f + 6000.0f, 0.1f, "6000 above ground"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		sound->UpdateListener(float3(80.0f, c.y, 16.0f), float3(0.0f, 0.0f, 1.0f), float3(0.0f, 1.0f, 0.0f), 100.0f);
		// UpdateListener is followed by a tick before anything is read, as the new position takes
		// effect there.
		sound->Update();
		EXPECT_FLOAT_EQ(CSoundSource::heightRolloffModifier, c.modifier);
		EXPECT_FLOAT_EQ(al.ListenerParam(AL_POSITION, 0), 10.0f) << "world units to OpenAL units";
		// The position keeps the height as given; the ground matters for the modifier alone.
		EXPECT_FLOAT_EQ(al.ListenerParam(AL_POSITION, 1), c.y * 0.125f);
		// AL_ORIENTATION holds six floats, the forward vector and then the up vector, so index 2
		// is forward z and index 4 is up y.
		EXPECT_FLOAT_EQ(al.ListenerParam(AL_ORIENTATION, 2), 1.0f);
		EXPECT_FLOAT_EQ(al.ListenerParam(AL_ORIENTATION, 4), 1.0f);
	}
	// The last row leaves 0.1 in this static member, and later tests in the same process would
	// start from it.
	CSoundSource::heightRolloffModifier = 1.0f;
}

TEST_F(SoundTest, SettingsReachTheListenerChannelsPitchAndFilter)
{
	ASSERT_TRUE(StartSound());
	EXPECT_FLOAT_EQ(al.ListenerParam(AL_GAIN), 0.6f) << "snd_volmaster 60 at start";

	// Mute toggles and returns the new state: true means now muted.
	EXPECT_TRUE(sound->Mute());
	EXPECT_FLOAT_EQ(al.ListenerParam(AL_GAIN), 0.0f);
	// Volumes arrive as text in percent. The master volume is stored at once, but the gain stays
	// at 0 until un-muting, or a settings change would break the silence.
	sound->ConfigNotify("snd_volmaster", "80");
	EXPECT_FLOAT_EQ(sound->GetMasterVolume(), 0.8f);
	EXPECT_FLOAT_EQ(al.ListenerParam(AL_GAIN), 0.0f) << "muted: the gain stays";
	EXPECT_FALSE(sound->Mute());
	EXPECT_FLOAT_EQ(al.ListenerParam(AL_GAIN), 0.8f) << "un-muting applies it";

	sound->ConfigNotify("snd_volbattle", "150");
	// Channel volumes may go above 1: 150 percent is kept as 1.5.
	EXPECT_FLOAT_EQ(Channels::Battle->GetVolume(), 1.5f);
	sound->ConfigNotify("snd_volmusic", "junk");
	EXPECT_FLOAT_EQ(Channels::BGMusic->GetVolume(), 0.0f) << "no number reads as 0";

	// The setting picks how speed becomes pitch: 2 takes the speed as it is, 1 takes its square
	// root, so a speed of 4 gives 2, and 0 ignores the speed.
	sound->ConfigNotify("PitchAdjust", "2");
	sound->PitchAdjust(2.0f);
	EXPECT_FLOAT_EQ(CSoundSource::globalPitch, 2.0f);
	sound->ConfigNotify("PitchAdjust", "1");
	sound->PitchAdjust(4.0f);
	EXPECT_FLOAT_EQ(CSoundSource::globalPitch, 2.0f) << "square root of the speed";
	sound->ConfigNotify("PitchAdjust", "0");
	EXPECT_FLOAT_EQ(CSoundSource::globalPitch, 1.0f) << "switching off returns to 1";
	sound->PitchAdjust(3.0f);
	EXPECT_FLOAT_EQ(CSoundSource::globalPitch, 1.0f);

	sound->ConfigNotify("snd_filter", "0.5");
	// The one number goes into the filter's overall gain, while the high-frequency gain stays at
	// 1, so all frequencies are lowered alike.
	EXPECT_FLOAT_EQ(efx.sfxProperties.filter_props_f[AL_LOWPASS_GAIN], 0.5f);
	EXPECT_FLOAT_EQ(efx.sfxProperties.filter_props_f[AL_LOWPASS_GAINHF], 1.0f);
}

TEST_F(SoundTest, IconifiedSilencesUnlessMuted)
{
	ASSERT_TRUE(StartSound());
	sound->Iconified(true);
	EXPECT_FLOAT_EQ(al.ListenerParam(AL_GAIN), 0.0f);
	// Changed while iconified, the volume is remembered but not applied. Restoring the window then
	// gives 1.0 and not the 0.6 from the start.
	sound->ConfigNotify("snd_volmaster", "100");
	EXPECT_FLOAT_EQ(al.ListenerParam(AL_GAIN), 0.0f);
	sound->Iconified(false);
	EXPECT_FLOAT_EQ(al.ListenerParam(AL_GAIN), 1.0f);
}

TEST_F(SoundTest, AnUnknownNameLogsEachTimeButIsReadOnce)
{
	ASSERT_TRUE(StartSound());
	WriteFile("x.flac", "fLaC and more bytes");
	CLogCapture log;
	// Two layers behave differently here: the lookup complains at every call, while the buffer
	// loader remembers the failed path and tries it once. This keeps a missing sound from costing
	// a file access at each play.
	EXPECT_EQ(sound->GetSoundId("x"), 0);
	EXPECT_EQ(sound->GetSoundId("x"), 0);
	EXPECT_EQ(CountLines(log, "[Sound::GetSoundId] could not find sound \"x\""), 2u);
	EXPECT_EQ(CountLines(log, "[LoadSoundBuffer] unable to open audio file \"x\""), 1u);

	EXPECT_EQ(sound->GetSoundId("x.flac"), 0);
	EXPECT_EQ(sound->GetSoundId("x.flac"), 0);
	EXPECT_EQ(CountLines(log, "[LoadSoundBuffer] unknown audio format \"flac\""), 1u) << "never retried";
	EXPECT_EQ(CountLines(log, "[LoadSoundBuffer] failed to load file \"x.flac\""), 1u);
}

TEST_F(SoundTest, DefinitionsNameItemsInLowerCaseByTheirFirstWord)
{
	ASSERT_TRUE(StartSound());
	WriteFile("sounds/boom.wav", ShortMonoWav());
	WriteFile("sounds/click.wav", ShortMonoWav());
	CLogCapture log;
	// Each entry covers one rule: Boom the lower-casing and the clamp, "Two Words" the cut to the
	// first word and the preload key, nofile the required file, and default the template for files
	// without a definition.
	ASSERT_TRUE(LoadDefs(R"(return { SoundItems = {
		Boom = { file = "sounds/boom.wav", gain = 0.5, gainmod = 2.5, maxconcurrent = 0, priority = 7 },
		["Two Words"] = { file = "sounds/click.wav", preload = false },
		nofile = { gain = 2 },
		default = { gain = 0.25, file = "ignored.wav" },
	} })"));
	EXPECT_NE(log.AllText().find("[LoadSoundDefsImpl] sound nofile is missing file tag (ignoring)"), std::string::npos);
	// The 4 is the number of entries in the table, with the ignored nofile included.
	EXPECT_NE(log.AllText().find("[LoadSoundDefsImpl] parsed 4 sounds from "), std::string::npos);

	// Boom has a definition but no item yet, so a definition alone is enough for HasSoundItem.
	EXPECT_TRUE(sound->HasSoundItem("BOOM"));
	EXPECT_FALSE(sound->HasSoundItem("nofile"));

	// The preload key, even false, made the item while parsing, named after its first word.
	EXPECT_TRUE(sound->HasSoundItem("two"));
	const size_t itemsAfterParse = sound->ItemCount();
	// One place belongs to id 0 and the other to the item two; boom is made at its first lookup.
	EXPECT_EQ(itemsAfterParse, 2u);

	const int boom = sound->GetSoundId("boom");
	ASSERT_NE(boom, 0);
	EXPECT_EQ(sound->GetSoundId("boom"), boom);
	EXPECT_EQ(sound->GetSoundId("BOOM"), boom) << "another spelling reuses the item";
	// Three lookups in two spellings added a single item.
	EXPECT_EQ(sound->ItemCount(), itemsAfterParse + 1);

	SoundItem* item = sound->GetSoundItem(boom);
	ASSERT_NE(item, nullptr);
	EXPECT_EQ(item->Name(), "boom");
	EXPECT_FLOAT_EQ(item->gainMod, 1.0f) << "clamped to 1";
	EXPECT_EQ(item->priority, 7);
	// The gain can differ between calls, so many draws test the range. With gain 0.5 and gainMod 1
	// the upper bound is 1.99 * 0.5 = 0.995, and the small extra term absorbs float rounding.
	for (int i = 0; i < 200; ++i) {
		const float g = item->GetGain();
		ASSERT_GE(g, 0.0f);
		ASSERT_LE(g, 1.99f * 0.5f + 1e-6f);
	}

	// A file played by name takes the "default" template.
	WriteFile("sounds/other.wav", ShortMonoWav());
	const int other = sound->GetSoundId("sounds/other.wav");
	ASSERT_NE(other, 0);
	// The template gives its gain but not its file: ignored.wav doesn't exist, yet the sound loads
	// from the path it was asked for.
	EXPECT_FLOAT_EQ(sound->GetSoundItem(other)->gain, 0.25f);

	EXPECT_EQ(sound->GetSoundItem(0), nullptr);
	// Valid ids run from 1 to ItemCount() - 1, and both neighbours of that range give null.
	EXPECT_EQ(sound->GetSoundItem(static_cast<int>(sound->ItemCount())), nullptr);
}

TEST_F(SoundTest, ConcurrentPlaysAreOneMoreThanTheLimit)
{
	const struct {
		const char* maxconcurrent;
		int plays;
	} cases[] = {{"0", 1}, {"16", 17}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.maxconcurrent);
		SoundItem::DefinitionMap def;
		def["name"] = "x";
		def["maxconcurrent"] = c.maxconcurrent;
		// The item is built directly, without StartSound, since counting plays needs no device.
		SoundItem item(1, 0, def);
		int allowed = 0;
		// Nothing reports a play as finished, so the plays add up until one is refused. The bound
		// of 100 ends the loop if the limit doesn't work, and the expectation then fails.
		while (item.PlayNow() && allowed < 100)
			++allowed;
		EXPECT_EQ(allowed, c.plays);
	}
}

TEST_F(SoundTest, ItemsNamingOneFileShareOneBuffer)
{
	ASSERT_TRUE(StartSound());
	WriteFile("sounds/shared.wav", ShortMonoWav());
	ASSERT_TRUE(LoadDefs(R"(return { SoundItems = {
		one = { file = "sounds/shared.wav" }, two = { file = "sounds/shared.wav" } } })"));
	const int one = sound->GetSoundId("one");
	const int two = sound->GetSoundId("two");
	ASSERT_NE(one, 0);
	ASSERT_NE(two, 0);
	EXPECT_NE(one, two);
	EXPECT_EQ(sound->GetSoundItem(one)->GetSoundBufferID(), sound->GetSoundItem(two)->GetSoundBufferID());
	// Two ids, but the samples were handed to OpenAL once. The opening bracket keeps longer
	// function names from matching.
	EXPECT_EQ(al.CountCalls("alBufferData("), 1u);
}

TEST_F(SoundTest, BrokenDefinitionFilesAreRefused)
{
	ASSERT_TRUE(StartSound());
	CLogCapture log;
	EXPECT_FALSE(LoadDefs("return { SoundItems = "));
	EXPECT_NE(log.AllText().find("[LoadSoundDefsImpl] could not load "), std::string::npos);
	// This text is valid Lua without a SoundItems table, so it gets past the first check and fails
	// at the second, with its own message.
	EXPECT_FALSE(LoadDefs("return { Other = {} }"));
	EXPECT_NE(log.AllText().find("[LoadSoundDefsImpl] could not parse SoundItems table in "), std::string::npos);
}

TEST_F(SoundTest, WavHeadersAreChecked)
{
	ASSERT_TRUE(StartSound());
	std::string badRiff = ShortMonoWav();
	badRiff[0] = 'X';
	// Each row breaks one thing. The 96 data bytes divide evenly into 6-byte frames, for three
	// 16-bit channels as for two of 24 bits, so the data size can't be what is refused.
	const struct {
		std::string bytes;
		const char* error;
		const char* why;
	} cases[] = {
	    {ShortMonoWav().substr(0, 40), "invalid header", "shorter than a header"},
	    {badRiff, "invalid header", "no RIFF"},
	    {MakeWav(1, 16, 0, 100), "invalid header", "a rate of 0"},
	    {MakeWav(1, 16, 22050, 100, -1, 3), "invalid format tag", "not PCM"},
	    {MakeWav(3, 16, 22050, 96), "invalid number of channels (3)", "three channels"},
	    {MakeWav(2, 24, 22050, 96), "invalid number of bits per sample (stereo; 24)", "24 bits"},
	};
	int n = 0;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		// Every row needs its own path, because a path that failed once isn't read again and would
		// log no reason.
		const std::string path = "sounds/bad" + std::to_string(n++) + ".wav";
		WriteFile(path, c.bytes);
		CLogCapture log;
		EXPECT_EQ(sound->GetSoundId(path), 0);
		EXPECT_NE(log.AllText().find("[LoadWAV(" + path + ")] " + c.error), std::string::npos) << log.AllText();
	}
}

TEST_F(SoundTest, AnOverLongWavDataSizeIsCutToWholeFrames)
{
	ASSERT_TRUE(StartSound());
	// A stereo 16-bit frame takes 4 bytes. The claimed 10000 is first cut to the 9999 present and
	// then to 2499 whole frames, 9996 bytes.
	WriteFile("sounds/long.wav", MakeWav(2, 16, 22050, 9999, 10000));
	CLogCapture log;
	const int id = sound->GetSoundId("sounds/long.wav");
	ASSERT_NE(id, 0);
	EXPECT_NE(log.AllText().find("data length 10000 greater than actual data length 9999"), std::string::npos);
	const SoundBuffer& buffer = SoundBuffer::GetById(sound->GetSoundItem(id)->GetSoundBufferID());
	EXPECT_EQ(al.BufferBytes(buffer.GetId()), 9996);
	// The length follows from the bytes kept, not from those claimed: 9996 / 88200 is about 0.113
	// seconds.
	EXPECT_NEAR(buffer.GetLength(), 9996.0 / (22050.0 * 4.0), 1e-6);
}
