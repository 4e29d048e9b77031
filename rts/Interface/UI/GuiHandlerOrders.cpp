// Turning the mouse and the keys into orders: options, the default command,
// the parameters of each command type, builds in rows and rings, fronts, and
// the queue of orders given once per frame.
#include "Interface/UI/GuiHandler.h"

#include "Map/Ground.h"
#include "Records/Keys/KeyInput.h"
#include "Records/GlobalConstants.h"
#include "Sim/Units/UnitDef.h"
#include "System/Log/ILog.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
constexpr int ShiftMask = KeyInput::ShiftMask;
constexpr int CtrlMask = KeyInput::CtrlMask;
constexpr int AltMask = KeyInput::AltMask;
constexpr int MetaMask = KeyInput::GuiMask;

// The result for an order that cannot be made at the pointed spot. It is kept apart from
// Command(CMD_STOP), which GetCommand and GetBuildCommand return when there is nothing to build an
// order from.
Command FailedCommand()
{
	return Command(CGuiHandler::FailedCommandID);
}

// The fallback covers a missing parameter only. A string that does not start with a number goes
// through atof and gives 0, so a maximum written as text reads as 0 and not as 100.
float ParamAsFloat(const SCommandDescription& cd, size_t index, float fallback)
{
	if (index >= cd.params.size())
		return fallback;
	return static_cast<float>(std::atof(cd.params[index].c_str()));
}

// Height is left out, so a circle or front dragged over a slope is measured as seen from above:
// from (0, 0) to (300, 400) is 500 whatever the two y values are.
float HorizontalDist(const float3& a, const float3& b)
{
	return std::hypot(a.x - b.x, a.z - b.z);
}
} // namespace

bool CGuiHandler::GetQueueKeystate() const
{
	// The comparison acts as an exclusive or. With the setting off, holding Shift queues; with it
	// on, Shift held gives true != true, so the order is not queued, and leaving Shift alone
	// queues it.
	return KeyInput::GetKeyModState(ShiftMask) != invertQueueKey;
}

// Packs the modifier keys held at this moment into the option bits of an order. The keys are read
// afresh on each call, so a preview and the order given later can differ if a key changes in
// between.
uint8_t CGuiHandler::CreateOptions(bool rightMouseButton) const
{
	uint8_t options = 0;
	if (rightMouseButton)
		options |= RIGHT_MOUSE_KEY;
	if (!invertQueueKey) {
		if (KeyInput::GetKeyModState(ShiftMask))
			options |= SHIFT_KEY;
	} else if (!KeyInput::GetKeyModState(ShiftMask) && !peers.GetButtonPress(1).pressed &&
	           !peers.GetButtonPress(3).pressed) {
		// With the inverted setting, the bit is set only while Shift is up and neither button 1
		// nor button 3 is reported as pressed. While one of them is down, an order built here
		// carries no SHIFT_KEY, and CheckCommand then asks the units about it.
		options |= SHIFT_KEY;
	}
	if (KeyInput::GetKeyModState(CtrlMask))
		options |= CONTROL_KEY;
	if (KeyInput::GetKeyModState(AltMask))
		options |= ALT_KEY;
	if (KeyInput::GetKeyModState(MetaMask))
		options |= META_KEY;
	return options;
}

float CGuiHandler::RayRange() const
{
	// Rays reach 40 percent past the view range: 1000 becomes 1400. CanAttackPointer in the peers
	// uses the same factor, so change both together or the attack test and the order will look at
	// different distances.
	return peers.GetPointerRay().viewRange * 1.4f;
}

// Distance along the ray to the ground. Callers treat a negative value as a miss and either give
// up or fall back to a horizontal plane; dir has to be of unit length for the result to be a
// distance.
float CGuiHandler::GroundDist(const float3& start, const float3& dir) const
{
	return peers.LineGroundCol(start, start + dir * RayRange());
}

