// The icon half of CUnitDrawerData: the icon settings, which icon a unit shows
// the viewer, and whether it is drawn as that icon instead of its model, by
// camera distance or (icons as interface markers) by its size on screen.
#include "Rendering/Units/UnitDrawerData.h"

#include "Records/Setup/GameSetup.h"
#include "Map/ReadMap.h"
#include "Rendering/IconHandler.h"
#include "Rendering/Map/ViewGround.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Decides which icon stands for a unit and when it replaces the model. Radar events, a player
// change and a definition change store an icon index in the unit, worked out from the last frame's
// viewer and what that viewer knows. UpdateIconMeasures turns that frame's camera and view size
// into an icon size and a zoom distance, so it has to run before the per-unit state functions that
// read them. One of those goes by distance, the other by size on screen; both answer through the
// DRAW_FLAG_ICON bit of the unit's draw record.
CONFIG(int, UnitIconDist)
    .contentWritable(true)
    .defaultValue(200)
    .headlessValue(0)
    .description("Distance, in units of the icon types' own distances, beyond which units are drawn as icons.");
CONFIG(float, UnitIconScaleUI)
    .contentWritable(true)
    .defaultValue(1.0f)
    .minimumValue(0.1f)
    .maximumValue(10.0f)
    .description("Size of unit icons drawn as interface markers.");
CONFIG(float, UnitIconFadeStart)
    .contentWritable(true)
    .defaultValue(3000.0f)
    .minimumValue(1.0f)
    .maximumValue(10000.0f)
    .description("Zoom distance from which interface-marker icons are fully opaque.");
CONFIG(float, UnitIconFadeVanish)
    .contentWritable(true)
    .defaultValue(1000.0f)
    .minimumValue(1.0f)
    .maximumValue(10000.0f)
    .description("Zoom distance below which interface-marker icons over drawn models vanish.");
CONFIG(bool, UnitIconsAsUI)
    .contentWritable(true)
    .defaultValue(false)
    .description("Draw unit icons like it is an UI element and not like unit's LOD.");
CONFIG(bool, UnitIconsHideWithUI)
    .contentWritable(true)
    .defaultValue(false)
    .description("Hide unit icons when UI is hidden.");
CONFIG(float, UnitGhostIconsDimming)
    .contentWritable(true)
    .defaultValue(0.8f)
    .minimumValue(0.0f)
    .maximumValue(1.0f)
    .description("Dimming multiplier for out of radar ghost icons. Setting to 0 disables them.");

namespace {
// Being the largest 64-bit value, it also fails a plain test against the number of icons.
constexpr std::uint64_t NoUnitIcon = ~std::uint64_t(0);

// Gives 0, no knowledge at all, for an ally team that is negative or past the end of the table.
std::uint8_t LosOf(const CUnit* unit, int allyTeam)
{
	if (allyTeam < 0 || static_cast<std::size_t>(allyTeam) >= unit->losStatus.size())
		return 0;
	return unit->losStatus[static_cast<std::size_t>(allyTeam)];
}

float MapMidHeight()
{
	return (readMap != nullptr) ? (readMap->GetCurrMinHeight() + readMap->GetCurrMaxHeight()) * 0.5f : 0.0f;
}

} // namespace

float3 IconViewPortCoordinates(const SUnitDrawFrame& frame, const float3& pos)
{
	// A depth of -1 lies outside the 0 to 1 of visible points, so callers can reject it by z.
	if (!frame.projects)
		return float3(0.0f, 0.0f, -1.0f);
	// as the camera computes it, so that an icon lands on the same pixel
	const float4 c = frame.viewProjection * float4(pos, 1.0f);
	// Inside the view the divide by w gives -1 to 1, moved here to pixels and to a depth of 0 to
	// 1. In a viewport 1920 wide, 0.5 becomes (0.5 + 1) * 1920 * 0.5 = 1440.
	return float3((c.x / c.w + 1.0f) * frame.viewportWidth * 0.5f, (c.y / c.w + 1.0f) * frame.viewportHeight * 0.5f,
	              (c.z / c.w + 1.0f) * 0.5f);
}

namespace {
CUnit& Writable(const CUnit* unit)
{
	// the icon index and icon radius are the drawing's own fields of the unit
	return const_cast<CUnit&>(*unit);
}
} // namespace

void CUnitDrawerData::ReadIconSettings()
{
	if (configHandler == nullptr)
		return;
	// read as text: an old settings file may hold any number there
	SetUnitIconDist(std::atoi(configHandler->GetString("UnitIconDist").c_str()));
	iconScale = configHandler->Get<float>("UnitIconScaleUI");
	iconFadeStart = configHandler->Get<float>("UnitIconFadeStart");
	iconFadeVanish = configHandler->Get<float>("UnitIconFadeVanish");
	iconsAsUI = configHandler->Get<bool>("UnitIconsAsUI");
	iconHideWithUI = configHandler->Get<bool>("UnitIconsHideWithUI");
	ghostIconDimming = configHandler->Get<float>("UnitGhostIconsDimming");
	// Of the settings read here only the dimming is observed; a change to another one does not
	// arrive this way.
	configHandler->AddObserver([this](const std::string& key, const std::string& value) { ConfigNotify(key, value); },
	                           this, {"UnitGhostIconsDimming"});
}

