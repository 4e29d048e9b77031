// The game setup message (NETMSG_GAMEDATA): the start script, compressed once
// and cached, the map and game archive checksums and the random seed; and its
// reading back from a received message. Built by the server, read by clients
// and the replay code. Pack may run on the server thread and the pre-game
// thread for one object at once; everything else belongs to one thread.
// Unsynced.
#pragma once

#include "Net/Transport/RawPacket.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class GameData {
public:
	using Checksum = std::array<uint8_t, 64>;

	/// A received setup text may inflate to at most this many bytes.
	static constexpr size_t MaxSetupTextBytes = size_t(16) << 20;

	GameData() = default;
	explicit GameData(const std::string& setupText) : setupText(setupText) {}
	/// Throws netcode::UnpackPacketException on a short message or a setup
	/// text that does not inflate ("Error decompressing GameData").
	explicit GameData(std::shared_ptr<const netcode::RawPacket> packet);
	GameData(const GameData& other);
	GameData& operator=(const GameData& other);

	/// A new message the caller owns; compresses the setup text on first use.
	/// Throws netcode::PackPacketException when the message would pass 65535 bytes.
	std::unique_ptr<netcode::RawPacket> Pack() const;

	/// Stores the text and drops the cached compressed form.
	void SetSetupText(const std::string& text);
	void SetMapChecksum(const Checksum& checksum) { mapChecksum = checksum; }
	void SetModChecksum(const Checksum& checksum) { modChecksum = checksum; }
	void SetRandomSeed(int32_t seed) { randomSeed = seed; }

	const std::string& GetSetupText() const { return setupText; }
	const Checksum& GetMapChecksum() const { return mapChecksum; }
	const Checksum& GetModChecksum() const { return modChecksum; }
	int32_t GetRandomSeed() const { return randomSeed; }

private:
	std::string setupText;
	/// Guards `compressed`, which Pack fills on first use.
	mutable std::mutex compressLock;
	mutable std::vector<uint8_t> compressed;
	Checksum mapChecksum{};
	Checksum modChecksum{};
	int32_t randomSeed = 0;
};
