// The menu's overlay shapes with immediate-mode GL: the area circle, filled on
// the ground or as a stencil volume, the rectangle volume with its corner
// posts, the formation front with its facing arrow, the minimap pointer's
// spinning marker and the centroid cursor. Geometry comes from GuiShapes;
// this file adds the GL state around it.
#include "Interface/SelectedUnitsHandler.h"
#include "Interface/UI/GuiHandler.h"
#include "Interface/UI/GuiHandlerShapes.h"
#include "Records/Keys/KeyInput.h"
#include "Interface/UI/MouseCursor.h"
#include "Interface/UI/MouseHandler.h"
#include "Map/ReadMap.h"
#include "Rendering/GL/glExtra.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Map/ViewGround.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>

namespace {
GLenum ToGL(IShapeSink::Primitive p)
{
	switch (p) {
	case IShapeSink::Primitive::Lines:
		return GL_LINES;
	case IShapeSink::Primitive::TriangleFan:
		return GL_TRIANGLE_FAN;
	case IShapeSink::Primitive::Quads:
		return GL_QUADS;
	case IShapeSink::Primitive::QuadStrip:
		return GL_QUAD_STRIP;
	}
	return GL_POINTS;
}

// Without a map this and the two helpers below yield 0, so the shapes are drawn on a flat plane.
float GroundAboveWater(float x, float z)
{
	return (readMap != nullptr) ? ViewGround::GetHeightAboveWater(x, z) : 0.0f;
}
float MapMinHeight()
{
	return (readMap != nullptr) ? readMap->GetCurrMinHeight() : 0.0f;
}
float MapMaxHeight()
{
	return (readMap != nullptr) ? readMap->GetCurrMaxHeight() : 0.0f;
}

// Callback for glDrawVolume, as is DrawBox: the cast is unchecked, so the pointer passed along
// must be of the matching shape.
void DrawCylinder(const void* data)
{
	GuiShapes::DrawCylinderShape(GuiShapes::GLSink(), *static_cast<const GuiShapes::SCylinder*>(data));
}
void DrawBox(const void* data)
{
	GuiShapes::DrawBoxShape(GuiShapes::GLSink(), *static_cast<const GuiShapes::SBox*>(data));
}

void Post(float x, float z, float r, float g, float b)
{
	const float h = GroundAboveWater(x, z);
	glColor4f(r, g, b, 0.9f);
	glVertex3f(x, h, z);
	glVertex3f(x, h + 128.0f, z);
}

// The drag's start is yellow, its end green and the two derived corners blue, which is why the
// points must come unsorted.
void DrawCornerPosts(const float3& start, const float3& end)
{
	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	glLineWidth(2.0f);
	glBeginBatch(GL_LINES);
	Post(start.x, start.z, 1.0f, 1.0f, 0.0f);
	Post(end.x, end.z, 0.0f, 1.0f, 0.0f);
	Post(start.x, end.z, 0.0f, 0.0f, 1.0f);
	Post(end.x, start.z, 0.0f, 0.0f, 1.0f);
	glEnd();
	glLineWidth(1.0f);
}

int HeldModifiers()
{
	int mods = 0;
	for (const int mask : {KeyInput::CtrlMask, KeyInput::AltMask, KeyInput::GuiMask, KeyInput::ShiftMask}) {
		if (KeyInput::GetKeyModState(mask))
			mods |= mask;
	}
	return mods;
}

float ShapeGroundHit(const float3& from, const float3& dir, float length)
{
	return (readMap != nullptr) ? ViewGround::LineGroundCol(from, dir, length) : -1.0f;
}

/// The inverse square root the front's side uses: the fast estimate and two Newton steps.
float FrontInvSqrt(float x)
{
	const float half = 0.5f * x;
	std::uint32_t bits = 0;
	std::memcpy(&bits, &x, sizeof bits);
	// Shifting the bit pattern halves the exponent and the subtraction negates it, which gives a
	// first guess near 1/sqrt(x); x must be positive.
	bits = 0x5f375a86u - (bits >> 1);
	float y = 0.0f;
	std::memcpy(&y, &bits, sizeof y);
	// Each step pulls the guess closer: for x = 4, 0.49 becomes 0.49 * (1.5 - 2 * 0.2401), about
	// 0.4997.
	y *= 1.5f - half * y * y;
	y *= 1.5f - half * y * y;
	return y;
}
} // namespace

