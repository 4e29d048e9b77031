// The AI's actions besides orders and resource shares: units given away, start
// positions, map marks, pause requests and command text leave as network
// messages; paths, figures, the drawers and the Lua calls act on this host only.
#include "ExternalAI/AICallback.h"

#include "ExternalAI/AICallbackThread.h"
#include "ExternalAI/AICheats.h"
#include "ExternalAI/AIUnitVisibility.h"
#include "ExternalAI/SkirmishAIHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "LuaHosting/EventHandler.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/NetProtocol.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Path/IPathManager.h"
#include "Sim/Projectiles/GeometricObjects.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Records/Command.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/TraceRay.h"
#include "System/Log/ILog.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace vis = AIUnitVisibility;

namespace {
// That is 241 characters; HandleCommand cuts longer map point labels to this length.
constexpr size_t MaxMapPointLabel = 255 - 14;

bool IsFinite(const float3& v)
{
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

/// Whether both teams may trade: another team than the AI's own, and neither dead.
bool CanShareWith(int team, int toTeam)
{
	// The id is checked first, because the lookups of the dead flags below need a valid team.
	if (toTeam < 0 || toTeam == team || !teamHandler.ValidTeam(toTeam))
		return false;
	return !teamHandler.Team(team)->isDead && !teamHandler.Team(toTeam)->isDead;
}

void Send(const CBaseNetProtocol::PacketType& packet)
{
	// Without a client connection the message is dropped silently, and callers get no sign of it.
	if (clientNet != nullptr)
		clientNet->Send(packet);
}

uint8_t MyPlayer()
{
	return static_cast<uint8_t>(gu->myPlayerNum);
}

const MoveDef* PathMoveDef(int pathType)
{
	// Gives null for a path type outside the table, which InitPath reports as path id 0. The
	// negative test comes before the cast to unsigned.
	if (pathType < 0 || static_cast<unsigned>(pathType) >= moveDefHandler.GetNumMoveDefs())
		return nullptr;
	return moveDefHandler.GetMoveDefByPathType(static_cast<unsigned>(pathType));
}

/// Traces from the source unit, which must exist; the unit or feature hit, and the distance.
float TraceFrom(const CUnit& source, const SAITraceRayRecord& ray, CUnit*& hitUnit, CFeature*& hitFeature)
{
	// Both results are cleared before anything can return, so callers may test them for null even
	// when the ray was refused.
	hitUnit = nullptr;
	hitFeature = nullptr;
	// A NaN or infinity in the ray never reaches the tracer. The distance is then -1 and nothing
	// is hit.
	if (!IsFinite(ray.pos) || !IsFinite(ray.dir) || !std::isfinite(ray.length))
		return -1.0f;
	return TraceRay::TraceRay(ray.pos, ray.dir, ray.length, ray.flags, &source, hitUnit, hitFeature);
}
} // namespace

int CAICallback::SendUnits(const std::vector<int>& unitIds, int toTeam) const
{
	AssertAICallbackThread();
	// a blocked AI is on its way out and changes nothing any more
	if (!ordersAccepted || !CanShareWith(team, toTeam))
		return 0;
	std::vector<int16_t> given;
	for (const int unitId : unitIds) {
		// Ids without a unit and units of other teams are skipped without an error, so the number
		// returned can be smaller than the list.
		const CUnit* unit = vis::ExistingUnit(unitId);
		if (unit == nullptr || unit->team != team)
			continue;
		Command stop(0, 0);
		stop.SetAiCommandID(-1);
		stop.SetTimeOut(INT_MAX);
		// The stop order has to go out before the share message: it is given in this team's name,
		// and GiveOrder refuses a unit that belongs to another team. Its result isn't needed, as
		// existence, team and the order block were checked above and the command has no
		// parameters.
		GiveOrder(unitId, &stop);
		given.push_back(static_cast<int16_t>(unitId));
	}
	if (given.empty())
		return 0;
	// Resource shares and unit gifts use the same message. Both amounts are 0 here, so only the
	// units change hands.
	skirmishAIHandler.SendOrder(CBaseNetProtocol::Get().SendAIShare(MyPlayer(), skirmishAIHandler.currentAIId,
	                                                                static_cast<uint8_t>(team),
	                                                                static_cast<uint8_t>(toTeam), 0.0f, 0.0f, given));
	return static_cast<int>(given.size());
}

bool CAICallback::SendStartPos(bool ready, const float3& pos) const
{
	AssertAICallbackThread();
	// every client would place the team there
	if (!IsFinite(pos))
		return false;
	Send(CBaseNetProtocol::Get().SendStartPos(MyPlayer(), static_cast<uint8_t>(team), ready ? 1 : 0, pos.x, pos.y,
	                                          pos.z));
	return true;
}

void CAICallback::SendTextMsg(const char* text, int zone) const
{
	AssertAICallbackThread();
	(void)zone;
	// Nothing is logged for a null text or for one the host doesn't accept as a command.
	if (text == nullptr || !aiHost->ProcessCommandText(text))
		return;
	// The notice names the first AI listed for the team, even if several control it. If none is
	// listed, name and version are left blank.
	const std::vector<size_t> ais = skirmishAIHandler.GetSkirmishAIsInTeam(team);
	const SkirmishAIData* ai = ais.empty() ? nullptr : skirmishAIHandler.GetSkirmishAI(ais.front());
	LOG_L(L_NOTICE, "<SkirmishAI: %s %s (team %d)>: %s", (ai != nullptr) ? ai->shortName.c_str() : "",
	      (ai != nullptr) ? ai->version.c_str() : "", team, text);
}

void CAICallback::SetLastMsgPos(const float3& pos) const
{
	AssertAICallbackThread();
	eventHandler.LastMessagePosition(pos);
}

void CAICallback::AddNotification(const float3& pos, const float3& color, float alpha) const
{
	AssertAICallbackThread();
	aiHost->AddNotification(pos, color, alpha);
}

int CAICallback::CreateGroup() const
{
	AssertAICallbackThread();
	return aiHost->CreateGroup(team);
}

void CAICallback::EraseGroup(int groupId) const
{
	AssertAICallbackThread();
	// Group ids run from 0 to one below the team's group count; others are ignored and never reach
	// the host.
	if (groupId < 0 || groupId >= aiHost->NumGroups(team))
		return;
	aiHost->RemoveGroup(team, groupId);
}

int CAICallback::InitPath(const float3& start, const float3& goal, int pathType, float goalRadius) const
{
	AssertAICallbackThread();
	const MoveDef* moveDef = PathMoveDef(pathType);
	// All inputs are checked before the path manager is asked. The 0 returned for bad input is
	// also what GetPathLength takes as "no path".
	if (moveDef == nullptr || !IsFinite(start) || !IsFinite(goal) || !std::isfinite(goalRadius))
		return 0;
	return static_cast<int>(pathManager->RequestPath(nullptr, moveDef, start, goal, goalRadius, false, true));
}

float CAICallback::GetPathLength(const float3& start, const float3& goal, int pathType, float goalRadius) const
{
	// The null path manager is ruled out first, so the answer there is -1 and no request is made.
	if (pathManager == &nullPathManager)
		return -1.0f;
	const int pathId = InitPath(start, goal, pathType, goalRadius);
	if (pathId == 0)
		return -1.0f;
	std::vector<float3> points;
	std::vector<int> starts;
	pathManager->GetPathWayPoints(static_cast<unsigned>(pathId), points, starts);
	float length = 0.0f;
	// A path without waypoints counts as the straight line from start to goal.
	if (points.empty()) {
		length = start.distance(goal);
	} else {
		// Adds up the legs from the start through the waypoints in order. From (0, 0, 0) through
		// (30, 0, 40) and (30, 0, 100) that is 50 + 60 = 110.
		length = start.distance(points.front());
		for (size_t i = 1; i < points.size(); ++i)
			length += points[i - 1].distance(points[i]);
	}
	// The caller never learns this path's id, so it must be freed here or it would stay with the
	// path manager.
	pathManager->DeletePath(static_cast<unsigned>(pathId), false);
	return length;
}

float3 CAICallback::GetNextWaypoint(int pathId) const
{
	AssertAICallbackThread();
	// Ids from InitPath are positive when a path was made, so 0 and negative values are answered
	// here without asking the path manager.
	if (pathId <= 0)
		return {-1.0f, -1.0f, -1.0f};
	return pathManager->NextWayPoint(nullptr, static_cast<unsigned>(pathId), 0, float3(), 0.0f, false);
}

void CAICallback::FreePath(int pathId) const
{
	AssertAICallbackThread();
	if (pathId > 0)
		pathManager->DeletePath(static_cast<unsigned>(pathId), false);
}

std::optional<std::string> CAICallback::CallLuaRules(const char* data, int inSize) const
{
	AssertAICallbackThread();
	// The first argument picks the Lua side: false for the rules, true for the user interface, as
	// in CallLuaUI.
	return aiHost->CallLua(false, team, data, inSize);
}

std::optional<std::string> CAICallback::CallLuaUI(const char* data, int inSize) const
{
	AssertAICallbackThread();
	return aiHost->CallLua(true, team, data, inSize);
}

void CAICallback::DrawUnit(const std::string& unitName, const float3& pos, float rotation, int lifeTime, int teamId,
                           bool transparent, bool drawBorder, int facing) const
{
	AssertAICallbackThread();
	const UnitDef* def = unitDefHandler->GetUnitDefByName(unitName);
	if (def == nullptr) {
		LOG_L(L_WARNING, "Unknown unit in CAICallback::DrawUnit %s", unitName.c_str());
		return;
	}
	// The end frame is summed in 64 bits, because a very long lifetime would overflow an int. At
	// frame 1,000 with a lifetime of INT_MAX the sum is cut back to INT_MAX.
	const int64_t timeout = static_cast<int64_t>(gs->frameNum) + lifeTime;
	aiHost->AddTempDrawUnit(def->id, teamId, facing, static_cast<int>(std::clamp<int64_t>(timeout, INT_MIN, INT_MAX)),
	                        pos, rotation, transparent, drawBorder);
}

void CAICallback::LineDrawerStartPath(const float3& pos, const AIColor& color) const
{
	// Starting a path and breaking it both set the drawer's last position and color; only the flag
	// differs, true here and false in LineDrawerBreak.
	aiHost->LineDrawerSetLast(pos, color, true);
}

void CAICallback::LineDrawerDrawLine(const float3& pos, const AIColor& color) const
{
	aiHost->LineDrawerDrawLine(pos, color);
}

void CAICallback::LineDrawerDrawLineAndIcon(int commandId, const float3& pos, const AIColor& color) const
{
	// The icon is given the line's end point explicitly. LineDrawerDrawIconAtLastPos passes null
	// in its place, which leaves the position to the drawer.
	aiHost->LineDrawerAddIcon(commandId, &pos);
	aiHost->LineDrawerDrawLine(pos, color);
}

void CAICallback::LineDrawerDrawIconAtLastPos(int commandId) const
{
	aiHost->LineDrawerAddIcon(commandId, nullptr);
}

void CAICallback::LineDrawerBreak(const float3& pos, const AIColor& color) const
{
	aiHost->LineDrawerSetLast(pos, color, false);
}

void CAICallback::LineDrawerRestart() const
{
	aiHost->LineDrawerRestart();
}

int CAICallback::CreateSplineFigure(const float3& p1, const float3& p2, const float3& p3, const float3& p4, float width,
                                    int arrow, int lifeTime, int group) const
{
	AssertAICallbackThread();
	// Without a figure store, or with a point or width that isn't finite, nothing is added and the
	// group id is 0.
	if (geometricObjects == nullptr || !IsFinite(p1) || !IsFinite(p2) || !IsFinite(p3) || !IsFinite(p4) ||
	    !std::isfinite(width))
		return 0;
	return geometricObjects->AddSpline(p1, p2, p3, p4, width, arrow, lifeTime, group);
}

int CAICallback::CreateLineFigure(const float3& p1, const float3& p2, float width, int arrow, int lifeTime,
                                  int group) const
{
	AssertAICallbackThread();
	if (geometricObjects == nullptr || !IsFinite(p1) || !IsFinite(p2) || !std::isfinite(width))
		return 0;
	return geometricObjects->AddLine(p1, p2, width, arrow, lifeTime, group);
}

void CAICallback::SetFigureColor(int group, float r, float g, float b, float a) const
{
	AssertAICallbackThread();
	// The figure store may be absent; coloring and deleting then do nothing, in line with the 0
	// that the create calls return.
	if (geometricObjects != nullptr)
		geometricObjects->SetColor(group, r, g, b, a);
}

void CAICallback::DeleteFigureGroup(int group) const
{
	AssertAICallbackThread();
	if (geometricObjects != nullptr)
		geometricObjects->DeleteGroup(group);
}

// Writes to the record only when a unit was hit that the AI may know of. Otherwise length and
// hitId keep the caller's values, so hitId should be -1 on entry, its default, to tell a miss from
// a hit.
void CAICallback::TraceUnitRay(SAITraceRayRecord& ray) const
{
	const CUnit* source = vis::ExistingUnit(ray.srcUnitId);
	if (source == nullptr)
		return;
	CUnit* hitUnit = nullptr;
	CFeature* hitFeature = nullptr;
	const float distance = TraceFrom(*source, ray, hitUnit, hitFeature);
	if (hitUnit == nullptr)
		return;
	const int aiAllyTeam = GetMyAllyTeam();
	// The distance and the id are written together behind this test. A distance on its own would
	// already betray an unseen unit in the ray's way.
	if (vis::IsAISideAllied(*hitUnit, aiAllyTeam) || vis::IsInLos(*hitUnit, aiAllyTeam)) {
		ray.length = distance;
		ray.hitId = hitUnit->id;
	}
}

void CAICallback::TraceFeatureRay(SAITraceRayRecord& ray) const
{
	const CUnit* source = vis::ExistingUnit(ray.srcUnitId);
	if (source == nullptr)
		return;
	CUnit* hitUnit = nullptr;
	CFeature* hitFeature = nullptr;
	const float distance = TraceFrom(*source, ray, hitUnit, hitFeature);
	// Features have no allied case as units do: being in the ally team's line of sight is the only
	// way to be reported.
	if (hitFeature != nullptr && hitFeature->IsInLosForAllyTeam(GetMyAllyTeam())) {
		ray.length = distance;
		ray.hitId = hitFeature->id;
	}
}

// Reads the record as the type that belongs to the command id, without any check of the pointer.
// The caller must therefore pass a matching record for each id other than 0. True means that the
// command was known and taken, not that it had an effect: a trace that hits nothing returns true
// as well.
bool CAICallback::HandleCommand(int commandId, void* data) const
{
	AssertAICallbackThread();
	auto& protocol = CBaseNetProtocol::Get();
	switch (commandId) {
	case 0:
		// This id does nothing and never touches the data, so null is fine for it.
		return true;
	case 1: {
		const auto& point = *static_cast<const SAIMapPointRecord*>(data);
		// the message cannot carry a position that is not finite
		if (!IsFinite(point.pos))
			return false;
		std::string label = (point.label != nullptr) ? point.label : "";
		// the message's one-byte length holds the label with its NUL in 255 bytes
		label.resize(std::min<size_t>(label.size(), MaxMapPointLabel));
		Send(protocol.SendMapDrawPoint(MyPlayer(), point.pos.x, point.pos.z, label, false));
		return true;
	}
	case 2: {
		const auto& line = *static_cast<const SAIMapLineRecord*>(data);
		if (!IsFinite(line.from) || !IsFinite(line.to))
			return false;
		// Map marks are sent with x and z only. The height is still part of the test above, so a
		// NaN there refuses the line.
		Send(protocol.SendMapDrawLine(MyPlayer(), line.from.x, line.from.z, line.to.x, line.to.z, false));
		return true;
	}
	case 3: {
		const auto& erase = *static_cast<const SAIMapEraseRecord*>(data);
		if (!IsFinite(erase.pos))
			return false;
		Send(protocol.SendMapErase(MyPlayer(), erase.pos.x, erase.pos.z));
		return true;
	}
	case 8:
		// The answer comes back in the record itself, through length and hitId.
		TraceUnitRay(*static_cast<SAITraceRayRecord*>(data));
		return true;
	case 9: {
		const auto& pause = *static_cast<const SAIPauseRecord*>(data);
		Send(protocol.SendPause(MyPlayer(), pause.enable ? 1 : 0));
		LOG_L(L_NOTICE, "Skirmish AI controlling team %i paused the game, reason: %s", team,
		      (pause.reason != nullptr) ? pause.reason : "UNSPECIFIED");
		return true;
	}
	case 11: {
		auto& record = *static_cast<SAIDebugDrawRecord*>(data);
		// Modes outside 0 to 11 draw nothing and leave texHandle as it was, yet the command still
		// counts as handled.
		if (record.mode >= 0 && record.mode <= 11)
			record.texHandle = aiHost->DebugDraw(team, record);
		return true;
	}
	case 12:
		TraceFeatureRay(*static_cast<SAITraceRayRecord*>(data));
		return true;
	default:
		return false;
	}
}

// The cheating AI's version knows only the no-op and the two traces, and reports hits without any
// sight or alliance test. Other ids return false before the data is read.
bool CAICheats::HandleCommand(int commandId, void* data) const
{
	AssertAICallbackThread();
	if (commandId == 0)
		return true;
	if (commandId != 8 && commandId != 12)
		return false;
	auto& ray = *static_cast<SAITraceRayRecord*>(data);
	const CUnit* source = vis::ExistingUnit(ray.srcUnitId);
	// Without a source unit the record stays as the caller filled it, though the command counts as
	// handled.
	if (source == nullptr)
		return true;
	CUnit* hitUnit = nullptr;
	CFeature* hitFeature = nullptr;
	// Unlike the traces of CAICallback, this overwrites the length on every trace, with -1 if the
	// ray isn't finite.
	ray.length = TraceFrom(*source, ray, hitUnit, hitFeature);
	// Only a hit of the requested kind gives an id. If command 8 meets a feature, hitId becomes -1
	// while length still holds the traced distance.
	if (commandId == 8)
		ray.hitId = (hitUnit != nullptr) ? hitUnit->id : -1;
	else
		ray.hitId = (hitFeature != nullptr) ? hitFeature->id : -1;
	return true;
}
