// The sound system's hot paths, each beside the plain work it must stay close
// to: the loopback device rendering SDL's 4096-frame buffer with 32 positional
// sources playing (without and with reverb) beside the same render asked of the
// library directly (the figure: nearly all of the time is the library's mixing
// and its output limiter, which no code of ours can shorten) and beside a float
// loop mixing 32 mono streams into stereo with gains, the scale of the library's
// work; the sound thread's tick over 128 playing
// sources beside 128 bare state queries; and a minute of Ogg Vorbis decoded
// from memory by OggDecoder beside libvorbisfile reading the file itself.
// OpenAL is the real library, rendering into memory: SDL's dummy driver gives
// the loopback device its format, and its playback stays paused so that only
// the benchmark renders. Main thread only.
#include "BenchSmoke.h"
#include "EncodedSound.h"
#include "SoundTestSupport.h"

#include "System/Config/ConfigHandler.h"
#include "System/FileSystem/ScopedDataDirs.h"
#include "Sound/ALEntryPoints.h"
#include "Sound/AudioChannel.h"
#include "Sound/OggDecoder.h"
#include "Sound/Sound.h"
#include "TestTempDir.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {
constexpr int MixFrames = 4096;
constexpr int MixStreams = 32;

/// A second of 16-bit mono noise-like tone at 44100 Hz, different for each seed.
std::string ToneWav(int seed)
{
	const int rate = 44100;
	std::string wav = MakeWav(1, 16, rate, size_t(rate) * 2);
	for (int i = 0; i < rate; ++i) {
		const double t = double(i) / rate;
		const auto v = static_cast<int16_t>(9000.0 * std::sin(2.0 * 3.14159265 * (220.0 + 37.0 * seed) * t) +
		                                    3000.0 * std::sin(2.0 * 3.14159265 * 1999.0 * t));
		wav[44 + 2 * size_t(i)] = static_cast<char>(v & 0xFF);
		wav[44 + 2 * size_t(i) + 1] = static_cast<char>((v >> 8) & 0xFF);
	}
	return wav;
}

/// The OpenAL sound system on its loopback device, with the sound thread's steps run here.
class CBenchSound {
public:
	explicit CBenchSound(bool efx, int maxSounds)
	{
		setenv("SDL_AUDIODRIVER", "dummy", 1);
		ConfigHandler::Instantiate(
		    configDir.Write("settings.cfg", std::string("UseSDLAudio = 1\nsnd_volmaster = 100\n") +
		                                        "UseEFX = " + (efx ? "1" : "0") + "\n"),
		    false);
		for (int i = 0; i < 8; ++i)
			dataDirs.Write(0, "sounds/tone" + std::to_string(i) + ".wav", ToneWav(i));
		globals = {&Channels::BGMusic, &Channels::General, &Channels::Battle, &Channels::UnitReply,
		           &Channels::UserInterface};
		for (size_t i = 0; i < globals.size(); ++i) {
			channels[i] = std::make_unique<AudioChannel>();
			*globals[i] = channels[i].get();
		}
		sound = std::make_unique<CSound>();
		ISound::SetInstance(sound.get());
		sound->ResetState();
		ready = sound->InitThread(maxSounds) && sound->GetSDLDeviceID() > 0;
		if (ready)
			SDL_PauseAudioDevice(static_cast<SDL_AudioDeviceID>(sound->GetSDLDeviceID()), 1);
	}
	~CBenchSound()
	{
		sound->TeardownThread();
		sound->Kill();
		ISound::SetInstance(nullptr);
		sound.reset();
		for (size_t i = 0; i < globals.size(); ++i) {
			*globals[i] = &Channels::Silent();
			channels[i].reset();
		}
		ConfigHandler::Deallocate();
	}
	CBenchSound(const CBenchSound&) = delete;
	CBenchSound& operator=(const CBenchSound&) = delete;

