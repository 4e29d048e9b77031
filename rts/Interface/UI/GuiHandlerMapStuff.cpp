// The menu's aids in the world and on the minimap: the shape an area, front or
// rectangle order is dragged out to, the ranges of the unit under the pointer
// while the queue key is held, the rings and ghosts of a building about to be
// placed, the attack ranges of the selection, and the minimap pointer's marker.
// Drawn every frame by the world's drawing and again by the minimap.
#include "Interface/SelectedUnitsHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Interface/UI/CommandColors.h"
#include "Interface/UI/GuiHandler.h"
#include "Interface/UI/GuiHandlerShapes.h"
#include "Interface/UI/MiniMap.h"
#include "Interface/UI/MouseHandler.h"
#include "Map/Ground.h"
#include "Map/MapInfo.h"
#include "Map/ReadMap.h"
#include "Rendering/GL/Shapes.h"
#include "Rendering/GL/glExtra.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Map/ViewGround.h"
#include "Sim/Units/CommandAI/BuilderCAI.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/TraceRay.h"
#include "Sim/World/Viewer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
constexpr int CircleSegments = 40;

SViewer LocalViewer()
{
	return (gu != nullptr) ? SViewer{gu->myAllyTeam, gu->spectatingFullView} : SViewer{};
}
bool FullView()
{
	return gu != nullptr && gu->spectatingFullView;
}
int LocalAllyTeam()
{
	return (gu != nullptr) ? gu->myAllyTeam : 0;
}
float Gravity()
{
	return (mapInfo != nullptr) ? mapInfo->map.gravity : 0.0f;
}
float GroundHit(const float3& from, const float3& dir, float length)
{
	return (readMap != nullptr) ? ViewGround::LineGroundCol(from, dir, length) : -1.0f;
}
SColor Bytes(const CCommandColors::Color& c)
{
	return SColor(c[0], c[1], c[2], c[3]);
}
void Ring(const float3& pos, float radius, const CCommandColors::Color& c)
{
	glSurfaceCircle(pos, radius, Bytes(c), CircleSegments);
}
/// Sight as step 5.2 of the pointed unit and the attack ranges ask it: full view or line of sight.
bool Visible(const CUnit& u)
{
	return FullView() || (u.losStatus[static_cast<size_t>(LocalAllyTeam())] & CUnit::LOS_INLOS) != 0;
}
void WeaponRing(const CWeapon* weapon, const float3& pos, float range)
{
	glDisable(GL_DEPTH_TEST);
	glBallisticCircle(weapon, Bytes(cmdColors.rangeAttack), CircleSegments, pos, float3(range, 0.0f, Gravity()));
	glEnable(GL_DEPTH_TEST);
}
float FirstParam(const SCommandDescription& cd, float fallback)
{
	if (cd.params.empty())
		return fallback;
	char* end = nullptr;
	const float v = std::strtof(cd.params[0].c_str(), &end);
	return (end == cd.params[0].c_str() || !std::isfinite(v)) ? fallback : v;
}

const CCommandColors::Color& AreaColor(int cmdID)
{
	switch (cmdID) {
	case CMD_ATTACK:
	case CMD_AREA_ATTACK:
		return cmdColors.attack;
	case CMD_REPAIR:
		return cmdColors.repair;
	case CMD_LOAD_UNITS:
		return cmdColors.load;
	case CMD_UNLOAD_UNITS:
	case CMD_UNLOAD_UNIT:
		return cmdColors.unload;
	case CMD_RECLAIM:
		return cmdColors.reclaim;
	case CMD_RESTORE:
		return cmdColors.restore;
	case CMD_RESURRECT:
		return cmdColors.resurrect;
	case CMD_CAPTURE:
		return cmdColors.capture;
	default:
		break;
	}
	if (const CCommandColors::DrawData* d = cmdColors.GetCustomCommandDrawData(cmdID); d != nullptr && d->showArea)
		return d->color;
	return cmdColors.customArea;
}
} // namespace

