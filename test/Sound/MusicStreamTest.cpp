// Music streams and the two decoders over fixtures encoded here: which decoder
// a file gets, short pieces, pauses, the memory reader's seek, whole-file loads.
#include "EncodedSound.h"
#include "SoundTestSupport.h"

#include "System/Log/LogCapture.h"
#include "System/Misc/TarnelTime.h"
#include "Sound/Mp3Decoder.h"
#include "Sound/MusicStream.h"
#include "Sound/OggDecoder.h"

namespace {
class MusicStreamTest : public CSoundFixture {
protected:
	// Dereferences the channel's current source, so a piece must be playing; tests that expect the
	// stream to have ended ask the channel for the pointer instead.
	CSoundSource& StreamSource() { return *Channel(Channels::BGMusic).GetStreamSource(); }
};
} // namespace

TEST_F(MusicStreamTest, TheExtensionPicksTheDecoderInLowerCase)
{
	ASSERT_TRUE(StartSound(2));
	// The same MP3 bytes go under both names, so only the extension can explain the different
	// outcomes.
	const std::string mp3 = EncodeMp3Sine(1.0f);
	WriteFile("music/x.MP3", mp3);
	WriteFile("music/x.mp2", mp3);

	CLogCapture log;
	Channels::BGMusic->StreamPlay("music/x.MP3", 1.0f, false);
	// StreamGetTime gives the length of the piece, not the position in it, so a decoded one-second
	// file reads about 1 at once.
	EXPECT_NEAR(Channels::BGMusic->StreamGetTime(), 1.0f, 0.1f) << log.AllText();
	EXPECT_EQ(log.AllText().find("Could not load"), std::string::npos);

	Channels::BGMusic->StreamPlay("music/x.mp2", 1.0f, false);
	const std::string text = log.AllText();
	// An extension other than MP3's goes to the Ogg decoder, whose complaint about the contents
	// shows which decoder was picked.
	const size_t ogg = text.find("Could not open Ogg stream (reason: Not Vorbis data.)");
	const size_t failed = text.find("[MusicStream::Play] Could not load file: music/x.mp2");
	ASSERT_NE(ogg, std::string::npos) << text;
	ASSERT_NE(failed, std::string::npos);
	// The decoder's reason must come before the stream's own message, which names the file.
	EXPECT_LT(ogg, failed);

	sound->Update();
	EXPECT_EQ(Channel(Channels::BGMusic).GetStreamSource(), nullptr) << "the failed stream ends at the next update";
}

TEST_F(MusicStreamTest, APieceShorterThanABufferStopsWhenPlayed)
{
	ASSERT_TRUE(StartSound(2));
	WriteFile("music/short.ogg", EncodeOggSine(0.5f));
	Channels::BGMusic->StreamPlay("music/short.ogg", 1.0f, false);
	CSoundSource& source = StreamSource();
	// Only one of the stream's two buffers is queued here, so the release check at the end also
	// covers the one that was never filled.
	ASSERT_EQ(al.Source(source.GetId()).queued.size(), 1u) << "one buffer holds all of it";
	EXPECT_EQ(al.Source(source.GetId()).state, AL_PLAYING);

	sound->Update();
	EXPECT_NE(Channel(Channels::BGMusic).GetStreamSource(), nullptr) << "still playing";
	// The test ends the source itself rather than waiting half a second; the stream goes in the
	// updates that follow.
	al.FinishSource(source.GetId());
	sound->Update();
	sound->Update();
	EXPECT_EQ(Channel(Channels::BGMusic).GetStreamSource(), nullptr);
	EXPECT_EQ(al.LiveBuffers(), 0u) << "both stream buffers released";
}

