// Records one replay: the messages a client receives (or the server
// broadcasts), each stamped with its game time. One thread at a time uses a
// recorder: a client's through the client link on the main thread. Unsynced.
// For now the records stay in memory: the replay file with its header, setup
// script, statistics and background writer comes with the replay format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CDemoRecorder {
public:
	/// Records nothing; the client link holds one of these when not recording.
	CDemoRecorder() = default;
	/// Starts a replay of the given map; `gameName` is accepted and not used.
	CDemoRecorder(const std::string& mapName, const std::string& gameName, bool serverReplay);

	CDemoRecorder(const CDemoRecorder&) = delete;
	CDemoRecorder& operator=(const CDemoRecorder&) = delete;
	/// Exchanges the recordings: the client link takes over a started replay this way.
	CDemoRecorder& operator=(CDemoRecorder&& other) noexcept;

	/// True while a replay is being recorded; only then does the client link append.
	bool IsRecording() const { return recording; }

	/// Appends one record: the time (f32 seconds), the length (u32) and the message bytes.
	void SaveToDemo(const uint8_t* bytes, uint32_t length, float time);

	/// The records appended so far.
	const std::vector<uint8_t>& GetStream() const { return stream; }

private:
	bool recording = false;
	bool serverReplay = false;
	std::string mapName;
	std::vector<uint8_t> stream;
};