void CUnitDrawerData::ConfigNotify(const std::string& key, const std::string& value)
{
	(void)value;
	// The text passed in is ignored: the handler is asked again for the typed value, which is then
	// clamped.
	if (key == "UnitGhostIconsDimming" && configHandler != nullptr)
		ghostIconDimming = std::clamp(configHandler->Get<float>("UnitGhostIconsDimming"), 0.0f, 1.0f);
}

void CUnitDrawerData::SetUnitIconDist(int dist)
{
	unitIconDist = static_cast<float>(dist);
	// Squared, to compare with squared distances without a root. The default 200 gives 750 * 40000
	// = 30,000,000, so a type whose distanceSq is 1 turns into an icon at about 5477.
	iconLength = 750.0f * unitIconDist * unitIconDist;
}

void CUnitDrawerData::PlayerChanged(int playerID)
{
	(void)playerID;
	for (const CUnit* unit : GetAllObjects())
		UpdateCurrentUnitIcon(unit);
}

void CUnitDrawerData::UnitEnteredRadar(const CUnit* unit, int allyTeam)
{
	// The unit holds one icon, the one for the last frame's viewer, so events of other ally teams
	// leave it alone.
	if (allyTeam == lastFrame.viewer.allyTeam)
		UpdateCurrentUnitIcon(unit);
}

void CUnitDrawerData::UnitLeftRadar(const CUnit* unit, int allyTeam)
{
	// Entering and leaving need the same work, as the icon is worked out afresh from the LOS bits
	// as they stand at the call.
	UnitEnteredRadar(unit, allyTeam);
}

void CUnitDrawerData::UpdateCurrentUnitIcon(const CUnit* unit)
{
	const SViewer& viewer = lastFrame.viewer;
	const std::uint8_t s = LosOf(unit, viewer.allyTeam);
	const bool ghosted = gameSetup != nullptr && gameSetup->ghostedBuildings;
	// Radar alone is not enough to know a unit: the contact must also have been seen before and
	// carry LOS_CONTRADAR. Otherwise it falls through to the default icon, which does not give its
	// type away.
	const bool knowsIt =
	    (ghosted && unit->leavesGhost && HasPrevLos(unit, viewer.allyTeam)) || (s & CUnit::LOS_INLOS) != 0 ||
	    ((s & CUnit::LOS_INRADAR) != 0 && HasPrevLos(unit, viewer.allyTeam) && (s & CUnit::LOS_CONTRADAR) != 0) ||
	    viewer.fullView;
	std::uint64_t icon = NoUnitIcon;
	if (knowsIt) {
		icon = (unit->customIconIndex != -1) ? static_cast<std::uint64_t>(unit->customIconIndex)
		                                     : icon::iconHandler.GetIconIdxOrDefault(unit->definedIconName);
	} else if ((s & CUnit::LOS_INRADAR) != 0) {
		icon = icon::iconHandler.GetDefaultIconIdx();
	}
	Writable(unit).currentIconIndex = icon;
}

void CUnitDrawerData::UpdateUnitIconsByUnitDef(const UnitDef* def)
{
	// each unit's icon depends on that unit alone: the order of the walk does not matter
	for (const CUnit* unit : GetAllObjects()) {
		if (unit->unitDef == def)
			UpdateCurrentUnitIcon(unit);
	}
}

bool CUnitDrawerData::DrawAsIconByDistance(const CUnit* unit, float sqDist) const
{
	const std::uint64_t icon = unit->currentIconIndex;
	const float iconDistSq =
	    (icon < icon::iconHandler.GetNumIcons()) ? icon::iconHandler.GetIconData(icon).distanceSq : 1.0f;
	// With 30,000,000 and a distanceSq of 1, a unit 6000 away (36,000,000) is an icon and one 5000
	// away (25,000,000) is a model.
	const float threshold = iconLength * iconDistSq;
	// Measured from the camera to the ground, units of one icon type switch together, wherever
	// they stand.
	if (useDistToGroundForIcons)
		return threshold < sqCamDistToGroundForIcons;
	return threshold < sqDist;
}