TEST_F(MusicStreamTest, QueuedPiecesFollowOnTheSameSource)
{
	ASSERT_TRUE(StartSound(2));
	WriteFile("music/a.ogg", EncodeOggSine(0.3f));
	WriteFile("music/b.ogg", EncodeOggSine(0.6f));
	AudioChannel& music = Channel(Channels::BGMusic);
	music.StreamPlay("music/a.ogg", 1.0f, false);
	CSoundSource* source = music.GetStreamSource();
	// The last argument queues the piece behind the playing one; with false it would replace it at
	// once.
	music.StreamPlay("music/b.ogg", 1.0f, true);
	EXPECT_EQ(music.StreamQueueSize(), 1u);

	al.FinishSource(source->GetId());
	sound->Update();
	sound->Update();
	EXPECT_EQ(music.GetStreamSource(), source);
	EXPECT_EQ(music.StreamQueueSize(), 0u);
	// The pieces differ in length so that the time tells them apart: 0.6 means b is playing, 0.3
	// means a.
	EXPECT_NEAR(music.StreamGetTime(), 0.6f, 0.05f);

	// Replacing the playing piece keeps the source and the queue.
	music.StreamPlay("music/a.ogg", 1.0f, true);
	// The call before put a third piece in the queue while b played. This one replaces b, so the
	// length drops to 0.3 while the queue still holds 1.
	music.StreamPlay("music/a.ogg", 1.0f, false);
	EXPECT_EQ(music.GetStreamSource(), source);
	EXPECT_EQ(music.StreamQueueSize(), 1u);
	EXPECT_NEAR(music.StreamGetTime(), 0.3f, 0.05f);
}

TEST_F(MusicStreamTest, PausedTimeIsNotPlayTime)
{
	ASSERT_TRUE(StartSound(2));
	WriteFile("music/long.ogg", EncodeOggSine(8.0f));
	Channels::BGMusic->StreamPlay("music/long.ogg", 1.0f, false);
	sound->Update();
	Channels::BGMusic->StreamPause();
	EXPECT_EQ(al.Source(StreamSource().GetId()).state, AL_PAUSED);
	// Taken after the pause, so any later growth can only come from time spent paused.
	const float paused = Channels::BGMusic->StreamGetPlayTime();
	const tarnel_time start = tarnel_time::GetTime();
	// Real time has to pass here, or the exact comparison below would hold even if the pause were
	// counted.
	while (tarnel_time::GetTime() - start < tarnel_time::FromMilliSecs(5)) {
	}
	sound->Update();
	sound->Update();
	EXPECT_EQ(Channels::BGMusic->StreamGetPlayTime(), paused);
	// StreamPause toggles: the first call paused the source, this one resumes it.
	Channels::BGMusic->StreamPause();
	EXPECT_EQ(al.Source(StreamSource().GetId()).state, AL_PLAYING);
}

TEST_F(MusicStreamTest, TheMemoryReaderSeeksWithinItsBytes)
{
	// Each row gives an offset, its origin, the position before the seek and the one after, over 4
	// bytes. Three back from the end is 4 - 3 = 1, and 7 on from 2 would be 9, so it stops at 4.
	// Ten back from the end falls before the first byte and also lands on 4, not on 0.
	const struct {
		ogg_int64_t offset;
		int whence;
		size_t from;
		size_t expected;
	} cases[] = {
	    {-10, SEEK_END, 0, 4}, {-3, SEEK_END, 0, 1}, {2, SEEK_SET, 3, 2}, {9, SEEK_SET, 0, 4}, {1, SEEK_CUR, 2, 3},
	    {7, SEEK_CUR, 2, 4},
	};
	const uint8_t bytes[4] = {};
	for (const auto& c : cases) {
		OggDecoder::SMemStream mem{bytes, c.from, 4};
		// The seek reports success even where the target lies outside the bytes; only the position
		// shows that it was limited.
		EXPECT_EQ(OggDecoder::MemSeek(&mem, c.offset, c.whence), 0);
		EXPECT_EQ(mem.pos, c.expected) << c.offset << " from " << c.whence;
	}
	EXPECT_EQ(OggDecoder::ErrorString(-3), "Unknown Ogg error.");
	EXPECT_EQ(OggDecoder::ErrorString(OV_ENOTVORBIS), "Not Vorbis data.");
}