IShapeSink& GuiShapes::GLSink()
{
	class CGLShapeSink final : public IShapeSink {
	public:
		void Begin(Primitive primitive) override { glBeginBatch(ToGL(primitive)); }
		void SetColor(const Color& c) override { glColor4f(c[0], c[1], c[2], c[3]); }
		void Vertex(const float3& v) override { glVertex3f(v.x, v.y, v.z); }
		void End() override { glEnd(); }
	};
	static CGLShapeSink sink;
	return sink;
}

void CGuiHandler::DrawArea(float3 pos, float radius, const float* color)
{
	if (hasStencilBuffer) {
		DrawSelectCircle(pos, radius, color);
		return;
	}
	glDisable(GL_TEXTURE_2D);
	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	glColor4f(color[0], color[1], color[2], 0.25f);
	// The fan follows the terrain at its rim vertices, so hills in between would hide parts of it
	// with the depth test on.
	glDisable(GL_DEPTH_TEST);
	glDisable(GL_FOG);
	GuiShapes::DrawAreaFan(GuiShapes::GLSink(), pos, radius, GroundAboveWater);
	glEnable(GL_DEPTH_TEST);
	glEnable(GL_FOG);
}

void CGuiHandler::DrawSelectCircle(const float3& pos, float radius, const float* color)
{
	// Spans more than the map's height range, so that the volume encloses the ground within the
	// radius: heights of -50 to 400 give -300 to 10400.
	const GuiShapes::SCylinder cyl{128, pos.x, pos.z, MapMaxHeight() + 10000.0f, MapMinHeight() - 250.0f, radius};
	glDisable(GL_TEXTURE_2D);
	glDisable(GL_FOG);
	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE);
	glColor4f(color[0], color[1], color[2], 0.25f);
	glDrawVolume(DrawCylinder, &cyl);

	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	glColor4f(color[0], color[1], color[2], 0.9f);
	glLineWidth(2.0f);
	const float h = GroundAboveWater(pos.x, pos.z);
	glBeginBatch(GL_LINES);
	glVertex3f(pos.x, h, pos.z);
	glVertex3f(pos.x, h + 128.0f, pos.z);
	glEnd();
	glLineWidth(1.0f);
	glEnable(GL_FOG);
}

