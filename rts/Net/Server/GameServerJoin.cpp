#include "Records/Setup/GameSetup.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/GameData.h"
#include "Net/Server/AutohostInterface.h"
#include "Net/Server/GameServer.h"
#include "Net/Server/ServerTexts.h"
#include "Net/Transport/LocalConnection.h"
#include "Net/Transport/WakeSignal.h"
#include "Net/Transport/LoopbackConnection.h"
#include "Net/Transport/NetExceptions.h"
#include "Net/Transport/UDPConnection.h"
#include "Net/Transport/UDPListener.h"
#include "Net/Transport/UnpackPacket.h"
#include "System/Config/GlobalConfig.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"

#include <fmt/printf.h>

namespace {
/// Replies to failed attempts per address; later failures of that address are not answered.
constexpr int MaxRejectionReplies = 5;
/// Addresses remembered for that count; beyond it a new address gets no reply at all.
constexpr size_t MaxRejectedAddresses = 4096;
/// Strangers whose clients may load at once: each holds a connection and everything
/// broadcast meanwhile, so silent ones must not add up (listed players never wait for this).
constexpr int MaxJoiningStrangers = 32;
/// A client of another version comes back whenever its answer was lost: everyone hears of
/// it at most this often per address.
constexpr tarnel_time VersionRefusalAnnounceInterval = tarnel_time::FromSecs(60);
/// A live client is heard several times a second, even while it loads or the game is
/// paused: a link silent this long belongs to a client that crashed or froze, and a
/// rejoin under its name need not wait for the whole reconnection timeout.
constexpr int RejoinSilenceSecs = 5;
/// Rejoins held at once: each holds a connection, and strangers may try the names of live players.
constexpr size_t MaxHeldRejoins = 16;

/// In-process and loopback links: no address, no timeout, no reconnection, no loss factor.
bool IsProcessLocal(const netcode::CConnection& link)
{
	return dynamic_cast<const netcode::CLocalConnection*>(&link) != nullptr ||
	       dynamic_cast<const netcode::CLoopbackConnection*>(&link) != nullptr;
}

/// The peer's address without port, for counting its failed attempts; empty when it has none.
std::string RemoteAddress(const netcode::CConnection& link)
{
	if (const auto* udp = dynamic_cast<const netcode::UDPConnection*>(&link))
		return udp->GetEndpoint().address().to_string();
	return {};
}

bool IsSilentForRejoin(const netcode::CConnection& link)
{
	return link.CheckTimeout(RejoinSilenceSecs, false) || link.CheckTimeout(-1, false);
}

std::string TooShortText(const netcode::RawPacket& packet)
{
	std::string text = "Packet too short (data: ";
	for (uint32_t i = 0; i < packet.length; ++i)
		text += fmt::sprintf(" 0x%x", unsigned(packet.data[i]));
	return text + ")";
}
} // namespace

CGameServer::SConnectAttempt CGameServer::ReadConnectAttempt(const std::shared_ptr<const netcode::RawPacket>& packet)
{
	if (packet->length < 3)
		throw netcode::UnpackPacketException(TooShortText(*packet));
	if (packet->data[0] != NETMSG_ATTEMPTCONNECT)
		throw netcode::UnpackPacketException("Invalid message ID");

	netcode::UnpackPacket reader(packet, 3);
	uint16_t netversion = 0;
	SConnectAttempt attempt;
	uint8_t reconnect = 0;
	uint8_t netloss = 0;
	reader >> netversion >> attempt.name >> attempt.passwd >> attempt.version >> attempt.platform >> reconnect >>
	    netloss;
	if (netversion != NETWORK_VERSION)
		throw netcode::UnpackPacketException(
		    fmt::sprintf("Wrong network version: received %d, required %d", int(netversion), int(NETWORK_VERSION)));
	attempt.reconnect = (reconnect != 0);
	attempt.netloss = netloss;
	return attempt;
}

