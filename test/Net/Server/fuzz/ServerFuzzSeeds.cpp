// Writes the seed inputs of the game server's fuzz programs into the three given
// directories: message records of a game played from the lobby to a few orders
// for the packet program, datagram records of clients joining and talking for
// the datagram program, and client actions of listed players, strangers and
// refused names for the join program.
#include "MemoryNetwork.h"

#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/ChatMessage.h"
#include "Net/Protocol/CommandMessage.h"

#include <fstream>
#include <string>
#include <vector>

namespace {
using Bytes = std::vector<uint8_t>;
using PacketPtr = std::shared_ptr<const netcode::RawPacket>;

void Write(const std::string& path, const Bytes& bytes)
{
	std::ofstream(path, std::ios::binary)
	    .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

/// A record: flags, u16 length, bytes.
void Record(Bytes& out, uint8_t flags, const uint8_t* bytes, size_t size)
{
	out.push_back(flags);
	out.push_back(uint8_t(size));
	out.push_back(uint8_t(size >> 8));
	out.insert(out.end(), bytes, bytes + size);
}

void Message(Bytes& out, uint8_t flags, const PacketPtr& packet)
{
	Record(out, flags, packet->data, packet->length);
}

/// The messages of every player getting ready and the game starting.
Bytes Lobby()
{
	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	const char* const names[4] = {"Ann", "Bob", "Cid", "Sam"};
	Bytes out;
	for (uint8_t i = 0; i < 4; ++i)
		Message(out, i, proto.SendPlayerName(i, names[i]));
	for (uint8_t i = 0; i < 3; ++i)
		Message(out, i, proto.SendStartPos(i, i, 1, 100.0f * (i + 1), 0.0f, 100.0f));
	Message(out, 8, proto.SendCPUUsage(0.5f));
	Message(out, 8, proto.SendCPUUsage(0.5f));
	return out;
}

Bytes Orders()
{
	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	Bytes out = Lobby();
	const float params[3] = {1.0f, 2.0f, 3.0f};
	Message(out, 1, proto.SendCommand(1, 10, 0, 0, 3, params));
	Message(out, 0, proto.SendAICommand(0, 0, 2, 5, 10, -1, 0, 0, 3, params));
	Message(out, 0, proto.SendKeyFrame(0));
	Message(out, 1, proto.SendSyncResponse(1, 0, 1234));
	Message(out, 4, PacketPtr(ChatMessage(1, ChatMessage::TO_EVERYONE, "hello").Pack()));
	Message(out, 3, PacketPtr(CommandMessage("say hi", 3).Pack()));
	Message(out, 2, proto.SendMapDrawPoint(2, 10.0f, 10.0f, "here", false));
	Message(out, 1, proto.SendUserSpeed(1, 2.0f));
	Message(out, 0, proto.SendPause(0, 1));
	Message(out, 0, proto.SendPing(0, 7, 1.0f));
	Message(out, 2, proto.SendGiveAwayEverything(2, 1, 2));
	Message(out, 0, proto.SendAIStateChanged(0, 0, 60));
	Message(out, 0, proto.SendAICreated(0, 0, 3, "Bot"));
	Message(out, 1, proto.SendResign(1));
	Message(out, 0, proto.SendGameOver(0, {1}));
	Message(out, 3, proto.SendQuit("bye"));
	return out;
}

/// Datagram records: a connection attempt in the first chunk, which the server challenges,
/// the same again with the challenge's cookie (flags 1 and 32), then messages.
void Session(Bytes& out, uint8_t sender, const std::vector<PacketPtr>& messages)
{
	for (size_t i = 0; i < messages.size(); ++i) {
		const Bytes chunk(messages[i]->data, messages[i]->data + messages[i]->length);
		const Bytes datagram = nettest::MakeDatagram(-1, 0, {}, {{int32_t(i), chunk}});
		Record(out, uint8_t(sender << 1), datagram.data(), datagram.size());
		if (i == 0)
			Record(out, uint8_t((sender << 1) | 33), datagram.data(), datagram.size());
	}
}
} // namespace

/// A join-program record: flags (client, fresh connection, action, clock) and the bytes.
void Action(Bytes& out, uint8_t flags, const std::string& bytes)
{
	Record(out, flags, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void WriteJoinSeeds(const std::string& dir)
{
	using namespace std::string_literals;
	constexpr uint8_t Names = 0x10;
	constexpr uint8_t Silent = 0x30;
	constexpr uint8_t Fresh = 0x08;
	constexpr uint8_t Later = 0x80;
	Bytes listed;
	Action(listed, 3, "Bob\0"s);
	Action(listed, 3 | Names, "Bob");
	Action(listed, 4, "Cid\0wrong"s);
	Action(listed, 4 | Fresh, "Cid\0pw"s);
	Write(dir + "/listed.bin", listed);

	// Three clients of one address, one more than its budget, one silent until its slot goes.
	Bytes strangers;
	for (uint8_t c = 0; c < 3; ++c)
		Action(strangers, c, "s" + std::to_string(c));
	Action(strangers, 0 | Fresh, "s3");
	Action(strangers, 1 | Names, "~s1");
	Action(strangers, 2 | Silent, "");
	Action(strangers, 7 | Later, "late");
	Write(dir + "/strangers.bin", strangers);

	Bytes refused;
	Action(refused, 6, "Mall\nory");
	Action(refused, 5, "old\0\0"s + "0.1");
	Action(refused, 5 | Fresh, "Sam\0\0\0\0\x04"s);
	Write(dir + "/refused.bin", refused);
}

int main(int argc, char** argv)
{
	if (argc != 4)
		return 1;
	const std::string packetDir = argv[1];
	const std::string datagramDir = argv[2];
	WriteJoinSeeds(argv[3]);
	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	const std::string version = "104.0-fuzz";
	const std::string platform = "Linux 64-bit";

	Write(packetDir + "/lobby.bin", Lobby());
	Write(packetDir + "/orders.bin", Orders());

	Bytes joins;
	Session(joins, 0,
	        {proto.SendAttemptConnect("Bob", "", version, platform, 0), proto.SendPlayerName(1, "Bob"),
	         proto.SendStartPos(1, 1, 1, 5.0f, 0.0f, 5.0f), PacketPtr(ChatMessage(1, ChatMessage::TO_ALLIES, "hi").Pack())});
	Session(joins, 2, {proto.SendAttemptConnect("Cid", "wrong", version, platform, 0)});
	Session(joins, 3, {proto.SendAttemptConnect("Zed", "", "0.1", platform, 0)});
	Write(datagramDir + "/joins.bin", joins);

	Bytes stranger;
	Session(stranger, 1, {proto.SendAttemptConnect("Zed", "", version, platform, 0), proto.SendPlayerName(4, "Zed")});
	Write(datagramDir + "/stranger.bin", stranger);
	return 0;
}
