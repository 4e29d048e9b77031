// What the two processes of the synced-command lockstep test share: every
// synced command each player sends at chosen frames (cheat toggles, give,
// destroy, remove, atm, take, godmode, globallos, nocost, and a late desync),
// and the digest of what those commands change (the cheat switches, every
// ally team's global view, team resources and the units), taken at every
// frame's start and folded into the sync checksum, so the server compares it
// too. Main thread of each process.
#pragma once

#include "LuaHosting/EventClient.h"
#include "LuaHosting/EventHandler.h"
#include "Net/Protocol/CommandMessage.h"
#include "Net/Protocol/NetProtocol.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Sync/SyncChecker.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace syncedlockstep {
constexpr int Frames = 900;
/// Both clients' own copies leave step here on purpose.
constexpr int DesyncFrame = 860;

/// The ids of the player's team's units now, as a "destroy" or "remove" sender lists them.
inline std::string OwnUnitIDs(int team, size_t count)
{
	std::string ids;
	for (const CUnit* u : unitHandler->GetActiveUnits()) {
		if (u->team != team || count == 0)
			continue;
		// Appended in two steps: g++ -O3 reports a spurious overlapping copy for `" " + std::string`.
		ids += ' ';
		ids += std::to_string(u->id);
		--count;
	}
	return ids;
}

/// The command lines player `playerNum` sends once its game has reached `frame`.
inline std::vector<std::string> Script(int playerNum, int frame)
{
	const bool host = (playerNum == 0);
	std::vector<std::string> lines;
	const auto at = [&](int f, bool byHost, const std::string& line) {
		if (frame == f && host == byHost)
			lines.push_back(line);
	};
	at(30, false, "cheat");
	at(40, true, "give 2 tank @300,0,300");
	at(60, true, "cheat");
	at(80, true, "give 3 tank @300,0,300");
	at(90, false, "give 2 bot @600,0,600");
	at(120, false, "give all @700,0,700");
	at(150, true, "atm 500");
	at(160, false, "atm");
	at(200, true, "godmode 3");
	at(210, true, "globallos 0");
	at(220, true, "nocost 1");
	at(300, false, "destroy" + OwnUnitIDs(1, 1) + " 99999999 abc");
	at(400, true, "remove" + OwnUnitIDs(0, 2));
	at(450, true, "take");
	at(500, true, "globallos");
	at(550, true, "godmode");
	at(600, true, "nocost 0");
	at(650, false, "atm -50");
	at(700, true, "cheat 0");
	at(720, false, "give tank @100,0,100");
	at(800, true, "cheat 1");
	at(DesyncFrame, true, "desync");
	return lines;
}

/// Sends what the script holds for the frames the game passed since the last call.
class CScriptedPlayer {
public:
	explicit CScriptedPlayer(int playerNum) : playerNum(playerNum) {}
	void Act(int frameNum)
	{
		for (; lastFrame < frameNum; ++lastFrame) {
			for (const std::string& line : Script(playerNum, lastFrame + 1))
				clientNet->Send(std::shared_ptr<const netcode::RawPacket>(CommandMessage(line, playerNum).Pack()));
		}
	}

private:
	int playerNum;
	int lastFrame = 0;
};

/// Takes the digest at every frame's start and folds it into the sync checksum.
class CFrameDigest : public CEventClient {
public:
	CFrameDigest() : CEventClient("SyncedLockstepDigest", 1, true)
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
		h.Add(gs->cheatEnabled), h.Add(gs->godMode), h.Add(unitDefHandler->GetNoCost());
		for (int a = 0; a < teamHandler.AllyTeamCount(); ++a)
			h.Add(losHandler != nullptr && losHandler->HasGlobalLOS(a));
		for (const CTeam& t : teamHandler.teams)
			h.Add(t.res.metal), h.Add(t.res.energy);
		for (const CUnit* u : unitHandler->GetActiveUnits()) {
			h.Add(u->id), h.Add(u->team), h.Add(u->isDead), h.Add(float(u->health));
			h.Add(float(u->pos.x)), h.Add(float(u->pos.z));
		}
		return h.h;
	}
};
} // namespace syncedlockstep
