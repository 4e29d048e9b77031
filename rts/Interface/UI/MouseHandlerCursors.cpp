// The cursor side of the mouse handler: the built-in cursor set, Lua's
// assignments and replacements, the per-frame switch, and what the mouse draws.
#include "Records/Setup/GlobalUnsynced.h"
#include "Interface/UI/CommandColors.h"
#include "Interface/UI/InputReceiver.h"
#include "Interface/UI/MouseEnv.h"
#include "Interface/UI/MouseHandler.h"
#include "Interface/Input/MouseInput.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Shaders/Shader.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"

#include <algorithm>
#include <cmath>

using namespace ui_env;

namespace {
// One row of the built-in table, handed field by field to AssignMouseCursor. The file name is the
// key a cursor is loaded under, so "cursorwait", named in five rows, is loaded at most once and
// its entry shared.
struct SCursorRow {
	const char* command;
	const char* file;
	CMouseCursor::HotSpot hotSpot;
};
// a command listed again falls back to the next file when the earlier one gave no frames
constexpr SCursorRow BuiltInCursors[] = {
    {"", "cursornormal", CMouseCursor::TopLeft},
    {"Area attack", "cursorareaattack", CMouseCursor::Center},
    {"Area attack", "cursorattack", CMouseCursor::Center},
    {"Attack", "cursorattack", CMouseCursor::Center},
    {"AttackBad", "cursorattackbad", CMouseCursor::Center},
    {"AttackBad", "cursorattack", CMouseCursor::Center},
    {"BuildBad", "cursorbuildbad", CMouseCursor::Center},
    {"BuildGood", "cursorbuildgood", CMouseCursor::Center},
    {"Capture", "cursorcapture", CMouseCursor::Center},
    {"Centroid", "cursorcentroid", CMouseCursor::Center},
    {"DeathWait", "cursordwatch", CMouseCursor::Center},
    {"DeathWait", "cursorwait", CMouseCursor::Center},
    {"ManualFire", "cursormanfire", CMouseCursor::Center},
    {"ManualFire", "cursordgun", CMouseCursor::Center},
    {"ManualFire", "cursorattack", CMouseCursor::Center},
    {"Fight", "cursorfight", CMouseCursor::Center},
    {"Fight", "cursorattack", CMouseCursor::Center},
    {"GatherWait", "cursorgather", CMouseCursor::Center},
    {"GatherWait", "cursorwait", CMouseCursor::Center},
    {"Guard", "cursordefend", CMouseCursor::Center},
    {"Load units", "cursorpickup", CMouseCursor::Center},
    {"Move", "cursormove", CMouseCursor::Center},
    {"Patrol", "cursorpatrol", CMouseCursor::Center},
    {"Reclaim", "cursorreclamate", CMouseCursor::Center},
    {"Repair", "cursorrepair", CMouseCursor::Center},
    {"Resurrect", "cursorrevive", CMouseCursor::Center},
    {"Resurrect", "cursorrepair", CMouseCursor::Center},
    {"Restore", "cursorrestore", CMouseCursor::Center},
    {"Restore", "cursorrepair", CMouseCursor::Center},
    {"SelfD", "cursorselfd", CMouseCursor::Center},
    {"SquadWait", "cursornumber", CMouseCursor::Center},
    {"SquadWait", "cursorwait", CMouseCursor::Center},
    {"TimeWait", "cursortime", CMouseCursor::Center},
    {"TimeWait", "cursorwait", CMouseCursor::Center},
    {"Unload units", "cursorunload", CMouseCursor::Center},
    {"Wait", "cursorwait", CMouseCursor::Center},
};

unsigned char AlphaByte(float a)
{
	// a cross alpha above 1 / 1.2 would overflow the centre square's byte
	if (!(a > 0.0f))
		return 0;
	return static_cast<unsigned char>(std::min(a * 255.0f, 255.0f));
}

/// The reticle's sine: turns dropped, folded into [-90, 90] degrees, a parabola refined once.
float FastSin(float x)
{
	constexpr float TwoPi = 6.2831855f;
	constexpr float HalfPi = 1.5707964f;
	constexpr float Pi = 3.1415927f;
	x -= float(int(x / TwoPi)) * TwoPi;
	// The remainder lies between -360 and 360 degrees and keeps the sign of x. Mirroring an angle
	// above 270 lands between -180 and -90, where the parabola below still follows the sine: 350
	// degrees becomes -170, and both have a sine near -0.17.
	if (x > HalfPi)
		x = Pi - x;
	else if (x < -HalfPi)
		x = -Pi - x;
	float y = (4.0f / Pi) * x - (4.0f / (Pi * Pi)) * x * std::fabs(x);
	// The correction pulls the parabola towards the true curve and leaves 0, 1 and -1 unchanged.
	// For 30 degrees the line above gives 0.5556, and this step brings it to 0.5.
	return y + 0.225f * (y * std::fabs(y) - y);
}
} // namespace

