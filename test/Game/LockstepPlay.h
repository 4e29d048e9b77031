// What the two processes of the lockstep test share: the start script of the
// two-player game, the messages each player sends at chosen frames, and the
// digest of everything the message handlers change (teams, resources, share
// levels, alliances, players, AIs, units and net selections), taken at the
// start of every simulation frame and folded into the sync checksum, so that
// the server compares it too. Main thread of each process.
#pragma once

#include "GameHostFixture.h"

#include "ExternalAI/SkirmishAIHandler.h"
#include "Game/Players/PlayerHandler.h"
#include "Interface/SelectedUnitsHandler.h"
#include "LuaHosting/EventClient.h"
#include "LuaHosting/EventHandler.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/ChatMessage.h"
#include "Net/Protocol/CommandMessage.h"
#include "Net/Protocol/NetProtocol.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "System/Sync/SyncChecker.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace lockstep {
constexpr int Frames = 1000;

/// Extra sections of the fixture's script: the guest in a second team and ally team.
inline std::string GuestSections()
{
	return "\t[PLAYER1]\n\t{\n\t\tName=Guest;\n\t\tTeam=1;\n\t\tSpectator=0;\n\t}\n"
	       "\t[TEAM1]\n\t{\n\t\tTeamLeader=1;\n\t\tAllyTeam=1;\n\t}\n"
	       "\t[ALLYTEAM1]\n\t{\n\t\tNumAllies=0;\n\t}\n";
}

/// The host's start script: the fixture's game on its blank map, served on 127.0.0.1 at the port.
inline std::string HostScript(int port)
{
	return CGameHostFixture::Script({{"NumPlayers", "2"},
	                                 {"NumTeams", "2"},
	                                 {"OnlyLocal", "0"},
	                                 {"HostIP", "127.0.0.1"},
	                                 {"HostPort", std::to_string(port)},
	                                 {"StartPosType", "0"}},
	                                GuestSections());
}

/// The messages player `playerNum` sends once its game has reached `frame`.
inline std::vector<std::shared_ptr<const netcode::RawPacket>> Script(int playerNum, int frame)
{
	CBaseNetProtocol& p = CBaseNetProtocol::Get();
	const uint8_t me = uint8_t(playerNum);
	const uint8_t other = uint8_t(1 - playerNum);
	const int offset = 50 * playerNum;
	const float order[3] = {100.0f, 0.0f, 100.0f};
	std::vector<std::shared_ptr<const netcode::RawPacket>> out;
	if (frame == 40 && playerNum == 0)
		out.push_back(p.SendUserSpeed(me, 4.0f));
	if (frame == 100 + offset)
		out.push_back(p.SendShare(me, other, 0, 25.0f + playerNum, 10.0f));
	if (frame == 200 + offset)
		out.push_back(p.SendSetAllied(me, other, 1));
	if (frame == 300 + offset)
		out.push_back(
		    std::shared_ptr<const netcode::RawPacket>(ChatMessage(me, ChatMessage::TO_EVERYONE, "gl hf").Pack()));
	if (frame == 400 + offset) {
		out.push_back(p.SendSelect(me, {0, 1, 2}));
		out.push_back(p.SendCommand(me, 10, 1000, 0, 3, order));
		out.push_back(p.SendSetShare(me, me, 0.25f + 0.5f * playerNum, 0.75f));
	}
	if (frame == 500 + offset)
		out.push_back(p.SendShare(me, other, 0, 1.0e9f, -5.0f));
	if (frame == 600 + offset)
		out.push_back(p.SendSetAllied(me, other, 0));
	if (frame == 700 + offset)
		out.push_back(p.SendStartPos(me, me, 1, 64.0f, 0.0f, 64.0f));
	return out;
}

/// Sends what the script holds for the frames the game passed since the last call.
class CScriptedPlayer {
public:
	explicit CScriptedPlayer(int playerNum) : playerNum(playerNum) {}
	void Act(int frameNum)
	{
		for (; lastFrame < frameNum; ++lastFrame) {
			for (const auto& packet : Script(playerNum, lastFrame + 1))
				clientNet->Send(packet);
		}
	}

private:
	int playerNum;
	int lastFrame = 0;
};

/// Takes the digest at every frame's start and folds it into the sync checksum.
class CFrameDigest : public CEventClient {
public:
	CFrameDigest() : CEventClient("LockstepDigest", 1, true)
	{
		eventHandler.AddClient(this);
		eventHandler.InsertEvent(this, "GameFrame");
	}
	~CFrameDigest() override { eventHandler.RemoveClient(this); }

	void GameFrame(int frameNum) override
	{
		const uint32_t digest = Digest();
		CSyncChecker::Sync(digest);
		digests[frameNum] = digest;
	}

	std::map<int, uint32_t> digests;

private:
	struct SHash {
		uint32_t h = 2166136261u;
		void Add(const void* data, size_t n)
		{
			const auto* b = static_cast<const uint8_t*>(data);
			for (size_t i = 0; i < n; ++i)
				h = (h ^ b[i]) * 16777619u;
		}
		template <typename T> void Add(const T& v) { Add(&v, sizeof(v)); }
	};

	static uint32_t Digest()
	{
		SHash h;
		for (const CTeam& t : teamHandler.teams) {
			h.Add(t.res.metal), h.Add(t.res.energy), h.Add(t.resShare.metal), h.Add(t.resShare.energy);
			h.Add(t.resSent.metal), h.Add(t.resReceived.energy), h.Add(t.leader), h.Add(t.startPos.x);
		}
		for (int a = 0; a < teamHandler.AllyTeamCount(); ++a) {
			for (int b = 0; b < teamHandler.AllyTeamCount(); ++b)
				h.Add(teamHandler.IsAlly(a, b));
		}
		for (const CPlayer& p : playerHandler.players) {
			h.Add(p.team), h.Add(p.spectator), h.Add(p.readyToStart);
			h.Add(p.name.data(), p.name.size());
		}
		for (const std::vector<int>& selection : netSelections.netSelected)
			h.Add(selection.data(), selection.size() * sizeof(int));
		for (const CUnit* u : unitHandler->GetActiveUnits())
			h.Add(u->id), h.Add(u->team);
		h.Add(skirmishAIHandler.NumSkirmishAIs());
		return h.h;
	}
};
} // namespace lockstep