void CGuiHandler::DrawSelectBox(const float3& start, const float3& end, const float3& cameraPos)
{
	// A drag may run in either direction along each axis; the box's winding and the inside test
	// below need sorted corners.
	const float3 mins(std::min(start.x, end.x), MapMinHeight() - 250.0f, std::min(start.z, end.z));
	const float3 maxs(std::max(start.x, end.x), MapMaxHeight() + 10000.0f, std::max(start.z, end.z));
	glDisable(GL_TEXTURE_2D);
	glDisable(GL_FOG);
	if (hasStencilBuffer) {
		glEnable(GL_BLEND);
		const GuiShapes::SBox box{mins.x, mins.y, mins.z, maxs.x, maxs.y, maxs.z};
		if (invColorSelect) {
			// An enabled colour logic op replaces blending in GL, so it must be off again before
			// the corner posts, which would otherwise invert the picture too.
			glEnable(GL_COLOR_LOGIC_OP);
			glLogicOp(GL_INVERT);
			glDrawVolume(DrawBox, &box);
			glDisable(GL_COLOR_LOGIC_OP);
		} else {
			glBlendFunc(GL_SRC_ALPHA, GL_ONE);
			glColor4f(1.0f, 0.0f, 0.0f, 0.25f);
			glDrawVolume(DrawBox, &box);
		}
		DrawCornerPosts(start, end);
		glEnable(GL_FOG);
		return;
	}
	glDisable(GL_BLEND);
	glDepthMask(GL_FALSE);
	glEnable(GL_CULL_FACE);
	// Without a stencil buffer the inversions add up on the screen: a view ray that enters the box
	// and hits ground inside crosses one visible face and stays inverted; one that leaves again
	// crosses two and is restored. Two passes, each culling one side, draw both kinds of face.
	glEnable(GL_COLOR_LOGIC_OP);
	glLogicOp(GL_INVERT);
	glCullFace(GL_FRONT);
	GuiShapes::DrawMinMaxBox(GuiShapes::GLSink(), mins, maxs);
	glCullFace(GL_BACK);
	GuiShapes::DrawMinMaxBox(GuiShapes::GLSink(), mins, maxs);
	glDisable(GL_CULL_FACE);
	const bool inside = cameraPos.x > mins.x && cameraPos.x < maxs.x && cameraPos.y > mins.y && cameraPos.y < maxs.y &&
	                    cameraPos.z > mins.z && cameraPos.z < maxs.z;
	// With the camera inside, the entry face lies behind it and one inversion is lacking. The
	// full-screen quad adds it: ground inside gets 0 + 1 and is inverted, ground outside 1 + 1 and
	// is unchanged.
	if (inside) {
		// From inside, no face of the box lies before the camera: the whole view is inside.
		glDisable(GL_DEPTH_TEST);
		glMatrixMode(GL_PROJECTION);
		glPushMatrix();
		glLoadIdentity();
		glMatrixMode(GL_MODELVIEW);
		glPushMatrix();
		glLoadIdentity();
		glBeginBatch(GL_QUADS);
		glVertex2f(-1.0f, -1.0f);
		glVertex2f(1.0f, -1.0f);
		glVertex2f(1.0f, 1.0f);
		glVertex2f(-1.0f, 1.0f);
		glEnd();
		glPopMatrix();
		glMatrixMode(GL_PROJECTION);
		glPopMatrix();
		glMatrixMode(GL_MODELVIEW);
		glEnable(GL_DEPTH_TEST);
	}
	glDisable(GL_COLOR_LOGIC_OP);
	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	DrawCornerPosts(start, end);
	glEnable(GL_FOG);
}

void CGuiHandler::DrawFormationFrontOrder(int button, float maxSize, bool onMiniMap, const float3& cameraPos,
                                          const float3& mouseDir)
{
	const float length = RayRange();
	const SButtonPress press = peers.GetButtonPress(button);
	const float d1 = ShapeGroundHit(press.pos, press.dir, length);
	const float d2 = ShapeGroundHit(cameraPos, mouseDir, length);
	if (d1 < 0.0f || d2 < 0.0f)
		return;
	float3 p1 = press.pos + press.dir * d1;
	float3 p2 = cameraPos + mouseDir * d2;
	// The press and the pointer are then the two ends, and the centre moves midway: a drag from x
	// = 100 to 300 gives p1.x = 200, v.x = -100 and so q.x = 100, the press again.
	if (frontByEnds) {
		p1.x = (p1.x + p2.x) * 0.5f;
		p1.z = (p1.z + p2.z) * 0.5f;
		p1.y = (readMap != nullptr) ? ViewGround::GetHeightReal(p1.x, p1.z) : 0.0f;
	}
	float3 v = p1 - p2;
	// w is v turned a quarter in the ground plane, the way the arrow points; u runs from p1
	// towards p2. For p1 at the origin and p2 at x = 100, v.x is -100, w becomes (0, 0, -1) and u
	// (1, 0, 0).
	float3 w(-v.z, 0.0f, v.x);
	// A drag of no length leaves w near zero instead of dividing by zero.
	if (const float sq = w.SqLength(); sq > 1e-12f)
		w *= FrontInvSqrt(sq);
	const float3 u(-w.z, 0.0f, w.x);
	// Limits the half from p1 to p2; the band mirrors it, so it reaches up to twice maxSize.
	if (maxSize * maxSize < v.x * v.x + v.z * v.z) {
		p2.x = p1.x + u.x * maxSize;
		p2.z = p1.z + u.z * maxSize;
		p2.y = GroundAboveWater(p2.x, p2.z);
		v = p1 - p2;
	}
	glColor4f(0.5f, 1.0f, 0.5f, 0.5f);
	const float3 q = p1 + v;
	if (onMiniMap) {
		glLineWidth(2.0f);
		glBeginBatch(GL_LINES);
		glVertex3f(q.x, q.y, q.z);
		glVertex3f(p2.x, p2.y, p2.z);
		glEnd();
		return;
	}
	glDisable(GL_TEXTURE_2D);
	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	glDisable(GL_DEPTH_TEST);
	glBeginBatch(GL_QUADS);
	// Two quads: a shaft 50 wide and 50 long, then a head 80 wide that narrows to a tip at 100,
	// given twice to make a triangle.
	for (const float3& p : {p1 + u * 25.0f, p1 - u * 25.0f, p1 - u * 25.0f + w * 50.0f, p1 + u * 25.0f + w * 50.0f,
	                        p1 + u * 40.0f + w * 50.0f, p1 - u * 40.0f + w * 50.0f, p1 + w * 100.0f, p1 + w * 100.0f})
		glVertex3f(p.x, p.y, p.z);
	glEnd();
	glEnable(GL_DEPTH_TEST);
	glDisable(GL_FOG);
	GuiShapes::DrawFrontBand(GuiShapes::GLSink(), q, p2, GroundAboveWater);
	glEnable(GL_FOG);
}