// Rebuilds both maps and the cursor list from nothing, so indices and cursor pointers obtained
// before the call are void, and assignments and replacements made since the last call are lost.
void CMouseHandler::ReloadCursors()
{
	cursorIndex = -1;
	loadedCursors.clear();
	loadedCursors.reserve(32);
	// Index 0 is a default-constructed cursor that the names "none" and "null" share. It has to be
	// added first, because those two entries and DrawCursor's test for a missing normal cursor
	// count on index 0.
	loadedCursors.emplace_back();
	cursorFileMap.clear();
	cursorCommandMap.clear();
	cursorFileMap.reserve(32);
	cursorCommandMap.reserve(32);
	currentCursorName.clear();
	requestedCursor.clear();

	cursorCommandMap["none"] = 0;
	cursorFileMap["null"] = 0;
	for (const SCursorRow& row : BuiltInCursors)
		AssignMouseCursor(row.command, row.file, row.hotSpot, false);

	const auto it = cursorCommandMap.find("");
	if (it == cursorCommandMap.end()) {
		throw content_error("Unable to load default cursor. Check that you have the required\ncontent packages "
		                    "installed in your Tarnel \"base/\" directory.\n");
	}
	cursorIndex = static_cast<int>(it->second);
}

// Maps a command to a cursor file, loading the file on first use, and returns whether the mapping
// was made. With overwrite off an existing mapping wins, which makes the table's fallback rows
// work: when "cursorareaattack" has frames, the second "Area attack" row returns false and changes
// nothing; when it has none, the command is still unmapped and "cursorattack" is tried.
bool CMouseHandler::AssignMouseCursor(const std::string& cmdName, const std::string& fileName,
                                      CMouseCursor::HotSpot hotSpot, bool overwrite)
{
	const auto cmdIt = cursorCommandMap.find(cmdName);
	const bool mapped = cmdIt != cursorCommandMap.end();
	if (const auto fileIt = cursorFileMap.find(fileName); fileIt != cursorFileMap.end()) {
		if (mapped && !overwrite)
			return false;
		// The loaded entry is reused as it is, so the hotSpot argument has no effect here; the one
		// the entry already has stays.
		cursorCommandMap[cmdName] = fileIt->second;
		return true;
	}
	if (mapped && !overwrite)
		return false;

	const size_t n = loadedCursors.size();
	loadedCursors.emplace_back(fileName, hotSpot);
	cursorFileMap[fileName] = n;
	const bool hasFrames = loadedCursors[n].HasFrames();
	if (!hasFrames)
		return false;

	const size_t previous = mapped ? cmdIt->second : 0;
	cursorCommandMap[cmdName] = n;
	// When the old mapping pointed at the cursor on display, switching to "none" changes
	// currentCursorName too. The next SetCursor with the command's name then passes the early
	// return and picks up index n.
	if (mapped && static_cast<int>(previous) == cursorIndex)
		SetCursor("none", true);
	return true;
}

