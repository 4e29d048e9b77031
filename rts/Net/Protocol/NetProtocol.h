// The client end of the game link: the one object through which this client
// sends to the game server and takes the server's messages, over UDP or, when
// this process hosts, in-process. It records received messages into the
// client's replay and keeps the link alive from the heartbeat thread while the
// main thread loads. One instance, `clientNet`, owned by the application.
// Threads: the main thread, the loading threads (sending) and the heartbeat
// (Update); a spin lock serialises every use of the connection. Unsynced.
#pragma once

#include "Net/Transport/RawPacket.h"
#include "Net/Save/DemoRecorder.h"
#include "System/Threading/SpinLock.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace netcode {
class CConnection;
}
class ClientSetup;

struct SClientLink;

class CNetProtocol {
public:
	CNetProtocol();
	/// Says goodbye (NETMSG_QUIT "~CNetProtocol") and closes, when a connection was made.
	~CNetProtocol();

	CNetProtocol(const CNetProtocol&) = delete;
	CNetProtocol& operator=(const CNetProtocol&) = delete;

	/// Opens the UDP connection to the host and sends the connection attempt.
	/// Throws network_error for a host that does not resolve, and the socket
	/// library's system error when the socket cannot be opened or bound.
	void InitClient(const ClientSetup& setup, const std::string& version, const std::string& platform);
	/// Connects to the game server in this process.
	void InitLocalClient();
	/// Sends a reconnect attempt on the current socket; UDP connections only.
	void AttemptReconnect(const std::string& version, const std::string& platform);

	bool NeedsReconnect();
	bool CheckTimeout(int seconds = 0, bool initial = false) const;
	/// True once anything has been received from the server.
	bool Connected() const;
	std::string ConnectionStr() const;
	unsigned GetNumWaitingServerPackets() const;
	unsigned GetNumWaitingPingPackets() const;
	/// The replay time of a frame in seconds: the frame's time after the start
	/// (30 frames a second); for a negative frame the current game time, or the
	/// start itself once the game plays.
	float GetPacketTime(int frameNum) const;
	/// From now on, messages that arrive before the first frame belong to the
	/// game's start (gu->startTime).
	void StartedPlaying() { playing = true; }

	void Send(std::shared_ptr<const netcode::RawPacket> packet);
	std::shared_ptr<const netcode::RawPacket> Peek(unsigned ahead) const;
	/// The connection's ScanIncoming under this protocol's lock: `visit` must not use the protocol.
	unsigned ScanIncoming(unsigned first, const std::function<bool(const netcode::RawPacket&)>& visit) const;
	void DeleteBufferPacketAt(unsigned index);
	/// Takes the next message and records it into a replay being recorded
	/// (except NETMSG_GAMEDATA, which the pre-game records itself); null when none.
	std::shared_ptr<const netcode::RawPacket> GetData(int frameNum);
	/// Puts a changed copy of a message in its place before it is recorded and returned.
	using PacketRewrite = std::shared_ptr<const netcode::RawPacket> (*)(std::shared_ptr<const netcode::RawPacket>);
	/// As GetData, with the next message first passed through `rewrite` (null: none).
	std::shared_ptr<const netcode::RawPacket> GetData(int frameNum, PacketRewrite rewrite);
	void Update();
	void Close(bool flush = false);

	/// Exchanges recorders: the link records into the given one from now on and
	/// the caller gets the link's former one.
	void SetDemoRecorder(CDemoRecorder& recorder);
	/// Replaces the link's recorder by an idle one; the former one is finished.
	void ResetDemoRecorder();
	/// The recorder while it records a replay, else null. Main thread.
	CDemoRecorder* GetDemoRecorder() { return demoRecorder.IsRecording() ? &demoRecorder : nullptr; }

	/// The heartbeat thread's body: updates the link every 100 ms while keepUpdating is set.
	void UpdateLoop();

	/// Set by the load screen before it starts the heartbeat, cleared to stop it.
	std::atomic<bool> keepUpdating{false};

private:
	bool playing = false;
	mutable Threading::SpinLock lock;
	// Declared before the connection: destroyed after it, which finishes the replay last.
	CDemoRecorder demoRecorder;
	std::unique_ptr<netcode::CConnection> serverConn;
	std::string userName;
	/// Secret: sent in connection attempts, never logged.
	std::string userPasswd;
};

/// The client link; null when no game is being joined or hosted.
extern CNetProtocol* clientNet;

/// What the simulation's path finder tells the server: sent over clientNet while it exists.
const SClientLink& ClientNetLink();
