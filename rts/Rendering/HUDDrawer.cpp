/*
 * Draws one unit's overlay with immediate-mode GL, in layers that each rely on the matrix and
 * depth state the previous one leaves. Draw saves the caller's matrices and blend and depth state,
 * runs the arrows, model, text and reticles in that order, then restores what it saved. The static
 * functions make no GL calls: they work out lines, colours and points, which the private drawing
 * methods then send to GL or the font. Nothing is kept between frames except the model callback
 * and the enabled flag.
 */
#include "Rendering/HUDDrawer.h"

#include "Rendering/Fonts/glFont.h"
#include "Rendering/GL/myGL.h"
#include "Sim/MoveTypes/GroundMoveType.h"
#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Units/Unit.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/GlobalSynced.h"
#include "System/FastMath.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
const float4 HudGreen(0.2f, 0.8f, 0.2f, 0.8f);
const float4 HudYellow(0.6f, 0.6f, 0.2f, 0.8f);
const float4 HudRed(0.8f, 0.2f, 0.2f, 0.8f);
constexpr float HudPi = 3.1415927f;
constexpr int CircleSteps = 80;

// A short covers a full turn, so 32768 units make 180 degrees. The added half turn maps 0 to 180,
// 16384 to 270 and -32768 to 0.
float HeadingDegrees(short heading)
{
	return float(heading) * 180.0f / 32768.0f + 180.0f;
}

float HudCos(float a)
{
	return fastmath::sin(a + HudPi * 0.5f);
}

// False also for a unit without a move type; such a unit gets no arrows and its model copy is
// turned by the camera instead.
bool UsesHeading(const CUnit* unit)
{
	return unit->moveType != nullptr && unit->moveType->useHeading;
}

// Text beyond 511 characters is cut off. Formats without a %i may still be given a value, since
// surplus arguments are ignored.
std::string Printf(const char* format, const std::string& name, int value)
{
	char text[512];
	std::snprintf(text, sizeof(text), format, name.c_str(), value);
	return text;
}

// A shaft 0.4 wide from y = -0.3 to 0.3, ending in a point at tipY. The outline must stay convex
// for a single fan to fill it.
void DrawArrowFan(float tipY)
{
	glBegin(GL_TRIANGLE_FAN);
	glVertex2f(-0.2f, -0.3f);
	glVertex2f(-0.2f, 0.3f);
	glVertex2f(0.0f, tipY);
	glVertex2f(0.2f, 0.3f);
	glVertex2f(0.2f, -0.3f);
	glVertex2f(-0.2f, -0.3f);
	glEnd();
}

void DrawStrip(const std::vector<float3>& points)
{
	glBegin(GL_LINE_STRIP);
	for (const float3& p : points)
		glVertex3f(p.x, p.y, p.z);
	glEnd();
}
} // namespace

HUDDrawer* HUDDrawer::GetInstance()
{
	static HUDDrawer instance;
	return &instance;
}

// The first matching state wins: an empty stockpile hides reloading, and reloading hides aiming.
std::pair<std::string, float4> HUDDrawer::WeaponState(const CWeapon* weapon, float reloadSpeed, int frame)
{
	const WeaponDef* def = weapon->weaponDef;
	const std::string& name = def->description;
	if (def->stockpile && weapon->numStockpiled == 0) {
		if (weapon->numStockpileQued != 0)
			return {Printf("%s: Stockpiling (%i%%)", name, int(weapon->buildPercent * 100.0f + 0.5f)), HudRed};
		return {Printf("%s: No ammo", name, 0), HudRed};
	}
	if (weapon->reloadStatus > frame) {
		// A reload speed far above the reload time leaves no frames to divide by: nothing done yet.
		const int frames = (reloadSpeed > 0.0f) ? int(float(weapon->reloadTime) / reloadSpeed) : 0;
		// With a reload time of 60 and a speed of 2, frames is 30; 12 frames left are 40%, so 60%
		// is shown. The 0.5 rounds to the nearest whole number.
		const int percent = (frames > 0) ? 100 - int(float(weapon->reloadStatus - frame) * 100.0f / frames + 0.5f) : 0;
		return {Printf("%s: Reloading (%i%%)", name, percent), HudRed};
	}
	if (weapon->angleGood)
		return {Printf("%s: Ready", name, 0), HudGreen};
	return {Printf("%s: Aiming", name, 0), HudYellow};
}