// Swaps a loaded cursor in place: the index and the oldName key in cursorFileMap stay, so each
// command mapped to that index shows the new cursor, and later calls must still pass oldName to
// reach it.
bool CMouseHandler::ReplaceMouseCursor(const std::string& oldName, const std::string& newName,
                                       CMouseCursor::HotSpot hotSpot)
{
	const auto it = cursorFileMap.find(oldName);
	if (it == cursorFileMap.end())
		return false;
	const size_t index = it->second;
	CMouseCursor& old = loadedCursors[index];
	if (old.GetName() == newName && old.GetHotSpot() == hotSpot)
		return true;

	CMouseCursor replacement(newName, hotSpot);
	if (!replacement.HasFrames()) {
		LOG_L(L_WARNING, "[MouseHandler::%s] replacement \"%s\" for \"%s\" has no frames, the cursor will draw nothing",
		      "ReplaceMouseCursor", newName.c_str(), oldName.c_str());
	}
	loadedCursors[index] = std::move(replacement);
	// The name is the same as before, so only a forced call gets past SetCursor's early return and
	// binds the new cursor when the hardware pointer is in use.
	if (static_cast<int>(index) == cursorIndex)
		SetCursor(currentCursorName, true);

	const CMouseCursor* current = GetCurrentCursor();
	return current != nullptr && current->HasFrames();
}

// Selects the cursor for a command name and, in hardware mode, hands it to the window system. A
// name without a mapping falls back to the default cursor but is still remembered, so repeating it
// returns early. Callers that changed what a name stands for must pass force.
void CMouseHandler::SetCursor(const std::string& name, bool force)
{
	if (name == currentCursorName && !force)
		return;
	currentCursorName = name;
	if (const auto it = cursorCommandMap.find(name); it != cursorCommandMap.end()) {
		cursorIndex = static_cast<int>(it->second);
	} else if (const auto normal = cursorCommandMap.find(""); normal != cursorCommandMap.end()) {
		cursorIndex = static_cast<int>(normal->second);
	}

	if (!useHardwareCursor || hidden)
		return;
	const CMouseCursor* cursor = GetCurrentCursor();
	const bool hwValid = cursor != nullptr && cursor->hwValid;
	systemCursorHidden = !hwValid;
	if (hwValid) {
		cursor->BindHwCursor();
		return;
	}
	// A cursor without a valid hardware form is drawn by DrawCursor instead, so the system pointer
	// is hidden to avoid showing two at once.
	Hooks().showSystemCursor(false);
	if (mouseInput != nullptr)
		mouseInput->SetWMMouseCursor(nullptr);
}

void CMouseHandler::ToggleHwCursor(bool enable)
{
	useHardwareCursor = enable;
	if (enable) {
		systemCursorHidden = true;
	} else {
		if (mouseInput != nullptr)
			mouseInput->SetWMMouseCursor(nullptr);
		Hooks().showSystemCursor(false);
	}
	// Only the name is reset, not cursorIndex. The next SetCursor with another name therefore runs
	// in full and applies the mode just chosen, even when it asks for the cursor already selected.
	currentCursorName = "none";
}

void CMouseHandler::UpdateCursors()
{
	for (const auto& entry : cursorFileMap)
		loadedCursors[entry.second].Update();
}

// Null when nothing is selected or the index is out of range. The pointer refers into
// loadedCursors, so it must not be kept across AssignMouseCursor, which can grow the list, or
// ReloadCursors, which clears it.
const CMouseCursor* CMouseHandler::GetCurrentCursor() const
{
	if (cursorIndex < 0 || static_cast<size_t>(cursorIndex) >= loadedCursors.size())
		return nullptr;
	return &loadedCursors[cursorIndex];
}

int CMouseHandler::FindCommandCursor(const std::string& cmdName) const
{
	const auto it = cursorCommandMap.find(cmdName);
	return (it == cursorCommandMap.end()) ? -1 : static_cast<int>(it->second);
}

int CMouseHandler::FindFileCursor(const std::string& fileName) const
{
	const auto it = cursorFileMap.find(fileName);
	return (it == cursorFileMap.end()) ? -1 : static_cast<int>(it->second);
}