void CUnitDrawerData::UpdateUnitIconState(const CUnit* unit, SUnitDrawRecord& rec) const
{
	const SViewer& viewer = lastFrame.viewer;
	// Cleared first, so that an early return leaves a definite answer and nothing stays from the
	// previous call.
	rec.drawFlag &= static_cast<std::uint8_t>(~DRAW_FLAG_ICON);
	if (unit->currentIconIndex == NoUnitIcon)
		return;
	const std::uint8_t s = LosOf(unit, viewer.allyTeam);
	if ((s & CUnit::LOS_INRADAR) != 0)
		rec.drawFlag |= DRAW_FLAG_ICON;
	// a unit known only by radar stays an icon
	if ((s & CUnit::LOS_INLOS) == 0 && !viewer.fullView)
		return;
	// The radar answer is withdrawn for a visible unit; otherwise one that radar also covers would
	// stay an icon at close range.
	rec.drawFlag &= static_cast<std::uint8_t>(~DRAW_FLAG_ICON);
	if (rec.switches.noDraw || (unit->physicalState & CSolidObject::PHYS_IN_VOID) != 0)
		return;
	const float sqDist = (float3(unit->pos) - lastFrame.cameraPos).SqLength();
	if (DrawAsIconByDistance(unit, sqDist) && SphereInCameraView(cameraSlots, 0, rec.drawMidPos, unit->GetDrawRadius()))
		rec.drawFlag |= DRAW_FLAG_ICON;
}

void CUnitDrawerData::UpdateUnitIconStateScreen(const CUnit* unit, SUnitDrawRecord& rec) const
{
	const SViewer& viewer = lastFrame.viewer;
	rec.drawFlag &= static_cast<std::uint8_t>(~DRAW_FLAG_ICON);
	if ((lastFrame.interfaceHidden && iconHideWithUI) || unit->currentIconIndex == NoUnitIcon || unit->health <= 0.0f ||
	    unit->beingBuilt || rec.switches.noDraw || (unit->physicalState & CSolidObject::PHYS_IN_VOID) != 0)
		return;
	const std::uint64_t icon = unit->currentIconIndex;
	if (icon >= icon::iconHandler.GetNumIcons())
		return;
	const icon::IconData& data = icon::iconHandler.GetIconData(icon);
	const float size = data.radiusAdjust ? data.size * unit->radius / 30.0f : data.size;
	// Softens differences in size: 2 becomes 1.75. With an iconSizeBase of 9.6 the half size is
	// then 9.6 * 0.5 * 1.75 * 0.9 = 7.56 pixels.
	const float scale = size * 0.75f + 0.25f;
	const float halfSize = iconSizeBase * 0.5f * scale * 0.9f;
	const float3 pos = unit->pos;
	const float3 side = pos + lastFrame.cameraRight * unit->radius;
	// The unit's radius in pixels, taken along the camera's right. A radius of 40 that covers 4
	// pixels, with a half size of 7.56, gives an icon radius of 40 * 7.56 / 4 = 75.6 in the world.
	const float projectedRadius =
	    std::fabs(IconViewPortCoordinates(lastFrame, side).x - IconViewPortCoordinates(lastFrame, pos).x);
	// a unit seen edge on (or not projected at all) keeps the radius it had
	if (projectedRadius > 1e-6f && std::isfinite(projectedRadius))
		Writable(unit).iconRadius = unit->radius * halfSize / projectedRadius;
	const std::uint8_t s = LosOf(unit, viewer.allyTeam);
	if ((s & CUnit::LOS_INLOS) != 0 || viewer.fullView) {
		// Larger icons wait for a longer zoom: at a scale of 1.75 and a fade start of 3000, beyond
		// 5250. The second test keeps the model while it is at least as large on screen as the
		// icon.
		if (iconZoomDist / scale > iconFadeStart && halfSize > projectedRadius)
			rec.drawFlag |= DRAW_FLAG_ICON;
	} else if ((s & CUnit::LOS_INRADAR) != 0) {
		rec.drawFlag |= DRAW_FLAG_ICON;
	}
}

void CUnitDrawerData::UpdateIconMeasures()
{
	const float viewMax = static_cast<float>(std::max(lastFrame.viewSizeX, lastFrame.viewSizeY));
	iconSizeBase = std::max(1.0f, viewMax * 0.005f * iconScale);
	const float3& from = lastFrame.cameraPos;
	const float3& dir = lastFrame.cameraDir;
	// Negative means no ground was hit, so a missing map and a ray that finds nothing both end at
	// the plane below.
	float dist = -1.0f;
	if (readMap != nullptr)
		dist = ViewGround::LineGroundCol(from, dir, 150000.0f);
	if (dist < 0.0f) {
		// no terrain along the view: the plane at the map's middle height
		const float mid = MapMidHeight();
		// From height 1000 with the middle at 100 and dir.y -0.5, the distance is -900 / -0.5 =
		// 1800. A level view, or one turned away from the plane, ends as 0.
		dist = (std::fabs(dir.y) > 1e-6f) ? (mid - from.y) / dir.y : -1.0f;
		dist = std::max(dist, 0.0f);
	}
	iconZoomDist = dist;
	useDistToGroundForIcons = lastFrame.useDistToGroundForIcons;
	if (useDistToGroundForIcons) {
		const float h = from.y - MapMidHeight();
		sqCamDistToGroundForIcons = h * h;
	}
}