void CGameServer::HandleConnectionAttempts()
{
	while (listener != nullptr && listener->HasWaitingConnection()) {
		const std::shared_ptr<netcode::UDPConnection> conn = listener->PeekWaitingConnection().lock();
		const std::shared_ptr<const netcode::RawPacket> packet = (conn != nullptr) ? conn->GetData() : nullptr;
		if (packet == nullptr) {
			listener->DropWaitingConnection();
			continue;
		}

		SConnectAttempt attempt;
		try {
			attempt = ReadConnectAttempt(packet);
		} catch (const netcode::UnpackPacketException& e) {
			RejectConnectionAttempt(*conn, RemoteAddress(*conn), e.what());
			listener->DropWaitingConnection();
			continue;
		}
		// A listed player behind the same address as a flood still gets in.
		const std::string address = RemoteAddress(*conn);
		if (!IsWaitingSlot(attempt.name) && !joinRateLimit.Take(address, clock->Now())) {
			RejectConnectionAttempt(*conn, address, ServerTexts::TooManyAttempts);
			listener->DropWaitingConnection();
			continue;
		}

		std::shared_ptr<netcode::CConnection> accepted = listener->AcceptConnection();
		try {
			bool held = false;
			BindConnection(accepted, attempt.name, attempt.passwd, attempt.version, attempt.platform, false,
			               attempt.reconnect, attempt.netloss, &held);
			if (held) {
				const std::string why = fmt::sprintf(ServerTexts::RejoinHeld, attempt.name, RejoinSilenceSecs);
				Message(" -> " + why);
				accepted->SendData(CBaseNetProtocol::Get().SendSystemMessage(0, why));
				accepted->Flush(true);
				if (gameEnded)
					TellGameEnded(*accepted);
				heldRejoins.push_back({std::move(accepted), std::move(attempt), clock->Now()});
			}
		} catch (const netcode::PackPacketException& e) {
			// A name too long for a message it has to go into; the attempt goes, the server stays.
			Message(fmt::sprintf("Connection attempt from %s failed: %s", RemoteAddress(*conn), e.what()));
		}
	}
	RetryHeldRejoins();
}

void CGameServer::TellGameEnded(netcode::CConnection& link) const
{
	std::string winners;
	for (const uint8_t allyTeam : winningAllyTeams) {
		if (!winners.empty())
			winners.push_back(' ');
		winners.append(std::to_string(allyTeam));
	}
	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	// The game over first: the quit that follows then means the end, not a refusal.
	link.SendData(proto.SendGameOver(ServerPlayer, winningAllyTeams));
	link.SendData(proto.SendQuit(fmt::sprintf(ServerTexts::GameEndedWhileHeld, winners.empty() ? "none" : winners)));
	link.Flush(true);
}

void CGameServer::RetryHeldRejoins()
{
	// Told that the game ended: nothing left to join. Kept, so that their links resend.
	if (gameEnded)
		return;
	const tarnel_time now = clock->Now();
	const tarnel_time patience = tarnel_time::FromSecs(std::max(globalConfig.networkTimeout, RejoinSilenceSecs + 1));
	std::vector<SHeldRejoin> waiting;
	for (SHeldRejoin& h : std::exchange(heldRejoins, {})) {
		// the client gave up (or crashed again): nobody to answer
		if (h.link->CheckTimeout(0, false))
			continue;
		const SConnectAttempt& a = h.attempt;
		bool held = false;
		const bool stillHeld = (now - h.since) < patience;
		// a retry is not announced again
		retryingHeldRejoin = true;
		BindConnection(h.link, a.name, a.passwd, a.version, a.platform, false, a.reconnect, a.netloss,
		               stillHeld ? &held : nullptr);
		retryingHeldRejoin = false;
		if (held)
			waiting.push_back(std::move(h));
	}
	heldRejoins = std::move(waiting);
}

bool CGameServer::IsWaitingSlot(const std::string& name) const
{
	return std::any_of(participants.begin(), participants.end(), [&](const GameParticipant& p) {
		return !p.stranger && !p.vacant && !p.isFromDemo && p.name == name &&
		       (p.link == nullptr || p.state == GameParticipant::STATE_LEAVING);
	});
}