void CMouseHandler::DrawCursor()
{
	Menu().drawCentroidCursor();

	// Tested before hidden, so the reticle shows during scrolling even with the cursor hidden.
	if (scrollLocked) {
		if (crossSize > 0.0f && globalRendering != nullptr) {
			const float px = globalRendering->pixelX;
			const float py = globalRendering->pixelY;
			glMatrixMode(GL_MODELVIEW);
			glPushMatrix();
			// Moves the origin to the view's centre, less half a pixel, and makes one unit
			// crossSize pixels long. With crossSize 10 and pixelX 0.001, a vertex at x = 1 lands
			// 0.01 right of the centre.
			glTranslatef(0.5f - px * 0.5f, 0.5f - py * 0.5f, 0.0f);
			glScalef(crossSize * px, crossSize * py, 1.0f);
			if (FirstPersonModeForCursor())
				DrawFPSCursor();
			else
				DrawScrollCursor();
			glPopMatrix();
		}
		return;
	}
	if (hidden)
		return;

	const CMouseCursor* cursor = GetCurrentCursor();
	if (cursor == nullptr)
		return;
	if (useHardwareCursor && cursor->hwValid) {
		cursor->UpdateHwCursor();
		return;
	}
	if (cursorScale >= 0.0f) {
		cursor->Draw(lastX, lastY, cursorScale);
		return;
	}
	// A negative cursorScale asks for two cursors: the normal one at full size and the selected
	// one offset from it at the scale's magnitude, so -0.5 draws them at 1.0 and 0.5. Without a
	// loaded normal cursor, n is 0 and only the selected one is drawn.
	const int n = std::max(FindFileCursor("cursornormal"), 0);
	if (n == 0) {
		cursor->Draw(lastX, lastY, -cursorScale);
		return;
	}
	const CMouseCursor& normal = loadedCursors[n];
	normal.Draw(lastX, lastY, 1.0f);
	if (n != cursorIndex)
		cursor->Draw(lastX + normal.xofs, lastY + normal.yofs, -cursorScale);
}

bool CMouseHandler::FirstPersonModeForCursor()
{
	return gu != nullptr && gu->fpsMode;
}

// Appends 30 vertices as plain triangles: four arrow heads, four tails and a centre square. Each
// arm grows with the scroll in its own direction: with crossMoveScale 0.02 and sy = -50, u is 2
// while d stays 1, so the upper tip moves from y = 1 to 2.
void CMouseHandler::GetScrollCursorVertices(std::vector<ReticleVertex>& out) const
{
	const float k = crossMoveScale;
	const float sx = scrollAccum.x;
	const float sy = scrollAccum.y;
	const float u = 1.0f + k * std::fabs(std::min(sy, 0.0f));
	const float d = 1.0f + k * std::max(sy, 0.0f);
	const float l = 1.0f + k * std::fabs(std::min(sx, 0.0f));
	const float r = 1.0f + k * std::max(sx, 0.0f);
	const unsigned char a = AlphaByte(crossAlpha);
	const auto arrow = [&](float x, float y) { return ReticleVertex{x, y, 255, 255, 255, a}; };
	// Zero alpha makes the tails fade out from the arrow heads towards the centre.
	const ReticleVertex centre{0.0f, 0.0f, 51, 51, 51, 0};

	out.insert(out.end(), {arrow(0, u), arrow(0.33f * u, 0.66f * u), arrow(-0.33f * u, 0.66f * u)});
	out.insert(out.end(), {arrow(0, -d), arrow(0.33f * d, -0.66f * d), arrow(-0.33f * d, -0.66f * d)});
	out.insert(out.end(), {arrow(-l, 0), arrow(-0.66f * l, 0.33f * l), arrow(-0.66f * l, -0.33f * l)});
	out.insert(out.end(), {arrow(r, 0), arrow(0.66f * r, 0.33f * r), arrow(0.66f * r, -0.33f * r)});
	out.insert(out.end(), {arrow(-0.33f * u, 0.66f * u), arrow(0.33f * u, 0.66f * u), centre});
	out.insert(out.end(), {arrow(-0.33f * d, -0.66f * d), arrow(0.33f * d, -0.66f * d), centre});
	out.insert(out.end(), {arrow(-0.66f * l, 0.33f * l), arrow(-0.66f * l, -0.33f * l), centre});
	out.insert(out.end(), {arrow(0.66f * r, -0.33f * r), arrow(0.66f * r, 0.33f * r), centre});

	const float c = 0.03f * crossSize;
	const unsigned char sa = AlphaByte(crossAlpha * 1.2f);
	const auto sq = [&](float x, float y) { return ReticleVertex{x, y, 255, 255, 255, sa}; };
	out.insert(out.end(), {sq(-c, c), sq(-c, -c), sq(c, -c), sq(c, -c), sq(c, c), sq(-c, c)});
}

