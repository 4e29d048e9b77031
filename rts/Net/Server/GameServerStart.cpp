/*
 * Decides when the game begins, counts down to that moment and sends what the clients need for it.
 * CheckForGameStart opens the countdown once everybody who counts is ready, or when forced, and
 * calls StartGame when the delay has run out. StartGame sends the start positions and creates the
 * first frame, unless a replay is being served. GenerateAndSendGameID fills the sixteen bytes that
 * StartGame also passes to the autohost.
 */
#include "Records/Setup/GameSetup.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/GameData.h"
#include "Net/Server/AutohostInterface.h"
#include "Net/Server/GameServer.h"
#include "Net/Server/ServerTexts.h"
#include "Net/Transport/UDPListener.h"
#include "System/CRC.h"
#include "Net/Save/DemoRecorder.h"

#include <cctype>
#include <ctime>
#include <optional>

namespace {
/// A slot nobody ever connected to stops holding the start back after this long.
constexpr tarnel_time UnconnectedGrace = tarnel_time::FromSecs(30);

// The lowest byte goes first: 0x11223344 at offset 8 fills bytes 8 to 11 with 44 33 22 11. The
// offset must be at most 12.
void PutLittleEndian(std::array<uint8_t, 16>& bytes, size_t offset, uint32_t value)
{
	for (size_t i = 0; i < 4; ++i)
		bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

int HexDigit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

/// Sixteen hexadecimal byte values, each optionally "0x"-prefixed, separated by
/// white space (a longer number keeps its low byte); nothing unless all sixteen read.
std::optional<std::array<uint8_t, 16>> ParseGameID(const std::string& text)
{
	std::array<uint8_t, 16> bytes{};
	size_t pos = 0;
	for (uint8_t& byte : bytes) {
		while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
			++pos;
		// The prefix is skipped only if a digit follows. In a bare "0x" the 0 is the value, and
		// the x then fails the next byte.
		if (pos + 1 < text.size() && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X') &&
		    pos + 2 < text.size() && HexDigit(text[pos + 2]) >= 0)
			pos += 2;
		if (pos >= text.size() || HexDigit(text[pos]) < 0)
			return std::nullopt;
		unsigned value = 0;
		// Masking at each digit keeps the low byte: 1ff goes 01, 1f, ff. Thirty-two digits without
		// white space are one number, so the second byte finds nothing and the parse fails.
		for (; pos < text.size() && HexDigit(text[pos]) >= 0; ++pos)
			value = ((value << 4) | unsigned(HexDigit(text[pos]))) & 0xFFu;
		byte = static_cast<uint8_t>(value);
	}
	return bytes;
}
} // namespace

void CGameServer::CheckForGameStart(bool forced)
{
	// Stays held through StartGame, whose UserSpeedChange locks the same mutex again, so the mutex
	// has to be recursive.
	std::scoped_lock lock(mutex);
	const tarnel_time now = clock->Now();

	bool allReady = true;
	int judged = 0;
	for (size_t i = gameSetup->numDemoPlayers; i < participants.size() && allReady; ++i) {
		const GameParticipant& p = participants[i];
		// Strangers join the game when they are ready; the listed players do not wait for them.
		if (p.vacant || (p.stranger && p.state < GameParticipant::STATE_IN_GAME))
			continue;
		if (p.state == GameParticipant::STATE_NOT_CONNECTED) {
			allReady = p.refusedVersion || (now - startedAt > UnconnectedGrace);
			continue;
		}
		++judged;
		if (p.state < GameParticipant::STATE_IN_GAME)
			allReady = false;
		else if (!p.spectator && IsTeam(p.team) && teams[p.team].active && !p.readyToStart)
			allReady = (demoReader != nullptr);
	}
	// If the loop passed over every slot, allReady can still be true; judged keeps such an empty
	// server from starting by itself.
	allReady = allReady && judged > 0;

	// The countdown opens once; later calls only test the time. A start message of 0 is what
	// StartGame sends for the real start, so a zero delay is announced as 1.
	if ((allReady || forced) && !countdownStartedAt) {
		countdownStartedAt = now;
		countdownForced = !allReady;
		const uint64_t delayMs = uint64_t(gameSetup->gameStartDelay) * 1000u;
		Broadcast(CBaseNetProtocol::Get().SendStartPlaying(
		    (delayMs == 0) ? 1u : static_cast<uint32_t>(std::min<uint64_t>(delayMs, UINT32_MAX))));
	}

	if (!countdownStartedAt)
		return;
	// Seconds of a 32-bit delay fit 64-bit nanoseconds; a delay of 0 starts within this call.
	const int64_t delayNs = int64_t(gameSetup->gameStartDelay) * 1'000'000'000;
	// forced may be set only in the call that opened the countdown; countdownForced carries it to
	// the call that starts.
	if (delayNs == 0 || (now - *countdownStartedAt).ToNanoSecsi() > delayNs)
		StartGame(forced || countdownForced);
}

void CGameServer::StartGame(bool forced)
{
	gameStarted = true;
	// From here on GetDemoTime adds the frame time to this value, so recorded time runs on without
	// a jump.
	gameStartElapsedTime = elapsedTime;

	if (!canReconnect && !allowSpectatorJoin) {
		// Nobody can join from now on: nobody needs the history.
		packetCache.clear();
		if (listener != nullptr)
			listener->SetAcceptNewPeers(false);
	}

	UserSpeedChange(userSpeed, ServerPlayer);

	if (demoReader != nullptr) {
		Message(ServerTexts::DemoStart);
		return;
	}

	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	std::vector<bool> teamHasPlayer(teams.size(), false);
	for (const GameParticipant& p : participants) {
		if (p.spectator || !IsTeam(p.team))
			continue;
		teamHasPlayer[p.team] = true;
		const uint8_t readyState = p.readyToStart ? 1 : (forced ? 2 : 3);
		const float3& pos = teams[p.team].startPos;
		Broadcast(proto.SendStartPos(p.id, p.team, readyState, pos.x, pos.y, pos.z));
	}
	for (size_t t = 0; t < teams.size(); ++t) {
		if (teamHasPlayer[t])
			continue;
		const float3& pos = teams[t].startPos;
		Broadcast(proto.SendStartPos(ServerPlayer, static_cast<uint8_t>(t), 1, pos.x, pos.y, pos.z));
	}
	Broadcast(proto.SendStartPlaying(0));

	if (autohost != nullptr)
		autohost->SendStartPlaying(gameID, "");

	frameTimeLeft = 0.0f;
	lastFrameTime = clock->Now() - tarnel_time::FromMilliSecs(1);
	CreateNewFrame(true, false);
}

void CGameServer::GenerateAndSendGameID()
{
	PutLittleEndian(gameID, 0, static_cast<uint32_t>(std::time(nullptr)));
	for (size_t i = 4; i < 8; ++i)
		gameID[i] = static_cast<uint8_t>(rng.NextInt() & 0xFF);
	// The text without passwords: a checksum over a short password would give it away.
	const std::string& text = gameData->GetSetupText();
	PutLittleEndian(gameID, 8, CRC::CalcDigest(text.data(), text.size()));
	const uint32_t sinceStart = static_cast<uint32_t>((lastFrameTime - startedAt).ToNanoSecsi());
	PutLittleEndian(gameID, 12, CRC().Update(sinceStart).GetDigest());

	// A readable id in the setup replaces all sixteen generated bytes; one that does not parse
	// leaves them in place. This comes before the broadcast and the recorder, so both get the same
	// id.
	if (!gameSetup->gameID.empty()) {
		if (const std::optional<std::array<uint8_t, 16>> given = ParseGameID(gameSetup->gameID))
			gameID = *given;
	}

	Broadcast(CBaseNetProtocol::Get().SendGameID(gameID));
	if (demoRecorder != nullptr)
		demoRecorder->SetGameID(gameID.data());
}