// Returns an index into commands and not a command id, or -1 when nothing fits. The unit and
// feature under the pointer are found first, then the selection is asked for its default id, and
// that id is looked up in the menu.
int CGuiHandler::GetDefaultCommand(int x, int y, const float3& rayStart, const float3& rayDir) const
{
	// The minimap is the one receiver orders go through: under it the camera's ray meets
	// whatever lies behind its corner of the view, not the map point the person clicked.
	// With the interface hidden no receiver is anywhere, and the ray alone picks.
	const SMiniMapPoint miniMap = peers.MiniMapAt(x, y);
	if (!miniMap.over && peers.IsOtherReceiverAt(x, y, *this))
		return -1;
	int unitID = miniMap.unitID, featureID = -1;
	// Only a minimap in full proxy mode names the unit by itself. In other cases the camera ray
	// decides, and its result replaces the minimap's unitID.
	if (!miniMap.over || !miniMap.fullProxy) {
		const SRayPick pick = peers.Pick(rayStart, rayDir, RayRange());
		// A ray that hit neither unit nor feature still counts if its end lies on the map, which
		// is a plain ground target. Off the map there is nothing to order.
		if (pick.unitID < 0 && pick.featureID < 0 && !peers.IsInMap(rayStart + rayDir * pick.dist))
			return -1;
		unitID = pick.unitID;
		featureID = pick.featureID;
	}
	const int cmdID = peers.GetDefaultCmd(unitID, featureID);
	for (int i = 0; i < static_cast<int>(commands.size()); ++i) {
		if (commands[static_cast<size_t>(i)].id == cmdID)
			return i;
	}
	// The selection's default may be a command the current menu does not list, and then there is
	// no index to give.
	return -1;
}

bool CGuiHandler::TryTarget(const SCommandDescription& cmdDesc) const
{
	// Only an attack by a non-empty selection is worth the weapon tests. Other commands pass here
	// and are judged when the order is built.
	if (cmdDesc.id != CMD_ATTACK || peers.GetSelection().count == 0)
		return true;
	return peers.CanAttackPointer();
}

// Turns the pointer's x into a number by using the middle half of the view as a slider. In a view
// 1000 wide the slider runs from 250 to 750, so x = 500 with the default limits 0 and 100 gives
// 50, and anything left of 250 gives the minimum.
float CGuiHandler::GetNumberInput(const SCommandDescription& cmdDesc) const
{
	const float minV = ParamAsFloat(cmdDesc, 0, 0.0f);
	const float maxV = (cmdDesc.params.size() < 2) ? 100.0f : ParamAsFloat(cmdDesc, 1, 100.0f);
	const int width = peers.GetViewGeometry().sizeX;
	const int lo = width / 4;
	const int hi = (3 * width) / 4;
	// A view of a pixel or two (headless) has no range to slide over.
	if (hi <= lo)
		return minV;
	const int x = std::clamp(peers.GetPointerRay().x, lo, hi);
	return static_cast<float>(x - lo) / static_cast<float>(hi - lo) * (maxV - minV) + minV;
}

// Tells GetAreaCommand whether a plain click on the ground may become an area order of radius 0.
// The commands listed here need a unit, a feature or a dragged circle instead.
bool CGuiHandler::ZeroRadiusAllowed(const Command& c)
{
	switch (c.GetID()) {
	case CMD_GUARD:
	case CMD_REPAIR:
	case CMD_LOAD_UNITS:
	case CMD_RECLAIM:
	case CMD_RESTORE:
	case CMD_RESURRECT:
	case CMD_CAPTURE:
		return false;
	default:
		return true;
	}
}

// Lets an order through if at least one selected unit accepts it. With no selection there is
// nobody to ask, and a queued order is not tested, since it will run from a state the units are
// not in yet.
Command CGuiHandler::CheckCommand(const Command& c) const
{
	if (peers.GetSelection().count == 0 || (c.GetOpts() & SHIFT_KEY) != 0)
		return c;
	return peers.AnyUnitAllows(c) ? c : FailedCommand();
}

