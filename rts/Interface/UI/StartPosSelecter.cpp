/*
 * Turns mouse clicks into start-position messages until the player is ready. A press goes either
 * to the button box, and so to Ready, or along the cursor ray to the ground, where the hit point
 * is remembered and sent as not ready. Ready picks the final position, sends it and ends the
 * object's life, so whoever calls into the chooser must look at the result before touching it
 * again. Draw can end it as well, when the player is spectating.
 */
#include "Interface/UI/StartPosSelecter.h"

#include "Records/Setup/GlobalUnsynced.h"
#include "Interface/UI/MouseHandler.h"
#include "Interface/UI/PanelDrawing.h"
#include "Interface/UI/PanelHooks.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/NetProtocol.h"
#include "Rendering/Fonts/glFont.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Map/ViewGround.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/World/GlobalSynced.h"

#include <algorithm>
#include <cstdint>

namespace {
bool SimulationStarted()
{
	return gs != nullptr && gs->frameNum != -1;
}
} // namespace

CStartPosSelecter::CStartPosSelecter(const SPanelHooks& hooks) : CInputReceiver(BACK), hooks(hooks)
{
	selector = this;
}

CStartPosSelecter::~CStartPosSelecter()
{
	// The pointer is cleared just when it still names this object, so a newer chooser that has
	// taken the slot stays reachable.
	if (selector == this)
		selector = nullptr;
}

void CStartPosSelecter::SendStartPos(int readyState, const float3& pos) const
{
	if (clientNet == nullptr || gu == nullptr)
		return;
	clientNet->Send(CBaseNetProtocol::Get().SendStartPos(static_cast<std::uint8_t>(gu->myPlayerNum),
	                                                     static_cast<std::uint8_t>(gu->myTeam),
	                                                     static_cast<std::uint8_t>(readyState), pos.x, pos.y, pos.z));
}

bool CStartPosSelecter::Ready(bool forcedByLua)
{
	if (SimulationStarted()) {
		// No member may be read after this, here or in the caller; the true result is the sign
		// that the object is gone.
		delete this;
		return true;
	}
	// The clicked point is the fallback: a valid start position held by the team replaces it
	// below. With neither, a press on the button sends nothing, while a forced call still sends
	// clickedPos as it stands.
	float3 pos = clickedPos;
	const CTeam* team = (gu != nullptr && teamHandler.ValidTeam(gu->myTeam)) ? teamHandler.Team(gu->myTeam) : nullptr;
	// A team position within 0.0001 of the origin on each axis counts as not set.
	const bool teamPosValid = team != nullptr && !team->startPos.equals(float3(), float3(0.0001f, 0.0001f, 0.0001f)) &&
	                          team->startPos.IsInBounds();
	if (teamPosValid)
		pos = team->startPos;
	else if (!hasClickedPos && !forcedByLua)
		return false;

	SendStartPos(forcedByLua ? ReadyForced : ReadyPressed, pos);
	delete this;
	return true;
}

bool CStartPosSelecter::MousePress(int x, int y, int button)
{
	if (button != CMouseHandler::LeftButton)
		return false;
	if (!modInfo.useStartPositionSelecter)
		return false;
	if (!hooks.loadDone())
		return false;
	const float2 m = PanelDrawing::MouseToView(x, y);
	// Ready's result is inverted: a deleted chooser must not claim the press, while a refused one
	// is still alive and does.
	if (readyButtonShown && InBox(m.x, m.y, readyButton))
		return !Ready(false);
	if (SimulationStarted())
		return !Ready(false);

	const float3 from = hooks.cameraPos();
	const float3 dir = (mouse != nullptr) ? mouse->cursorDir : float3(0.0f, -1.0f, 0.0f);
	const float dist = ViewGround::LineGroundCol(from, from + dir * (hooks.farPlaneDist() * 1.4f));
	// A negative distance means the ray met no ground; the press is swallowed and the earlier
	// point kept.
	if (dist < 0.0f)
		return true;

	// Only a point this chooser marked is erased: before the first click the origin
	// may hold somebody else's drawing.
	if (hasClickedPos)
		hooks.sendErase(clickedPos);
	hasClickedPos = true;
	clickedPos = from + dir * dist;
	SendStartPos(NotReady, clickedPos);
	return true;
}

void CStartPosSelecter::Draw()
{
	if (gu != nullptr && gu->spectating) {
		delete this;
		return;
	}
	glEnable(GL_BLEND);
	if (!readyButtonShown)
		return;

	// The hover test takes the view's offset off like the press does, so both agree.
	const float2 m = (mouse != nullptr) ? PanelDrawing::MouseToView(mouse->lastX, mouse->lastY) : float2(-1.0f, -1.0f);
	const bool hovered = InBox(m.x, m.y, readyButton);
	const SColor color = PanelDrawing::RGBA(178, hovered ? 51 : 178, 51, PanelDrawing::GuiAlphaByte(guiAlpha));
	const TRectangle<float>& b = readyButton;
	PanelDrawing::AddQuad(b.x1, b.y1, b.x2, b.y2, color);
	PanelDrawing::DrawQuads();
	PanelDrawing::AddQuadLines(b.x1, b.y1, b.x2, b.y2, color);
	// The outline is drawn with additive blending, then the usual alpha blending is put back for
	// whatever draws next.
	glBlendFunc(GL_SRC_ALPHA, GL_ONE);
	PanelDrawing::DrawPlain(GL_LINES);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

	if (font == nullptr || globalRendering == nullptr)
		return;
	CglFont& f = *font;
	// Each ratio is the scale at which the word would just fill the box in that direction. The
	// smaller one fits both, and a tenth is left as margin: 1.5 and 1.2 give 1.08.
	const float wantedX = (b.x2 - b.x1) / (f.GetSize() * f.GetTextWidth("Ready") * globalRendering->pixelX);
	const float wantedY = (b.y2 - b.y1) / (f.GetSize() * f.GetLineHeight() * globalRendering->pixelY);
	const float size = 0.9f * std::min(wantedX, wantedY);
	f.SetColors(nullptr, nullptr);
	f.glPrint((b.x1 + b.x2) * 0.5f, (b.y1 + b.y2) * 0.5f, size,
	          FONT_CENTER | FONT_VCENTER | FONT_SCALE | FONT_NORM | FONT_OUTLINE | FONT_BUFFERED, "Ready");
	f.DrawBuffered(false);
}
