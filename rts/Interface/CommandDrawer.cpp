/*
 * Draws the queued orders of units as paths of lines, icons and area circles, and the footprints
 * of queued buildings. Draw picks a routine by the kind of command AI; each starts a path at the
 * unit and walks a queue, letting DrawSharedCommand take waits and self-destructs, its own switch
 * the orders it knows, and DrawDefaultCommand the rest. All of them feed the shared lineDrawer,
 * whose last position carries from one order to the next, so the order of calls shapes the path.
 * Lua registers units by id for DrawLuaQueuedUnitSetCommands, which sets the GL state before
 * drawing them.
 */
#include "Interface/CommandDrawer.h"

#include "Interface/UI/CommandColors.h"
#include "Interface/UI/CursorIcons.h"
#include "Interface/WaitCommands.h"
#include "Rendering/Common/ObjectDrawPositions.h"
#include "Rendering/GL/glExtra.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/LineDrawer.h"
#include "Rendering/Map/ViewGround.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/Units/CommandAI/AirCAI.h"
#include "Sim/Units/CommandAI/BuildInfo.h"
#include "Sim/Units/CommandAI/BuilderCAI.h"
#include "Records/Command.h"
#include "Sim/Units/CommandAI/FactoryCAI.h"
#include "Sim/Units/CommandAI/MobileCAI.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/World/GameHelper.h"
#include "System/Color.h"
#include "System/type2.h"

#include <algorithm>
#include <vector>

// The footprints go to GL straight from vectors of positions.
static_assert(sizeof(float3) == 3 * sizeof(float));

namespace {
constexpr unsigned int AreaSegments = 100;
constexpr unsigned int ExtractSegments = 40;
constexpr float RallyLift = 3.0f;

/// A parameter as an object id: truncated toward zero, negative and NaN as 0.
uint32_t ParamToID(float p)
{
	// Written as a negated comparison so that NaN, which fails every comparison, also ends up
	// here.
	if (!(p > 0.0f))
		return 0;
	// This is the largest float below 2^32. Converting anything from 2^32 up to uint32_t is
	// undefined, so such values become the highest id, which the callers' range checks can turn
	// away.
	if (p >= 4294967040.0f)
		return UINT32_MAX;
	return static_cast<uint32_t>(p);
}

float3 PlainPoint(const Command& c)
{
	return {c.GetParam(0), c.GetParam(1), c.GetParam(2)};
}

// Ignores the order's own height and takes the ground's at x and z, raised by 3 so the line's end
// does not sink into the terrain.
float3 GroundAttackPoint(const Command& c)
{
	const float x = c.GetParam(0);
	const float z = c.GetParam(2);
	return {x, ViewGround::GetHeightReal(x, z) + 3.0f, z};
}

/// The walked part of a queue: all of it for a depth <= 0, else the first depth + 1.
size_t WalkedCount(size_t queueSize, int depth)
{
	if (depth <= 0)
		return queueSize;
	// A depth of 2 walks three orders of a queue of ten. The cast comes before the addition, so
	// even the largest int does not overflow.
	return std::min(queueSize, size_t(depth) + 1);
}

// Borrows the colour's own storage, so the pointer is good only as long as the colour is.
const float* C(const CCommandColors::Color& colour)
{
	return colour.data();
}
} // namespace

CommandDrawer* CommandDrawer::GetInstance()
{
	static CommandDrawer instance;
	return &instance;
}

CommandDrawer::CommandDrawer()
    : surfaceCircle([](const float3& centre, float radius, const SColor& colour, unsigned int segments) {
	      // The default circle painter. It is held as a callable, so another can take its place,
	      // and SurfaceCircle draws nothing when it is empty.
	      glSurfaceCircle(centre, radius, colour, segments);
      })
{
}

float3 CommandDrawer::DrawMidPos(const CSolidObject* object) const
{
	// A recorded draw position wins over the object's own midPos, which is used when no table is
	// set or the object is not in it.
	if (drawPositions != nullptr)
		if (const SDrawPosition* at = drawPositions->Find(object); at != nullptr)
			return at->midPos;
	return object->midPos;
}