int CGameServer::CountJoiningStrangers() const
{
	return static_cast<int>(std::count_if(participants.begin(), participants.end(), [](const GameParticipant& p) {
		return p.stranger && p.link != nullptr && p.state < GameParticipant::STATE_IN_GAME;
	}));
}

bool CGameServer::CountRejection(const std::string& address)
{
	const auto it = rejectedConnections.find(address);
	if (it == rejectedConnections.end()) {
		if (rejectedConnections.size() >= MaxRejectedAddresses)
			return false;
		rejectedConnections.emplace(address, 1);
		return true;
	}
	if (it->second >= MaxRejectionReplies)
		return false;
	++it->second;
	return true;
}

void CGameServer::RejectConnectionAttempt(netcode::CConnection& conn, const std::string& address,
                                          const std::string& reason)
{
	if (!CountRejection(address))
		return;
	const std::string text = fmt::sprintf(ServerTexts::ConnectionReject, address, reason);
	conn.Unmute();
	conn.SendData(CBaseNetProtocol::Get().SendRejectConnect(text));
	conn.Flush(true);
	Message(text);
}

bool CGameServer::AnnounceVersionRefusal(const std::string& address)
{
	if (address.empty())
		return true;
	const tarnel_time now = clock->Now();
	const auto it = versionRefusalTimes.find(address);
	if (it != versionRefusalTimes.end()) {
		if (now - it->second < VersionRefusalAnnounceInterval)
			return false;
		it->second = now;
		return true;
	}
	if (versionRefusalTimes.size() >= MaxRejectedAddresses) {
		std::erase_if(versionRefusalTimes,
		              [&](const auto& entry) { return now - entry.second >= VersionRefusalAnnounceInterval; });
		if (versionRefusalTimes.size() >= MaxRejectedAddresses)
			return false;
	}
	versionRefusalTimes.emplace(address, now);
	return true;
}

void CGameServer::RefuseVersion(netcode::CConnection& link, const std::string& name, const std::string& passwd,
                                const std::string& version, bool announce)
{
	const std::string reason = "client version '" + version + "' mismatch, reference is '" + referenceVersion +
	                           "' set by '" + referenceVersionSetter + "'";
	if (announce)
		Message(" -> " + reason);

	// The listed player's client cannot take part as it is: the others need not wait for it.
	// Only the slot's own password says so, or anyone could start the game without a player.
	for (GameParticipant& p : participants) {
		if (!p.vacant && !p.stranger && !p.isFromDemo && p.name == name &&
		    p.state == GameParticipant::STATE_NOT_CONNECTED && CheckPlayerPassword(p.id, passwd))
			p.refusedVersion = true;
	}

	// Told once and closed: the client stops trying, and the connection carries nothing more.
	link.Unmute();
	link.SendData(CBaseNetProtocol::Get().SendQuit(
	    "Connection rejected: " + fmt::sprintf(ServerTexts::VersionRefused, version, referenceVersion)));
	link.Close(true);
}