Command CGuiHandler::GetOrderPreview()
{
	const SPointerRay pointer = peers.GetPointerRay();
	// The hint -1 makes GetCommand work out the button itself, and preview = true keeps it from
	// disarming the menu or giving the earlier orders of a build row.
	return GetCommand(pointer.x, pointer.y, -1, true, pointer.pos, pointer.dir);
}

// Builds the order that the pointer stands for now. The first half settles which menu entry and
// which button apply, the switch then reads the parameters that entry's type needs. A preview must
// leave the armed command and the order queue alone, because it may run many times before the
// button is released.
Command CGuiHandler::GetCommand(int mouseX, int mouseY, int buttonHint, bool preview, const float3& rayStart,
                                const float3& rayDir)
{
	int tempInCommand = inCommand;
	int button = buttonHint;
	if (buttonHint <= 0) {
		if (IsValidIndex(inCommand)) {
			// An armed command is carried out with the left button, so its drag is read from
			// button 1.
			button = 1;
		} else if (peers.GetButtonPress(3).pressed && preview) {
			// Nothing is armed but the right button is held: the default command remembered in
			// defaultCmdMemory is used, so the preview does not switch to another command as the
			// pointer moves over other things.
			tempInCommand = defaultCmdMemory;
			button = 3;
		} else {
			return Command(CMD_STOP);
		}
	} else if (preview && buttonHint == 3) {
		// While the right button is down the remembered default applies; before the press it is
		// worked out from what lies under the pointer. Without preview, inCommand stands as it is.
		tempInCommand =
		    peers.GetButtonPress(3).pressed ? defaultCmdMemory : GetDefaultCommand(mouseX, mouseY, rayStart, rayDir);
	}
	if (!IsValidIndex(tempInCommand)) {
		// The index no longer names a menu entry, so a real order also clears the active command.
		// A preview leaves it.
		if (!preview)
			SetActiveCommandIndex(-1);
		return Command(CMD_STOP);
	}

	// A copy: building an order may re-lay the menu out through the orders it gives.
	const SCommandDescription cd = commands[static_cast<size_t>(tempInCommand)];
	// Any button other than the left one marks the order with RIGHT_MOUSE_KEY.
	const uint8_t options = CreateOptions(button != 1);
	switch (cd.type) {
	case SCommandDescription::ICON: {
		if (button == 1 && !preview)
			LOG_L(L_WARNING, "CMDTYPE_ICON left button press in incommand test? This should not happen.");
		return CheckCommand(Command(cd.id, options));
	}
	case SCommandDescription::ICON_MAP: {
		float dist = GroundDist(rayStart, rayDir);
		if (dist < 0.0f) {
			// A ray that misses the ground is cut with the horizontal plane through its own far
			// end, so pointing beyond the terrain can still give a position.
			const float3 end = rayStart + rayDir * RayRange();
			dist = CGround::LinePlaneCol(rayStart, rayDir, RayRange(), end.y);
		}
		if (dist < 0.0f)
			return FailedCommand();
		return CheckCommand(Command(cd.id, options, rayStart + rayDir * dist));
	}
	case SCommandDescription::ICON_UNIT: {
		const SRayPick pick = peers.Pick(rayStart, rayDir, RayRange());
		if (pick.unitID < 0)
			return FailedCommand();
		return CheckCommand(Command(cd.id, options, static_cast<float>(pick.unitID)));
	}
	case SCommandDescription::ICON_UNIT_OR_MAP: {
		const SRayPick pick = peers.Pick(rayStart, rayDir, RayRange());
		// A hit in the last 300 units of the ray is taken as no hit. With a view range of 1000 the
		// ray is 1400 long, and anything beyond 1100 fails.
		if (pick.dist > RayRange() - 300.0f)
			return FailedCommand();
		if (pick.unitID >= 0)
			return CheckCommand(Command(cd.id, options, static_cast<float>(pick.unitID)));
		if (pick.dist < 0.0f)
			return FailedCommand();
		return CheckCommand(Command(cd.id, options, rayStart + rayDir * pick.dist));
	}
	case SCommandDescription::ICON_FRONT:
		return GetFrontCommand(cd, button, options, rayStart, rayDir);
	case SCommandDescription::ICON_AREA:
	case SCommandDescription::ICON_UNIT_OR_AREA:
	case SCommandDescription::ICON_UNIT_FEATURE_OR_AREA:
		return GetAreaCommand(cd, button, options, rayStart, rayDir);
	case SCommandDescription::ICON_BUILDING:
		return GetBuildCommand(cd, button, preview, options, rayStart, rayDir);
	case SCommandDescription::ICON_UNIT_OR_RECTANGLE:
		return GetRectangleCommand(cd, button, options, rayStart, rayDir);
	case SCommandDescription::NUMBER:
		return CheckCommand(Command(cd.id, options, GetNumberInput(cd)));
	default:
		return Command(CMD_STOP);
	}
}

