// Shows units' queued orders: a line from the unit to its first order's target
// and on from target to target, each leg in its order's command colour, with
// the order's icon at each end, ground circles for area orders, wait and
// self-destruct icons, and for builders their buildings' ghosts and footprints.
// It only collects: lines go to the line drawer, icons to the cursor icons and
// the waits; only area circles and footprints are drawn at once. Reads the
// simulation through const access. The singleton `CommandDrawer::GetInstance`.
// Main thread, inside drawing passes. Unsynced.
#pragma once

#include "System/HashSet.h"
#include "System/float3.h"

#include <cstdint>
#include <functional>
#include <utility>

class CAirCAI;
class CBuilderCAI;
class CCommandAI;
class CFactoryCAI;
class CMobileCAI;
class CObjectDrawPositions;
class CSolidObject;
class CUnit;
class Command;
struct BuildInfo;
struct SColor;

class CommandDrawer {
public:
	static CommandDrawer* GetInstance();

	/// Draws one unit's queue by the kind of its command AI; depth <= 0 draws it whole,
	/// n > 0 its first n + 1 orders. cai must not be null.
	void Draw(const CCommandAI* cai, int queueDrawDepth) const;
	void DrawCommands(const CCommandAI* cai, int queueDrawDepth) const;
	void DrawAirCAICommands(const CAirCAI* cai, int queueDrawDepth) const;
	/// The whole queue, whatever the depth.
	void DrawMobileCAICommands(const CMobileCAI* cai, int queueDrawDepth) const;
	void DrawBuilderCAICommands(const CBuilderCAI* cai, int queueDrawDepth) const;
	void DrawFactoryCAICommands(const CFactoryCAI* cai, int queueDrawDepth) const;
	/// An order the kind's own drawing does not know, from Lua's looks for it.
	void DrawDefaultCommand(const Command& c, const CUnit* owner) const;
	/// The wait's icon where the previous leg ended; the owner finds a wait its key was aliased for.
	void DrawWaitIcon(const Command& c, const CUnit* owner = nullptr) const;
	/// The footprints of the builder's queued buildings, in the current GL colour.
	void DrawQuedBuildingSquares(const CBuilderCAI* cai) const;

	/// Remembers a unit whose queue Lua asked to see this update; an equal pair once.
	void AddLuaQueuedUnit(const CUnit* unit, int queueDrawDepth);
	/// The remembered units' queues; no GL state is touched when there are none.
	void DrawLuaQueuedUnitSetCommands() const;
	void ClearLuaQueuedUnits() { luaQueuedUnitSet.clear(); }

	/// Where units and features are drawn this frame; their mid positions without it.
	const CObjectDrawPositions* drawPositions = nullptr;
	/// The ground circle of an area order (glSurfaceCircle); tests record it instead.
	std::function<void(const float3& centre, float radius, const SColor& colour, unsigned int segments)> surfaceCircle;

	struct SPairHash {
		size_t operator()(const std::pair<int, int>& p) const
		{
			return std::hash<uint64_t>()((uint64_t(uint32_t(p.first)) << 32) | uint32_t(p.second));
		}
	};
	emilib::HashSet<std::pair<int, int>, SPairHash> luaQueuedUnitSet;

private:
	CommandDrawer();

	float3 DrawMidPos(const CSolidObject* object) const;
	void PathStart(const CUnit* owner) const;
	/// False, with the pen where it was, for a unit out of range, gone or unseen.
	bool UnitTarget(const Command& c, const CUnit* owner, const float* colour, int iconID, bool exceptOwner) const;
	void Area(const Command& c, int iconID, const float3& centre, const float* colour) const;
	void TransportTarget(const Command& c, const float* colour) const;
	void DrawBuild(const BuildInfo& bi, int cmdID, const CUnit* owner) const;
	bool DrawSharedCommand(const Command& c, const CUnit* owner) const;
	void DrawBuilderCommand(const Command& c, const CBuilderCAI* cai) const;
	void DrawFactoryCommand(const Command& c, const CUnit* owner) const;
	void ObjectRuleB(const Command& c, const CUnit* owner, const float* colour) const;
	void ObjectRuleC(const Command& c, const CUnit* owner, const float* colour) const;
	void SurfaceCircle(const float3& centre, float radius, const float* colour, unsigned int segments) const;
};
