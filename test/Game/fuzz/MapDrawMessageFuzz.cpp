// Map-draw messages from bytes into the marker store: a head of three bytes
// (the viewer's player number and spectator bit, the players' spectator bits,
// the ally teams' listings), then records of a flag byte (bit 0: Lua drawing
// allowed, bit 1: shows all marks), a length byte and the message. After every
// message the counters must match what the quads hold, and the filtered reads
// (the AIs' lists and the visibility test) must stay within them.
#include "../InMapDrawTestWorld.h"

#include "Game/InMapDraw.h"
#include "Records/Setup/GlobalUnsynced.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {
void CheckStore(const CInMapDraw& drawer, const SMapDrawViewer& viewer)
{
	const CInMapDrawModel& model = *inMapDrawerModel;
	if (model.numPoints != CInMapDrawTestWorld::StoredPoints() || model.numLines != CInMapDrawTestWorld::StoredLines())
		std::abort();
	uint64_t visible = 0;
	for (const CInMapDrawModel::DrawQuad& q : model.quads)
		for (const CInMapDrawModel::MapPoint& p : q.points)
			visible += p.IsVisibleToPlayer(model.showAllMarks, viewer) ? 1 : 0;
	if (visible > model.numPoints)
		std::abort();

	std::array<int, 255> teams{};
	teams.fill(-1);
	for (int t = 0; t < 4; ++t)
		teams[t] = t;
	std::vector<PointMarker> points;
	std::vector<LineMarker> lines;
	drawer.GetPoints(points, 1000, teams.data());
	drawer.GetLines(lines, 1000, teams.data());
	if (points.size() > model.numPoints || lines.size() > model.numLines)
		std::abort();
	for (const PointMarker& p : points)
		if (p.label == nullptr)
			std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 3 || size > 8192)
		return 0;
	// Built once: a fresh map and store per input would be most of its time.
	static CInMapDrawTestWorld world;
	inMapDrawerModel->EraseAll();
	for (int p = 0; p < CInMapDrawTestWorld::PlayerCount; ++p)
		playerHandler.Player(p)->spectator = ((data[1] >> p) & 1) != 0;
	for (int a = 0; a < 3; ++a)
		for (int b = 0; b < 3; ++b)
			teamHandler.allyTeams[a].allies[b] = ((data[2] >> (a * 3 + b)) & 1) != 0 || a == b;
	gu->myPlayerNum = (data[0] & 0x7F) % CInMapDrawTestWorld::PlayerCount;
	gu->myAllyTeam = teamHandler.AllyTeamOf(playerHandler.Player(gu->myPlayerNum)->team);
	gu->spectating = (data[0] & 0x80) != 0;
	const SMapDrawViewer viewer = SMapDrawViewer::Local();

	static CInMapDraw drawer;
	size_t at = 3;
	while (at + 2 <= size) {
		const uint8_t flags = data[at];
		const size_t n = std::min<size_t>(data[at + 1], size - at - 2);
		at += 2;
		drawer.allowLuaMapDrawing = (flags & 1) != 0;
		inMapDrawerModel->showAllMarks = (flags & 2) != 0;
		const int result = drawer.GotNetMsg(std::make_shared<netcode::RawPacket>(data + at, static_cast<uint32_t>(n)));
		if (result < -1 || result >= CInMapDrawTestWorld::PlayerCount)
			std::abort();
		at += n;
		CheckStore(drawer, viewer);
	}
	gu->myPlayerNum = 0;
	gu->spectating = false;
	return 0;
}