	/// Starts `count` looping sounds on the general channel, in a ring around the listener,
	/// and runs the tick that performs them; the number playing afterwards.
	size_t PlayLooping(int count)
	{
		const std::scoped_lock lock(soundMutex);
		std::vector<int> ids;
		for (int i = 0; i < 8; ++i) {
			const std::string name = "loop" + std::to_string(i);
			ids.push_back(sound->MakeItemFromDef({{"name", name},
			                                      {"file", "sounds/tone" + std::to_string(i) + ".wav"},
			                                      {"looptime", "100000000"},
			                                      {"maxconcurrent", "1024"}}));
		}
		sound->UpdateListener(float3(0.0f, 100.0f, 0.0f), float3(0.0f, 0.0f, 1.0f), float3(0.0f, 1.0f, 0.0f), 0.0f);
		for (int i = 0; i < count; ++i) {
			const float angle = 6.2831853f * float(i) / float(count);
			const float3 pos(std::cos(angle) * (100.0f + 10.0f * float(i)), 20.0f,
			                 std::sin(angle) * (100.0f + 10.0f * float(i)));
			Channels::General->PlaySample(ids[size_t(i) % ids.size()], pos, float3(), 1.0f);
		}
		sound->Update();
		size_t playing = 0;
		for (size_t i = 0; i < sound->SourceCount(); ++i)
			playing += sound->Source(i).IsPlaying(true) ? 1 : 0;
		return playing;
	}

	CTempDir configDir;
	CScopedDataDirs dataDirs{1};
	std::unique_ptr<CSound> sound;
	std::array<std::unique_ptr<AudioChannel>, 5> channels;
	std::array<IAudioChannel**, 5> globals{};
	bool ready = false;
};