void CommandDrawer::SurfaceCircle(const float3& centre, float radius, const float* colour, unsigned int segments) const
{
	// SColor clamps each channel into [0, 1] (NaN as 0) before scaling it to a byte.
	if (surfaceCircle)
		surfaceCircle(centre, radius, SColor(colour[0], colour[1], colour[2], colour[3]), segments);
}

void CommandDrawer::PathStart(const CUnit* owner) const
{
	lineDrawer.StartPath(DrawMidPos(owner), C(cmdColors.start));
	// A running countdown is state of the unit, not an order in the queue, so its icon is put at
	// the path's start.
	if (owner->selfDCountdown != 0)
		lineDrawer.DrawIconAtLastPos(CMD_SELFD);
}

// Draws a leg to the unit named by the first parameter, and returns false without drawing if there
// is none to show. The path then goes on from its previous point, so the next leg skips the hidden
// target.
bool CommandDrawer::UnitTarget(const Command& c, const CUnit* owner, const float* colour, int iconID,
                               bool exceptOwner) const
{
	const uint32_t id = ParamToID(c.GetParam(0));
	// Compared unsigned and before the cast to int, so an oversized id cannot turn negative and
	// slip through.
	if (id >= uint32_t(unitHandler->MaxUnits()))
		return false;
	const CUnit* target = unitHandler->GetUnit(int(id));
	if (target == nullptr || (exceptOwner && target == owner))
		return false;
	const int allyTeam = owner->allyteam;
	// A target is shown only if the owner's ally team has it in sight or on radar; otherwise the
	// line would give away its position.
	if ((target->losStatus[allyTeam] & (CUnit::LOS_INLOS | CUnit::LOS_INRADAR)) == 0)
		return false;
	// The ally team's error vector is added so that the line points where that team believes the
	// target to be.
	lineDrawer.DrawLineAndIcon(iconID, DrawMidPos(target) + target->GetErrorVector(allyTeam), colour);
	return true;
}

void CommandDrawer::Area(const Command& c, int iconID, const float3& centre, const float* colour) const
{
	lineDrawer.DrawLineAndIcon(iconID, centre, colour);
	// The running line is ended at the centre before the circle is drawn, then restarted below.
	// The radius is the fourth parameter, after x, y and z.
	lineDrawer.Break(centre, colour);
	SurfaceCircle(centre, c.GetParam(3), colour, AreaSegments);
	// The queue's next leg starts at the area's centre.
	lineDrawer.SetColourAndRestart(colour);
}

// Unlike UnitTarget this tests no visibility, and it aims at the unit's pos, not its middle.
void CommandDrawer::TransportTarget(const Command& c, const float* colour) const
{
	const uint32_t id = ParamToID(c.GetParam(0));
	if (id >= uint32_t(unitHandler->MaxUnits()))
		return;
	if (const CUnit* transport = unitHandler->GetUnit(int(id)); transport != nullptr)
		lineDrawer.DrawLineAndIcon(c.GetID(), transport->pos, colour);
}

void CommandDrawer::DrawWaitIcon(const Command& c, const CUnit* owner) const
{
	// A wait has no place of its own, so its icon goes where the path has got to: the unit itself
	// if the wait comes first.
	waitCommandsAI.AddIcon(c, lineDrawer.GetLastPos(), owner);
}

/// The orders every kind draws alike: waits and self-destructs.
bool CommandDrawer::DrawSharedCommand(const Command& c, const CUnit* owner) const
{
	// True means the order is dealt with and the caller must go on to the next one.
	switch (c.GetID()) {
	case CMD_WAIT:
		DrawWaitIcon(c, owner);
		return true;
	case CMD_SELFD:
		lineDrawer.DrawIconAtLastPos(CMD_SELFD);
		return true;
	default:
		return false;
	}
}

