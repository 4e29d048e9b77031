// Decoded audio held by one OpenAL buffer, loaded from a WAV, Ogg Vorbis or MP3
// file, and the table of all buffers, one per file path, shared by every item
// that names the path. Index 0 of the table is an empty placeholder. The table
// is filled under soundMutex by the main and sound threads, emptied by
// CSound::Kill once the sound thread has ended. Unsynced.
#pragma once

#include <AL/al.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class SoundBuffer {
public:
	SoundBuffer() = default;
	~SoundBuffer() = default;
	SoundBuffer(SoundBuffer&& other) noexcept { *this = std::move(other); }
	SoundBuffer& operator=(SoundBuffer&& other) noexcept;
	SoundBuffer(const SoundBuffer&) = delete;
	SoundBuffer& operator=(const SoundBuffer&) = delete;

	/// Canonical 44-byte-header PCM WAV; the header may be corrected in `buffer`.
	bool LoadWAV(const std::string& file, std::vector<uint8_t>& buffer);
	bool LoadVorbis(const std::string& file, std::vector<uint8_t>& buffer);
	bool LoadMp3(const std::string& file, std::vector<uint8_t>& buffer);

	/// Deletes the OpenAL buffer when there is one; `id` stays as it was.
	bool Release();
	/// Bytes held by the OpenAL buffer.
	int BufferSize() const;

	const std::string& GetFilename() const { return filename; }
	ALuint GetId() const { return id; }
	int GetChannels() const { return channels; }
	float GetLength() const { return length; }

	/// The index of a path's buffer, 0 when there is none.
	static size_t GetId(const std::string& path);
	/// Bounds-checked: an index out of range throws std::out_of_range.
	static SoundBuffer& GetById(size_t index);
	/// Bytes of every buffer but the placeholder.
	static size_t AllocedSize();
	/// Appends the buffer (moved) and records its path; its index.
	static size_t Insert(SoundBuffer&& buffer);
	/// Sets the table up: room for 256, the placeholder at index 0.
	static void Initialise();
	/// Releases every buffer and empties the table and the path map.
	static void Deinitialise();
	static size_t Count();

private:
	bool AlGenBuffer(const std::string& file, ALenum format, const uint8_t* data, size_t dataSize, int frequency);
	template <typename Decoder> bool LoadDecoded(const char* loader, const std::string& file, Decoder& decoder);

	std::string filename;
	ALuint id = 0;
	int channels = 0;
	float length = 0.0f;
};
