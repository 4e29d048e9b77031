// A client of the whole-game tests that behaves as the game does: it takes its
// player number and names itself, echoes key frames, answers every frame's sync
// check (wrongly from a chosen frame on), reports its load, gives orders now and then, and keeps the game's stream (every message
// from the final start signal on that goes to every client alike). Reaches the
// server through the client link or a UDP connection of the tests' network. One thread.
#pragma once

#include "ServerTestSupport.h"

#include "Net/Protocol/NetProtocol.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace servertest {
/// How a client reaches the server.
struct SLink {
	std::function<void(PacketPtr)> send;
	/// The next message; `frame` is the client's current frame (the link stamps recorded messages with it).
	std::function<PacketPtr(int frame)> receive;
};

inline SLink Over(CNetProtocol& link)
{
	return {[&link](PacketPtr p) { link.Send(std::move(p)); },
	        [&link](int frame) {
		        link.Update();
		        return link.GetData(frame);
	        }};
}

inline SLink Over(CNetClient& client)
{
	return {[&client](PacketPtr p) {
		        client.conn.SendData(std::move(p));
		        client.conn.Flush(true);
	        },
	        [&client](int) {
		        client.conn.Update();
		        return client.conn.GetData();
	        }};
}

class CPlayingClient {
public:
	/// Gives orders every `orderEvery` frames and keeps the stream up to `lastFrame`.
	CPlayingClient(std::string name_, SLink link_, int orderEvery_, int lastFrame_ = 300)
	    : name(std::move(name_)), link(std::move(link_)), orderEvery(orderEvery_), lastFrame(lastFrame_)
	{
	}

	void Pump()
	{
		while (PacketPtr p = link.receive(frame))
			Handle(p);
	}

	void DeclareReady(float x)
	{
		link.send(CBaseNetProtocol::Get().SendStartPos(uint8_t(player), uint8_t(player), 1, x, 0.0f, 50.0f));
	}
	void Send(PacketPtr packet) { link.send(std::move(packet)); }

	std::string name;
	int player = -1;
	int frame = -1;
	/// From this frame on the checksums differ from everyone else's; -1: never.
	int desyncFrom = -1;
	/// Reported with every key frame when above 0.
	float load = 0.0f;
	std::vector<float> internalSpeeds;
	std::vector<std::string> texts;
	/// The reasons of the server's NETMSG_QUIT messages.
	std::vector<std::string> quits;
	std::vector<uint32_t> startSignals;
	std::vector<std::vector<uint8_t>> stream;
	/// Called with the game data message when it arrives, before anything else is done with it.
	std::function<void(const PacketPtr&)> onGameData;

private:
	void Handle(const PacketPtr& p)
	{
		CBaseNetProtocol& proto = CBaseNetProtocol::Get();
		const uint8_t id = p->data[0];
		switch (id) {
		case NETMSG_GAMEDATA:
			if (onGameData)
				onGameData(p);
			break;
		case NETMSG_SETPLAYERNUM:
			player = p->data[1];
			link.send(proto.SendPlayerName(uint8_t(player), name));
			return;
		case NETMSG_STARTPLAYING:
			startSignals.push_back(FieldAt<uint32_t>(p, 1));
			break;
		case NETMSG_INTERNAL_SPEED: internalSpeeds.push_back(FieldAt<float>(p, 1)); break;
		case NETMSG_SYSTEMMSG: texts.emplace_back(reinterpret_cast<const char*>(p->data + 4)); break;
		case NETMSG_QUIT:
			quits.emplace_back(reinterpret_cast<const char*>(p->data + 3));
			break;
		case NETMSG_KEYFRAME:
			frame = FieldAt<int32_t>(p, 1);
			link.send(proto.SendKeyFrame(frame));
			if (load > 0.0f)
				link.send(proto.SendCPUUsage(load));
			Simulated();
			break;
		case NETMSG_NEWFRAME:
			++frame;
			Simulated();
			break;
		default:
			break;
		}
		const bool shared = id == NETMSG_KEYFRAME || id == NETMSG_NEWFRAME || id == NETMSG_COMMAND ||
		                    id == NETMSG_SYNCRESPONSE || id == NETMSG_CURRENT_FRAMEPROGRESS;
		if (shared && !startSignals.empty() && startSignals.back() == 0 && frame <= lastFrame)
			stream.emplace_back(p->data, p->data + p->length);
	}

	void Simulated()
	{
		CBaseNetProtocol& proto = CBaseNetProtocol::Get();
		const uint32_t off = (desyncFrom >= 0 && frame >= desyncFrom) ? 0xdu : 0u;
		link.send(proto.SendSyncResponse(uint8_t(player), frame, (0x5eed0000u + uint32_t(frame)) ^ off));
		if (frame > 0 && frame % orderEvery == 0 && frame < lastFrame - 30) {
			const float params[3] = {float(frame), 0.0f, float(player)};
			link.send(proto.SendCommand(uint8_t(player), 10, 0, 0, 3, params));
		}
	}

	SLink link;
	int orderEvery;
	int lastFrame;
};
} // namespace servertest
