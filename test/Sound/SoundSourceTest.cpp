// Sources and channels over the recording OpenAL: where plays sit, how gain
// above 1 widens the reference distance, loop stops, priorities, per-frame
// budgets, replies replacing replies, the music queue.
#include "SoundTestSupport.h"

#include "LuaHosting/LuaParser.h"
#include "System/Misc/TarnelTime.h"

#include <cmath>
#include <limits>

namespace {
// Follows plays from a channel, through the CSoundSource that carries them, into the OpenAL calls
// recorded by the fake. Each test starts the sound first, because the channel globals and the
// sound object are set up there, and most then define items with Item and play them on a channel.
// A play stays pending until sound->Update() runs a tick on the test thread, so the tests choose
// where that tick falls. Results are read back from the fake's source parameters or from the
// counters of the source and channel.
class SoundSourceTest : public CSoundFixture {
protected:
	/// A defined item with the given keys (Lua table fields) over a short mono file.
	int Item(const std::string& name, const std::string& keys)
	{
		// The file has to exist before GetSoundId below, which loads it and returns 0 when it
		// can't.
		WriteFile("sounds/" + name + ".wav", ShortMonoWav());
		// The keys are pasted in as Lua source, so they must be valid comma-separated fields:
		// Item("loud", "gain = 2, rolloff = 1") defines loud = { file = "sounds/loud.wav", gain =
		// 2, rolloff = 1 }.
		LuaParser parser("return { SoundItems = { " + name + " = { file = \"sounds/" + name + ".wav\", " + keys + " } } }",
		                 "r", 0, false);
		// This has to be an EXPECT: googletest's ASSERT macros return without a value and don't
		// compile in a function returning int.
		EXPECT_TRUE(ISound::LoadSoundDefs(&parser));
		return sound->GetSoundId(name);
	}
	/// The source a play went to: the first with that item.
	CSoundSource* Playing(int id)
	{
		// An idle source reports item 0, so the id must not be 0, or an idle source would match
		// instead of null coming back.
		for (size_t i = 0; i < sound->SourceCount(); ++i)
			if (sound->Source(i).GetCurrentItem() == id)
				return &sound->Source(i);
		return nullptr;
	}
};
} // namespace

TEST_F(SoundSourceTest, RelativeAndNonPositionalPlaysSitAtTheListener)
{
	ASSERT_TRUE(StartSound());
	const int positional = Item("pos", "in3d = true");
	const int flat = Item("flat", "in3d = false");
	// This overload takes no position, so even an item with in3d = true has to be placed relative
	// to the listener.
	Channels::General->PlaySample(positional, 1.0f);
	// The position is far off on purpose: in3d = false must discard it, and both plays then pass
	// the same checks below.
	Channels::General->PlaySample(flat, float3(800.0f, 0.0f, 800.0f), 1.0f);
	sound->Update();

	for (const int id : {positional, flat}) {
		SCOPED_TRACE(id);
		CSoundSource* source = Playing(id);
		ASSERT_NE(source, nullptr);
		EXPECT_FLOAT_EQ(al.SourceParam(source->GetId(), AL_SOURCE_RELATIVE), 1.0f);
		// With a rolloff of 0 OpenAL applies no distance attenuation, so these plays keep their
		// loudness wherever the listener goes.
		EXPECT_FLOAT_EQ(al.SourceParam(source->GetId(), AL_ROLLOFF_FACTOR), 0.0f);
		EXPECT_FLOAT_EQ(al.SourceParam(source->GetId(), AL_POSITION, 0), 0.0f);
		// A small offset along negative z, which is straight ahead in OpenAL's axes.
		EXPECT_FLOAT_EQ(al.SourceParam(source->GetId(), AL_POSITION, 2), -0.125f);
		EXPECT_EQ(al.Source(source->GetId()).state, AL_PLAYING);
	}
}

TEST_F(SoundSourceTest, GainAboveOneWidensTheReferenceDistance)
{
	ASSERT_TRUE(StartSound());
	const int id = Item("loud", "gain = 2, rolloff = 1");
	Channels::Battle->PlaySample(id, float3(8.0f, 16.0f, 24.0f), 1.0f);
	sound->Update();
	CSoundSource* source = Playing(id);
	ASSERT_NE(source, nullptr);
	EXPECT_FLOAT_EQ(al.SourceParam(source->GetId(), AL_REFERENCE_DISTANCE), 30.0f);
	EXPECT_FLOAT_EQ(al.SourceParam(source->GetId(), AL_ROLLOFF_FACTOR), 3.0f);
	// OpenAL limits a source's gain to AL_MAX_GAIN, 1 by default, so the item's gain of 2 can't be
	// expressed here and shows up in the reference distance instead.
	EXPECT_FLOAT_EQ(al.SourceParam(source->GetId(), AL_GAIN), 1.0f);
	// The height of 16 world units times 0.125 gives 2.
	EXPECT_FLOAT_EQ(al.SourceParam(source->GetId(), AL_POSITION, 1), 2.0f) << "world units to OpenAL units";
	EXPECT_FLOAT_EQ(al.SourceParam(source->GetId(), AL_SOURCE_RELATIVE), 0.0f);
}

