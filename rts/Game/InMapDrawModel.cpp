/*
 * Stores map marks by quad and answers who may see them. AddPoint, AddLine and EraseNear take the
 * same steps: turn away an unknown player or an empty grid, fit the position to the map, offer the
 * command to the call-ins if it qualifies, and touch the quads only if no call-in took it.
 * numPoints and numLines have to change together with the quads' vectors.
 */
#include "Game/InMapDrawModel.h"

#include "Game/Players/Player.h"
#include "Game/Players/PlayerHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "LuaHosting/EventHandler.h"
#include "Map/ReadMap.h"
#include "Rendering/Map/ViewGround.h"
#include "Sim/Teams/TeamHandler.h"

#include <algorithm>

CInMapDrawModel* inMapDrawerModel = nullptr;

namespace {
// Both directions are asked, so a one-sided alliance shares no marks.
bool AreMarkAlliesMutual(int allyTeamA, int allyTeamB)
{
	if (!teamHandler.ValidAllyTeam(allyTeamA) || !teamHandler.ValidAllyTeam(allyTeamB))
		return false;
	return teamHandler.IsAlly(allyTeamA, allyTeamB) && teamHandler.IsAlly(allyTeamB, allyTeamA);
}

int MarkAllyTeamOf(int teamID)
{
	return teamHandler.ValidTeam(teamID) ? teamHandler.AllyTeamOf(teamID) : -1;
}

/// Removes, by moving the last element into the hole, every element the predicate
/// takes; the moved element is tested next. Returns how many went.
template <typename T, typename Pred> uint64_t SwapEraseMarks(std::vector<T>& items, Pred take)
{
	// Order is not kept: from a, b, c, d with b and d taken, d fills b's place, is taken in turn,
	// and a, c remain.
	uint64_t erased = 0;
	for (size_t i = 0; i < items.size();) {
		if (!take(items[i])) {
			++i;
			continue;
		}
		if (i + 1 != items.size())
			items[i] = std::move(items.back());
		items.pop_back();
		++erased;
	}
	return erased;
}
} // namespace

SMapDrawViewer SMapDrawViewer::Local()
{
	if (gu == nullptr)
		return {};
	return {gu->myPlayerNum, gu->myAllyTeam, gu->spectating};
}

bool CInMapDrawModel::MapDrawPrimitive::IsVisibleToPlayer(bool showAll, const SMapDrawViewer& viewer) const
{
	// Alliances are looked up at each call, so a stored mark can appear or vanish when they
	// change. A spectator's mark reaches only spectating viewers unless showAll is set.
	if (showAll || viewer.spectating)
		return true;
	return !fromSpectator && AreMarkAlliesMutual(MarkAllyTeamOf(teamID), viewer.allyTeam);
}

float3 MapDrawPosition(const float3& pos)
{
	float3 p = pos;
	// Clamping comes first because the height is read at the clamped x and z. Terrain at 50 gives
	// y = 52; terrain at -30 gives 0 + 2 = 2.
	p.ClampInBounds();
	p.y = std::max(ViewGround::GetHeightReal(p.x, p.z), 0.0f) + 2.0f;
	return p;
}

// The division drops a partial quad: 100 squares give 3 quads. quadsX and quadsZ are declared
// before quads in the class, so they are set when its size is computed.
CInMapDrawModel::CInMapDrawModel()
    : quadsX(mapDims.mapx / DRAW_QUAD_SIZE), quadsZ(mapDims.mapy / DRAW_QUAD_SIZE),
      quads(size_t(std::max(quadsX, 0)) * size_t(std::max(quadsZ, 0)))
{
	for (DrawQuad& q : quads) {
		q.points.reserve(16);
		q.lines.reserve(16);
	}
}

int CInMapDrawModel::QuadIndex(const float3& pos) const
{
	// With quadsX = 3, x = 790 scales to 3.08 and is held at quad 2. The clamp needs at least one
	// quad per axis, hence the callers' test for an empty grid.
	const int x = std::clamp(int(pos.x * QUAD_SCALE), 0, quadsX - 1);
	const int z = std::clamp(int(pos.z * QUAD_SCALE), 0, quadsZ - 1);
	return x + quadsX * z;
}

