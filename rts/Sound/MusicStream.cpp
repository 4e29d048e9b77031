/*
 * Streams a music file by loading its compressed bytes whole and decoding them in pieces into two
 * OpenAL buffers queued on the caller's source. Play picks the decoder, fills the first buffers
 * and starts the source; each Update then refills the buffers the source has finished with. When
 * the source no longer plays, the buffers are released and the source id becomes 0, while the
 * stream counts as stopped only after Stop. A failed load or start also zeroes the source id and
 * leaves the stream stopped.
 */
#include "Sound/MusicStream.h"

#include "Sound/ALEntryPoints.h"
#include "System/Sound/ISound.h"

namespace {
// Bytes of PCM per buffer: 524288, about 3 seconds of 16-bit stereo at 44100 Hz (176400 bytes a
// second).
constexpr size_t DecodeBufferSize = 512 * 1024;
}

MusicStream::~MusicStream()
{
	if (!stopped)
		Stop();
	fileHandler.reset();
}

long MusicStream::ReadDecoder(uint8_t* dst, int length)
{
	int section = 0;
	// The constants ask libvorbisfile for little-endian, 2-byte, signed samples, matching the
	// 16-bit OpenAL formats; Mp3Decoder ignores them. The cast gives both visits one return type,
	// which std::visit requires.
	return std::visit([&](auto& d) { return static_cast<long>(d.Read(dst, length, 0, 2, 1, &section)); }, decoder);
}

int MusicStream::DecoderChannels() const
{
	return std::visit([](const auto& d) { return d.GetChannels(); }, decoder);
}

long MusicStream::DecoderRate() const
{
	return std::visit([](const auto& d) { return static_cast<long>(d.GetRate()); }, decoder);
}

void MusicStream::Play(const std::string& path, float /*volume*/, ALuint alSource)
{
	if (!stopped)
		return;

	fileHandler = std::make_unique<CFileHandler>(path, "rMmeb");
	if (!fileHandler->FileExists()) {
		LOG_SL(LOG_SECTION_SOUND, L_ERROR, "[MusicStream::Play] File doesn't exist: %s", path.c_str());
		return;
	}
	source = alSource;

	// The decoders are built in place because Mp3Decoder can be neither copied nor moved.
	// Emplacing also destroys the previous decoder before fileBytes, which it reads from, is
	// overwritten.
	if (fileHandler->GetFileExt() == "mp3")
		decoder.emplace<Mp3Decoder>();
	else
		decoder.emplace<OggDecoder>();

	fileBytes.resize(static_cast<size_t>(fileHandler->FileSize()));
	// Shrunk to the count actually read, so the decoder sees no unfilled tail. fileBytes must not
	// be resized after LoadData, as the decoder keeps a pointer into it.
	if (!fileBytes.empty())
		fileBytes.resize(static_cast<size_t>(fileHandler->Read(fileBytes.data(), fileHandler->FileSize())));

	const bool loaded =
	    std::visit([&](auto& d) { return d.LoadData(fileBytes.data(), fileBytes.size()); }, decoder);
	if (!loaded) {
		LOG_SL(LOG_SECTION_SOUND, L_ERROR, "[MusicStream::Play] Could not load file: %s", path.c_str());
		source = 0;
		return;
	}

	format = (DecoderChannels() == 1) ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
	totalTime = std::visit([](auto& d) { return d.GetTotalTime(); }, decoder);

	openAL.alGenBuffers(2, buffers.data());
	CheckError("[MusicStream::Play][1]");

	if (StartPlaying()) {
		stopped = false;
	} else {
		LOG_SL(LOG_SECTION_SOUND, L_ERROR, "[MusicStream::Play] Failed to decode: %s", path.c_str());
		ReleaseBuffers();
	}
	CheckError("[MusicStream::Play][2]");
}

bool MusicStream::StartPlaying()
{
	playTime = tarnel_time();
	lastTick = tarnel_time::GetTime();

	if (!DecodeStream(buffers[0]))
		return false;
	// A track that fits into the first buffer leaves nothing for the second, so just one is
	// queued. The other stays unattached until ReleaseBuffers deletes both.
	const ALsizei queued = DecodeStream(buffers[1]) ? 2 : 1;
	openAL.alSourceQueueBuffers(source, queued, buffers.data());
	if (!CheckError("[MusicStream::StartPlaying][1]"))
		return false;

	openAL.alSourcePlay(source);
	return CheckError("[MusicStream::StartPlaying][2]");
}