std::vector<HUDDrawer::SLine> HUDDrawer::WeaponStateLines(const CUnit* unit, const SView& view, int frame)
{
	std::vector<SLine> lines;
	char health[128];
	std::snprintf(health, sizeof(health), "Health: %.0f / %.0f", unit->health, unit->maxHealth);
	lines.push_back({health, HudGreen, -0.9f, 0.35f, 1.0f});
	if (view.freeFire)
		lines.push_back({"Free-Fire Mode", HudGreen, -0.9f, 0.30f, 1.0f});

	// Counting and drawing share this test, so the line height matches the number of lines really
	// added.
	const auto isShown = [](const CWeapon* w) { return w != nullptr && !w->weaponDef->isShield; };
	const int n = int(std::count_if(unit->weapons.begin(), unit->weapons.end(), isShown));
	if (n == 0)
		return lines;
	// Up to five weapons keep the full height of 0.045. Ten get 0.025 each and text size 0.67, so
	// the last line ends at y = 0 and the block never goes below it.
	const float lineHeight = std::min(0.25f / float(n), 0.045f);
	const float size = lineHeight / 0.045f * 1.2f;
	float y = 0.25f;
	for (const CWeapon* w : unit->weapons) {
		if (!isShown(w))
			continue;
		y -= lineHeight;
		auto [text, colour] = WeaponState(w, unit->reloadSpeed, frame);
		lines.push_back({std::move(text), colour, -0.9f, y, size});
	}
	return lines;
}

std::vector<float3> HUDDrawer::FacingCircle(const float3& centre, float radius, const float3& cameraPos)
{
	const float3 d = (centre - cameraPos).SafeNormalized();
	const float3 side = d.cross(float3(0.0f, 1.0f, 0.0f)).SafeNormalized();
	// Already of unit length, as d and side are perpendicular. For d = (0, 0, 1), side is (-1, 0,
	// 0) and up is (0, -1, 0), so point 0 is at the bottom.
	const float3 up = d.cross(side);
	std::vector<float3> points;
	points.reserve(CircleSteps + 1);
	// The inclusive bound repeats the starting angle as the last point, which closes the ring when
	// drawn as a line strip.
	for (int k = 0; k <= CircleSteps; ++k) {
		const float a = float(k) * 2.0f * HudPi / float(CircleSteps);
		points.push_back(centre + (up * HudCos(a) + side * fastmath::sin(a)) * radius);
	}
	return points;
}

bool HUDDrawer::NeedsOffViewLine(const float3& target, const SView& view)
{
	// A cosine below 0.7 means more than about 45.6 degrees off the view axis; this needs forward
	// to be of unit length.
	return (target - view.cameraPos).SafeNormalized().dot(view.forward) < 0.7f;
}

void HUDDrawer::Draw(const CUnit* unit, const SView& view)
{
	if (unit == nullptr || !enabled)
		return;
	PushMatrices();
	// Must be read before the calls below change the state.
	const GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
	const GLboolean blend = glIsEnabled(GL_BLEND);
	GLint blendSrc = GL_ONE, blendDst = GL_ZERO;
	glGetIntegerv(GL_BLEND_SRC_RGB, &blendSrc);
	glGetIntegerv(GL_BLEND_DST_RGB, &blendDst);
	glDisable(GL_DEPTH_TEST);
	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

	glPushMatrix();
	glDisable(GL_TEXTURE_2D);
	DrawUnitDirectionArrow(unit, view);
	glDisable(GL_TEXTURE_2D);
	DrawCameraDirectionArrow(unit, view);
	glPopMatrix();

	// The model needs depth testing so that its nearer parts cover the farther ones; the flat
	// arrows and the reticles are drawn without it.
	glEnable(GL_DEPTH_TEST);
	DrawModel(unit, view);
	DrawWeaponStates(unit, view);
	glDisable(GL_DEPTH_TEST);
	DrawTargetReticle(unit, view);

	PopMatrices();
	(depthTest != GL_FALSE) ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
	(blend != GL_FALSE) ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
	glBlendFunc(GLenum(blendSrc), GLenum(blendDst));
}

