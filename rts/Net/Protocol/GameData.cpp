/*
 * Turns the game setup into a network message and back, with the script text held both plain and
 * compressed. The receiving constructor fills both forms, so Pack on a received object sends the
 * same compressed bytes again. SetSetupText empties the compressed form, and an empty one is what
 * makes Pack deflate anew.
 */
#include "Net/Protocol/GameData.h"

#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Transport/NetExceptions.h"
#include "Net/Transport/UnpackPacket.h"
#include "System/ZlibUtil.h"

GameData::GameData(std::shared_ptr<const netcode::RawPacket> packet)
{
	// Reading starts past the id byte and the 16-bit length.
	netcode::UnpackPacket reader(std::move(packet), 3);
	uint16_t compressedSize = 0;
	reader >> compressedSize;
	compressed.resize(compressedSize);
	reader >> compressed;

	// An empty result is also what a damaged or oversized stream gives; a game has no empty setup.
	const std::vector<uint8_t> text = zlib::inflate(compressed, MaxSetupTextBytes);
	if (text.empty())
		throw netcode::UnpackPacketException("Error decompressing GameData");
	setupText.assign(text.begin(), text.end());

	reader >> mapChecksum >> modChecksum >> randomSeed;
}

GameData::GameData(const GameData& other)
{
	*this = other;
}

GameData& GameData::operator=(const GameData& other)
{
	// Locking one mutex twice through scoped_lock would be undefined, so self-assignment leaves
	// first.
	if (this == &other)
		return *this;
	// Both mutexes are taken together, so a = b and b = a on two threads cannot deadlock.
	std::scoped_lock guard(compressLock, other.compressLock);
	setupText = other.setupText;
	compressed = other.compressed;
	mapChecksum = other.mapChecksum;
	modChecksum = other.modChecksum;
	randomSeed = other.randomSeed;
	return *this;
}

void GameData::SetSetupText(const std::string& text)
{
	std::scoped_lock guard(compressLock);
	setupText = text;
	compressed.clear();
}

std::unique_ptr<netcode::RawPacket> GameData::Pack() const
{
	std::scoped_lock guard(compressLock);
	if (compressed.empty())
		compressed = zlib::deflate(reinterpret_cast<const uint8_t*>(setupText.data()), setupText.size());

	// 1 id byte, 2 for the length, 2 for the compressed size, 64 + 64 checksum bytes and 4 for the
	// seed make 137, which leaves 65398 for the script.
	const uint64_t length = 137 + uint64_t(compressed.size());
	if (length > 65535)
		throw netcode::PackPacketException("[GameData::Pack] maximum packet-size exceeded");

	auto packet = std::make_unique<netcode::RawPacket>(static_cast<uint32_t>(length), NETMSG_GAMEDATA);
	*packet << static_cast<uint16_t>(length) << static_cast<uint16_t>(compressed.size()) << compressed;
	for (const uint8_t b : mapChecksum)
		*packet << b;
	for (const uint8_t b : modChecksum)
		*packet << b;
	*packet << randomSeed;
	return packet;
}
