// A local client link the panels send through, with the server end kept to read
// what they sent; two teams in two ally teams, the local player on team 0.
// Test thread only.
#pragma once

#include "Records/Setup/GameSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/NetProtocol.h"
#include "Net/Transport/LocalConnection.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/World/GlobalSynced.h"

#include <cstdint>
#include <memory>
#include <vector>

class ScopedPanelNet {
public:
	/// `gaia`: a gaia team after the others.
	explicit ScopedPanelNet(int teams = 2, bool gaia = false)
	{
		gu->ResetState();
		CGameSetup setup;
		setup.teamStartingData.assign(teams, TeamBase());
		for (int t = 0; t < teams; ++t)
			setup.teamStartingData[t].teamAllyteam = t;
		setup.allyStartingData.assign(teams, AllyTeam());
		for (int a = 0; a < teams; ++a) {
			setup.allyStartingData[a].allies.assign(teams, false);
			setup.allyStartingData[a].allies[a] = true;
		}
		setup.maxUnitsPerTeam = 100;
		gs->useLuaGaia = gaia;
		teamHandler.ResetState();
		teamHandler.LoadFromSetup(&setup);
		gs->useLuaGaia = false;
		gu->myPlayerNum = 0;
		gu->myTeam = 0;
		gu->myAllyTeam = 0;
		gu->spectating = false;
		link.InitLocalClient();
		clientNet = &link;
	}
	~ScopedPanelNet()
	{
		clientNet = nullptr;
		teamHandler.ResetState();
		gu->ResetState();
	}
	ScopedPanelNet(const ScopedPanelNet&) = delete;
	ScopedPanelNet& operator=(const ScopedPanelNet&) = delete;

	/// Every message sent since the last call, as bytes.
	std::vector<std::vector<std::uint8_t>> Sent()
	{
		std::vector<std::vector<std::uint8_t>> out;
		while (std::shared_ptr<const netcode::RawPacket> p = server.GetData())
			out.emplace_back(p->data, p->data + p->length);
		return out;
	}
	static std::vector<std::uint8_t> Bytes(const CBaseNetProtocol::PacketType& p)
	{
		return {p->data, p->data + p->length};
	}

private:
	CNetProtocol link;
	netcode::CLocalConnection server;
};
