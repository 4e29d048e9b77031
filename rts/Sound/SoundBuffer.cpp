/*
 * Turns the bytes of a sound file into an OpenAL buffer and keeps the finished buffers in a table
 * indexed by number and by path. WAV samples go to OpenAL straight from the file's bytes, while
 * Ogg Vorbis and MP3 share one decoding loop that fills a common scratch buffer first. Each loader
 * ends in AlGenBuffer and then records name, channels and length; Insert moves the object into the
 * table. Initialise has to run before the first Insert, and Deinitialise undoes both. The table
 * and the scratch buffer have no lock of their own.
 */
#include "Sound/SoundBuffer.h"

#include "Sound/ALEntryPoints.h"
#include "System/Sound/ISound.h"
#include "Sound/Mp3Decoder.h"
#include "Sound/OggDecoder.h"

#include <cstring>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace {
// References from GetById lead into this vector and break when Insert grows it past its capacity;
// indices stay valid until Deinitialise.
std::vector<SoundBuffer> buffers;
std::unordered_map<std::string, size_t> bufferMap;
// Shared by the Ogg Vorbis and MP3 loaders; keeps its size between loads.
std::vector<uint8_t> decodeBuffer;

constexpr size_t WavHeaderSize = 44;
constexpr size_t DecodeStartSize = 512 * 1024;

// Builds the value byte by byte, so neither the host's byte order nor alignment matters: 44 AC 00
// 00 (hex) reads as 44100.
uint32_t ReadLE32(const uint8_t* p)
{
	return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t ReadLE16(const uint8_t* p)
{
	return uint16_t(p[0] | (p[1] << 8));
}
void WriteLE32(uint8_t* p, uint32_t v)
{
	for (int i = 0; i < 4; ++i)
		p[i] = uint8_t(v >> (8 * i));
}
} // namespace

// Swapping hands the old OpenAL id to the other object instead of losing it, which matters because
// the destructor frees nothing. A moved-from object ends up with id 0 if the target was freshly
// made.
SoundBuffer& SoundBuffer::operator=(SoundBuffer&& other) noexcept
{
	std::swap(filename, other.filename);
	std::swap(id, other.id);
	std::swap(channels, other.channels);
	std::swap(length, other.length);
	return *this;
}