void CommandDrawer::Draw(const CCommandAI* cai, int queueDrawDepth) const
{
	// A dynamic_cast also succeeds for a base class, so any kind derived from CMobileCAI has to be
	// tested before it, or it would lose its own rules. A null cai fails every cast and reaches
	// DrawCommands, which dereferences it, so callers check first.
	if (const auto* air = dynamic_cast<const CAirCAI*>(cai); air != nullptr)
		DrawAirCAICommands(air, queueDrawDepth);
	else if (const auto* builder = dynamic_cast<const CBuilderCAI*>(cai); builder != nullptr)
		DrawBuilderCAICommands(builder, queueDrawDepth);
	else if (const auto* factory = dynamic_cast<const CFactoryCAI*>(cai); factory != nullptr)
		DrawFactoryCAICommands(factory, queueDrawDepth);
	else if (const auto* mobile = dynamic_cast<const CMobileCAI*>(cai); mobile != nullptr)
		DrawMobileCAICommands(mobile, queueDrawDepth);
	else
		DrawCommands(cai, queueDrawDepth);
}

void CommandDrawer::DrawCommands(const CCommandAI* cai, int queueDrawDepth) const
{
	const CUnit* owner = cai->owner;
	PathStart(owner);
	const size_t n = WalkedCount(cai->commandQue.size(), queueDrawDepth);
	for (size_t i = 0; i < n; ++i) {
		const Command& c = cai->commandQue[i];
		if (DrawSharedCommand(c, owner))
			continue;
		switch (c.GetID()) {
		case CMD_ATTACK:
		// A single parameter is a target's id; anything else is read as a point on the ground.
		case CMD_MANUALFIRE:
			if (c.GetNumParams() == 1)
				UnitTarget(c, owner, C(cmdColors.attack), c.GetID(), false);
			else
				lineDrawer.DrawLineAndIcon(c.GetID(), GroundAttackPoint(c), C(cmdColors.attack));
			break;
		default:
			DrawDefaultCommand(c, owner);
			break;
		}
	}
}

void CommandDrawer::DrawAirCAICommands(const CAirCAI* cai, int queueDrawDepth) const
{
	const CUnit* owner = cai->owner;
	PathStart(owner);
	const size_t n = WalkedCount(cai->commandQue.size(), queueDrawDepth);
	for (size_t i = 0; i < n; ++i) {
		const Command& c = cai->commandQue[i];
		if (DrawSharedCommand(c, owner))
			continue;
		switch (c.GetID()) {
		case CMD_MOVE:
			lineDrawer.DrawLineAndIcon(c.GetID(), PlainPoint(c), C(cmdColors.move));
			break;
		case CMD_PATROL:
			lineDrawer.DrawLineAndIcon(c.GetID(), PlainPoint(c), C(cmdColors.patrol));
			break;
		case CMD_FIGHT:
			lineDrawer.DrawLineAndIcon(c.GetID(), PlainPoint(c), C(cmdColors.fight));
			break;
		case CMD_ATTACK:
			if (c.GetNumParams() == 1)
				UnitTarget(c, owner, C(cmdColors.attack), c.GetID(), false);
			else
				lineDrawer.DrawLineAndIcon(c.GetID(), GroundAttackPoint(c), C(cmdColors.attack));
			break;
		case CMD_AREA_ATTACK:
			Area(c, c.GetID(), PlainPoint(c), C(cmdColors.attack));
			break;
		case CMD_GUARD:
			UnitTarget(c, owner, C(cmdColors.guard), c.GetID(), false);
			break;
		default:
			DrawDefaultCommand(c, owner);
			break;
		}
	}
}

