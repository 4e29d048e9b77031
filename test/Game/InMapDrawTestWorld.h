// A small world for the map-mark tests, benchmarks and fuzz program: a map of
// memory heights (west half at 10, east half at -20 under water), four teams in
// three ally teams (teams 0 and 1 together, team 2 alone, team 3 in an ally team
// that lists team 0's as an ally one-way), five players (player 4 a spectator on
// team 0), the marker store and an event client that records, and may take
// over, every MapDrawCmd. Main test thread only.
#pragma once

#include "Game/InMapDrawModel.h"
#include "Game/Players/Player.h"
#include "Game/Players/PlayerHandler.h"
#include "LuaHosting/EventClient.h"
#include "LuaHosting/EventHandler.h"
#include "Map/MemoryReadMap.h"
#include "Map/TerrainView.h"
#include "Sim/Teams/TeamHandler.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CMapDrawCmdProbe : public CEventClient {
public:
	struct SCall {
		int player;
		int kind;
		float3 pos0;
		bool hasPos1;
		std::string label;
	};
	CMapDrawCmdProbe() : CEventClient("MapDrawCmdProbe", 1, false) { eventHandler.AddClient(this); }
	~CMapDrawCmdProbe() override { eventHandler.RemoveClient(this); }
	bool WantsEvent(const std::string& name) override { return name == "MapDrawCmd"; }
	bool MapDrawCmd(int player, int kind, const float3* pos0, const float3* pos1, const std::string* label) override
	{
		calls.push_back({player, kind, *pos0, pos1 != nullptr, (label != nullptr) ? *label : std::string("<null>")});
		return takeOver;
	}
	std::vector<SCall> calls;
	bool takeOver = false;
};

class CInMapDrawTestWorld {
public:
	static constexpr int PlayerCount = 5;
	static constexpr int Spectator = 4;

	explicit CInMapDrawTestWorld(int mapx = 128, int mapy = 128)
	{
		map = new CMemoryReadMap(mapx, mapy, [mapx](int x, int) { return (x < mapx / 2) ? 10.0f : -20.0f; });
		readMap = map;
		teamHandler.teams.clear();
		teamHandler.allyTeams.clear();
		teamHandler.teams.resize(4);
		teamHandler.allyTeams.resize(3);
		const int allyOf[4] = {0, 0, 1, 2};
		for (int t = 0; t < 4; ++t) {
			teamHandler.teams[t].teamAllyteam = allyOf[t];
			for (int c = 0; c < 3; ++c)
				teamHandler.teams[t].color[c] = static_cast<unsigned char>(10 * t + c);
			teamHandler.teams[t].color[3] = 255;
		}
		for (int a = 0; a < 3; ++a) {
			teamHandler.allyTeams[a].allies.assign(3, false);
			teamHandler.allyTeams[a].allies[a] = true;
		}
		// Ally team 2 lists ally team 0, which does not answer.
		teamHandler.allyTeams[2].allies[0] = true;

		playerHandler.ResetState();
		const int teamOf[PlayerCount] = {0, 1, 2, 3, 0};
		for (int p = 0; p < PlayerCount; ++p) {
			CPlayer player;
			player.playerNum = p;
			player.team = teamOf[p];
			player.spectator = (p == Spectator);
			player.active = true;
			player.name = "player" + std::to_string(p);
			playerHandler.AddPlayer(player);
		}
		inMapDrawerModel = new CInMapDrawModel();
		probe = std::make_unique<CMapDrawCmdProbe>();
	}
	~CInMapDrawTestWorld()
	{
		InstallHooks(cameraHooks);
		probe.reset();
		delete inMapDrawerModel;
		inMapDrawerModel = nullptr;
		playerHandler.ResetState();
		teamHandler.teams.clear();
		teamHandler.allyTeams.clear();
		delete readMap;
		readMap = nullptr;
	}
	CInMapDrawTestWorld(const CInMapDrawTestWorld&) = delete;
	CInMapDrawTestWorld& operator=(const CInMapDrawTestWorld&) = delete;

	/// Player p as the viewer, spectating or not as the player is.
	static SMapDrawViewer Viewer(int p)
	{
		const CPlayer* player = playerHandler.Player(p);
		return {p, teamHandler.AllyTeamOf(player->team), player->spectator};
	}
	CInMapDrawModel& Model() { return *inMapDrawerModel; }
	/// A culling camera whose view takes in every quad of the map (none is seen until then).
	void SeeWholeMap()
	{
		STerrainViewHooks hooks = cameraHooks;
		hooks.cullingGroundLines = [](float, float, float) { return std::optional<STerrainView>(STerrainView()); };
		InstallHooks(hooks);
	}

	/// Counts what the quads hold, to hold the counters to.
	static uint64_t StoredPoints()
	{
		uint64_t n = 0;
		for (const CInMapDrawModel::DrawQuad& q : inMapDrawerModel->quads)
			n += q.points.size();
		return n;
	}
	static uint64_t StoredLines()
	{
		uint64_t n = 0;
		for (const CInMapDrawModel::DrawQuad& q : inMapDrawerModel->quads)
			n += q.lines.size();
		return n;
	}

	std::unique_ptr<CMapDrawCmdProbe> probe;
	CMemoryReadMap* map = nullptr;
	const STerrainViewHooks cameraHooks = InstalledHooks<STerrainViewHooks>();
};