bool SoundBuffer::LoadWAV(const std::string& file, std::vector<uint8_t>& buffer)
{
	const char* loader = "LoadWAV";
	// The size test comes first: it covers the comparisons here and the fixed-offset reads below,
	// the last of which ends at byte 44.
	if (buffer.size() < WavHeaderSize || std::memcmp(buffer.data(), "RIFF", 4) != 0 ||
	    std::memcmp(buffer.data() + 8, "WAVE", 4) != 0 || std::memcmp(buffer.data() + 12, "fmt", 3) != 0) {
		LOG_SL(LOG_SECTION_SOUND, L_ERROR, "[%s(%s)] invalid header", loader, file.c_str());
		return false;
	}
	uint8_t* header = buffer.data();
	const uint16_t formatTag = ReadLE16(header + 20);
	const uint16_t numChannels = ReadLE16(header + 22);
	const uint32_t sampleRate = ReadLE32(header + 24);
	const uint16_t bitsPerSample = ReadLE16(header + 34);
	uint32_t dataSize = ReadLE32(header + 40);

	// A rate of 0 would divide the length by zero; the header is no usable one.
	if (sampleRate == 0) {
		LOG_SL(LOG_SECTION_SOUND, L_ERROR, "[%s(%s)] invalid header", loader, file.c_str());
		return false;
	}
	if (formatTag != 1) {
		LOG_SL(LOG_SECTION_SOUND, L_ERROR, "[%s(%s)] invalid format tag", loader, file.c_str());
		return false;
	}
	if (numChannels != 1 && numChannels != 2) {
		LOG_SL(LOG_SECTION_SOUND, L_ERROR, "[%s(%s)] invalid number of channels (%d)", loader, file.c_str(),
		       int(numChannels));
		return false;
	}
	if (bitsPerSample != 8 && bitsPerSample != 16) {
		if (numChannels == 1)
			LOG_SL(LOG_SECTION_SOUND, L_ERROR, "[%s(%s)] invalid number of bits per sample (mono; %d)", loader,
			       file.c_str(), int(bitsPerSample));
		else
			LOG_SL(LOG_SECTION_SOUND, L_ERROR, "[%s(%s)] invalid number of bits per sample (stereo; %d)", loader,
			       file.c_str(), int(bitsPerSample));
		return false;
	}

	const size_t actual = buffer.size() - WavHeaderSize;
	if (dataSize > actual) {
		LOG_SL(LOG_SECTION_SOUND, L_ERROR, "[%s(%s)] data length %i greater than actual data length %i", loader,
		       file.c_str(), static_cast<int>(dataSize), static_cast<int>(actual));
		// Cuts the length to whole frames: with 1001 bytes present in 16-bit stereo, a frame is 4
		// bytes and 1000 are kept.
		const size_t frameBytes = size_t(numChannels) * bitsPerSample / 8;
		dataSize = static_cast<uint32_t>((actual / frameBytes) * frameBytes);
		WriteLE32(header + 40, dataSize);
	}

	ALenum format = AL_FORMAT_MONO8;
	if (numChannels == 1)
		format = (bitsPerSample == 8) ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
	else
		format = (bitsPerSample == 8) ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;

	// A failure here is only logged and the load still returns true. With no data AlGenBuffer is
	// not called, so id stays as it was.
	if (dataSize == 0 || !AlGenBuffer(file, format, header + WavHeaderSize, dataSize, static_cast<int>(sampleRate)))
		LOG_SL(LOG_SECTION_SOUND, L_WARNING, "[%s(%s)] failed generating buffer", loader, file.c_str());

	filename = file;
	channels = numChannels;
	// Seconds: 176400 bytes at 44100 Hz in 16-bit stereo give 176400 / (44100 * 2 * 2) = 1.
	length = static_cast<float>(dataSize) / (float(sampleRate) * float(numChannels) * float(bitsPerSample / 8));
	return true;
}

// Works for both decoders through the methods they share. It returns false before touching any
// member, so a failed decode leaves the object as it was.
template <typename Decoder> bool SoundBuffer::LoadDecoded(const char* loader, const std::string& file, Decoder& decoder)
{
	const int numChannels = decoder.GetChannels();
	ALenum format = AL_FORMAT_MONO16;
	if (numChannels == 1) {
		format = AL_FORMAT_MONO16;
	} else if (numChannels == 2) {
		format = AL_FORMAT_STEREO16;
	} else {
		LOG_SL(LOG_SECTION_SOUND, L_ERROR, "[%s(%s)] invalid number of channels (%i)", loader, file.c_str(),
		       numChannels);
		return false;
	}

	constexpr bool isVorbis = std::is_same_v<Decoder, OggDecoder>;
	decodeBuffer.resize(DecodeStartSize);
	size_t pos = 0;
	while (true) {
		// Doubles once more than three quarters are full: past 393216 of the first 524288 bytes it
		// grows to 1048576. This keeps room for each read, as a read into no space could pass for
		// the end of the stream.
		if (4 * pos > 3 * decodeBuffer.size())
			decodeBuffer.resize(decodeBuffer.size() * 2);
		int section = 0;
		const long read = decoder.Read(decodeBuffer.data() + pos, static_cast<int>(decodeBuffer.size() - pos), 0, 2,
		                               1, &section);
		if (read > 0) {
			pos += static_cast<size_t>(read);
			continue;
		}
		// The OV_ codes belong to Vorbis only; for the other decoder any negative result ends the
		// load.
		if constexpr (isVorbis) {
			if (read == OV_EINVAL) {
				LOG_SL(LOG_SECTION_SOUND, L_WARNING, "[%s(%s)] corrupted headers", loader, file.c_str());
				return false;
			}
			if (read == OV_HOLE) {
				LOG_SL(LOG_SECTION_SOUND, L_WARNING, "[%s(%s)] garbage or corrupt page in stream (non-fatal)", loader,
				       file.c_str());
				break;
			}
			if (read == OV_EBADLINK) {
				LOG_SL(LOG_SECTION_SOUND, L_WARNING, "[%s(%s)] corrupted stream", loader, file.c_str());
				return false;
			}
		} else if (read < 0) {
			LOG_SL(LOG_SECTION_SOUND, L_WARNING, "[%s(%s)] corrupt page in stream: %ld", loader, file.c_str(), read);
			return false;
		}
		break;
	}

	if (!AlGenBuffer(file, format, decodeBuffer.data(), pos, static_cast<int>(decoder.GetRate())))
		LOG_SL(LOG_SECTION_SOUND, L_WARNING, "[%s(%s)] failed generating buffer", loader, file.c_str());

	filename = file;
	channels = numChannels;
	length = decoder.GetTotalTime();
	return true;
}