int CGameServer::BindConnection(std::shared_ptr<netcode::CConnection> link, std::string name,
                                const std::string& passwd, const std::string& version, const std::string& platform,
                                bool isLocal, bool reconnect, int netloss, bool* held)
{
	std::scoped_lock lock(mutex);
	const bool processLocal = IsProcessLocal(*link);
	if (referenceVersion.empty()) {
		referenceVersionSetter = name;
		referenceVersion = version;
	}
	if (!processLocal && link->CanReconnect())
		canReconnect = true;
	const bool versionMismatch = (version != referenceVersion);
	const bool announce = !versionMismatch || AnnounceVersionRefusal(RemoteAddress(*link));

	if (announce && !retryingHeldRejoin) {
		Message(fmt::sprintf("%s attempt from %s", reconnect ? "Reconnection" : "Connection", name));
		Message(fmt::sprintf(" -> Version: %s [%s]", version, platform));
		Message(fmt::sprintf(" -> Address: %s", link->GetFullAddress()), false);
	}
	if (versionMismatch) {
		RefuseVersion(*link, name, passwd, version, announce);
		return -1;
	}

	std::string reason;
	int slot = -1;
	bool takeOver = false;
	if (HasControlCharacters(name)) {
		// It would reach every client's chat and log, and could pass for someone else there.
		reason = ServerTexts::ControlCharactersInName;
	} else {
		const auto found = std::find_if(participants.begin(), participants.end(),
		                                [&](const GameParticipant& p) { return !p.vacant && p.name == name; });
		if (found != participants.end()) {
			const GameParticipant& s = *found;
			if (s.isFromDemo) {
				reason = "User name duplicated in the demo";
			} else if (s.link == nullptr || s.state == GameParticipant::STATE_LEAVING) {
				if (reconnect)
					reason = "User is not ingame";
				else if (canReconnect || !gameStarted)
					slot = s.id;
				else
					reason = "Game has already started";
			} else if (canReconnect && IsSilentForRejoin(*s.link)) {
				if (!reconnect) {
					slot = s.id;
					takeOver = true;
				} else if (s.link->GetFullAddress() == link->GetFullAddress()) {
					reason = "User is already ingame";
				} else {
					slot = s.id;
				}
			} else if (held != nullptr && canReconnect && !reconnect && !isLocal && !processLocal &&
			           (retryingHeldRejoin || heldRejoins.size() < MaxHeldRejoins)) {
				// most likely the same player's crashed client, whose link the server has not
				// yet found silent: the caller asks again until it is, or gives up
				*held = true;
				// it is told why it waits
				link->Unmute();
				return -1;
			} else {
				reason = "User can not reconnect";
			}
		} else if (demoReader != nullptr || allowSpectatorJoin) {
			if (demoReader == nullptr)
				name = "~" + name;
			if (CountJoiningStrangers() >= MaxJoiningStrangers)
				reason = ServerTexts::TooManyJoining;
			else if ((slot = AddAdditionalUser(name, passwd, false, true, 0, -1)) < 0)
				reason = "Server is full";
			else
				participants[slot].stranger = true;
		} else {
			reason = "User name not authorized to connect";
		}
	}

	bool answer = true;
	if (reason.empty() && !isLocal && !CheckPlayerPassword(slot, passwd)) {
		reason = "Incorrect password";
		// Guessing passwords gets as few answers as any other failed attempt of the address.
		const std::string address = RemoteAddress(*link);
		answer = address.empty() || CountRejection(address);
	}

	if (!reconnect)
		link->Unmute();

	if (!reason.empty()) {
		if (answer) {
			Message(" -> " + reason);
			link->SendData(CBaseNetProtocol::Get().SendQuit("Connection rejected: " + reason));
		}
		return -1;
	}

	AcceptOnSlot(slot, link, isLocal, takeOver, netloss);
	return slot;
}

void CGameServer::AcceptOnSlot(int playerNum, const std::shared_ptr<netcode::CConnection>& link, bool isLocal,
                               bool takeOver, int netloss)
{
	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	const bool processLocal = IsProcessLocal(*link);
	GameParticipant& p = participants[playerNum];
	p.reconnected = gameStarted;

	if (takeOver) {
		Message(fmt::sprintf(ServerTexts::PlayerLeft, p.KindName(), p.name, " terminating existing connection"));
		Broadcast(proto.SendPlayerLeft(playerNum, 0));
		p.link.reset();
		p.Kill("Terminating connection", false);
		if (autohost != nullptr)
			autohost->SendPlayerLeft(playerNum, 0);
	}

	if (p.joinedMidGame)
		link->SendData(proto.SendCreateNewPlayer(playerNum, p.spectator, p.team, p.name));

	if (p.link == nullptr) {
		p.Connected(link, isLocal);
		p.SendData(std::shared_ptr<const netcode::RawPacket>(gameData->Pack()));
		p.SendData(proto.SendSetPlayerNum(playerNum));
		if (demoReader == nullptr && !p.spectator && IsTeam(p.team)) {
			GameTeam& team = teams[p.team];
			if (!team.active) {
				if (gameSetup->startPosType != 2)
					p.readyToStart = true;
				team.active = true;
			}
			Broadcast(proto.SendJoinTeam(playerNum, p.team));
		}
		if (gameStarted)
			p.SendData(proto.SendCurrentFrameProgress(serverFrame));
		packetCache.ForEach([&p](const auto& cached) { p.SendData(cached); });
		Message(fmt::sprintf(" -> Connection established (given id %i)", playerNum));
		if (!processLocal)
			link->SetLossFactor(netloss);
	} else {
		if (!processLocal)
			p.link->ReconnectTo(*link);
		if (listener != nullptr)
			listener->UpdateConnections();
		if (p.state == GameParticipant::STATE_LEAVING)
			p.state = GameParticipant::STATE_CONNECTED;
		Message(fmt::sprintf(" -> Connection reestablished (id %i)", playerNum));
		if (!IsProcessLocal(*p.link))
			p.link->SetLossFactor(netloss);
	}

	if (!IsProcessLocal(*p.link))
		p.link->Flush(!gameStarted);
}