// The depth is unnamed because it is not used: a mobile unit's queue is walked to its end.
void CommandDrawer::DrawMobileCAICommands(const CMobileCAI* cai, int) const
{
	const CUnit* owner = cai->owner;
	PathStart(owner);
	for (const Command& c : cai->commandQue) {
		if (DrawSharedCommand(c, owner))
			continue;
		const uint32_t n = c.GetNumParams();
		switch (c.GetID()) {
		case CMD_MOVE:
			lineDrawer.DrawLineAndIcon(c.GetID(), PlainPoint(c), C(cmdColors.move));
			break;
		case CMD_PATROL:
			lineDrawer.DrawLineAndIcon(c.GetID(), PlainPoint(c), C(cmdColors.patrol));
			break;
		case CMD_FIGHT:
			if (n >= 3)
				lineDrawer.DrawLineAndIcon(c.GetID(), PlainPoint(c), C(cmdColors.fight));
			break;
		case CMD_ATTACK:
		case CMD_MANUALFIRE:
			// With two parameters the order is neither an id nor a point, so no leg is drawn.
			if (n == 1)
				UnitTarget(c, owner, C(cmdColors.attack), c.GetID(), false);
			else if (n >= 3)
				lineDrawer.DrawLineAndIcon(c.GetID(), GroundAttackPoint(c), C(cmdColors.attack));
			break;
		case CMD_GUARD:
			UnitTarget(c, owner, C(cmdColors.guard), c.GetID(), false);
			break;
		case CMD_LOAD_UNITS:
			// Four parameters are x, y, z and radius; other counts are taken as naming a unit.
			if (n == 4)
				Area(c, c.GetID(), PlainPoint(c), C(cmdColors.load));
			else
				UnitTarget(c, owner, C(cmdColors.load), c.GetID(), false);
			break;
		case CMD_LOAD_ONTO:
			TransportTarget(c, C(cmdColors.load));
			break;
		case CMD_UNLOAD_UNITS:
			// Only the five-parameter form is drawn as an area; for other counts the path skips
			// this order.
			if (n == 5)
				Area(c, c.GetID(), PlainPoint(c), C(cmdColors.unload));
			break;
		case CMD_UNLOAD_UNIT:
			lineDrawer.DrawLineAndIcon(c.GetID(), PlainPoint(c), C(cmdColors.unload));
			break;
		default:
			DrawDefaultCommand(c, owner);
			break;
		}
	}
}

void CommandDrawer::DrawDefaultCommand(const Command& c, const CUnit* owner) const
{
	const CCommandColors::DrawData* dd = cmdColors.GetCustomCommandDrawData(c.GetID());
	const uint32_t n = c.GetNumParams();
	// Orders without registered drawing data, or without parameters, leave no mark on the path.
	if (dd == nullptr || n == 0)
		return;
	// One or two parameters cannot hold a point, so the first is taken as a unit id.
	if (n < 3) {
		UnitTarget(c, owner, C(dd->color), dd->drawType, false);
		return;
	}
	const float3 point(c.GetParam(0), c.GetParam(1) + 3.0f, c.GetParam(2));
	// The circle needs both the registered wish for an area and a fourth parameter as its radius;
	// a plain point gets just a line and an icon.
	if (dd->showArea && n >= 4)
		Area(c, dd->drawType, point, C(dd->color));
	else
		lineDrawer.DrawLineAndIcon(dd->drawType, point, C(dd->color));
}

// Four parameters mean an area and any other non-zero count a unit. Features are not looked up
// here, unlike in ObjectRuleC.
void CommandDrawer::ObjectRuleB(const Command& c, const CUnit* owner, const float* colour) const
{
	const uint32_t n = c.GetNumParams();
	if (n == 4)
		Area(c, c.GetID(), PlainPoint(c), colour);
	else if (n != 0)
		UnitTarget(c, owner, colour, c.GetID(), false);
}

void CommandDrawer::ObjectRuleC(const Command& c, const CUnit* owner, const float* colour) const
{
	if (c.GetNumParams() == 4) {
		Area(c, c.GetID(), PlainPoint(c), colour);
		return;
	}
	const uint32_t id = ParamToID(c.GetParam(0));
	const uint32_t maxUnits = uint32_t(unitHandler->MaxUnits());
	// Units and features share one number range, units first. With 1000 unit slots, 999 is a unit
	// and 1005 is feature 5. The builder itself is excluded as a target, so no line runs from it
	// to itself.
	if (id < maxUnits) {
		UnitTarget(c, owner, colour, c.GetID(), true);
		return;
	}
	// Features are shown wherever they are: their ids follow the units'.
	if (const CFeature* feature = featureHandler->GetFeature(int(id - maxUnits)); feature != nullptr)
		lineDrawer.DrawLineAndIcon(c.GetID(), DrawMidPos(feature), colour);
}