CGuiHandler::SOverlayRay CGuiHandler::ChooseOverlayRay(bool onMiniMap)
{
	const bool proxy = minimap != nullptr && minimap->proxyMode;
	const SPointerRay pointer = peers.GetPointerRay();
	const int x = pointer.x, y = pointer.y;
	bool useMiniMap = proxy;
	if (activeReceiver != this && !(mouse != nullptr && mouse->outsideWindow)) {
		const CInputReceiver* under = GetReceiverAt(x, y);
		useMiniMap = proxy || (minimap != nullptr && under == minimap && !peers.IsGuiHidden());
	}
	SOverlayRay ray;
	ray.onMiniMap = useMiniMap;
	if (useMiniMap) {
		ray.pos = minimap->GetMapPosition(x, y);
		ray.dir = float3(0.0f, -1.0f, 0.0f);
		if (miniMapMarker && minimap->fullProxy && !onMiniMap && !minimap->GetMinimized())
			DrawMiniMapMarker(ray.pos);
	} else {
		ray.pos = pointer.pos;
		ray.dir = pointer.dir;
	}
	return ray;
}

void CGuiHandler::DrawMapStuff(bool onMiniMap)
{
	if (!onMiniMap) {
		glEnable(GL_DEPTH_TEST);
		glDepthMask(GL_FALSE);
		glDisable(GL_TEXTURE_2D);
		glEnable(GL_BLEND);
		glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
		glDisable(GL_ALPHA_TEST);
	}
	const SOverlayRay ray = ChooseOverlayRay(onMiniMap);
	if (activeMousePress)
		DrawDragShape(ray, onMiniMap);
	if (onMiniMap) {
		glLineWidth(1.49f);
	} else {
		glBlendFunc(cmdColors.selectedBlendSrc, cmdColors.selectedBlendDst);
		glLineWidth(cmdColors.selectedLineWidth);
	}
	const CUnit* pointed = GetQueueKeystate() ? DrawPointedUnitRanges(ray) : nullptr;
	if (IsValidIndex(inCommand) && commands[static_cast<size_t>(inCommand)].type == SCommandDescription::ICON_BUILDING)
		DrawPlacement(ray, pointed, onMiniMap);
	DrawAttackRanges(ray, pointed, onMiniMap);
	glLineWidth(1.0f);
	if (!onMiniMap) {
		glDepthMask(GL_TRUE);
		glDisable(GL_BLEND);
	}
}

