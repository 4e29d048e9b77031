/*
 * Forwards the client's traffic to one connection object under a spin lock. InitClient or
 * InitLocalClient creates that connection; apart from Connected and the destructor, which test for
 * null, the methods that use it expect it to exist. Received messages leave through GetData, which
 * can rewrite a message and then records it before handing it over. UpdateLoop calls Update from
 * its own thread until keepUpdating is cleared. Team deaths, log messages and load progress reach
 * the server through small hooks that look up clientNet at the moment they run.
 */
#include "Net/Protocol/NetProtocol.h"

#include "Records/Setup/ClientSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Transport/LocalConnection.h"
#include "Net/Transport/UDPConnection.h"
#include "LuaHosting/EventClient.h"
#include "LuaHosting/EventHandler.h"
#include "Sim/ClientLink.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Config/GlobalConfig.h"
#include "System/Log/ILog.h"
#include "System/Misc/TarnelTime.h"
#include "System/Threading/Threading.h"

#include <mutex>

CONFIG(int, SourcePort)
    .defaultValue(0)
    .minimumValue(0)
    .maximumValue(65535)
    .description("Local UDP port of the connection to the game server; 0 lets the system choose.");

CNetProtocol* clientNet = nullptr;

namespace {
// Hears the teams' deaths for the link: on the bus from the first link made on.
class CTeamDeathEar : public CEventClient {
public:
	CTeamDeathEar() : CEventClient("[ClientLink]", 0, false)
	{
		autoLinkEvents = true;
		RegisterLinkedEvents(this);
	}
	void TeamDeathSeen(int teamNum) override
	{
		// Both pointers are tested at each death, since the ear outlives any single link; the
		// player and team numbers travel as one byte each.
		if (clientNet != nullptr && gu != nullptr)
			clientNet->Send(CBaseNetProtocol::Get().SendTeamDied(uint8_t(gu->myPlayerNum), uint8_t(teamNum)));
	}
};

CTeamDeathEar& TeamDeathEar()
{
	// Made on first use, after the bus, and so gone before it.
	static CTeamDeathEar ear;
	return ear;
}

constexpr float FramesPerSecond = 30.0f;
constexpr int64_t HeartbeatMs = 100;

int ReadSourcePort()
{
	if (configHandler == nullptr)
		return cfgdataSourcePort.defaultValue.Get();
	return configHandler->Get<int>("SourcePort");
}
} // namespace

CNetProtocol::CNetProtocol()
{
	eventHandler.AddClient(&TeamDeathEar());
}

const SClientLink& ClientNetLink()
{
	// Built once by the lambda called on the spot. Its functions capture nothing and read
	// clientNet on each call, so the table stays usable when the link is replaced or gone.
	static const SClientLink link = [] {
		SClientLink l;
		l.sendLogMessage = [](uint8_t logLevel, const char* text) {
			if (clientNet != nullptr && gu != nullptr)
				clientNet->Send(CBaseNetProtocol::Get().SendLogMsg(uint8_t(gu->myPlayerNum), logLevel, text));
		};
		l.sendLoadProgress = [](float packed) {
			if (clientNet != nullptr)
				clientNet->Send(CBaseNetProtocol::Get().SendCPUUsage(packed));
		};
		return l;
	}();
	return link;
}

CNetProtocol::~CNetProtocol()
{
	// A link that never connected has nobody to say goodbye to.
	if (serverConn == nullptr)
		return;

	// The quit message must be handed over before Close flushes and shuts the connection. Send and
	// Close take the lock themselves, so it isn't held here.
	Send(CBaseNetProtocol::Get().SendQuit("~CNetProtocol"));
	Close(true);
	LOG_L(L_NOTICE, "[NetProto::%s] %s", "~CNetProtocol", serverConn->Statistics().c_str());
}

void CNetProtocol::InitClient(const ClientSetup& setup, const std::string& version, const std::string& platform)
{
	userName = setup.myPlayerName;
	userPasswd = setup.myPasswd;

	// The new connection is set up in a local variable and stored only after its first flush: a
	// throw here leaves serverConn as it was, and the lock is held just for the pointer move.
	auto conn = std::make_unique<netcode::UDPConnection>(ReadSourcePort(), setup.hostIP, setup.hostPort);
	conn->Unmute();
	conn->SendData(CBaseNetProtocol::Get().SendAttemptConnect(userName, userPasswd, version, platform,
	                                                          globalConfig.networkLossFactor));
	conn->Flush(true);
	{
		std::scoped_lock guard(lock);
		serverConn = std::move(conn);
	}
	LOG_L(L_NOTICE, "[NetProto::%s] connecting to IP %s on port %i using name %s", "InitClient", setup.hostIP.c_str(),
	      setup.hostPort, userName.c_str());
}

void CNetProtocol::InitLocalClient()
{
	auto conn = std::make_unique<netcode::CLocalConnection>();
	{
		std::scoped_lock guard(lock);
		serverConn = std::move(conn);
	}
	LOG_L(L_NOTICE, "[NetProto::%s] connecting to local server", "InitLocalClient");
}