TEST_F(MusicStreamTest, CompressedFilesLoadAsWholeBuffers)
{
	ASSERT_TRUE(StartSound(2));
	const struct {
		const char* path;
		std::string bytes;
		int channels;
		float slack;
	} cases[] = {
	    {"sounds/a.ogg", EncodeOggSine(0.5f), 1, 0.02f},
	    // the encoder's delay and padding add about a tenth of a second
	    {"sounds/b.mp3", EncodeMp3Sine(0.5f, 22050, 2), 2, 0.15f},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.path);
		WriteFile(c.path, c.bytes);
		const int id = sound->GetSoundId(c.path);
		ASSERT_NE(id, 0);
		// The id leads to a sound item, and the item to the buffer that holds the decoded samples.
		const SoundBuffer& buffer = SoundBuffer::GetById(sound->GetSoundItem(id)->GetSoundBufferID());
		EXPECT_EQ(buffer.GetChannels(), c.channels);
		EXPECT_NEAR(buffer.GetLength(), 0.5f, c.slack);
		EXPECT_GT(al.BufferBytes(buffer.GetId()), 0);
	}
	// An Ogg-named file that holds no Vorbis stream is refused.
	WriteFile("sounds/c.opus", "OggS but not vorbis at all");
	EXPECT_EQ(sound->GetSoundId("sounds/c.opus"), 0);
}

TEST(Mp3Decoder, ReadsWholeFramesAndRefusesNothing)
{
	const std::string mp3 = EncodeMp3Sine(0.25f, 22050, 2);
	Mp3Decoder decoder;
	// Empty input is refused, and the same decoder must still accept real data afterwards.
	EXPECT_FALSE(decoder.LoadData(nullptr, 0));
	ASSERT_TRUE(decoder.LoadData(reinterpret_cast<const uint8_t*>(mp3.data()), mp3.size()));
	EXPECT_EQ(decoder.GetChannels(), 2);
	EXPECT_EQ(decoder.GetRate(), 22050);
	// The size is deliberately no multiple of 4, the bytes in a 16-bit stereo frame: a read may
	// use at most 1000 of them, or it would split a frame.
	uint8_t buffer[1001];
	long total = 0;
	// The starting 1 only lets the loop begin; the first read overwrites it before anything is
	// added to the total. A read of 0 ends the loop.
	for (long n = 1; n > 0; total += n) {
		n = decoder.Read(buffer, sizeof(buffer), 0, 2, 1, nullptr);
		ASSERT_GE(n, 0);
		ASSERT_EQ(n % 4, 0) << "whole stereo frames";
	}
	// Bytes over 4 give frames, and frames over the rate give seconds: a quarter second is about
	// 22050 bytes.
	EXPECT_NEAR(static_cast<double>(total) / 4.0 / 22050.0, 0.25, 0.15) << "with the encoder's delay and padding";
}

// At the sound thread's end every source goes: the music channel, told that its
// piece stopped, starts the queued one on the same source, and that stream too lets
// go of the source before the source is deleted; no OpenAL call names a deleted one.
TEST_F(MusicStreamTest, TheTeardownStopsAQueuedPieceBeforeItsSourceGoes)
{
	ASSERT_TRUE(StartSound(2));
	WriteFile("music/a.ogg", EncodeOggSine(1.0f));
	WriteFile("music/b.ogg", EncodeOggSine(1.0f));
	Channels::BGMusic->StreamPlay("music/a.ogg", 1.0f, false);
	Channels::BGMusic->StreamPlay("music/b.ogg", 1.0f, true);
	// Without a queued piece the teardown would have nothing to start, and the checks below would
	// prove little.
	ASSERT_EQ(Channel(Channels::BGMusic).StreamQueueSize(), 1u);
	CLogCapture log;
	StopSound();
	// The capture began just before StopSound, so only what the teardown logs is searched.
	EXPECT_EQ(log.AllText().find("AL_INVALID_NAME"), std::string::npos) << log.AllText();
	// The counts come from the recording OpenAL, so they also catch a source or buffer that was
	// left behind without any error.
	EXPECT_EQ(al.LiveSources(), 0u);
	EXPECT_EQ(al.LiveBuffers(), 0u) << "both pieces' buffers released";
}
