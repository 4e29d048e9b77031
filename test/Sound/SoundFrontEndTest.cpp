// The front end: the choice between the OpenAL and the silent sound system,
// start, reload, the run-time switch, and the OpenAL error check.
#include "FakeOpenAL.h"
#include "System/Config/ConfigHandler.h"
#include "System/Log/LogCapture.h"
#include "Sound/ALEntryPoints.h"
#include "Sound/AudioChannel.h"
#include "Sound/IAudioChannel.h"
#include "System/Sound/ISound.h"
#include "Sound/Sound.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

namespace {
class SoundFrontEndTest : public ::testing::Test {
protected:
	// Has to run before ISound::Initialize, which takes its choices from the configuration. SDL's
	// audio is turned off first, so the device opens through the recording OpenAL; `text` adds
	// further lines.
	void Settings(const std::string& text)
	{
		settingsPath = dir.Write("settings.cfg", "UseSDLAudio = 0\n" + text);
		ConfigHandler::Instantiate(settingsPath, false);
	}
	~SoundFrontEndTest() override
	{
		// The sound system goes first, while the configuration is still there, and `al` outlives
		// both because members are destroyed after this body.
		ISound::Shutdown(false);
		ConfigHandler::Deallocate();
	}

	// Returns a copy of the five pointers, so a test can keep it and compare it with the channels
	// after a reload.
	static std::array<IAudioChannel*, 5> ChannelObjects()
	{
		return {Channels::BGMusic, Channels::General, Channels::Battle, Channels::UnitReply, Channels::UserInterface};
	}

	CTempDir dir;
	std::string settingsPath;
	CFakeOpenAL al;
};
} // namespace

TEST_F(SoundFrontEndTest, SoundOffGivesTheSilentSystem)
{
	Settings("Sound = 0\n");
	ISound::Initialize(false, false);
	ASSERT_NE(dynamic_cast<NullSound*>(ISound::singleton), nullptr);
	for (IAudioChannel* channel : ChannelObjects())
		EXPECT_NE(dynamic_cast<NullAudioChannel*>(channel), nullptr);

	ISound* sound = ISound::singleton;
	// The silent system counts as ready, yet loading definitions into it still answers false.
	EXPECT_TRUE(sound->CanLoadSoundDefs());
	EXPECT_FALSE(ISound::LoadSoundDefs(nullptr));
	EXPECT_EQ(sound->GetListenerPos(), float3());
	EXPECT_TRUE(sound->Mute());
	EXPECT_TRUE(sound->IsMuted());
	EXPECT_TRUE(sound->GetSoundDevices().empty());
	// With sound off, OpenAL must not be touched at all.
	EXPECT_EQ(al.openDevices, 0);

	CLogCapture log;
	// The direction depends on the system that is running: this same call switches a running
	// OpenAL system off, while from silence it only warns and still returns true.
	EXPECT_TRUE(ISound::ChangeOutput(false));
	EXPECT_NE(log.AllText().find("[ISound::ChangeOutput] re-enabling sound isn't supported yet!"), std::string::npos);
	EXPECT_EQ(dynamic_cast<NullSound*>(ISound::singleton), sound) << "nothing else changes";
}

TEST_F(SoundFrontEndTest, DefinitionsBeforeStartUpAreRefused)
{
	Settings("");
	EXPECT_EQ(ISound::singleton, nullptr);
	EXPECT_FALSE(ISound::LoadSoundDefs(nullptr));
	// The singleton was null above; by now GetInstance must return an object, so callers need no
	// null check.
	EXPECT_NE(ISound::GetInstance(), nullptr) << "callers still meet a silent system";
	EXPECT_NE(Channels::General, nullptr);
}

TEST_F(SoundFrontEndTest, ForcedNullLeavesTheSettingAlone)
{
	Settings("");
	// The second argument forces the silent system, whatever the `Sound` setting says.
	ISound::Initialize(false, true);
	EXPECT_NE(dynamic_cast<NullSound*>(ISound::singleton), nullptr);
	// The settings text names no `Sound`, so this reads the default, which must stay true.
	EXPECT_TRUE(configHandler->Get<bool>("Sound"));
}