void CGuiHandler::DrawDragShape(const SOverlayRay& ray, bool onMiniMap)
{
	int button = 1;
	int cmd = inCommand;
	if (IsValidIndex(inCommand)) {
		if (!peers.GetButtonPress(1).pressed)
			return;
	} else {
		const bool proxy = minimap != nullptr && minimap->proxyMode;
		if (!peers.GetButtonPress(3).pressed || !(activeReceiver == this || proxy) || !IsValidIndex(defaultCmdMemory))
			return;
		button = 3;
		cmd = defaultCmdMemory;
	}
	const SCommandDescription& cd = commands[static_cast<size_t>(cmd)];
	const SButtonPress press = peers.GetButtonPress(button);
	const float length = RayRange();
	switch (cd.type) {
	case SCommandDescription::ICON_AREA:
	case SCommandDescription::ICON_UNIT_OR_AREA:
	case SCommandDescription::ICON_UNIT_FEATURE_OR_AREA: {
		if (press.movement <= peers.DragThreshold(IGuiHandlerPeers::DragKind::Circle))
			return;
		const float maxRadius = (cd.params.size() == 1) ? FirstParam(cd, 100000.0f) : 100000.0f;
		float d = GroundHit(press.pos, press.dir, length);
		if (d < 0.0f)
			d = CGround::LinePlaneCol(press.pos, press.dir, length, 0.0f);
		if (d < 0.0f)
			return;
		const float3 start = press.pos + press.dir * d;
		float e = GroundHit(ray.pos, ray.dir, length);
		if (e < 0.0f)
			e = CGround::LinePlaneCol(ray.pos, ray.dir, length, start.y);
		const float3 end = ray.pos + ray.dir * std::max(e, 0.0f);
		const float radius = std::min((end - start).Length2D(), maxRadius);
		const CCommandColors::Color& c = AreaColor(cd.id);
		if (onMiniMap) {
			glColor4f(c[0], c[1], c[2], 0.5f);
			GuiShapes::DrawMiniMapDisc(GuiShapes::GLSink(), start, radius);
			glLineWidth(1.49f);
		} else {
			DrawArea(start, radius, c.data());
		}
		return;
	}
	case SCommandDescription::ICON_FRONT:
		if (press.movement <= peers.DragThreshold(IGuiHandlerPeers::DragKind::Front))
			return;
		DrawFormationFrontOrder(button, FirstParam(cd, 1000000.0f), onMiniMap, ray.pos, ray.dir);
		return;
	case SCommandDescription::ICON_UNIT_OR_RECTANGLE: {
		if (press.movement <= peers.DragThreshold(IGuiHandlerPeers::DragKind::Box))
			return;
		const float d = GroundHit(press.pos, press.dir, length);
		if (d < 0.0f)
			return;
		const float3 start = press.pos + press.dir * d;
		float e = GroundHit(ray.pos, ray.dir, length);
		if (e < 0.0f)
			e = CGround::LinePlaneCol(ray.pos, ray.dir, length, start.y);
		const float3 end = ray.pos + ray.dir * std::max(e, 0.0f);
		if (onMiniMap) {
			glColor4f(1.0f, 0.0f, 0.0f, 0.5f);
			glBeginBatch(GL_QUADS);
			glVertex3f(start.x, 0.0f, start.z);
			glVertex3f(end.x, 0.0f, start.z);
			glVertex3f(end.x, 0.0f, end.z);
			glVertex3f(start.x, 0.0f, end.z);
			glEnd();
			glLineWidth(1.49f);
		} else {
			DrawSelectBox(start, end, ray.pos);
		}
		return;
	}
	default:
		return;
	}
}

const CUnit* CGuiHandler::DrawPointedUnitRanges(const SOverlayRay& ray)
{
	const CUnit* unit = nullptr;
	if (ray.onMiniMap) {
		unit = (minimap != nullptr) ? minimap->GetSelectUnit(ray.pos) : nullptr;
	} else if (unitHandler != nullptr) {
		const CFeature* feature = nullptr;
		TraceRay::GuiTraceRay(LocalViewer(), ray.pos, ray.dir, RayRange(), nullptr, unit, feature, false, false, true);
	}
	if (unit == nullptr || unit->unitDef == nullptr || !Visible(*unit))
		return nullptr;
	const CWeapon* stock = unit->stockpileWeapon;
	const SPointedUnit pointed{
	    unit->unitDef,
	    unit->allyteam,
	    {unit->radarRadius, unit->sonarRadius, unit->seismicRadius, unit->jammerRadius, unit->sonarJamRadius},
	    unit->decloakDistance,
	    stock != nullptr && stock->weaponDef != nullptr && stock->weaponDef->interceptor != 0 &&
	        stock->numStockpiled == 0};
	const SPointedRings rings = PointedUnitRings(pointed, FullView(), LocalAllyTeam());
	for (const SRangeRing& ring : rings.type)
		Ring(unit->pos, ring.radius, *ring.color);
	if (!unit->weapons.empty())
		WeaponRing(unit->weapons.front(), unit->pos, unit->maxRange);
	if (rings.decloak) {
		if (unit->unitDef->decloakSpherical && globalRendering != nullptr && globalRendering->drawDebug) {
			const float r = rings.decloak->radius;
			CMatrix44f m;
			m.Translate(unit->midPos);
			m.RotateX(1.5707964f);
			m.Scale(float3(r, r, r));
			GL::shapes.DrawWireSphere(16, 16, m, rings.decloak->color->data());
		} else {
			Ring(unit->pos, rings.decloak->radius, *rings.decloak->color);
		}
	}
	if (rings.coverage)
		Ring(unit->pos, rings.coverage->radius, *rings.coverage->color);
	return unit;
}