void CommandDrawer::DrawBuild(const BuildInfo& bi, int cmdID, const CUnit* owner) const
{
	cursorIcons.AddBuildIcon(cmdID, bi.pos, owner->team, bi.buildFacing);
	lineDrawer.DrawLine(bi.pos, C(cmdColors.build));
	if (bi.def->extractRange > 0.0f) {
		// The extraction circle interrupts the path just as an area does, and Restart lets the
		// next leg leave from the site.
		lineDrawer.Break(bi.pos, C(cmdColors.build));
		SurfaceCircle(bi.pos, bi.def->extractRange, C(cmdColors.rangeExtract), ExtractSegments);
		lineDrawer.Restart();
	}
}

void CommandDrawer::DrawBuilderCommand(const Command& c, const CBuilderCAI* cai) const
{
	const CUnit* owner = cai->owner;
	const int id = c.GetID();
	// Negative ids are build orders. One that is not among this builder's options, or does not
	// parse, is dropped here and does not reach the default drawing.
	if (id < 0) {
		BuildInfo bi;
		if (cai->buildOptions.count(id) != 0 && bi.Parse(c))
			DrawBuild(bi, id, owner);
		return;
	}
	switch (id) {
	case CMD_MOVE:
		lineDrawer.DrawLineAndIcon(id, PlainPoint(c), C(cmdColors.move));
		break;
	case CMD_PATROL:
		lineDrawer.DrawLineAndIcon(id, PlainPoint(c), C(cmdColors.patrol));
		break;
	case CMD_FIGHT:
		lineDrawer.DrawLineAndIcon(id, PlainPoint(c), C(cmdColors.fight));
		break;
	case CMD_ATTACK:
	case CMD_MANUALFIRE:
		if (c.GetNumParams() == 1)
			UnitTarget(c, owner, C(cmdColors.attack), id, false);
		else
			lineDrawer.DrawLineAndIcon(id, GroundAttackPoint(c), C(cmdColors.attack));
		break;
	case CMD_GUARD:
		UnitTarget(c, owner, C(cmdColors.guard), id, false);
		break;
	case CMD_REPAIR:
		ObjectRuleB(c, owner, C(cmdColors.repair));
		break;
	case CMD_CAPTURE:
		ObjectRuleB(c, owner, C(cmdColors.capture));
		break;
	case CMD_LOAD_ONTO:
		TransportTarget(c, C(cmdColors.load));
		break;
	case CMD_RECLAIM:
		ObjectRuleC(c, owner, C(cmdColors.reclaim));
		break;
	case CMD_RESURRECT:
		ObjectRuleC(c, owner, C(cmdColors.resurrect));
		break;
	case CMD_RESTORE:
		Area(c, id, PlainPoint(c), C(cmdColors.restore));
		break;
	default:
		DrawDefaultCommand(c, owner);
		break;
	}
}

void CommandDrawer::DrawBuilderCAICommands(const CBuilderCAI* cai, int queueDrawDepth) const
{
	const CUnit* owner = cai->owner;
	PathStart(owner);
	const size_t n = WalkedCount(cai->commandQue.size(), queueDrawDepth);
	for (size_t i = 0; i < n; ++i) {
		const Command& c = cai->commandQue[i];
		if (!DrawSharedCommand(c, owner))
			DrawBuilderCommand(c, cai);
	}
}