TEST_F(SoundFrontEndTest, OpenALStartsReloadsAndSwitchesOff)
{
	Settings("");
	ISound::Initialize(false, false);
	auto* sound = dynamic_cast<CSound*>(ISound::singleton);
	ASSERT_NE(sound, nullptr);
	EXPECT_TRUE(sound->CanLoadSoundDefs()) << "Initialize waits for the sound thread";
	EXPECT_GT(sound->SourceCount(), 0u);
	const std::array<IAudioChannel*, 5> before = ChannelObjects();
	for (IAudioChannel* channel : before)
		EXPECT_NE(dynamic_cast<AudioChannel*>(channel), nullptr);
	// Gives the old channel a stream request that the reload must not carry over; no such file is
	// written here.
	Channels::BGMusic->StreamPlay("music/a.ogg", 1.0f, false);

	// True marks a reload, and the Initialize that follows must be told the same.
	ISound::Shutdown(true);
	EXPECT_EQ(ISound::singleton, sound) << "a reload keeps the sound object";
	ISound::Initialize(true, false);
	EXPECT_EQ(ISound::singleton, sound);
	EXPECT_TRUE(sound->CanLoadSoundDefs());
	EXPECT_EQ(ChannelObjects(), before) << "new channels in the same slots";
	// Equal addresses alone cannot show that the channels were rebuilt; the missing stream source
	// does.
	EXPECT_EQ(static_cast<AudioChannel*>(Channels::BGMusic)->GetStreamSource(), nullptr) << "and nothing of the old ones";

	EXPECT_TRUE(ISound::ChangeOutput(false));
	EXPECT_NE(dynamic_cast<NullSound*>(ISound::singleton), nullptr);
	// A switch at run time is stored, unlike a forced silent start or a device that fails to open,
	// which both leave the setting true.
	EXPECT_FALSE(configHandler->Get<bool>("Sound"));
	EXPECT_NE(ReadFileText(settingsPath).find("Sound = 0"), std::string::npos) << "written to the settings file";
}

TEST_F(SoundFrontEndTest, ADeviceThatDoesNotOpenFallsBackToSilence)
{
	Settings("");
	// Set before Initialize, since the device is opened during it.
	al.deviceOpens = false;
	ISound::Initialize(false, false);
	EXPECT_NE(dynamic_cast<NullSound*>(ISound::singleton), nullptr);
	EXPECT_NE(dynamic_cast<NullAudioChannel*>(Channels::General), nullptr);
	EXPECT_TRUE(configHandler->Get<bool>("Sound")) << "the next start tries OpenAL again";
}

namespace {
/// Notes when the front end gives up waiting for the sound thread.
class CGiveUpWatch final : public CLogCapture {
public:
	void RecordLogMessage(int level, const std::string& section, const std::string& text) override
	{
		// The message is recorded before the flag is raised, so whoever sees the flag can count on
		// the record being there.
		CLogCapture::RecordLogMessage(level, section, text);
		if (text.find("sound-thread not ready after") != std::string::npos)
			givenUp = true;
	}
	// Atomic because the front end's thread sets it through the log while the sound thread polls
	// it.
	std::atomic<bool> givenUp{false};
};
} // namespace

TEST_F(SoundFrontEndTest, ASoundThreadThatNeverGetsReadyIsGivenUpAfterTheBound)
{
	Settings("");
	CGiveUpWatch log;
	// The device opens only once the front end has given up on it; the wait is bounded so
	// that a front end waiting for ever fails the test instead of hanging it.
	al.beforeOpenDevice = [&log] {
		// This runs on the sound thread, just before the device opens, and holds it there until
		// the front end has logged that it gave up.
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		while (!log.givenUp.load() && std::chrono::steady_clock::now() < deadline)
			std::this_thread::yield();
	};
	// The wait of 200 ms is far below the 20 s bound of the hook, so normally it is the flag and
	// not the deadline that releases the sound thread.
	ISound::InitializeWithin(false, false, 200);
	EXPECT_TRUE(log.givenUp.load());
	bool logged = false;
	for (const SCapturedRecord& r : log.Records()) {
		// Level and text must match in one and the same record; the result is carried along so
		// that later records cannot undo it.
		logged = logged || (r.level == L_ERROR && r.text.find("[ISound::Initialize] sound-thread not ready after 200ms, "
		                                                      "switching to null sound") != std::string::npos);
	}
	EXPECT_TRUE(logged) << log.AllText();
	EXPECT_NE(dynamic_cast<NullSound*>(ISound::singleton), nullptr);
	EXPECT_NE(dynamic_cast<NullAudioChannel*>(Channels::General), nullptr);
	EXPECT_TRUE(configHandler->Get<bool>("Sound")) << "the next start tries OpenAL again";
	// The hook refers to `log`, a local that is gone before the fixture's `al`, so it must not
	// stay installed.
	al.beforeOpenDevice = nullptr;
}

TEST_F(SoundFrontEndTest, CheckErrorNamesThePendingError)
{
	Settings("");
	CLogCapture log;
	// No sound system is started here: CheckError reads the error straight from the recording
	// OpenAL. With none pending it returns true and logs nothing.
	EXPECT_TRUE(CheckError("msg"));
	EXPECT_TRUE(log.Texts().empty());

	// The number in brackets is the code in decimal: 0x1234 is 4660. A code without a name of its
	// own is still reported by its number.
	const struct {
		ALenum error;
		const char* text;
	} cases[] = {
	    {AL_INVALID_OPERATION, "msg: AL_INVALID_OPERATION (40964)"},
	    {AL_INVALID_NAME, "msg: AL_INVALID_NAME (40961)"},
	    {0x1234, "msg: Unknown error (4660)"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.text);
		al.RaiseError(c.error);
		EXPECT_FALSE(CheckError("msg"));
		// The log is not emptied between cases, but each expected text is different, so an earlier
		// case cannot satisfy a later one.
		EXPECT_NE(log.AllText().find(c.text), std::string::npos);
		EXPECT_TRUE(CheckError("msg")) << "reading clears the error";
	}
}