// Builds an order on a circle, a feature, a unit or a point, in that order of trial. A drag past
// the circle threshold makes a circle from the press point to the pointer; anything shorter is a
// click on what lies under the pointer.
Command CGuiHandler::GetAreaCommand(const SCommandDescription& cd, int button, uint8_t options, const float3& rayStart,
                                    const float3& rayDir)
{
	// The limit is read only when the entry has exactly one parameter; with none or several the
	// radius is practically unbounded.
	const float maxRadius = (cd.params.size() == 1) ? ParamAsFloat(cd, 0, 100000.0f) : 100000.0f;
	const SButtonPress press = peers.GetButtonPress(button);
	Command c(cd.id, options);

	if (press.movement > peers.DragThreshold(IGuiHandlerPeers::DragKind::Circle)) {
		// The centre comes from the ray stored at the press, not from the present one, so it stays
		// put while the camera or pointer moves. If that ray missed the ground, the plane at
		// height 0 stands in.
		float dist = GroundDist(press.pos, press.dir);
		if (dist < 0.0f)
			dist = CGround::LinePlaneCol(press.pos, press.dir, RayRange(), 0.0f);
		if (dist < 0.0f)
			return FailedCommand();
		const float3 centre = press.pos + press.dir * dist;
		float edgeDist = GroundDist(rayStart, rayDir);
		// The outer point falls back to the plane at the centre's height. If that is missed too,
		// the distance is clamped to 0 and the edge becomes the ray's start.
		if (edgeDist < 0.0f)
			edgeDist = CGround::LinePlaneCol(rayStart, rayDir, RayRange(), centre.y);
		const float3 edge = rayStart + rayDir * std::max(edgeDist, 0.0f);
		c.PushPos(centre);
		// A drag from (100, 100) to (400, 500) gives 500, and a limit of 300 cuts it to 300.
		c.PushParam(std::min(maxRadius, HorizontalDist(centre, edge)));
	} else {
		const SRayPick pick = peers.Pick(rayStart, rayDir, RayRange());
		const bool featureAllowed = cd.type == SCommandDescription::ICON_UNIT_FEATURE_OR_AREA;
		if (pick.dist > RayRange() - 300.0f && !featureAllowed)
			return FailedCommand();
		if (featureAllowed && pick.featureID >= 0) {
			// Units and features share one parameter, so feature ids are shifted past the unit
			// ids. With MaxUnits() at 1000, feature 7 is sent as 1007.
			c.PushParam(static_cast<float>(pick.featureID + peers.MaxUnits()));
			return CheckCommand(c);
		}
		// A plain ICON_AREA takes no unit as target, so a click on a unit goes on to the point
		// below.
		if (pick.unitID >= 0 && cd.type != SCommandDescription::ICON_AREA) {
			if (cd.id == CMD_RESURRECT)
				return FailedCommand();
			c.PushParam(static_cast<float>(pick.unitID));
			return CheckCommand(c);
		}
		// A click on bare ground becomes an area of radius 0 only if explicitCommand is set and
		// the command permits such a radius.
		if (explicitCommand < 0 || !ZeroRadiusAllowed(c) || pick.dist < 0.0f)
			return FailedCommand();
		c.PushPos(rayStart + rayDir * pick.dist);
		c.PushParam(0.0f);
	}
	// The facing has to follow the position and the radius. The unit and feature forms have
	// returned by now, so they do not carry it.
	if (cd.id == CMD_UNLOAD_UNITS)
		c.PushParam(static_cast<float>(buildFacing));
	return CheckCommand(c);
}

