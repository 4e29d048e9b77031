#include "System/LoadSave/DemoRecorder.h"

#include <cstring>
#include <utility>

CDemoRecorder::CDemoRecorder(const std::string& mapName_, const std::string&, bool serverReplay_)
    : recording(true), serverReplay(serverReplay_), mapName(mapName_)
{
}

CDemoRecorder& CDemoRecorder::operator=(CDemoRecorder&& other) noexcept
{
	std::swap(recording, other.recording);
	std::swap(serverReplay, other.serverReplay);
	std::swap(mapName, other.mapName);
	std::swap(stream, other.stream);
	return *this;
}

void CDemoRecorder::SaveToDemo(const uint8_t* bytes, uint32_t length, float time)
{
	uint8_t head[8];
	std::memcpy(head, &time, 4);
	std::memcpy(head + 4, &length, 4);
	stream.insert(stream.end(), head, head + 8);
	stream.insert(stream.end(), bytes, bytes + length);
}