/// SDL's callback, as its audio thread calls it: one 4096-frame buffer from the loopback device.
void BM_LoopbackRender32Sources(benchmark::State& state)
{
	CBenchSound bench(state.range(0) != 0, MixStreams);
	if (!bench.ready) {
		state.SkipWithError("no loopback device");
		return;
	}
	if (bench.PlayLooping(MixStreams) != size_t(MixStreams)) {
		state.SkipWithError("the sources did not start");
		return;
	}
	const int frameBytes = bench.sound->GetFrameSize();
	std::vector<uint8_t> stream(size_t(MixFrames) * size_t(frameBytes));
	for (auto _ : state) {
		CSound::RenderSDLSamples(bench.sound.get(), stream.data(), static_cast<int>(stream.size()));
		benchmark::DoNotOptimize(stream.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * MixFrames);
	state.counters["frame_bytes"] = frameBytes;
}
// 0: reverb off, 1: reverb on.
BENCHMARK(BM_LoopbackRender32Sources)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

/// The floor: the same buffer from the same device, the library's render called directly.
void BM_LoopbackRender32Sources_DirectLibraryCall(benchmark::State& state)
{
	CBenchSound bench(state.range(0) != 0, MixStreams);
	if (!bench.ready) {
		state.SkipWithError("no loopback device");
		return;
	}
	if (bench.PlayLooping(MixStreams) != size_t(MixStreams)) {
		state.SkipWithError("the sources did not start");
		return;
	}
	ALCdevice* device = alcGetContextsDevice(alcGetCurrentContext());
	if (device == nullptr || openAL.alcRenderSamplesSOFT == nullptr) {
		state.SkipWithError("no current loopback device");
		return;
	}
	const int frameBytes = bench.sound->GetFrameSize();
	std::vector<uint8_t> stream(size_t(MixFrames) * size_t(frameBytes));
	for (auto _ : state) {
		openAL.alcRenderSamplesSOFT(device, stream.data(), MixFrames);
		benchmark::DoNotOptimize(stream.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * MixFrames);
}
BENCHMARK(BM_LoopbackRender32Sources_DirectLibraryCall)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

/// The plain mix: 32 mono float streams into interleaved stereo, each with its two gains.
void BM_PlainMix32Streams(benchmark::State& state)
{
	std::vector<std::vector<float>> streams(MixStreams, std::vector<float>(MixFrames));
	std::vector<float> left(MixStreams), right(MixStreams);
	for (int s = 0; s < MixStreams; ++s) {
		for (int f = 0; f < MixFrames; ++f)
			streams[size_t(s)][size_t(f)] = std::sin(0.01f * float(f * (s + 1)));
		left[size_t(s)] = 0.5f + 0.01f * float(s);
		right[size_t(s)] = 0.5f - 0.01f * float(s);
	}
	std::vector<float> out(size_t(MixFrames) * 2);
	for (auto _ : state) {
		std::fill(out.begin(), out.end(), 0.0f);
		for (int s = 0; s < MixStreams; ++s) {
			const float* in = streams[size_t(s)].data();
			const float gl = left[size_t(s)], gr = right[size_t(s)];
			for (int f = 0; f < MixFrames; ++f) {
				out[2 * size_t(f)] += in[f] * gl;
				out[2 * size_t(f) + 1] += in[f] * gr;
			}
		}
		benchmark::DoNotOptimize(out.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * MixFrames);
}
BENCHMARK(BM_PlainMix32Streams)->Unit(benchmark::kMicrosecond);

constexpr int TickSources = 128;

/// One sound-thread tick with 128 sources playing: preloads, sources, error check, listener.
void BM_Tick128PlayingSources(benchmark::State& state)
{
	CBenchSound bench(false, TickSources);
	if (!bench.ready) {
		state.SkipWithError("no loopback device");
		return;
	}
	if (bench.PlayLooping(TickSources) != size_t(TickSources)) {
		state.SkipWithError("the sources did not start");
		return;
	}
	for (auto _ : state)
		bench.sound->Update();
	state.SetItemsProcessed(state.iterations() * TickSources);
}
BENCHMARK(BM_Tick128PlayingSources)->Unit(benchmark::kMicrosecond);

/// The bare queries a tick must make: each of the same 128 playing sources' state.
void BM_Bare128SourceStateQueries(benchmark::State& state)
{
	CBenchSound bench(false, TickSources);
	if (!bench.ready) {
		state.SkipWithError("no loopback device");
		return;
	}
	if (bench.PlayLooping(TickSources) != size_t(TickSources)) {
		state.SkipWithError("the sources did not start");
		return;
	}
	std::vector<ALuint> ids;
	for (size_t i = 0; i < bench.sound->SourceCount(); ++i)
		ids.push_back(bench.sound->Source(i).GetId());
	ids.resize(TickSources);
	for (auto _ : state) {
		ALint playing = 0;
		for (const ALuint id : ids) {
			ALint sourceState = 0;
			alGetSourcei(id, AL_SOURCE_STATE, &sourceState);
			playing += (sourceState == AL_PLAYING) ? 1 : 0;
		}
		benchmark::DoNotOptimize(playing);
	}
	state.SetItemsProcessed(state.iterations() * TickSources);
}
BENCHMARK(BM_Bare128SourceStateQueries)->Unit(benchmark::kMicrosecond);

/// A minute of 44100 Hz stereo Ogg Vorbis (a second in the smoke run), in memory and in a file.
struct SOggPiece {
	SOggPiece() : bytes(EncodeOggSine(tarnel::bench::Size(60.0f, 1.0f), 44100, 2))
	{
		path = dir.Write("piece.ogg", bytes);
	}
	CTempDir dir;
	std::string bytes;
	std::string path;
};

const SOggPiece& OggPiece()
{
	static const SOggPiece piece;
	return piece;
}

/// Decoded in the music stream's block size, 16-bit little-endian signed, to the end.
constexpr int DecodeBlockBytes = 512 * 1024;

void BM_OggDecoderFromMemory(benchmark::State& state)
{
	const SOggPiece& piece = OggPiece();
	std::vector<uint8_t> block(DecodeBlockBytes);
	int64_t decoded = 0;
	for (auto _ : state) {
		OggDecoder decoder;
		if (!decoder.LoadData(reinterpret_cast<const uint8_t*>(piece.bytes.data()), piece.bytes.size())) {
			state.SkipWithError("not an Ogg stream");
			return;
		}
		int section = 0;
		for (long got; (got = decoder.Read(block.data(), DecodeBlockBytes, 0, 2, 1, &section)) > 0;)
			decoded += got;
	}
	state.SetBytesProcessed(decoded);
}
BENCHMARK(BM_OggDecoderFromMemory)->Unit(benchmark::kMillisecond);

void BM_VorbisfileFromFile(benchmark::State& state)
{
	const SOggPiece& piece = OggPiece();
	std::vector<char> block(DecodeBlockBytes);
	int64_t decoded = 0;
	for (auto _ : state) {
		OggVorbis_File file;
		if (ov_fopen(piece.path.c_str(), &file) != 0) {
			state.SkipWithError("libvorbisfile could not open the file");
			return;
		}
		int section = 0;
		for (long got; (got = ov_read(&file, block.data(), DecodeBlockBytes, 0, 2, 1, &section)) > 0;)
			decoded += got;
		ov_clear(&file);
	}
	state.SetBytesProcessed(decoded);
}
BENCHMARK(BM_VorbisfileFromFile)->Unit(benchmark::kMillisecond);
} // namespace