bool SoundBuffer::LoadVorbis(const std::string& file, std::vector<uint8_t>& buffer)
{
	OggDecoder decoder;
	if (!decoder.LoadData(buffer.data(), buffer.size()))
		return false;
	return LoadDecoded("LoadVorbis", file, decoder);
}

bool SoundBuffer::LoadMp3(const std::string& file, std::vector<uint8_t>& buffer)
{
	Mp3Decoder decoder;
	if (!decoder.LoadData(buffer.data(), buffer.size()))
		return false;
	return LoadDecoded("LoadMp3", file, decoder);
}

// Expects an object without a buffer, since id is overwritten. If only the upload fails, id stays
// set and Release can still delete the buffer. OpenAL copies the data, so the caller may reuse its
// memory at once.
bool SoundBuffer::AlGenBuffer(const std::string& file, ALenum format, const uint8_t* data, size_t dataSize,
                              int frequency)
{
	(void)file;
	openAL.alGenBuffers(1, &id);
	if (!CheckError("SoundBuffer::alGenBuffers"))
		return false;
	openAL.alBufferData(id, format, data, static_cast<ALsizei>(dataSize), frequency);
	return CheckError("SoundBuffer::alBufferData");
}

bool SoundBuffer::Release()
{
	// Id 0 means no buffer was made, as with the placeholder.
	if (id == 0)
		return false;
	openAL.alDeleteBuffers(1, &id);
	return true;
}

int SoundBuffer::BufferSize() const
{
	ALint size = 0;
	if (id != 0)
		openAL.alGetBufferi(id, AL_SIZE, &size);
	return size;
}

// An unknown path gives 0, the placeholder's index, so callers can test the result as a yes or no.
size_t SoundBuffer::GetId(const std::string& path)
{
	const auto it = bufferMap.find(path);
	return (it != bufferMap.end()) ? it->second : 0;
}

SoundBuffer& SoundBuffer::GetById(size_t index)
{
	return buffers.at(index);
}

size_t SoundBuffer::AllocedSize()
{
	size_t total = 0;
	for (size_t i = 1; i < buffers.size(); ++i)
		total += static_cast<size_t>(buffers[i].BufferSize());
	return total;
}

size_t SoundBuffer::Insert(SoundBuffer&& buffer)
{
	const size_t index = buffers.size();
	// The path is recorded before the move, which takes the filename out of the argument. A path
	// inserted twice points to the later buffer, while the earlier one stays in the table.
	bufferMap[buffer.filename] = index;
	buffers.emplace_back();
	buffers.back() = std::move(buffer);
	return index;
}

void SoundBuffer::Initialise()
{
	buffers.reserve(256);
	// A repeated call keeps the loaded buffers and adds no second placeholder. Without the
	// placeholder the first real buffer would get index 0 and look missing to GetId.
	if (buffers.empty())
		buffers.emplace_back();
}

void SoundBuffer::Deinitialise()
{
	bufferMap.clear();
	for (SoundBuffer& buffer : buffers)
		buffer.Release();
	// Must follow the releases at once, because Release leaves the deleted ids in the objects.
	buffers.clear();
}

// Includes the placeholder: three loaded sounds give 4.
size_t SoundBuffer::Count()
{
	return buffers.size();
}