void CGameServer::AddLocalClient(const std::string& name, const std::string& version, const std::string& platform)
{
	std::scoped_lock lock(mutex);
	auto conn = std::make_shared<netcode::CLocalConnection>();
	// The host's own orders end the server's wait instead of waiting for its end.
	conn->SetArrivalSignal(wakeSignal);
	localClientPlayer = BindConnection(std::move(conn), name, "", version, platform, true, false, 0);
}

int CGameServer::AddAdditionalUser(const std::string& name, const std::string& passwd, bool fromDemo, bool spectator,
                                   int team, int playerNum)
{
	std::scoped_lock lock(mutex);
	int slot = playerNum;
	if (slot < 0) {
		const auto vacant =
		    std::find_if(participants.begin(), participants.end(), [](const GameParticipant& p) { return p.vacant; });
		slot = static_cast<int>(vacant - participants.begin());
	}
	// The per-player tables hold MaxPlayers entries, and messages carry the team as one byte.
	if (slot >= MaxPlayers || !IsTeam(team)) {
		LOG_SL("GameServer", L_WARNING, "[%s] refused user \"%s\" for slot %d, team %d", "AddAdditionalUser",
		       EscapeForLog(name).c_str(), slot, team);
		return -1;
	}

	// Built first: a name too long for the message leaves no half-made slot behind.
	const auto announcement = fromDemo ? nullptr : CBaseNetProtocol::Get().SendCreateNewPlayer(slot, spectator, team, name);

	GrowParticipants(static_cast<size_t>(slot) + 1);
	if (participants[slot].vacant) {
		participants[slot] = GameParticipant(*clock);
		ResetPlayerTables(slot);
	}
	GameParticipant& p = participants[slot];
	p.id = slot;
	p.name = name;
	p.team = team;
	p.spectator = spectator;
	p.isFromDemo = fromDemo;
	p.joinedMidGame = true;
	if (!passwd.empty())
		p.SetValue("password", passwd);

	if (announcement != nullptr)
		Broadcast(announcement);
	return slot;
}

void CGameServer::VacateSlot(GameParticipant& p)
{
	// An AI it hosts would keep a queue here; such a client was in the game anyway.
	if (!p.stranger || p.linkData.size() > 1)
		return;
	p.vacant = true;
	p.name.clear();
	p.customValues.clear();
}

void CGameServer::ResetPlayerTables(int playerNum)
{
	lastPingReplyTimes[playerNum] = tarnel_notime;
	mapDrawFlood[playerNum] = {};
	muteFlags[playerNum] = {false, false};
	aiControlBarred[playerNum] = true;
	lastRelayedSyncFrames[playerNum] = -1;
}

bool CGameServer::CheckPlayerPassword(int playerNum, const std::string& pw) const
{
	if (playerNum < 0 || playerNum >= static_cast<int>(participants.size()))
		return true;
	const auto& values = participants[playerNum].customValues;
	const auto it = values.find("password");
	return it == values.end() || it->second == pw;
}
