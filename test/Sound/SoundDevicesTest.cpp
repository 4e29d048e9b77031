// Device opening over the recording OpenAL: the loopback path's settings, SDL's
// device choice with its disk and dummy drivers, the mono-source limit, the
// device list.
#include "SoundTestSupport.h"

#include "System/FileSystem/ScopedEnvironment.h"
#include "System/Log/LogCapture.h"

#include <cstdlib>

namespace {
class SoundDevicesTest : public CSoundFixture {
protected:
	explicit SoundDevicesTest(const std::string& settings = "") : CSoundFixture(settings)
	{
		// The extension is announced for each test here, so when the plain device opens, the
		// setting is the reason and not a lack of loopback support.
		al.extensions.insert("ALC_SOFT_loopback");
	}
};

class SDLDevicesTest : public SoundDevicesTest {
protected:
	SDLDevicesTest() : SoundDevicesTest("UseSDLAudio = 1\n")
	{
		// `env` is a member and so is built before this body, which means it is in place before
		// the variables change.
		setenv("SDL_AUDIODRIVER", "disk", 1);
		// SDL's disk driver writes the rendered samples to this file, so it is kept in the test's
		// own directory.
		setenv("SDL_DISKAUDIOFILE", configDir.Path("out.raw").c_str(), 1);
	}
	CScopedEnvironment env{"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE"};
};

/// SDL's dummy driver, which knows only its default device, and a configured name it lacks.
class SDLUnknownDeviceTest : public SoundDevicesTest {
protected:
	SDLUnknownDeviceTest() : SoundDevicesTest("UseSDLAudio = 1\nsnd_device = no such device\n")
	{
		// The variable has to be set before a test calls StartSound, because SDL reads it when its
		// audio starts.
		setenv("SDL_AUDIODRIVER", "dummy", 1);
	}
	CScopedEnvironment env{"SDL_AUDIODRIVER"};
};
} // namespace

TEST_F(SoundDevicesTest, WithoutSDLAudioThePlainDeviceOpens)
{
	CLogCapture log;
	ASSERT_TRUE(StartSound());
	// Support and use are separate: loopback is reported as available even though the plain device
	// was opened.
	EXPECT_TRUE(sound->IsLoopbackSupported());
	EXPECT_NE(log.AllText().find("[Sound::OpenLoopbackDevice] UseSDLAudio is NOT set, falling back to openal-soft backends"),
	          std::string::npos);
	EXPECT_EQ(al.openDevices, 1);
	EXPECT_EQ(sound->GetDeviceName(), "Fake Output");
	// -1 means that no SDL device is open; the SDL tests expect an id above 0.
	EXPECT_EQ(sound->GetSDLDeviceID(), -1);
	EXPECT_EQ(sound->GetSoundDevices(), (std::vector<std::string>{"Fake Output"}));
}

// SDL's disk driver takes any device name for its file name, so only the default shows here.
TEST_F(SDLDevicesTest, TheLoopbackRendersIntoSDLsDefaultDevice)
{
	CLogCapture log;
	ASSERT_TRUE(StartSound());
	EXPECT_NE(log.AllText().find("[Sound::OpenSdlDevice] opening default device"), std::string::npos) << log.AllText();
	EXPECT_EQ(sound->GetDeviceName(), "default");
	// The text stops after the rate, so the query counts whatever channel layout and sample type
	// follow it.
	EXPECT_EQ(al.CountCalls("alcIsRenderFormatSupportedSOFT(44100,"), 1u);
	EXPECT_GT(sound->GetSDLDeviceID(), 0);
	// Two channels of two bytes each make 4.
	EXPECT_EQ(sound->GetFrameSize(), 4) << "16-bit stereo";
	EXPECT_EQ(al.openDevices, 0) << "the loopback device, not a plain one";

	// Any id other than the open device's will do; adding 7 makes sure of that.
	sound->DeviceChanged(static_cast<unsigned>(sound->GetSDLDeviceID()) + 7);
	EXPECT_EQ(log.AllText().find("reopening"), std::string::npos) << "another device's event changes nothing";
	sound->DeviceChanged(static_cast<unsigned>(sound->GetSDLDeviceID()));
	EXPECT_NE(log.AllText().find("[Sound::DeviceChanged] Reopened device"), std::string::npos) << log.AllText();
	// The reopened device must keep the same sample layout.
	EXPECT_EQ(sound->GetFrameSize(), 4);
}

TEST_F(SDLUnknownDeviceTest, AnUnknownDeviceNameFallsBackToTheDefault)
{
	CLogCapture log;
	ASSERT_TRUE(StartSound());
	const std::string text = log.AllText();
	const size_t configured = text.find("[Sound::OpenSdlDevice] opening configured device \"no such device\"");
	ASSERT_NE(configured, std::string::npos) << text;
	// The search starts where the configured name was found, so the default must have been tried
	// after it, not before.
	EXPECT_NE(text.find("[Sound::OpenSdlDevice] opening default device", configured), std::string::npos) << text;
	EXPECT_EQ(sound->GetDeviceName(), "default");
	EXPECT_GT(sound->GetSDLDeviceID(), 0);
	EXPECT_EQ(al.openDevices, 0) << "the loopback device, not a plain one";
}

TEST_F(SoundDevicesTest, TheDeviceLimitsTheSources)
{
	// The attributes are pairs of a key and its value, as OpenAL lists them for a device. The
	// expected count is the smaller of the mono limit and the 128 asked for: 255 gives 128, and 32
	// gives 32.
	const struct {
		std::vector<ALCint> attributes;
		size_t sources;
		const char* why;
	} cases[] = {
	    {{ALC_FREQUENCY, 44100, ALC_MONO_SOURCES, 255, ALC_STEREO_SOURCES, 1}, 128, "a limit above MaxSounds"},
	    {{ALC_FREQUENCY, 44100, ALC_MONO_SOURCES, 32, ALC_STEREO_SOURCES, 1}, 32, "a limit below it"},
	    {{ALC_FREQUENCY}, 128, "two values: no attributes read"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		al.attributes = c.attributes;
		ASSERT_TRUE(StartSound(128));
		EXPECT_EQ(sound->SourceCount(), c.sources);
		// The limit is found while the system starts, so each case needs a full stop and a new
		// start.
		StopSound();
	}
	al.attributes = {};
	// No mono limit is reported this time. Generating the sources itself ends at 10 of the 128
	// asked for, and the system goes on with those.
	al.maxSources = 10;
	CLogCapture log;
	ASSERT_TRUE(StartSound(128));
	EXPECT_EQ(sound->SourceCount(), 10u);
	EXPECT_NE(log.AllText().find("[Sound::GenSources] alMaxSounds=128 but numSources=10"), std::string::npos);
}