void HUDDrawer::PushMatrices() const
{
	// The first push goes to the model-view stack whatever mode the caller left, so
	// that the pops below meet the stacks they pushed.
	glMatrixMode(GL_MODELVIEW);
	glPushMatrix();
	glMatrixMode(GL_PROJECTION);
	glPushMatrix();
	glLoadIdentity();
	glMatrixMode(GL_MODELVIEW);
	// A second model-view level, which the drawing methods may overwrite freely; PopMatrices
	// therefore pops this stack twice.
	glPushMatrix();
	glLoadIdentity();
}

void HUDDrawer::PopMatrices() const
{
	glMatrixMode(GL_PROJECTION);
	glPopMatrix();
	glMatrixMode(GL_MODELVIEW);
	glPopMatrix();
	glPopMatrix();
}

void HUDDrawer::DrawUnitDirectionArrow(const CUnit* unit, const SView& view) const
{
	if (!UsesHeading(unit))
		return;
	glPushMatrix();
	glTranslatef(-0.8f, -0.4f, 0.0f);
	// GL applies the rotation first and this scale after it, so stretching y by width / height
	// keeps the arrow's shape at every angle on a wide screen.
	glScalef(0.33f, 0.33f * view.aspectRatio, 0.33f);
	glRotatef(HeadingDegrees(unit->heading), 0.0f, 0.0f, 1.0f);
	glColor4f(0.3f, 0.9f, 0.3f, 0.4f);
	DrawArrowFan(0.4f);
	glPopMatrix();
}

void HUDDrawer::DrawCameraDirectionArrow(const CUnit* unit, const SView& view) const
{
	if (!UsesHeading(unit))
		return;
	glPushMatrix();
	glTranslatef(-0.8f, -0.4f, 0.0f);
	glScalef(0.33f, 0.33f * view.aspectRatio, 0.33f);
	glRotatef(HeadingDegrees(GetHeadingFromVector(view.forward.x, view.forward.z)), 0.0f, 0.0f, 1.0f);
	// Shrinks this arrow to lie inside the unit's: its tip reaches 0.5 * 0.4 = 0.2 against 0.4. It
	// is drawn second to stay on top.
	glScalef(0.4f, 0.4f, 0.3f);
	glColor4f(0.4f, 0.4f, 1.0f, 0.6f);
	DrawArrowFan(0.5f);
	glPopMatrix();
}

void HUDDrawer::DrawModel(const CUnit* unit, const SView& view) const
{
	const float r = unit->radius;
	// A unit without extent has no copy to scale.
	if (!(r > 0.0f) || !drawModel)
		return;
	glPushMatrix();
	glMatrixMode(GL_PROJECTION);
	// Placed before the projection, this shifts the finished image rather than the model, putting
	// the copy where the arrows are. The projection is not popped here; DrawWeaponStates resets
	// it.
	glTranslatef(-0.8f, -0.4f, 0.0f);
	glMultMatrixf(view.projection.m);
	glMatrixMode(GL_MODELVIEW);
	// The model is scaled to radius 1 and set r units away: a radius of 20 gives a unit sphere at
	// distance 20.
	glTranslatef(0.0f, 0.0f, -r);
	glScalef(1.0f / r, 1.0f / r, 1.0f / r);
	if (UsesHeading(unit)) {
		// Together the turns take (x, y, z) to (-x, z, y): a view from above with +z pointing up
		// the screen.
		glRotatef(-90.0f, 1.0f, 0.0f, 0.0f);
		glRotatef(180.0f, 0.0f, 0.0f, 1.0f);
	} else {
		// Rows right, up and forward: the inverse of the camera's orientation.
		CMatrix44f m;
		const float3 rows[3] = {view.right, view.up, view.forward};
		for (int row = 0; row < 3; ++row) {
			m.m[0 * 4 + row] = rows[row].x;
			m.m[1 * 4 + row] = rows[row].y;
			m.m[2 * 4 + row] = rows[row].z;
		}
		glMultMatrixf(m.m);
	}
	glColor4f(1.0f, 1.0f, 1.0f, 0.25f);
	drawModel(unit);
	glPopMatrix();
}