TEST_F(SoundSourceTest, ALoopedItemStopsAfterItsLoopTime)
{
	ASSERT_TRUE(StartSound());
	const int id = Item("loop", "looptime = 20");
	// The play starts inside the update: its loop ends 20 ms after a moment between these two.
	const tarnel_time before = tarnel_time::GetTime();
	Channels::General->PlaySample(id, float3(), 1.0f);
	sound->Update();
	const tarnel_time after = tarnel_time::GetTime();
	CSoundSource* source = Playing(id);
	ASSERT_NE(source, nullptr);
	EXPECT_FLOAT_EQ(al.SourceParam(source->GetId(), AL_LOOPING), 1.0f);

	// OpenAL keeps a looped source playing; only the loop time ends it.
	while (tarnel_time::GetTime() - before < tarnel_time::FromMilliSecs(10)) {
	}
	sound->Update();
	// The clock is read after the update. If fewer than 20 ms have passed since before, the update
	// ran ahead of the earliest possible loop end and the item must still be there. On a slow
	// machine the check is skipped rather than failing.
	if (tarnel_time::GetTime() - before < tarnel_time::FromMilliSecs(20)) {
		EXPECT_EQ(source->GetCurrentItem(), id);
	}
	// The play started no later than after, so its loop ends by after + 20 ms; waiting past 25 ms
	// leaves a margin.
	while (tarnel_time::GetTime() - after <= tarnel_time::FromMilliSecs(25)) {
	}
	sound->Update();
	EXPECT_EQ(source->GetCurrentItem(), 0);
	EXPECT_EQ(Channel(Channels::General).CurrentSourceCount(), 0u) << "the channel heard of the stop";
}

TEST_F(SoundSourceTest, PrioritiesOfIdlePendingAndStreamingSources)
{
	ASSERT_TRUE(StartSound());
	CSoundSource& source = sound->Source(0);
	// The lowest possible value, so an idle source ranks below or level with whatever it is
	// compared to.
	EXPECT_EQ(source.GetCurrentPriority(), std::numeric_limits<int32_t>::min());
	EXPECT_FALSE(source.IsPlaying());

	const int id = Item("p", "priority = 5");
	// The priority is passed as a float and read back as an integer with the fraction cut off: 5.7
	// gives 5, where rounding would give 6.
	source.PlayAsync(Channels::General, id, float3(), float3(), 1.0f, 5.7f, false);
	EXPECT_EQ(source.GetCurrentPriority(), 5);
	EXPECT_TRUE(source.IsPlaying(false)) << "a pending play counts as playing";
	source.Stop();

	WriteFile("music/a.ogg", "not vorbis");
	// No tick runs before the priority is read, so a requested stream already holds the highest
	// priority, and the file's contents don't matter for it.
	sound->Source(1).PlayStream(Channels::BGMusic, "music/a.ogg", 1.0f);
	EXPECT_EQ(sound->Source(1).GetCurrentPriority(), std::numeric_limits<int32_t>::max());
}

TEST_F(SoundSourceTest, AChannelStartsAtMostItsBudgetPerFrame)
{
	ASSERT_TRUE(StartSound(4));
	// The item's own limit lies far above 1001, so the channel's budget is what stops the last
	// play.
	const int id = Item("many", "maxconcurrent = 5000");
	AudioChannel& general = Channel(Channels::General);
	for (int i = 0; i < 1001; ++i)
		general.FindSourceAndPlay(id, float3(), float3(), 1.0f, false);
	// The budget counts plays started, not sources sounding: four sources still give 1000.
	EXPECT_EQ(general.EmitsThisFrame(), 1000u) << "the 1001st play is not counted";

	sound->NewFrame();
	EXPECT_EQ(general.EmitsThisFrame(), 0u);
	EXPECT_EQ(Channel(Channels::BGMusic).EmitsThisFrame(), 0u);
}