void CommandDrawer::DrawFactoryCommand(const Command& c, const CUnit* owner) const
{
	const int id = c.GetID();
	// Rally points keep the height given in the order plus RallyLift, whereas attack points are
	// put on the ground's height.
	const auto rally = [&c] { return float3(c.GetParam(0), c.GetParam(1) + RallyLift, c.GetParam(2)); };
	switch (id) {
	case CMD_MOVE:
		lineDrawer.DrawLineAndIcon(id, rally(), C(cmdColors.move));
		return;
	case CMD_PATROL:
		lineDrawer.DrawLineAndIcon(id, rally(), C(cmdColors.patrol));
		return;
	case CMD_FIGHT:
		lineDrawer.DrawLineAndIcon(id, rally(), C(cmdColors.fight));
		return;
	case CMD_ATTACK:
		if (c.GetNumParams() == 1)
			UnitTarget(c, owner, C(cmdColors.attack), id, false);
		else
			lineDrawer.DrawLineAndIcon(id, GroundAttackPoint(c), C(cmdColors.attack));
		return;
	case CMD_GUARD:
		UnitTarget(c, owner, C(cmdColors.guard), id, false);
		return;
	default:
		break;
	}
	// Build orders pass through here too, so one with registered drawing data gets that as well as
	// its building icon below.
	DrawDefaultCommand(c, owner);
	BuildInfo bi;
	if (id < 0 && c.GetNumParams() >= 3 && bi.Parse(c))
		DrawBuild(bi, id, owner);
}

void CommandDrawer::DrawFactoryCAICommands(const CFactoryCAI* cai, int queueDrawDepth) const
{
	const CUnit* owner = cai->owner;
	PathStart(owner);
	// The factory's own queue matters only for a wait at its front. The path itself follows
	// newUnitCommands, the orders kept for the units it makes.
	if (!cai->commandQue.empty() && cai->commandQue.front().GetID() == CMD_WAIT)
		DrawWaitIcon(cai->commandQue.front(), owner);
	const size_t n = WalkedCount(cai->newUnitCommands.size(), queueDrawDepth);
	for (size_t i = 0; i < n; ++i) {
		const Command& c = cai->newUnitCommands[i];
		if (!DrawSharedCommand(c, owner))
			DrawFactoryCommand(c, owner);
	}
}

void CommandDrawer::AddLuaQueuedUnit(const CUnit* unit, int queueDrawDepth)
{
	// The id is stored, not the pointer, so a unit that is gone by drawing time is simply not
	// found.
	luaQueuedUnitSet.insert({unit->id, queueDrawDepth});
}

void CommandDrawer::DrawLuaQueuedUnitSetCommands() const
{
	if (luaQueuedUnitSet.empty())
		return;
	glDisable(GL_TEXTURE_2D);
	glDisable(GL_DEPTH_TEST);
	// Style, stipple, blending and width are set once, before the loop, so all units in the set
	// share them.
	lineDrawer.SetSegmentStyle(cmdColors.UseSeparateSegments(), cmdColors.UseFixedStartColour(), C(cmdColors.restart),
	                           cmdColors.StartAlphaScale());
	lineDrawer.SetupLineStipple(cmdColors.StipplePattern(), cmdColors.StippleFactor());
	glEnable(GL_BLEND);
	glBlendFunc(cmdColors.QueueBlendSrc(), cmdColors.QueueBlendDst());
	glLineWidth(cmdColors.QueueLineWidth());
	for (const auto& [unitID, depth] : luaQueuedUnitSet) {
		// Checked before the lookup because the id may have been stored some time before it is
		// drawn.
		if (unitID < 0 || unitID >= unitHandler->MaxUnits())
			continue;
		const CUnit* unit = unitHandler->GetUnit(unitID);
		if (unit != nullptr && unit->commandAI != nullptr)
			Draw(unit->commandAI, depth);
	}
	// Width and depth test are set back here, while blending stays on and texturing off.
	glLineWidth(1.0f);
	glEnable(GL_DEPTH_TEST);
}

