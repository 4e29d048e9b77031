// Shared set-up of the sound system's tests: a temporary data directory (the
// VFS's raw files), a settings file, the recording OpenAL in the entry-point
// table, and a CSound driven step by step on the test thread (its thread's
// steps called directly) with five AudioChannels in the channel globals.
// Sound files are made here in memory: WAV headers with silent samples.
#pragma once

#include "FakeOpenAL.h"
#include "System/Config/ConfigHandler.h"
#include "System/FileSystem/ScopedDataDirs.h"
#include "Sound/AudioChannel.h"
#include "Sound/IAudioChannel.h"
#include "Sound/Sound.h"
#include "Sound/SoundBuffer.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

/// A canonical 44-byte-header PCM WAV; `claimedBytes` < 0 claims the real size.
inline std::string MakeWav(int channels, int bits, uint32_t rate, size_t dataBytes, long claimedBytes = -1,
                           uint16_t formatTag = 1)
{
	std::string wav(44 + dataBytes, '\0');
	auto put32 = [&](size_t at, uint32_t v) {
		for (int i = 0; i < 4; ++i)
			wav[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
	};
	auto put16 = [&](size_t at, uint16_t v) {
		wav[at] = static_cast<char>(v & 0xFF);
		wav[at + 1] = static_cast<char>(v >> 8);
	};
	wav.replace(0, 4, "RIFF");
	put32(4, static_cast<uint32_t>(36 + dataBytes));
	wav.replace(8, 4, "WAVE");
	wav.replace(12, 4, "fmt ");
	put32(16, 16);
	put16(20, formatTag);
	put16(22, static_cast<uint16_t>(channels));
	put32(24, rate);
	put32(28, rate * static_cast<uint32_t>(channels * bits / 8));
	put16(32, static_cast<uint16_t>(channels * bits / 8));
	put16(34, static_cast<uint16_t>(bits));
	wav.replace(36, 4, "data");
	put32(40, static_cast<uint32_t>((claimedBytes < 0) ? static_cast<long>(dataBytes) : claimedBytes));
	return wav;
}

/// A tenth of a second of 16-bit mono at 22050 Hz.
inline std::string ShortMonoWav()
{
	return MakeWav(1, 16, 22050, 4410);
}

class CSoundFixture : public ::testing::Test {
protected:
	explicit CSoundFixture(const std::string& settings = "")
	{
		ConfigHandler::Instantiate(configDir.Write("settings.cfg", "UseSDLAudio = 0\n" + settings), false);
	}
	~CSoundFixture() override
	{
		StopSound();
		ConfigHandler::Deallocate();
	}

	/// Builds the channels and the sound object and runs the sound thread's start on
	/// this thread; false when no device opened.
	bool StartSound(int maxSounds = 8)
	{
		globals = {&Channels::BGMusic, &Channels::General, &Channels::Battle, &Channels::UnitReply,
		           &Channels::UserInterface};
		for (size_t i = 0; i < globals.size(); ++i) {
			channels[i] = std::make_unique<AudioChannel>();
			*globals[i] = channels[i].get();
		}
		sound = std::make_unique<CSound>();
		ISound::SetInstance(sound.get());
		sound->ResetState();
		return sound->InitThread(maxSounds);
	}
	void StopSound()
	{
		if (sound == nullptr)
			return;
		sound->TeardownThread();
		sound->Kill();
		ISound::SetInstance(nullptr);
		sound.reset();
		for (size_t i = 0; i < globals.size(); ++i) {
			*globals[i] = &Channels::Silent();
			channels[i].reset();
		}
	}
	/// Writes a file below the data directory, where the sound system's VFS modes find it.
	void WriteFile(const std::string& path, const std::string& bytes) { dataDirs.Write(0, path, bytes); }

	AudioChannel& Channel(IAudioChannel* global) { return *static_cast<AudioChannel*>(global); }

	CScopedDataDirs dataDirs{1};
	CTempDir configDir;
	CFakeOpenAL al;
	std::unique_ptr<CSound> sound;
	std::array<std::unique_ptr<AudioChannel>, 5> channels;
	std::array<IAudioChannel**, 5> globals{};
};