void CGuiHandler::DrawMiniMapMarker(const float3& pos)
{
	const float frameMs = (globalRendering != nullptr) ? globalRendering->lastFrameTime : 0.0f;
	// Each call advances the spin by a whole frame time, so a second call in a frame would double
	// the speed.
	miniMapMarkerAngle = GuiShapes::AdvanceMarkerAngle(miniMapMarkerAngle, frameMs);
	glPushMatrix();
	glTranslatef(pos.x, GroundAboveWater(pos.x, pos.z), pos.z);
	// Half a turn per second; the wrap at 60 falls on 30 whole turns and doesn't show.
	glRotatef(miniMapMarkerAngle * 0.5f * 360.0f, 0.0f, 1.0f, 0.0f);
	glEnable(GL_BLEND);
	glShadeModel(GL_FLAT);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE);
	GuiShapes::DrawMarkerPyramids(GuiShapes::GLSink());
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	glShadeModel(GL_SMOOTH);
	glPopMatrix();
}

void CGuiHandler::DrawCentroidCursor()
{
	const SPointerRay pointer = peers.GetPointerRay();
	const int x = pointer.x, y = pointer.y;
	int cmd = -1;
	// An armed command comes first, then the remembered default during a right press of the menu,
	// then the default under the pointer.
	if (IsValidIndex(inCommand)) {
		cmd = inCommand;
	} else if (peers.IsRightPressOfMenu(*this)) {
		cmd = defaultCmdMemory;
	} else {
		cmd = GetDefaultCommand(x, y, pointer.pos, pointer.dir);
	}
	if (!IsValidIndex(cmd))
		return;
	const SelectedUnitSet& selected = selectedUnitsHandler.selectedUnits;
	if (!GuiShapes::WantsCentroidCursor(commands[static_cast<size_t>(cmd)].id, HeldModifiers(), selected.size()))
		return;
	float3 sum;
	int count = 0;
	// Ids without a unit are skipped, so the count can fall below the selection's size and is
	// tested again afterwards.
	for (const int id : selected) {
		if (const CUnit* u = unitHandler->GetUnit(id); u != nullptr) {
			sum += u->midPos;
			++count;
		}
	}
	if (count < 2 || mouse == nullptr)
		return;
	const float3 win = peers.ProjectToWindow(sum / static_cast<float>(count));
	if (win.z > 1.0f)
		return;
	const int index = mouse->FindCommandCursor("Centroid");
	if (index < 0 || static_cast<size_t>(index) >= mouse->GetLoadedCursors().size())
		return;
	const CMouseCursor& cursor = mouse->GetLoadedCursors()[static_cast<size_t>(index)];
	if (!cursor.HasFrames())
		return;
	const int viewY = (globalRendering != nullptr) ? globalRendering->viewSizeY : 0;
	glDisable(GL_DEPTH_TEST);
	// Turns the projected y upside down: in a view 1080 high, 200 becomes 880.
	cursor.Draw(static_cast<int>(win.x), viewY - static_cast<int>(win.y), 1.0f);
	glEnable(GL_DEPTH_TEST);
}