// A drag past the box threshold gives two opposite corners, a shorter one a unit id or a single
// position. The receiver of the order can tell the forms apart by the number of parameters.
Command CGuiHandler::GetRectangleCommand(const SCommandDescription& cd, int button, uint8_t options,
                                         const float3& rayStart, const float3& rayDir)
{
	const SButtonPress press = peers.GetButtonPress(button);
	Command c(cd.id, options);
	if (press.movement > peers.DragThreshold(IGuiHandlerPeers::DragKind::Box)) {
		const float dist = GroundDist(press.pos, press.dir);
		if (dist < 0.0f)
			return FailedCommand();
		const float3 first = press.pos + press.dir * dist;
		float dist2 = GroundDist(rayStart, rayDir);
		// The second corner falls back to the plane at the first corner's height, so a drag that
		// ends in the sky can still close the rectangle.
		if (dist2 < 0.0f)
			dist2 = CGround::LinePlaneCol(rayStart, rayDir, RayRange(), first.y);
		c.PushPos(first);
		c.PushPos(rayStart + rayDir * std::max(dist2, 0.0f));
		return CheckCommand(c);
	}
	const SRayPick pick = peers.Pick(rayStart, rayDir, RayRange());
	if (pick.dist > RayRange() - 300.0f)
		return FailedCommand();
	if (pick.unitID >= 0) {
		c.PushParam(static_cast<float>(pick.unitID));
		return CheckCommand(c);
	}
	// A bare position is accepted only while explicitCommand is set; otherwise a click that misses
	// units gives no order.
	if (explicitCommand < 0 || pick.dist < 0.0f)
		return FailedCommand();
	c.PushPos(rayStart + rayDir * pick.dist);
	return CheckCommand(c);
}

// Gives one position for a click and two for a drag: the first point of the front and the end that
// sets its width and direction. The first point comes from the press ray, and without ground under
// it there is no order.
Command CGuiHandler::GetFrontCommand(const SCommandDescription& cd, int button, uint8_t options, const float3& rayStart,
                                     const float3& rayDir)
{
	const SButtonPress press = peers.GetButtonPress(button);
	const float dist = GroundDist(press.pos, press.dir);
	if (dist < 0.0f)
		return FailedCommand();
	float3 pos = press.pos + press.dir * dist;
	Command c(cd.id, options);
	if (press.movement <= peers.DragThreshold(IGuiHandlerPeers::DragKind::Front)) {
		c.PushPos(pos);
		return CheckCommand(c);
	}
	float dist2 = GroundDist(rayStart, rayDir);
	if (dist2 < 0.0f)
		dist2 = CGround::LinePlaneCol(rayStart, rayDir, RayRange(), pos.y);
	float3 pos2 = rayStart + rayDir * std::max(dist2, 0.0f);
	// This must come before the length check, because it can move pos to the middle and so halve
	// the distance being limited.
	ProcessFrontPositions(pos, pos2);
	if (!cd.params.empty()) {
		const float maxSize = ParamAsFloat(cd, 0, 0.0f);
		// The far end is pulled back along the drag. With frontByEnds a drag from x = 0 to x = 200
		// has its middle at 100 and its end at 200; a limit of 60 moves the end to 160.
		if (HorizontalDist(pos, pos2) > maxSize) {
			float3 dir = pos2 - pos;
			dir.SafeNormalize();
			pos2 = pos + dir * maxSize;
		}
	}
	c.PushPos(pos);
	c.PushPos(pos2);
	return CheckCommand(c);
}