void CommandDrawer::DrawQuedBuildingSquares(const CBuilderCAI* cai) const
{
	struct SSite {
		float3 pos;
		float hx, hz;
	};
	std::vector<SSite> sites;
	size_t underwater = 0;
	for (const Command& c : cai->commandQue) {
		BuildInfo bi;
		if (c.GetID() >= 0 || cai->buildOptions.count(c.GetID()) == 0 || !bi.Parse(c))
			continue;
		// The site is moved to where the building would really be placed, so the outline matches
		// the finished footprint and not the raw order.
		const float3 pos = CGameHelper::Pos2BuildPos(bi, false);
		// These are half extents: a size of 6 gives 24 to each side, 48 across.
		sites.push_back({pos, bi.GetXSize() * 4.0f, bi.GetZSize() * 4.0f});
		underwater += (pos.y < 0.0f) ? 1 : 0;
	}
	if (sites.empty())
		return;

	std::vector<float3> outlines;
	std::vector<float3> surfaces;
	std::vector<float3> verticals;
	std::vector<float> verticalColours;
	// Four edges of two points make eight vertices per outline. The four verticals of an
	// underwater site also make eight, with four colour floats each.
	outlines.reserve(sites.size() * 8);
	surfaces.reserve(underwater * 8);
	verticals.reserve(underwater * 8);
	verticalColours.reserve(underwater * 8 * 4);
	for (const SSite& s : sites) {
		const float2 corners[4] = {{s.pos.x - s.hx, s.pos.z - s.hz},
		                           {s.pos.x + s.hx, s.pos.z - s.hz},
		                           {s.pos.x + s.hx, s.pos.z + s.hz},
		                           {s.pos.x - s.hx, s.pos.z + s.hz}};
		// Emits each edge as a separate pair for GL_LINES; the modulo joins the last corner to the
		// first. The y of a corner holds the map's z.
		const auto outline = [&](std::vector<float3>& out, float h) {
			for (int k = 0; k < 4; ++k) {
				const float2& a = corners[k];
				const float2& b = corners[(k + 1) % 4];
				out.emplace_back(a.x, h, a.y);
				out.emplace_back(b.x, h, b.y);
			}
		};
		// Raised by one so that the outline does not coincide with the ground it lies on.
		outline(outlines, s.pos.y + 1.0f);
		if (s.pos.y >= 0.0f)
			continue;
		// A site below height 0 gets a second outline at the water's surface and four lines
		// joining the two.
		outline(surfaces, 0.0f);
		for (const float2& corner : corners) {
			verticals.emplace_back(corner.x, s.pos.y, corner.y);
			verticals.emplace_back(corner.x, 0.0f, corner.y);
			// One colour for the bottom end, then one for the top: half-transparent blue below,
			// opaque lighter blue at the surface, blended along the line.
			verticalColours.insert(verticalColours.end(), {0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 0.5f, 1.0f, 1.0f});
		}
	}

	glEnableClientState(GL_VERTEX_ARRAY);
	// GL reads straight from the vectors at each draw call, so they must stay alive and unchanged
	// until then. These outlines use the colour the caller has set.
	glVertexPointer(3, GL_FLOAT, 0, outlines.data());
	glDrawArrays(GL_LINES, 0, GLsizei(outlines.size()));
	if (underwater > 0) {
		// Saves the caller's colour around the fixed one for the surface outlines.
		glPushAttrib(GL_CURRENT_BIT);
		glColor4f(0.0f, 0.5f, 1.0f, 1.0f);
		glVertexPointer(3, GL_FLOAT, 0, surfaces.data());
		glDrawArrays(GL_LINES, 0, GLsizei(surfaces.size()));
		glPopAttrib();
		glEnableClientState(GL_COLOR_ARRAY);
		glColorPointer(4, GL_FLOAT, 0, verticalColours.data());
		glVertexPointer(3, GL_FLOAT, 0, verticals.data());
		glDrawArrays(GL_LINES, 0, GLsizei(verticals.size()));
		// Switched off again at once, or later draws would keep reading colours from a vector that
		// is freed on return.
		glDisableClientState(GL_COLOR_ARRAY);
	}
	glDisableClientState(GL_VERTEX_ARRAY);
}