void CNetProtocol::AttemptReconnect(const std::string& version, const std::string& platform)
{
	int reconnectSecs = 0;
	{
		std::scoped_lock guard(lock);
		// A temporary connection made from the current one carries the attempt and is gone at the
		// end of the block; serverConn itself stays in place.
		netcode::UDPConnection attempt(*serverConn);
		attempt.Unmute();
		attempt.SendData(CBaseNetProtocol::Get().SendAttemptConnect(userName, userPasswd, version, platform,
		                                                            globalConfig.networkLossFactor, true));
		attempt.Flush(true);
		// The cast to a reference throws std::bad_cast when the connection is not a UDP one. The
		// value is copied out so that logging happens without the lock.
		reconnectSecs = dynamic_cast<netcode::UDPConnection&>(*serverConn).GetReconnectSecs();
	}
	LOG_L(L_NOTICE, "[NetProto::%s] reconnecting to server... %ds", "AttemptReconnect", reconnectSecs);
}

bool CNetProtocol::NeedsReconnect()
{
	std::scoped_lock guard(lock);
	return serverConn->NeedsReconnect();
}

bool CNetProtocol::CheckTimeout(int seconds, bool initial) const
{
	std::scoped_lock guard(lock);
	return serverConn->CheckTimeout(seconds, initial);
}

bool CNetProtocol::Connected() const
{
	std::scoped_lock guard(lock);
	return serverConn != nullptr && serverConn->dataRecv > 0;
}

std::string CNetProtocol::ConnectionStr() const
{
	std::scoped_lock guard(lock);
	return serverConn->GetFullAddress();
}

unsigned CNetProtocol::GetNumWaitingServerPackets() const
{
	std::scoped_lock guard(lock);
	return serverConn->GetPacketQueueSize();
}

unsigned CNetProtocol::GetNumWaitingPingPackets() const
{
	std::scoped_lock guard(lock);
	return serverConn->numPings;
}

float CNetProtocol::GetPacketTime(int frameNum) const
{
	// The first frames arrive before the frame counter moves: stamped with the
	// time that draw frames have added since the start, they would lie ahead of
	// the frames after them.
	if (frameNum < 0)
		return playing ? gu->startTime : gu->gameTime;
	// Frame 90 is 3 seconds after the start.
	return static_cast<float>(frameNum) * (1.0f / FramesPerSecond) + gu->startTime;
}

void CNetProtocol::Send(std::shared_ptr<const netcode::RawPacket> packet)
{
	std::scoped_lock guard(lock);
	serverConn->SendData(std::move(packet));
}

std::shared_ptr<const netcode::RawPacket> CNetProtocol::Peek(unsigned ahead) const
{
	std::scoped_lock guard(lock);
	return serverConn->Peek(ahead);
}

unsigned CNetProtocol::ScanIncoming(unsigned first, const std::function<bool(const netcode::RawPacket&)>& visit) const
{
	std::scoped_lock guard(lock);
	return serverConn->ScanIncoming(first, visit);
}

void CNetProtocol::DeleteBufferPacketAt(unsigned index)
{
	std::scoped_lock guard(lock);
	serverConn->DeleteBufferPacketAt(index);
}

std::shared_ptr<const netcode::RawPacket> CNetProtocol::GetData(int frameNum)
{
	return GetData(frameNum, nullptr);
}

std::shared_ptr<const netcode::RawPacket> CNetProtocol::GetData(int frameNum, PacketRewrite rewrite)
{
	std::scoped_lock guard(lock);
	std::shared_ptr<const netcode::RawPacket> packet = serverConn->GetData();
	// Rewriting comes first, so the replay holds the message as the game sees it. A rewrite that
	// returns null drops the message: nothing is recorded and the caller gets null, just as when
	// none was waiting.
	if (packet != nullptr && rewrite != nullptr)
		packet = rewrite(std::move(packet));
	if (packet != nullptr && packet->data[0] != NETMSG_GAMEDATA && demoRecorder.IsRecording())
		demoRecorder.SaveToDemo(packet->data, packet->length, GetPacketTime(frameNum));
	return packet;
}

void CNetProtocol::Update()
{
	std::scoped_lock guard(lock);
	serverConn->Update();
}

void CNetProtocol::Close(bool flush)
{
	std::scoped_lock guard(lock);
	serverConn->Close(flush);
}

void CNetProtocol::SetDemoRecorder(CDemoRecorder& recorder)
{
	std::scoped_lock guard(lock);
	demoRecorder = std::move(recorder);
}

void CNetProtocol::ResetDemoRecorder()
{
	// Declared outside the locked block, so the old recorder is destroyed, and its replay
	// finished, after the lock is free; sending and the heartbeat need not wait for that.
	CDemoRecorder former;
	{
		std::scoped_lock guard(lock);
		former = std::move(demoRecorder);
	}
}

void CNetProtocol::UpdateLoop()
{
	Threading::SetThreadName("heartbeat");
	// The sleep runs without the lock. Clearing the flag takes effect after the current pass, so
	// whoever joins this thread may wait about 100 ms.
	while (keepUpdating.load(std::memory_order_acquire)) {
		Update();
		tarnel_time::FromMilliSecs(HeartbeatMs).sleep(false);
	}
}
