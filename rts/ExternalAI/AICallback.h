// What one skirmish AI may see of the world and do in it, bound to its team: it
// sees as the team's ally team does (allied units fully, enemies in line of sight
// with their decoy definitions, radar contacts by position only), and every
// action that changes the game leaves as a network message that takes effect on
// every client alike. Nothing here changes synced state. The AI callback table
// keeps one per AI slot; main thread or game-load thread only. Unsynced.
#pragma once

#include "ExternalAI/AIHost.h"
#include "System/float3.h"

#include <optional>
#include <string>
#include <vector>

class CUnit;
class Command;
struct UnitDef;

/// The records of `HandleCommand`, by command id: 1 map point, 2 map line, 3 map erase, 8 and
/// 12 trace rays (units, features), 9 pause, 11 debug drawing (`SAIDebugDrawRecord`).
struct SAIMapPointRecord {
	float3 pos;
	const char* label = nullptr;
};
struct SAIMapLineRecord {
	float3 from;
	float3 to;
};
struct SAIMapEraseRecord {
	float3 pos;
};
struct SAITraceRayRecord {
	float3 pos;
	float3 dir;
	float length = 0.0f; ///< in: the most to trace; out: the distance to the hit
	int srcUnitId = -1;
	int hitId = -1; ///< out
	int flags = 0;
};
struct SAIPauseRecord {
	bool enable = false;
	const char* reason = nullptr;
};

class CAICallback {
public:
	explicit CAICallback(int teamId) : team(teamId) {}

	int GetMyTeam() const { return team; }
	int GetMyAllyTeam() const;
	bool AreOrdersAccepted() const { return ordersAccepted; }
	/// From now on every order is refused.
	void BlockOrders() { ordersAccepted = false; }

	/// The unit when it exists and is allied (as its ally team sees it) or its sight entry
	/// for this AI's ally team shares a bit with the mask; else null.
	const CUnit* GetInSensorRangeUnit(int unitId, unsigned mask) const;

	int GetUnitTeam(int unitId) const;
	int GetUnitAllyTeam(int unitId) const;
	float GetUnitHealth(int unitId) const;
	float GetUnitMaxHealth(int unitId) const;
	float GetUnitPower(int unitId) const;
	float GetUnitExperience(int unitId) const;
	float GetUnitMaxRange(int unitId) const;
	/// Enemies in line of sight, or typed, show their decoy definition.
	const UnitDef* GetUnitDef(int unitId) const;
	/// With the radar error of this AI's ally team; (0, 0, 0) when not seen.
	float3 GetUnitPos(int unitId) const;
	float3 GetUnitVelocity(int unitId) const;
	bool IsUnitNeutral(int unitId) const;
	bool IsUnitCloaked(int unitId) const;
	bool IsUnitParalyzed(int unitId) const;
	bool IsUnitActivated(int unitId) const;
	bool UnitBeingBuilt(int unitId) const;
	int GetBuildingFacing(int unitId) const;

	/// Unit lists: a negative maximum counts (up to 32000) without writing; otherwise at
	/// most maximum ids are counted, and written when the array is not null.
	int GetEnemyUnits(int* unitIds, int maxUnits) const;
	int GetEnemyUnitsInRadarAndLos(int* unitIds, int maxUnits) const;
	int GetFriendlyUnits(int* unitIds, int maxUnits) const;
	int GetNeutralUnits(int* unitIds, int maxUnits) const;

	float GetMetal() const;
	float GetEnergy() const;
	float GetMetalIncome() const;
	float GetEnergyIncome() const;
	float GetMetalUsage() const;
	float GetEnergyUsage() const;
	float GetMetalStorage() const;
	float GetEnergyStorage() const;

	/// 0 when sent; -1 no command or an id outside the unit table, -2 orders blocked, -3 no
	/// such unit, -4 a parameter that is not a finite number, -5 a unit of another team.
	int GiveOrder(int unitId, const Command* command) const;
	/// Sends what the team holds of the amounts (at least 0) to the other team; false, with
	/// nothing sent, for an invalid or dead team, this AI's own team or a non-finite amount.
	bool SendResources(float metal, float energy, int toTeam) const;

	/// Stops and gives the listed units of this AI's team that exist to the other team, under
	/// the conditions of `SendResources`; the number given, 0 when none (nothing sent then).
	int SendUnits(const std::vector<int>& unitIds, int toTeam) const;
	/// False, with nothing sent, for a position that is not finite.
	bool SendStartPos(bool ready, const float3& pos) const;
	/// Runs the text when it is a command (the zone is not read) and logs a notice of it.
	void SendTextMsg(const char* text, int zone) const;
	void SetLastMsgPos(const float3& pos) const;
	void AddNotification(const float3& pos, const float3& color, float alpha) const;

	int CreateGroup() const;
	void EraseGroup(int groupId) const;

	/// A path searched at once for the path type's move definition; 0 when none was made.
	int InitPath(const float3& start, const float3& goal, int pathType, float goalRadius) const;
	/// Along a path made for the purpose and freed again; -1 when none could be made.
	float GetPathLength(const float3& start, const float3& goal, int pathType, float goalRadius) const;
	/// (-1, -1, -1) for no path.
	float3 GetNextWaypoint(int pathId) const;
	void FreePath(int pathId) const;

	/// The reply of the Lua rules (user interface) to the message; none without that handle.
	std::optional<std::string> CallLuaRules(const char* data, int inSize) const;
	std::optional<std::string> CallLuaUI(const char* data, int inSize) const;

	/// An unknown name logs a warning and draws nothing.
	void DrawUnit(const std::string& unitName, const float3& pos, float rotation, int lifeTime, int teamId,
	              bool transparent, bool drawBorder, int facing) const;
	void LineDrawerStartPath(const float3& pos, const AIColor& color) const;
	void LineDrawerFinishPath() const {}
	void LineDrawerDrawLine(const float3& pos, const AIColor& color) const;
	void LineDrawerDrawLineAndIcon(int commandId, const float3& pos, const AIColor& color) const;
	void LineDrawerDrawIconAtLastPos(int commandId) const;
	void LineDrawerBreak(const float3& pos, const AIColor& color) const;
	void LineDrawerRestart() const;

	/// Figure groups; group 0 asks for a new one. The id of the group, 0 when nothing was drawn.
	int CreateSplineFigure(const float3& p1, const float3& p2, const float3& p3, const float3& p4, float width,
	                       int arrow, int lifeTime, int group) const;
	int CreateLineFigure(const float3& p1, const float3& p2, float width, int arrow, int lifeTime, int group) const;
	void SetFigureColor(int group, float r, float g, float b, float a) const;
	void DeleteFigureGroup(int group) const;

	/// The command of the given id on its record; false for an id it does not know or a record
	/// it refuses (a position that is not finite).
	bool HandleCommand(int commandId, void* data) const;

private:
	void TraceUnitRay(SAITraceRayRecord& ray) const;
	void TraceFeatureRay(SAITraceRayRecord& ray) const;

	int team;
	bool ordersAccepted = true;
};