TEST_F(SoundSourceTest, UnitRepliesReplaceEqualOrHigherAndDropLower)
{
	ASSERT_TRUE(StartSound(4));
	const int normal = Item("normal", "priority = 1");
	const int other = Item("other", "priority = 1");
	const int low = Item("low", "priority = 0");
	AudioChannel& reply = Channel(Channels::UnitReply);

	reply.PlaySample(normal, float3(), 1.0f);
	sound->Update();
	ASSERT_NE(Playing(normal), nullptr);

	// A reply channel takes one play per frame. Without a new frame the low play would be refused
	// for the budget and would show nothing about priorities.
	sound->NewFrame();
	reply.PlaySample(low, float3(), 1.0f);
	sound->Update();
	EXPECT_NE(Playing(normal), nullptr) << "a lower priority is dropped";
	EXPECT_EQ(Playing(low), nullptr);

	sound->NewFrame();
	reply.PlaySample(other, float3(), 1.0f);
	sound->Update();
	EXPECT_EQ(Playing(normal), nullptr) << "an equal priority replaces";
	EXPECT_NE(Playing(other), nullptr);
	EXPECT_EQ(reply.CurrentSourceCount(), 1u);

	// No tick is needed for the next checks, as the counter moves at the PlaySample call itself.
	sound->NewFrame();
	reply.PlaySample(other, float3(), 1.0f);
	EXPECT_EQ(reply.EmitsThisFrame(), 1u);
	reply.PlaySample(other, float3(), 1.0f);
	EXPECT_EQ(reply.EmitsThisFrame(), 1u) << "one reply per frame";
}

TEST_F(SoundSourceTest, BadPlaysAreRefusedBeforeAnySource)
{
	ASSERT_TRUE(StartSound(2));
	const int id = Item("x", "maxdist = 100");
	AudioChannel& general = Channel(Channels::General);
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	// Each row differs in one field from a plain play of the item at the origin with volume 1, so
	// a refusal can be pinned on that field.
	const struct {
		int id;
		float3 pos;
		float3 velocity;
		float volume;
		const char* why;
	} cases[] = {
	    {0, float3(), float3(), 1.0f, "no item"},
	    {id, float3(), float3(), 0.0f, "volume 0"},
	    {id, float3(), float3(), -1.0f, "negative volume"},
	    {id, float3(), float3(), nan, "volume not a number"},
	    {id, float3(), float3(), inf, "infinite volume"},
	    {id, float3(nan, 0.0f, 0.0f), float3(), 1.0f, "position not a number"},
	    {id, float3(), float3(0.0f, inf, 0.0f), 1.0f, "infinite velocity"},
	    {id, float3(500.0f, 0.0f, 0.0f), float3(), 1.0f, "beyond the item's maximum distance"},
	    {12345, float3(), float3(), 1.0f, "unknown id"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		general.FindSourceAndPlay(c.id, c.pos, c.velocity, c.volume, false);
		// Nothing resets the count between rows, so one accepted play also fails the rows after
		// it.
		EXPECT_EQ(general.CurrentSourceCount(), 0u);
	}
	// Disabling overwrites the volume with 0 and keeps no copy, so whoever enables the channel
	// again must also set its volume.
	general.Enable(false);
	EXPECT_FLOAT_EQ(general.GetVolume(), 0.0f);
	general.Enable(true);
	EXPECT_FLOAT_EQ(general.GetVolume(), 0.0f) << "switching on leaves the volume";
	general.SetVolume(-3.0f);
	EXPECT_FLOAT_EQ(general.GetVolume(), 0.0f);
}

TEST_F(SoundSourceTest, ARefusedPendingPlayLeavesNoSourceCounted)
{
	ASSERT_TRUE(StartSound(4));
	// A limit of 0 still lets one play through, so the second is the one refused.
	const int once = Item("once", "maxconcurrent = 0");
	AudioChannel& general = Channel(Channels::General);
	general.PlaySample(once, float3(), 1.0f);
	general.PlaySample(once, float3(), 1.0f);
	// The item's limit is applied when a source starts the play during the tick, not at the
	// request, so both sources count until then. The channel must let go of the refused one, or
	// its count would stay too high.
	EXPECT_EQ(general.CurrentSourceCount(), 2u);
	sound->Update();
	EXPECT_EQ(general.CurrentSourceCount(), 1u) << "the second play was refused by the item";
}

TEST_F(SoundSourceTest, TheMusicQueueKeepsTenNewestLast)
{
	ASSERT_TRUE(StartSound(2));
	WriteFile("music/first.ogg", "x");
	AudioChannel& music = Channel(Channels::BGMusic);
	music.StreamPlay("music/first.ogg", 1.0f, true);
	ASSERT_NE(music.GetStreamSource(), nullptr) << "without a stream an enqueue plays at once";
	EXPECT_EQ(music.StreamQueueSize(), 0u);

	// These files don't exist, and queueing doesn't mind: a path is stored as given.
	for (int i = 0; i < 12; ++i)
		music.StreamPlay("music/q" + std::to_string(i) + ".ogg", 1.0f, true);
	EXPECT_EQ(music.StreamQueueSize(), 10u);
	// Twelve paths went into ten places and the newest sits last, so a full queue gives up an
	// earlier entry rather than turn the new one away.
	EXPECT_EQ(music.QueuedPath(9), "music/q11.ogg");
	// No tick has run since the first StreamPlay, so no time has been played.
	EXPECT_FLOAT_EQ(music.StreamGetTime(), 0.0f);
}