// With frontByEnds the drag marks both ends of the front, while the order wants its middle first,
// so pos0 moves halfway to pos1. The height is read again because the ground at the middle need
// not lie between the two ends.
void CGuiHandler::ProcessFrontPositions(float3& pos0, const float3& pos1) const
{
	if (!frontByEnds)
		return;
	pos0.x = (pos0.x + pos1.x) * 0.5f;
	pos0.z = (pos0.z + pos1.z) * 0.5f;
	pos0.y = peers.GetHeightReal(pos0.x, pos0.z);
}

// Turns a click or a drag into build orders. All positions go into buildInfos; outside a preview
// the orders for all but the last are given here, and the last is returned for the caller to give,
// so five positions make four calls and one result.
Command CGuiHandler::GetBuildCommand(const SCommandDescription& cd, int button, bool preview, uint8_t options,
                                     const float3& rayStart, const float3& rayDir)
{
	BuildInfo end;
	// A build entry carries the unit definition's id negated. It is widened before the sign is
	// changed, since the lowest int has no positive counterpart of its own width.
	end.def = (cd.id < 0) ? peers.GetUnitDef(-static_cast<int64_t>(cd.id)) : nullptr;
	end.buildFacing = buildFacing;
	if (end.def == nullptr)
		return FailedCommand();
	const float dist =
	    (end.def->floatOnWater) ? peers.Pick(rayStart, rayDir, RayRange()).dist : GroundDist(rayStart, rayDir);
	if (dist < 0.0f)
		return FailedCommand();
	end.pos = rayStart + rayDir * dist;

	BuildInfo start = end;
	// Only a left-button order with the queue key active becomes a row. Otherwise start equals
	// end, which yields a single position.
	if (GetQueueKeystate() && button == 1) {
		const SButtonPress press = peers.GetButtonPress(1);
		const float pressDist = GroundDist(press.pos, press.dir);
		// A press ray that met nothing (dragged in from the sky) starts where the pointer is.
		if (pressDist >= 0.0f)
			start.pos = press.pos + press.dir * pressDist;
	}
	const size_t count = GetBuildPositions(start, end, rayStart, rayDir);
	if (count == 0)
		return Command(CMD_STOP);
	// Only a lone building is tested for a free square. In a row, one blocked position does not
	// stop the others.
	if (count == 1 && !peers.TestBuildSquare(buildInfos.front()))
		return FailedCommand();

	const auto toCommand = [&](const BuildInfo& bi) {
		Command c(bi.CreateCommandID(), options);
		bi.AddCommandParams(c);
		return c;
	};
	if (!preview) {
		for (size_t i = 0; i + 1 < buildInfos.size(); ++i)
			GiveCommand(toCommand(buildInfos[i]), true);
	}
	previewCommands.clear();
	return CheckCommand(toCommand(buildInfos.back()));
}

// Appends up to n positions in a straight line. The step is added to the raw x and z and not to
// the snapped result, so rounding to the build grid does not build up along the row. The size
// limit counts what is already in outInfos, which makes it hold across several rows.
void CGuiHandler::FillRowOfBuildPos(const BuildInfo& startInfo, float x, float z, float xStep, float zStep, int n,
                                    int facing, bool skipCancelling, std::vector<BuildInfo>& outInfos) const
{
	for (int i = 0; i < n && outInfos.size() < MaxBuildPositions; ++i) {
		// The facing is a quarter-turn offset to the chosen one and wraps round: 2 plus 3 becomes
		// 1.
		BuildInfo bi(startInfo.def, float3(x, 0.0f, z), (startInfo.buildFacing + facing) % 4);
		bi.pos = peers.Pos2BuildPos(bi);
		bool keep = true;
		if (skipCancelling) {
			Command c(bi.CreateCommandID(), 0);
			bi.AddCommandParams(c);
			// Positions whose order would cancel one already queued are left out, so going round
			// the same building twice does not undo the first round.
			keep = !peers.AnyWillCancelQueued(c);
		}
		if (keep)
			outInfos.push_back(bi);
		x += xStep;
		z += zStep;
	}
}