void CGuiHandler::DrawBuildersRanges(const CUnit* pointed)
{
	if (unitHandler == nullptr || gu == nullptr)
		return;
	SColor color = Bytes(cmdColors.rangeBuild);
	color.a = static_cast<uint8_t>(static_cast<float>(color.a) * 0.3333f);
	for (const auto& [id, cai] : unitHandler->GetBuilderCAIs()) {
		const CUnit* b = (cai != nullptr) ? cai->owner : nullptr;
		if (b == nullptr || b == pointed || b->team != gu->myTeam || b->unitDef == nullptr || !b->unitDef->builder)
			continue;
		if (b->unitDef->canMove && selectedUnitsHandler.selectedUnits.count(b->id) == 0)
			continue;
		if (b->unitDef->buildDistance > 0.0f) {
			glDisable(GL_TEXTURE_2D);
			glSurfaceCircle(b->pos, b->unitDef->buildDistance, color, CircleSegments);
		}
	}
}

void CGuiHandler::DrawPlacement(const SOverlayRay& ray, const CUnit* pointed, bool onMiniMap)
{
	DrawBuildersRanges(pointed);
	const SCommandDescription& cd = commands[static_cast<size_t>(inCommand)];
	const UnitDef* def = (cd.id < 0 && unitDefHandler != nullptr) ? unitDefHandler->GetUnitDefByID(-cd.id) : nullptr;
	if (def == nullptr || readMap == nullptr)
		return;
	const float length = RayRange();
	const float d = ViewGround::LineGroundWaterCol(ray.pos, ray.dir, length, def->floatOnWater);
	if (d <= 0.0f)
		return;
	const BuildInfo cursor(def, ray.pos + ray.dir * d, buildFacing);
	if (GetQueueKeystate() && peers.GetButtonPress(1).pressed) {
		const SButtonPress press = peers.GetButtonPress(1);
		const float ds = ViewGround::LineGroundWaterCol(press.pos, press.dir, length, def->floatOnWater);
		GetBuildPositions(BuildInfo(def, press.pos + press.dir * ds, buildFacing), cursor, ray.pos, ray.dir);
	} else {
		GetBuildPositions(cursor, cursor, ray.pos, ray.dir);
	}
	const WeaponDef* weapon = def->weapons[0].def;
	for (const BuildInfo& bi : buildInfos) {
		const float3& p = bi.pos;
		DrawUnitDefRanges(nullptr, def, p);
		if (weapon != nullptr) {
			glDisable(GL_DEPTH_TEST);
			glBallisticCircle(weapon, Bytes(cmdColors.rangeAttack), CircleSegments, p,
			                  float3(weapon->range, weapon->heightmod, Gravity()));
			glEnable(GL_DEPTH_TEST);
		}
		if (def->extractRange > 0.0f)
			Ring(p, def->extractRange, cmdColors.rangeExtract);
		if (def->stockpileWeaponDef != nullptr && def->stockpileWeaponDef->interceptor != 0)
			Ring(p, def->stockpileWeaponDef->coverageRange, cmdColors.rangeInterceptorOn);
		if (GetQueueKeystate()) {
			previewCommands.clear();
			Command c(bi.CreateCommandID());
			bi.AddCommandParams(c);
			for (const int id : selectedUnitsHandler.selectedUnits) {
				const CUnit* u = unitHandler->GetUnit(id);
				if (u == nullptr || u->commandAI == nullptr)
					continue;
				for (Command& q : u->commandAI->GetOverlapQueued(c))
					previewCommands.push_back(std::move(q));
			}
		}
		if (peers.ShowUnitBuildSquare(bi, previewCommands))
			glColor4f(0.7f, 1.0f, 1.0f, 0.4f);
		else
			glColor4f(1.0f, 0.5f, 0.5f, 0.4f);
		if (!onMiniMap) {
			peers.DrawBuildGhost(bi);
			glBlendFunc(cmdColors.selectedBlendSrc, cmdColors.selectedBlendDst);
		}
	}
}

