// The sound system with its threads running: the main thread plays, streams,
// moves the listener, changes settings and reloads while the sound thread
// ticks (over the recording OpenAL); and the whole road through OpenAL's
// loopback device into SDL's disk driver, whose thread pulls the samples.
#include "EncodedSound.h"
#include "FakeOpenAL.h"
#include "SoundTestSupport.h"

#include "System/Config/ConfigHandler.h"
#include "System/FileSystem/ScopedDataDirs.h"
#include "System/FileSystem/ScopedEnvironment.h"
#include "System/Log/LogCapture.h"
#include "Sound/AudioChannel.h"
#include "System/Sound/ISound.h"
#include "Sound/Sound.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {
/// A loud 440 Hz mono tone of `seconds` as 16-bit WAV.
std::string ToneWav(float seconds)
{
	const int rate = 22050;
	const size_t frames = static_cast<size_t>(seconds * rate);
	std::string wav = MakeWav(1, 16, rate, frames * 2);
	for (size_t i = 0; i < frames; ++i) {
		const auto v = static_cast<int16_t>(20000.0 * std::sin(2.0 * 3.14159265 * 440.0 * double(i) / rate));
		wav[44 + 2 * i] = static_cast<char>(v & 0xFF);
		wav[44 + 2 * i + 1] = static_cast<char>((v >> 8) & 0xFF);
	}
	return wav;
}

/// Waits, with a bound, until the file has grown past `size` bytes.
bool WaitForGrowth(const std::string& path, uintmax_t size)
{
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	while (std::chrono::steady_clock::now() < deadline) {
		std::error_code error;
		if (std::filesystem::file_size(path, error) > size && !error)
			return true;
		std::this_thread::yield();
	}
	return false;
}

/// The largest absolute 16-bit sample in [from, to) of the file.
int Peak(const std::string& path, uintmax_t from, uintmax_t to)
{
	std::ifstream in(path, std::ios::binary);
	in.seekg(static_cast<std::streamoff>(from & ~uintmax_t(3)));
	std::vector<char> bytes(static_cast<size_t>(to - from));
	in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
	int peak = 0;
	for (size_t i = 0; i + 1 < static_cast<size_t>(in.gcount()); i += 2) {
		const int16_t v = static_cast<int16_t>((uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8)));
		peak = std::max(peak, std::abs(int(v)));
	}
	return peak;
}
} // namespace

TEST(SoundThreads, MainAndSoundThreadShareTheSystem)
{
	CScopedDataDirs dataDirs(1);
	CTempDir dir;
	CFakeOpenAL al;
	ConfigHandler::Instantiate(dir.Write("settings.cfg", "UseSDLAudio = 0\n"), false);
	dataDirs.Write(0, "sounds/a.wav", ShortMonoWav());
	dataDirs.Write(0, "music/a.ogg", EncodeOggSine(1.0f));

	ISound::Initialize(false, false);
	for (int pass = 0; pass < 2; ++pass) {
		ASSERT_NE(dynamic_cast<CSound*>(ISound::singleton), nullptr);
		ISound* sound = ISound::singleton;
		const int id = sound->GetSoundId("sounds/a.wav");
		ASSERT_NE(id, 0);
		sound->PreloadSoundItem("sounds/a.wav");
		Channels::BGMusic->StreamPlay("music/a.ogg", 1.0f, false);
		for (int i = 0; i < 300; ++i) {
			Channels::General->PlaySample(id, float3(float(i), 0.0f, 0.0f), 1.0f);
			Channels::UnitReply->PlaySample(id, 1.0f);
			sound->UpdateListener(float3(0.0f, float(i), 0.0f), float3(0.0f, 0.0f, 1.0f), float3(0.0f, 1.0f, 0.0f), 0.0f);
			sound->ConfigNotify("snd_volgeneral", std::to_string(i % 200));
			sound->ConfigNotify("snd_volmaster", "70");
			if (i % 50 == 0) {
				sound->NewFrame();
				Channels::BGMusic->StreamPause();
				sound->Mute();
			}
			std::this_thread::yield();
		}
		Channels::BGMusic->StreamStop();
		ISound::Shutdown(true);
		ISound::Initialize(true, false);
	}
	ISound::Shutdown(false);
	EXPECT_EQ(ISound::singleton, nullptr);
	EXPECT_EQ(al.LiveSources(), 0u);
	ConfigHandler::Deallocate();
}

TEST(SoundThreads, ALoopbackThroughSDLIsHeardUntilMuted)
{
	CScopedDataDirs dataDirs(1);
	CTempDir dir;
	const std::string output = dir.Path("out.raw");
	CScopedEnvironment env({"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE", "SDL_DISKAUDIODELAY"});
	setenv("SDL_AUDIODRIVER", "disk", 1);
	setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
	setenv("SDL_DISKAUDIODELAY", "5", 1);
	ConfigHandler::Instantiate(dir.Write("settings.cfg", "UseSDLAudio = 1\nUseEFX = 0\nsnd_volmaster = 100\n"), false);
	dataDirs.Write(0, "sounds/tone.wav", ToneWav(30.0f));
	CLogCapture capture;

	ISound::Initialize(false, false);
	auto* sound = dynamic_cast<CSound*>(ISound::singleton);
	ASSERT_NE(sound, nullptr);
	ASSERT_TRUE(sound->IsLoopbackSupported());
	ASSERT_GT(sound->GetSDLDeviceID(), 0) << "SDL's disk driver opened";
	EXPECT_EQ(sound->GetFrameSize(), 4) << "16-bit stereo";

	const int id = sound->GetSoundId("sounds/tone.wav");
	ASSERT_NE(id, 0);
	ASSERT_TRUE(WaitForGrowth(output, 0));
	Channels::General->PlaySample(id, 1.0f);
	// The play starts at the sound thread's next tick; a second of output later it sounds.
	const uintmax_t started = std::filesystem::file_size(output);
	ASSERT_TRUE(WaitForGrowth(output, started + 44100 * 4));
	EXPECT_GT(Peak(output, started + 22050 * 4, started + 44100 * 4), 2000);

	EXPECT_TRUE(sound->Mute());
	const uintmax_t muted = std::filesystem::file_size(output);
	ASSERT_TRUE(WaitForGrowth(output, muted + 44100 * 4));
	EXPECT_LT(Peak(output, muted + 22050 * 4, muted + 44100 * 4), 16);

	ISound::Shutdown(false);
	// What was heard, told at the end: a match's log says which items played.
	EXPECT_NE(capture.AllText().find("[Sound::Kill] 1 plays of 1 items: sounds/tone.wav=1"), std::string::npos)
	    << capture.AllText();
	ConfigHandler::Deallocate();
}