bool CInMapDrawModel::AllowedMsg(const CPlayer* sender, const SMapDrawViewer& viewer) const
{
	if (viewer.spectating)
		return true;
	return !sender->spectator && AreMarkAlliesMutual(MarkAllyTeamOf(sender->team), viewer.allyTeam);
}

bool CInMapDrawModel::OfferToCallIns(int playerNum, int kind, const float3& pos1, const float3* pos2,
                                     const std::string* label, bool offer) const
{
	// With offer false the handler is not asked and the result is false, so a mark the viewer may
	// not see is still stored.
	return offer && eventHandler.MapDrawCmd(playerNum, kind, &pos1, pos2, label);
}

bool CInMapDrawModel::AddPoint(const float3& pos, const std::string& label, int playerNum, const SMapDrawViewer& viewer)
{
	if (!playerHandler.IsValidPlayer(playerNum) || quads.empty())
		return false;
	const CPlayer* sender = playerHandler.Player(playerNum);
	const float3 p = MapDrawPosition(pos);
	if (OfferToCallIns(playerNum, MAPDRAW_POINT, p, nullptr, &label, AllowedMsg(sender, viewer)))
		return false;

	MapPoint point;
	point.fromSpectator = sender->spectator;
	point.teamID = sender->team;
	point.pos = p;
	point.label = label;
	quads[QuadIndex(p)].points.push_back(std::move(point));
	++numPoints;
	return true;
}

bool CInMapDrawModel::AddLine(const float3& pos1, const float3& pos2, int playerNum, const SMapDrawViewer& viewer)
{
	if (!playerHandler.IsValidPlayer(playerNum) || quads.empty())
		return false;
	const CPlayer* sender = playerHandler.Player(playerNum);
	const float3 p1 = MapDrawPosition(pos1);
	const float3 p2 = MapDrawPosition(pos2);
	if (OfferToCallIns(playerNum, MAPDRAW_LINE, p1, &p2, nullptr, AllowedMsg(sender, viewer)))
		return false;

	MapLine line;
	line.fromSpectator = sender->spectator;
	line.teamID = sender->team;
	line.pos1 = p1;
	line.pos2 = p2;
	// A stroke is filed under its first end alone, even if the second lies in another quad.
	quads[QuadIndex(p1)].lines.push_back(line);
	++numLines;
	return true;
}

void CInMapDrawModel::EraseNear(const float3& pos, int playerNum, bool fromLua, const SMapDrawViewer& viewer)
{
	if (!playerHandler.IsValidPlayer(playerNum) || quads.empty())
		return;
	const CPlayer* sender = playerHandler.Player(playerNum);
	const float3 p = MapDrawPosition(pos);
	if (OfferToCallIns(playerNum, MAPDRAW_ERASE, p, nullptr, nullptr, fromLua || AllowedMsg(sender, viewer)))
		return;

	const bool senderSpec = sender->spectator;
	// Height is ignored and the limit is strict: a mark 60 and 80 away gives 3600 + 6400 = 10000
	// and stays. Without fromLua, spectators erase only spectators' marks and players only
	// players', of any team.
	const auto near = [&](const float3& m, bool markFromSpec) {
		const float dx = m.x - p.x;
		const float dz = m.z - p.z;
		return (dx * dx + dz * dz) < EraseRadiusSq && (fromLua || markFromSpec == senderSpec);
	};
	// The quad range comes from the clamped position, so it stays inside the grid.
	const int z0 = std::max(0, int((p.z - 100.0f) * QUAD_SCALE));
	const int z1 = std::min(quadsZ - 1, int((p.z + 100.0f) * QUAD_SCALE));
	const int x0 = std::max(0, int((p.x - 100.0f) * QUAD_SCALE));
	const int x1 = std::min(quadsX - 1, int((p.x + 100.0f) * QUAD_SCALE));
	for (int z = z0; z <= z1; ++z) {
		for (int x = x0; x <= x1; ++x) {
			DrawQuad& q = quads[x + quadsX * z];
			numPoints -= SwapEraseMarks(q.points, [&](const MapPoint& m) { return near(m.pos, m.fromSpectator); });
			numLines -= SwapEraseMarks(q.lines, [&](const MapLine& m) { return near(m.pos1, m.fromSpectator); });
		}
	}
}

void CInMapDrawModel::EraseAll()
{
	for (DrawQuad& q : quads) {
		q.points.clear();
		q.lines.clear();
	}
	numPoints = 0;
	numLines = 0;
}
