#include "Net/Protocol/GameData.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Transport/NetExceptions.h"
#include "Net/Transport/ProtocolDef.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {
GameData Sample()
{
	GameData data;
	data.SetSetupText("[GAME]\n{\n\tMapName=Flat;\n}\n");
	GameData::Checksum map{}, mod{};
	map[0] = 1;
	map[63] = 2;
	mod[5] = 9;
	data.SetMapChecksum(map);
	data.SetModChecksum(mod);
	data.SetRandomSeed(-123);
	return data;
}
} // namespace

TEST(GameData, RoundTripsThroughItsMessage)
{
	CBaseNetProtocol::Get();
	const GameData sent = Sample();
	const std::shared_ptr<const netcode::RawPacket> packet = sent.Pack();
	EXPECT_TRUE(netcode::ProtocolDef::GetInstance()->IsValidPacket(packet->data, packet->length));
	uint16_t compressedSize;
	std::memcpy(&compressedSize, packet->data + 3, 2);
	EXPECT_EQ(packet->length, compressedSize + 137u);

	const GameData received(packet);
	EXPECT_EQ(received.GetSetupText(), sent.GetSetupText());
	EXPECT_EQ(received.GetMapChecksum(), sent.GetMapChecksum());
	EXPECT_EQ(received.GetModChecksum(), sent.GetModChecksum());
	EXPECT_EQ(received.GetRandomSeed(), -123);

	const std::shared_ptr<const netcode::RawPacket> again = received.Pack();
	EXPECT_EQ(std::vector<uint8_t>(again->data, again->data + again->length),
	          std::vector<uint8_t>(packet->data, packet->data + packet->length))
	    << "the received compressed text is kept and sent again unchanged";
}

TEST(GameData, ShortOrDamagedMessagesThrow)
{
	const std::shared_ptr<const netcode::RawPacket> packet = Sample().Pack();
	std::vector<uint8_t> bytes(packet->data, packet->data + packet->length);

	struct Case {
		std::vector<uint8_t> bytes;
		const char* what;
		const char* why;
	};
	std::vector<uint8_t> damaged = bytes;
	damaged[5] ^= 0xff;
	std::vector<uint8_t> longSize = bytes;
	longSize[3] = 0xff;
	longSize[4] = 0xff;
	const Case cases[] = {
	    {longSize, "Unpack failure (vector)", "compressed size beyond the message"},
	    {damaged, "Error decompressing GameData", "compressed bytes that do not inflate"},
	    {std::vector<uint8_t>(bytes.begin(), bytes.end() - 1), "Unpack failure (type)", "seed cut short"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		const auto p = std::make_shared<netcode::RawPacket>(c.bytes.data(), uint32_t(c.bytes.size()));
		try {
			GameData data(p);
			ADD_FAILURE() << "no exception";
		} catch (const netcode::UnpackPacketException& e) {
			EXPECT_STREQ(e.what(), c.what);
		}
	}
}