void CGuiHandler::DrawAttackRanges(const SOverlayRay& ray, const CUnit* pointed, bool onMiniMap)
{
	// without a selection no ring is drawn: the default command's ray-pick would be wasted
	if (selectedUnitsHandler.selectedUnits.empty() || unitHandler == nullptr)
		return;
	const SPointerRay pointer = peers.GetPointerRay();
	const int defCmd = GetDefaultCommand(pointer.x, pointer.y, ray.pos, ray.dir);
	const bool armed = IsValidIndex(inCommand) && commands[static_cast<size_t>(inCommand)].id == CMD_ATTACK;
	const bool byDefault =
	    inCommand == -1 && IsValidIndex(defCmd) && commands[static_cast<size_t>(defCmd)].id == CMD_ATTACK;
	if ((!armed && !byDefault) || unitHandler == nullptr)
		return;
	for (const int id : selectedUnitsHandler.selectedUnits) {
		const CUnit* u = unitHandler->GetUnit(id);
		if (u == nullptr || u == pointed || u->maxRange <= 0.0f || u->weapons.empty() || !Visible(*u))
			continue;
		if (onMiniMap && (u->unitDef == nullptr || !u->unitDef->IsImmobileUnit()))
			continue;
		WeaponRing(u->weapons.front(), u->pos, u->maxRange);
		if (!onMiniMap && gs != nullptr && gs->cheatEnabled && globalRendering != nullptr && globalRendering->drawDebug)
			DrawWeaponCones(*u);
	}
}

void CGuiHandler::DrawWeaponCones(const CUnit& unit)
{
	for (const CWeapon* w : unit.weapons) {
		// only weapons firing projectile objects aim through a cone
		if (w == nullptr || !w->HaveTarget() || w->weaponDef == nullptr || w->weaponDef->projectileType == 1)
			continue;
		if (coneList == 0) {
			coneList = glGenLists(1);
			glNewList(coneList, GL_COMPILE);
			glBegin(GL_TRIANGLE_FAN);
			glVertex3f(0.0f, 0.0f, 0.0f);
			for (int j = 0; j <= 64; ++j) {
				const float a = static_cast<float>(j) * 6.2831855f / 64.0f;
				glVertex3f(1.0f, std::sin(a), std::cos(a));
			}
			glEnd();
			glEndList();
		}
		const float3& d = w->wantedDir;
		const float theta = std::acos(std::clamp(w->maxForwardAngleDif, -1.0f, 1.0f));
		glPushMatrix();
		glTranslatef(w->weaponMuzzlePos.x, w->weaponMuzzlePos.y, w->weaponMuzzlePos.z);
		glRotatef(std::atan2(-d.z, d.x) * 57.29578f, 0.0f, 1.0f, 0.0f);
		glRotatef(std::asin(std::clamp(d.y, -1.0f, 1.0f)) * 57.29578f, 0.0f, 0.0f, 1.0f);
		glScalef(std::cos(theta) * w->range, std::sin(theta) * w->range, std::sin(theta) * w->range);
		glEnable(GL_CULL_FACE);
		glCullFace(GL_FRONT);
		glColor4f(1.0f, 0.0f, 0.0f, 0.25f);
		glCallList(coneList);
		glCullFace(GL_BACK);
		glColor4f(0.0f, 1.0f, 0.0f, 0.25f);
		glCallList(coneList);
		glDisable(GL_CULL_FACE);
		glPopMatrix();
	}
}

void CGuiHandler::DrawUnitDefRanges(const CUnit* unit, const UnitDef* def, const float3& pos)
{
	if (def == nullptr)
		return;
	SSensorRadii sensors{};
	if (unit != nullptr)
		sensors = {unit->radarRadius, unit->sonarRadius, unit->seismicRadius, unit->jammerRadius, unit->sonarJamRadius};
	const UnitDef* unitDef = (unit != nullptr) ? unit->unitDef : nullptr;
	for (const SRangeRing& ring : UnitDefRings(*def, unitDef, (unit != nullptr) ? &sensors : nullptr))
		Ring(pos, ring.radius, *ring.color);
}