void HUDDrawer::DrawWeaponStates(const CUnit* unit, const SView& view) const
{
	glMatrixMode(GL_PROJECTION);
	glLoadIdentity();
	glMatrixMode(GL_MODELVIEW);
	glEnable(GL_TEXTURE_2D);
	glColor4f(0.2f, 0.8f, 0.2f, 0.8f);
	if (font == nullptr)
		return;
	for (const SLine& line : WeaponStateLines(unit, view, gs->frameNum)) {
		font->SetTextColor(&line.colour);
		font->glPrint(line.x, line.y, line.size, FONT_SCALE | FONT_NORM, line.text);
	}
}

void HUDDrawer::DrawTargetReticle(const CUnit* unit, const SView& view) const
{
	glDisable(GL_TEXTURE_2D);
	glMatrixMode(GL_PROJECTION);
	glLoadMatrixf(view.projection.m);
	glMatrixMode(GL_MODELVIEW);
	glLoadMatrixf(view.view.m);
	glPushMatrix();
	for (size_t j = 0; j < unit->weapons.size(); ++j) {
		const CWeapon* w = unit->weapons[j];
		if (w == nullptr)
			continue;
		if (j == 0)
			glColor4f(0.0f, 1.0f, 0.0f, 0.7f);
		else if (j == 1)
			glColor4f(1.0f, 0.0f, 0.0f, 0.7f);
		else
			glColor4f(0.0f, 0.0f, 1.0f, 0.7f);
		if (w->currentTarget.type == NoTarget)
			continue;
		const float3 target = w->currentTargetPos;
		const float radius = (w->currentTarget.type == UnitTarget && w->currentTarget.unit != nullptr)
		                         ? w->currentTarget.unit->radius
		                         : 10.0f;
		DrawStrip(FacingCircle(target, radius, view.cameraPos));
		float3 aim;
		float aimRadius = 0.0f;
		if (!w->onlyForward) {
			// A range of 500 and a target distance of 1000 give 450 and a circle of radius 4.5; a
			// distance of 300 gives 3.
			const float dist = std::min(w->range * 0.9f, view.targetDist);
			aim = w->aimFromPos + w->wantedDir * dist;
			aimRadius = dist / 100.0f;
			DrawStrip(FacingCircle(aim, aimRadius, view.cameraPos));
		}
		// Opened only after both circles, because DrawStrip has its own glBegin and the pairs
		// cannot nest.
		glBegin(GL_LINES);
		if (!w->onlyForward) {
			glVertex3f(aim.x, aim.y, aim.z);
			glVertex3f(target.x, target.y, target.z);
			// Two diameters of the aim circle: pi/4 to 5 pi/4, and -pi/4 to 3 pi/4.
			const std::vector<float3> ring = FacingCircle(aim, aimRadius, view.cameraPos);
			// GL_LINES joins vertices in pairs, so the order matters: at 4.5 degrees a step, 10
			// joins 50 and 70 joins 30, forming a cross.
			for (int k : {10, 50, 70, 30}) {
				const float3& p = ring[size_t(k)];
				glVertex3f(p.x, p.y, p.z);
			}
		}
		if (NeedsOffViewLine(target, view)) {
			// A point on the view axis, so the line leads from the middle of the view towards the
			// target.
			const float3 ahead = view.cameraPos + view.forward * 100.0f;
			glVertex3f(target.x, target.y, target.z);
			glVertex3f(ahead.x, ahead.y, ahead.z);
		}
		glEnd();
	}
	glPopMatrix();
}
