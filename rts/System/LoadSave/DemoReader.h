// Reads a recorded replay back so that the game server can serve it to its
// clients. Playback is not built yet: nothing creates a reader, so the
// server's replay branches stay idle. Unsynced.
#pragma once

class CDemoReader {
public:
	virtual ~CDemoReader() = default;
};