// Makes three wedges, 120 degrees apart, each of four 10-degree slices from -20 to 20 degrees
// around its axis. dir puts the sine in x, so angle 0 points up and angles run clockwise. The
// largest angle given to FastSin is 240 + 20 + 90 = 350 degrees.
void CMouseHandler::GetFPSCursorVertices(std::vector<ReticleVertex>& out) const
{
	constexpr float Deg = 3.1415927f / 180.0f;
	const auto dir = [](float theta) { return float2(FastSin(theta), FastSin(theta + 1.5707964f)); };
	for (const float a : {0.0f, 120.0f * Deg, 240.0f * Deg}) {
		for (int j = -2; j <= 1; ++j) {
			const float2 p0 = dir(a) * 0.1f;
			const float2 p1 = dir(a + float(j) * 10.0f * Deg) * 0.8f;
			const float2 p2 = dir(a + float(j + 1) * 10.0f * Deg) * 0.8f;
			for (const float2& p : {p0, p1, p2})
				out.push_back({p.x, p.y, 255, 255, 255, 127});
		}
	}
}

namespace {
void DrawReticle(const std::vector<CMouseHandler::ReticleVertex>& verts)
{
	auto& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_C>();
	for (const CMouseHandler::ReticleVertex& v : verts)
		rb.AddVertex({{v.x, v.y, 0.0f}, ColorBytes(v.r, v.g, v.b, v.a)});
	Shader::IProgramObject* shader = RenderBufferShader<VA_TYPE_C>::GetShader();
	shader->Enable();
	rb.DrawArrays(GL_TRIANGLES);
	shader->Disable();
}
} // namespace

void CMouseHandler::DrawScrollCursor() const
{
	std::vector<ReticleVertex> verts;
	GetScrollCursorVertices(verts);
	DrawReticle(verts);
}

void CMouseHandler::DrawFPSCursor() const
{
	std::vector<ReticleVertex> verts;
	GetFPSCursorVertices(verts);
	DrawReticle(verts);
}

void CMouseHandler::DrawSelectionBox() const
{
	const SMouseHooks& h = Hooks();
	if (CInputReceiver::activeReceiver != nullptr || h.docInteracting() || FirstPersonModeForCursor())
		return;
	float3 bl;
	float3 br;
	float3 tl;
	float3 tr;
	if (!GetSelectionBoxVertices(bl, br, tl, tr))
		return;

	const auto& c = cmdColors.mouseBox;
	const SColor color(c[0], c[1], c[2], c[3]);
	GLboolean depth = GL_FALSE;
	GLboolean blend = GL_FALSE;
	GLint src = GL_ONE;
	GLint dst = GL_ZERO;
	GLfloat width = 1.0f;
	glGetBooleanv(GL_DEPTH_TEST, &depth);
	glGetBooleanv(GL_BLEND, &blend);
	glGetIntegerv(GL_BLEND_SRC_RGB, &src);
	glGetIntegerv(GL_BLEND_DST_RGB, &dst);
	glGetFloatv(GL_LINE_WIDTH, &width);

	glDisable(GL_DEPTH_TEST);
	glEnable(GL_BLEND);
	glBlendFunc(cmdColors.mouseBoxBlendSrc, cmdColors.mouseBoxBlendDst);
	glLineWidth(cmdColors.mouseBoxLineWidth);

	auto& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_C>();
	// A line loop joins the corners in order, so they go around the box; the bl, br, tl, tr order
	// used above would draw crossing diagonals.
	rb.AddVertices({{bl, color}, {br, color}, {tr, color}, {tl, color}});
	Shader::IProgramObject* shader = RenderBufferShader<VA_TYPE_C>::GetShader();
	shader->Enable();
	rb.DrawArrays(GL_LINE_LOOP);
	shader->Disable();

	glLineWidth(width);
	glBlendFunc(static_cast<GLenum>(src), static_cast<GLenum>(dst));
	if (blend == GL_FALSE)
		glDisable(GL_BLEND);
	if (depth != GL_FALSE)
		glEnable(GL_DEPTH_TEST);
}