// Fills buildInfos with the places for a drag and returns their number. With the queue key and
// Ctrl over a building they form a ring round it; with Alt and Ctrl a hollow rectangle, with Alt a
// filled one, otherwise a line. The order of the entries is the order in which they are built.
size_t CGuiHandler::GetBuildPositions(const BuildInfo& startInfo, const BuildInfo& endInfo, const float3& rayStart,
                                      const float3& rayDir)
{
	const float3 start = peers.Pos2BuildPos(startInfo);
	const float3 end = peers.Pos2BuildPos(endInfo);
	buildInfos.clear();
	buildInfos.reserve(16);
	if (startInfo.def == nullptr)
		return 0;

	const bool ctrl = KeyInput::GetKeyModState(CtrlMask);
	const bool alt = KeyInput::GetKeyModState(AltMask);
	std::optional<BuildInfo> target;
	if (GetQueueKeystate() && ctrl)
		target = peers.GetBuildTarget(rayStart, rayDir, RayRange());

	if (target && target->def != nullptr) {
		const float3 tpos = peers.Pos2BuildPos(*target);
		const float ox = static_cast<float>(target->GetXSize());
		const float oz = static_cast<float>(target->GetZSize());
		const int xs = startInfo.GetXSize();
		const int zs = startInfo.GetZSize();
		const float x = static_cast<float>(xs);
		const float z = static_cast<float>(zs);
		const float left = tpos.x - ox * SQUARE_SIZE / 2, right = tpos.x + ox * SQUARE_SIZE / 2;
		const float top = tpos.z - oz * SQUARE_SIZE / 2, bottom = tpos.z + oz * SQUARE_SIZE / 2;
		// Both counts divide by the width, as the building is turned on each side to run its width
		// along the edge. The extra one fills a corner: a 4 by 4 target ringed with 2 by 2
		// buildings gets 3 per side, 12 in all.
		const int nv = target->GetZSize() / xs + 1;
		const int nh = target->GetXSize() / xs + 1;
		// The four rows go right, bottom, left and top, each starting where the last one turned
		// the corner. The centres sit half a building's depth outside the edge, and the facing
		// offset changes by a quarter turn per side.
		FillRowOfBuildPos(startInfo, right + z * 4, top + x * 4, 0.0f, x * 8, nv, 3, true, buildInfos);
		FillRowOfBuildPos(startInfo, right - x * 4, bottom + z * 4, -x * 8, 0.0f, nh, 2, true, buildInfos);
		FillRowOfBuildPos(startInfo, left - z * 4, bottom - x * 4, 0.0f, -x * 8, nv, 1, true, buildInfos);
		FillRowOfBuildPos(startInfo, left + x * 4, top - z * 4, x * 8, 0.0f, nh, 0, true, buildInfos);
		return buildInfos.size();
	}

	// The spacing is added on both sides, so a spacing of 1 puts two free squares between
	// neighbours.
	const int xsize = startInfo.GetXSize() + 2 * buildSpacing;
	const int zsize = startInfo.GetZSize() + 2 * buildSpacing;
	const float xStep = static_cast<float>(xsize * SQUARE_SIZE);
	const float zStep = static_cast<float>(zsize * SQUARE_SIZE);
	const float dx = end.x - start.x;
	const float dz = end.z - start.z;
	// Counts are capped before they multiply: a drag over the whole map in a small step.
	const int cap = static_cast<int>(MaxBuildPositions);
	// The 1.4 counts the first building and rounds the rest up from 0.6 of a step. With a step of
	// 32, a drag of 16 gives 60.8 / 32, so 1, and a drag of 24 gives 68.8 / 32, so 2.
	const int nx = std::min(cap, static_cast<int>((xStep * 1.4f + std::fabs(dx)) / xStep));
	const int nz = std::min(cap, static_cast<int>((zStep * 1.4f + std::fabs(dz)) / zStep));
	const float sx = (dx > 0.0f) ? xStep : -xStep;
	const float sz = (dz > 0.0f) ? zStep : -zStep;
	const float fnx = static_cast<float>(nx);
	const float fnz = static_cast<float>(nz);

	if (alt && ctrl) {
		if (nx > 1 && nz > 1) {
			// Each side leaves out the corner that the next side or the last one covers. For 3 by
			// 3 the four rows hold 2 each, 8 in all, and the walk ends on the start square.
			FillRowOfBuildPos(startInfo, start.x, start.z + sz, 0.0f, sz, nz - 1, 0, false, buildInfos);
			FillRowOfBuildPos(startInfo, start.x + sx, start.z + (fnz - 1) * sz, sx, 0.0f, nx - 1, 0, false,
			                  buildInfos);
			FillRowOfBuildPos(startInfo, start.x + (fnx - 1) * sx, start.z + (fnz - 2) * sz, 0.0f, -sz, nz - 1, 0,
			                  false, buildInfos);
			FillRowOfBuildPos(startInfo, start.x + (fnx - 2) * sx, start.z, -sx, 0.0f, nx - 1, 0, false, buildInfos);
		} else if (nx == 1) {
			FillRowOfBuildPos(startInfo, start.x, start.z, 0.0f, sz, nz, 0, false, buildInfos);
		} else if (nz == 1) {
			FillRowOfBuildPos(startInfo, start.x, start.z, sx, 0.0f, nx, 0, false, buildInfos);
		}
	} else if (alt) {
		for (int j = 0; j < nz && buildInfos.size() < MaxBuildPositions; ++j) {
			const float rowZ = start.z + static_cast<float>(j) * sz;
			// Odd rows run backwards, so a builder starts the next row beside the place where it
			// finished the previous one.
			if ((j & 1) == 0)
				FillRowOfBuildPos(startInfo, start.x, rowZ, sx, 0.0f, nx, 0, false, buildInfos);
			else
				FillRowOfBuildPos(startInfo, start.x + (fnx - 1) * sx, rowZ, -sx, 0.0f, nx, 0, false, buildInfos);
		}
	} else if (std::fabs(dx) > std::fabs(dz)) {
		// The line follows the longer axis, and the other axis moves in proportion unless Ctrl
		// keeps it straight: dx = 200, dz = 50 and a step of 32 give 8 per building. dx cannot be
		// 0 here, as it is larger than dz in size.
		FillRowOfBuildPos(startInfo, start.x, start.z, sx, ctrl ? 0.0f : sx * dz / dx, nx, 0, false, buildInfos);
	} else {
		// A click without a drag arrives here with dx and dz both 0, so the division has to be
		// guarded.
		const float stepX = (ctrl || dz == 0.0f) ? 0.0f : sz * dx / dz;
		FillRowOfBuildPos(startInfo, start.x, start.z, stepX, sz, nz, 0, false, buildInfos);
	}
	return buildInfos.size();
}

void CGuiHandler::GiveCommandsNow()
{
	std::vector<std::pair<Command, bool>> pending;
	// The list is emptied by the swap before any order is given. Orders added while the loop runs
	// land in the fresh member and wait for the next call, and they cannot disturb the vector
	// being walked.
	pending.swap(commandsToGive);
	for (const auto& [cmd, fromUser] : pending) {
		// A listener that returns true has taken the order over, and then neither the selection
		// nor the gather step below sees it.
		if (peers.CommandNotify(cmd))
			continue;
		peers.GiveSelectionCommand(cmd, fromUser);
		// The gather wait follows the move it belongs to. It is itself neither a move nor a fight,
		// so it does not call for another one.
		if (gatherMode && (cmd.GetID() == CMD_MOVE || cmd.GetID() == CMD_FIGHT))
			GiveCommand(Command(CMD_GATHERWAIT), false);
	}
}