bool MusicStream::DecodeStream(ALuint buffer)
{
	pcmDecodeBuffer.resize(DecodeBufferSize);
	size_t filled = 0;
	int failures = 0;
	while (filled < pcmDecodeBuffer.size()) {
		// One read may return far less than asked, hence the loop. Negative results come from the
		// Ogg decoder alone, and a successful read resets the failure count.
		const long read = ReadDecoder(pcmDecodeBuffer.data() + filled, static_cast<int>(pcmDecodeBuffer.size() - filled));
		if (read > 0) {
			filled += static_cast<size_t>(read);
			failures = 0;
			continue;
		}
		if (read == 0)
			break;
		LOG_SL(LOG_SECTION_SOUND, L_WARNING, "Error reading Ogg stream (%s)",
		       OggDecoder::ErrorString(static_cast<int>(read)).c_str());
		// A stream whose reads keep failing would hold the sound thread here for ever.
		if (++failures >= MaxReadFailures)
			break;
	}
	if (filled == 0)
		return false;

	// OpenAL copies the samples, so both buffers can share pcmDecodeBuffer. The last piece of a
	// track may be shorter than the rest.
	openAL.alBufferData(buffer, format, pcmDecodeBuffer.data(), static_cast<ALsizei>(filled),
	                    static_cast<ALsizei>(DecoderRate()));
	return CheckError("[MusicStream::DecodeStream]");
}

bool MusicStream::UpdateBuffers()
{
	ALint processed = 0;
	openAL.alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);

	bool active = true;
	for (ALint i = 0; i < processed; ++i) {
		ALuint buffer = 0;
		openAL.alSourceUnqueueBuffers(source, 1, &buffer);
		CheckError("[MusicStream::UpdateBuffers][1]");
		active = DecodeStream(buffer);
		// A buffer with no data left is not queued again, so the source runs dry and stops, which
		// Update takes as the end.
		if (active) {
			openAL.alSourceQueueBuffers(source, 1, &buffer);
			CheckError("[MusicStream::UpdateBuffers][2]");
		}
	}
	if (!active)
		return false;
	return CheckError("[MusicStream::UpdateBuffers][3]");
}

void MusicStream::Update()
{
	if (stopped)
		return;
	const tarnel_time now = tarnel_time::GetTime();
	// This comes before the IsPlaying test, since a paused source is not AL_PLAYING and would lose
	// its buffers. Moving lastTick along keeps the pause out of playTime: 10 seconds played, 60
	// paused and 5 played give 15.
	if (paused) {
		lastTick = now;
		return;
	}

	UpdateBuffers();
	if (!IsPlaying())
		ReleaseBuffers();

	playTime = playTime + (now - lastTick);
	lastTick = now;
}

bool MusicStream::TogglePause()
{
	if (!stopped)
		paused = !paused;
	return paused;
}

bool MusicStream::IsPlaying()
{
	if (source == 0)
		return false;
	ALint state = 0;
	openAL.alGetSourcei(source, AL_SOURCE_STATE, &state);
	return state == AL_PLAYING;
}

void MusicStream::EmptyBuffers()
{
	ALint queued = 0;
	openAL.alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
	CheckError("[MusicStream::EmptyBuffers][1]");
	while (queued-- > 0) {
		ALuint buffer = 0;
		openAL.alSourceUnqueueBuffers(source, 1, &buffer);
		CheckError("[MusicStream::EmptyBuffers][2]");
	}
}

void MusicStream::ReleaseBuffers()
{
	if (source == 0)
		return;
	// OpenAL refuses to delete a buffer still attached to a source, so the queue is detached
	// first.
	openAL.alSourcei(source, AL_BUFFER, AL_NONE);
	CheckError("[MusicStream::ReleaseBuffers][1]");
	openAL.alDeleteBuffers(2, buffers.data());
	CheckError("[MusicStream::ReleaseBuffers][2]");
	buffers = {0, 0};
	source = 0;
}

void MusicStream::Stop()
{
	if (stopped)
		return;
	ReleaseBuffers();
	totalTime = 0.0f;
	playTime = tarnel_time();
	format = 0;
	lastTick = tarnel_time::GetTime();
	stopped = true;
	paused = false;
}
