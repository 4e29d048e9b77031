// Writes the seed inputs of the network fuzz programs into the two given
// directories: built messages for the packet reader, and datagram records
// (a hello, data, acknowledgements and reports) for the datagram program.
#include "MemoryNetwork.h"

#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/ChatMessage.h"
#include "Net/Protocol/CommandMessage.h"
#include "Net/Protocol/GameData.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {
using Bytes = std::vector<uint8_t>;

void Append(Bytes& out, const netcode::RawPacket& p)
{
	out.insert(out.end(), p.data, p.data + p.length);
}

void Write(const std::string& path, const Bytes& bytes)
{
	std::ofstream(path, std::ios::binary)
	    .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A datagram record: flags (checksum kept, sender 0), u16 length, bytes.
void Record(Bytes& out, uint8_t flags, const Bytes& datagram)
{
	out.push_back(flags);
	out.push_back(uint8_t(datagram.size()));
	out.push_back(uint8_t(datagram.size() >> 8));
	out.insert(out.end(), datagram.begin(), datagram.end());
}
} // namespace

int main(int argc, char** argv)
{
	if (argc != 3)
		return 1;
	const std::string readerDir = argv[1];
	const std::string datagramDir = argv[2];
	CBaseNetProtocol& proto = CBaseNetProtocol::Get();

	Bytes messages;
	Append(messages, *ChatMessage(1, ChatMessage::TO_EVERYONE, "hello").Pack());
	Append(messages, *CommandMessage(Action("give 5 unit"), 2).Pack());
	GameData gameData;
	gameData.SetSetupText("[GAME]\n{\n\tMapName=Flat;\n}\n");
	Append(messages, *gameData.Pack());
	const float params[3] = {1, 2, 3};
	Append(messages, *proto.SendAICommand(1, 2, 3, 4, 5, 7, 6, 0, 3, params));
	Append(messages, *proto.SendKeyFrame(30));
	Append(messages, *proto.SendAttemptConnect("name", "", "version", "platform", 1));
	Write(readerDir + "/messages.bin", messages);

	const Bytes stream = [&] {
		Bytes s;
		Append(s, *proto.SendAttemptConnect("name", "", "version", "platform", 0));
		Append(s, *proto.SendLuaMsg(1, 100, 0, Bytes(300, 9)));
		return s;
	}();
	Bytes first(stream.begin(), stream.begin() + 254);
	Bytes rest(stream.begin() + 254, stream.end());
	Bytes records;
	// The hello, then again with the cookie of the challenge that answered it.
	Record(records, 0, nettest::MakeDatagram(-1, 0, {}, {{0, first}}));
	Record(records, 33, nettest::MakeDatagram(-1, 0, {}, {{0, first}}));
	Record(records, 0, nettest::MakeDatagram(0, 0, {}, {{2, rest}}));
	Record(records, 0, nettest::MakeDatagram(0, 2, {0, 1}, {{1, rest}}));
	Record(records, 16, nettest::MakeDatagram(1, -1, {}, {}));
	Record(records, 2, nettest::MakeDatagram(-1, 0, {}, {{0, first}}));
	Record(records, 35, nettest::MakeDatagram(-1, 0, {}, {{0, first}}));
	Write(datagramDir + "/session.bin", records);
	return 0;
}
