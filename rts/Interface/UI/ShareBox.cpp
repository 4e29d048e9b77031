/*
 * Runs a modal-like dialog whose areas are stored relative to its corner and tested against the
 * mouse in view fractions. A press picks what is being dragged, moves update the slider fractions,
 * the list position or the chosen team, and the release triggers buttons and ends the drag. Giving
 * sends one network message built from the fractions and the team's stock at that moment; the
 * resources are not changed here. The scroll thumb is recomputed while drawing, so presses test it
 * where it was last shown. Closing deletes the object from inside its own handlers, after which no
 * member may be touched.
 */
#include "Interface/UI/ShareBox.h"

#include "Interface/SelectedUnitsHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Interface/UI/MouseHandler.h"
#include "Interface/UI/PanelDrawing.h"
#include "Interface/UI/TeamListScroll.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/NetProtocol.h"
#include "Rendering/Fonts/glFont.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Sim/Teams/TeamHandler.h"
#include "Records/Command.h"
#include "System/float4.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {
// Falls back to team 0 without local player data, so code that needs the real player checks gu as
// well.
int LocalTeamNumber()
{
	return (gu != nullptr) ? gu->myTeam : 0;
}

// An invalid number counts as dead, which lets one test reject both a dead team and the -1 that
// means no receiver.
bool IsDeadTeam(int team)
{
	return !teamHandler.ValidTeam(team) || teamHandler.Team(team)->isDead;
}

bool IsAlliedTeam(int team)
{
	if (gu == nullptr || !teamHandler.ValidTeam(team))
		return false;
	const int allyTeam = teamHandler.Team(team)->teamAllyteam;
	return teamHandler.ValidAllyTeam(gu->myAllyTeam) && teamHandler.ValidAllyTeam(allyTeam) &&
	       teamHandler.IsAlly(gu->myAllyTeam, allyTeam);
}
} // namespace

CShareBox::CShareBox() : CInputReceiver(FRONT)
{
	const int numTeams = teamHandler.TeamCount();
	// The local team is no receiver, so 15 teams leave 14 to list, just what visibleRows holds;
	// the 16th team makes scrolling necessary.
	listScrolls = numTeams > 15;
	// A last team from a game with more teams starts the walk at 0; the walk takes one lap
	// at most, so a game where nobody else lives finds no receiver instead of looping.
	const int start = (lastShareTeam >= 0 && lastShareTeam < numTeams) ? lastShareTeam : 0;
	for (int i = 0; i < numTeams; ++i) {
		// The walk wraps round: with 4 teams and a start at 3 it tries 3, 0, 1, 2.
		const int t = (start + i) % numTeams;
		if (t != LocalTeamNumber() && !IsDeadTeam(t)) {
			shareTargetTeam = t;
			return;
		}
	}
	shareTargetTeam = -1;
}

bool CShareBox::KeyPressed(int keyCode, int /*scanCode*/, bool /*isRepeat*/)
{
	if (keyCode != 27)
		return false;
	delete this;
	return true;
}

bool CShareBox::IsAbove(int x, int y)
{
	const float2 m = PanelDrawing::MouseToView(x, y);
	return InBox(m.x, m.y, dialogBox);
}

// Tells a press on a control from one on bare background, which drags the dialog. A new control
// must be added here, or pressing it will also start moving the box.
bool CShareBox::OnAnyArea(float mx, float my) const
{
	for (const TRectangle<float>* r : {&okButton, &applyButton, &cancelButton, &shareUnitsBox, &metalBar, &energyBar,
	                                   &teamList, &scrollTrack, &scrollThumb})
		if (InArea(mx, my, *r))
			return true;
	return false;
}

// Takes x in view fractions and a bar relative to the dialog. With the dialog at 0.34, x = 0.5 on
// the metal bar gives (0.5 - 0.34 - 0.02) / 0.28 = 0.5. Positions past either end stick at 0 or 1.
float CShareBox::SliderValue(float mx, const TRectangle<float>& bar) const
{
	return std::max(std::min((mx - dialogBox.x1 - bar.x1) / (bar.x2 - bar.x1), 1.0f), 0.0f);
}

// Rows count down from the list's top. At the starting place the top is at 0.80, so y = 0.74 gives
// 0.06 / 0.025 = 2.4, row 2; with the list scrolled by 5 that is index 7. An index without a team,
// or a dead team, leaves the choice as it was.
void CShareBox::SelectTeamAt(float my)
{
	const int index = static_cast<int>((dialogBox.y1 + teamList.y2 - my) / RowHeight) + firstListedTeam;
	const int team = TeamListScroll::TeamOfIndex(index, LocalTeamNumber());
	if (team >= 0 && !IsDeadTeam(team))
		shareTargetTeam = team;
}

bool CShareBox::MousePress(int x, int y, int /*button*/)
{
	const float2 m = PanelDrawing::MouseToView(x, y);
	if (!InBox(m.x, m.y, dialogBox))
		return false;
	draggingDialog = !OnAnyArea(m.x, m.y);
	if (InArea(m.x, m.y, metalBar)) {
		draggingMetal = true;
		metalShare = SliderValue(m.x, metalBar);
	}
	if (InArea(m.x, m.y, energyBar)) {
		draggingEnergy = true;
		energyShare = SliderValue(m.x, energyBar);
	}
	// The scroll bar covers the right end of the list, so it is tested first and returns;
	// otherwise paging would also choose a team.
	if (listScrolls) {
		const int numTeams = teamHandler.TeamCount();
		if (InArea(m.x, m.y, scrollThumb)) {
			draggingThumb = true;
			// How far below the thumb's top it was grabbed, kept so that the thumb does not jump
			// to the mouse on the first move.
			thumbGrabOffset = (dialogBox.y1 + scrollThumb.y2) - m.y;
			return true;
		}
		if (InArea(m.x, m.y, scrollTrack)) {
			// y grows upwards, so a press below the thumb moves to later teams.
			if (m.y < dialogBox.y1 + scrollThumb.y1)
				firstListedTeam = TeamListScroll::PageDown(firstListedTeam, numTeams, visibleRows);
			else if (m.y > dialogBox.y1 + scrollThumb.y2)
				firstListedTeam = TeamListScroll::PageUp(firstListedTeam, visibleRows);
			return true;
		}
	}
	if (InArea(m.x, m.y, teamList))
		SelectTeamAt(m.y);
	return true;
}

void CShareBox::MouseMove(int x, int y, int dx, int dy, int /*button*/)
{
	const float2 m = PanelDrawing::MouseToView(x, y);
	if (draggingThumb) {
		const int numTeams = teamHandler.TeamCount();
		const float step = TeamListScroll::Step(scrollTrack.y1, scrollTrack.y2, numTeams);
		// The first argument is the distance from the track's top to the thumb's new top. With the
		// track's top at 0.80, a grab 0.01 below the thumb's top and the mouse at 0.69, it is
		// 0.10.
		firstListedTeam = TeamListScroll::DraggedFirst(dialogBox.y1 + scrollTrack.y2 - m.y - thumbGrabOffset, step,
		                                               numTeams, visibleRows);
		return;
	}
	if (draggingDialog && globalRendering != nullptr) {
		const float mx = float(dx) * globalRendering->pixelX;
		const float my = -float(dy) * globalRendering->pixelY;
		dialogBox = {dialogBox.x1 + mx, dialogBox.y1 + my, dialogBox.x2 + mx, dialogBox.y2 + my};
	}
	// A slider keeps following x even when the mouse has left its bar, until the button is
	// released.
	if (draggingMetal)
		metalShare = SliderValue(m.x, metalBar);
	if (draggingEnergy)
		energyShare = SliderValue(m.x, energyBar);
	if (listScrolls && (InArea(m.x, m.y, scrollThumb) || InArea(m.x, m.y, scrollTrack)))
		return;
	if (InArea(m.x, m.y, teamList))
		SelectTeamAt(m.y);
}

void CShareBox::Share()
{
	// Past this line the receiver is a living team, so the -1 of an empty choice never reaches the
	// cast to an unsigned byte below.
	if (shareTargetTeam == -1 || IsDeadTeam(shareTargetTeam) || IsDeadTeam(LocalTeamNumber()) || gu == nullptr)
		return;
	// The stop order goes to the current selection, so it must come before the selection is
	// cleared.
	if (shareUnits)
		selectedUnitsHandler.GiveCommand(Command(CMD_STOP), false);
	const CTeam* mine = teamHandler.Team(LocalTeamNumber());
	if (clientNet != nullptr)
		clientNet->Send(CBaseNetProtocol::Get().SendShare(
		    static_cast<std::uint8_t>(gu->myPlayerNum), static_cast<std::uint8_t>(shareTargetTeam), shareUnits ? 1 : 0,
		    metalShare * mine->res.metal, energyShare * mine->res.energy));
	// Cleared only after the message has been made, so the units being given do not stay selected.
	if (shareUnits)
		selectedUnitsHandler.ClearSelected();
	lastShareTeam = shareTargetTeam;
}

// Buttons act on where the mouse is released, not where it was pressed: sliding off Cancel before
// letting go keeps the dialog open.
void CShareBox::MouseRelease(int x, int y, int /*button*/)
{
	const float2 m = PanelDrawing::MouseToView(x, y);
	draggingThumb = false;
	thumbGrabOffset = 0.0f;
	if (InArea(m.x, m.y, shareUnitsBox))
		shareUnits = !shareUnits;
	const bool ok = InArea(m.x, m.y, okButton);
	if (ok || InArea(m.x, m.y, applyButton))
		Share();
	// Ok has already shared above, so closing comes last. The return is essential: the lines after
	// it write to members of an object that is gone.
	if (ok || InArea(m.x, m.y, cancelButton)) {
		delete this;
		return;
	}
	draggingEnergy = false;
	draggingMetal = false;
	draggingDialog = false;
}

std::string CShareBox::GetTooltip(int x, int y)
{
	const float2 m = PanelDrawing::MouseToView(x, y);
	const struct {
		const TRectangle<float>* area;
		const char* text;
	} areas[] = {
	    {&okButton, "Shares the selected stuff and close dialog"},
	    {&applyButton, "Shares the selected stuff"},
	    {&cancelButton, "Close this dialog without sharing"},
	    {&shareUnitsBox, "Toggles if you want to share your\ncurrently selected units"},
	    {&metalBar, "Click here to select how much metal to share"},
	    {&energyBar, "Click here to select how much energy to share"},
	};
	for (const auto& a : areas)
		if (InArea(m.x, m.y, *a.area))
			return a.text;
	// Tested before the list, whose area contains the scroll bar.
	if (listScrolls && (InArea(m.x, m.y, scrollThumb) || InArea(m.x, m.y, scrollTrack)))
		return "Scroll the team list here";
	if (InArea(m.x, m.y, teamList))
		return "Select which team to share to";
	return InBox(m.x, m.y, dialogBox) ? " " : "";
}

// Each team takes one step of the track. With a step of 0.02, 14 visible rows and the list
// scrolled by 3, the thumb runs from 0.62 - 0.06 = 0.56 down to 0.28.
void CShareBox::UpdateThumb()
{
	const float step = TeamListScroll::Step(scrollTrack.y1, scrollTrack.y2, teamHandler.TeamCount());
	scrollThumb.y2 = scrollTrack.y2 - float(firstListedTeam) * step;
	scrollThumb.y1 = scrollThumb.y2 - float(visibleRows) * step;
}

void CShareBox::Draw()
{
	using PanelDrawing::RGBA;
	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	// Never more transparent than 0.4, whatever the interface opacity.
	const std::uint8_t alpha = PanelDrawing::GuiAlphaByte(std::max(guiAlpha, 0.4f));
	const auto quad = [](const TRectangle<float>& r, SColor c) { PanelDrawing::AddQuad(r.x1, r.y1, r.x2, r.y2, c); };
	// Without a mouse a point outside the view stands in for its position.
	const float2 m = (mouse != nullptr) ? PanelDrawing::MouseToView(mouse->lastX, mouse->lastY) : float2(-1.0f, -1.0f);

	quad(dialogBox, RGBA(51, 51, 51, alpha));
	for (const TRectangle<float>* button : {&okButton, &applyButton, &cancelButton})
		if (InArea(m.x, m.y, *button))
			quad(dialogBox + *button, RGBA(178, 51, 51, alpha));
	quad(dialogBox + teamList, RGBA(51, 51, 51, alpha));
	if (listScrolls) {
		// Presses and drags change only firstListedTeam; the thumb catches up here, before it is
		// drawn.
		UpdateThumb();
		quad(dialogBox + scrollTrack, RGBA(25, 25, 25, alpha));
		quad(dialogBox + scrollThumb, RGBA(204, 204, 204, alpha));
	}
	quad(dialogBox + shareUnitsBox,
	     InArea(m.x, m.y, shareUnitsBox) ? RGBA(178, 51, 51, alpha) : RGBA(51, 51, 51, alpha));
	quad(dialogBox + metalBar, RGBA(204, 204, 229, 178));
	quad(dialogBox + energyBar, RGBA(229, 229, 51, 178));
	// The knob is 0.01 wide and centred on the value: a share of 0.5 on the metal bar puts it from
	// 0.155 to 0.165 within the dialog.
	const auto knob = [&](const TRectangle<float>& b, float share) {
		const float kx = b.x1 + (b.x2 - b.x1) * share - 0.005f;
		quad(dialogBox + TRectangle<float>(kx, b.y1 - 0.005f, kx + 0.01f, b.y2 + 0.005f), RGBA(229, 51, 51, 178));
	};
	knob(metalBar, metalShare);
	knob(energyBar, energyShare);
	// Flushed before the check mark and the texts, so that these lie on top of the panels.
	PanelDrawing::DrawQuads();

	if (shareUnits) {
		const float bx = dialogBox.x1 + shareUnitsBox.x1;
		const float by = dialogBox.y1 + shareUnitsBox.y1;
		const SColor c = RGBA(229, 51, 51, 178);
		auto& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_C>();
		rb.AddVertices({{{bx + 0.01f, by + 0.025f, 0.0f}, c},
		                {{bx + 0.02f, by + 0.01f, 0.0f}, c},
		                {{bx + 0.03f, by + 0.04f, 0.0f}, c}});
		glLineWidth(3.0f);
		PanelDrawing::DrawPlain(GL_LINE_STRIP);
		// Line width is lasting GL state, so it is put back for whatever draws lines next.
		glLineWidth(1.0f);
	}
	DrawTexts();
}

void CShareBox::DrawTexts() const
{
	if (font == nullptr || gu == nullptr || !teamHandler.ValidTeam(LocalTeamNumber()))
		return;
	CglFont& f = *font;
	const int options = FONT_BUFFERED | FONT_SCALE | FONT_NORM;
	const float x1 = dialogBox.x1, y1 = dialogBox.y1;
	const CTeam* mine = teamHandler.Team(LocalTeamNumber());
	const auto amount = [](float v) {
		char buf[64];
		std::snprintf(buf, sizeof(buf), "%.0f", v);
		return std::string(buf);
	};
	const float4 white(1.0f, 1.0f, 1.0f, 0.8f);
	const float4 energyLabel(1.0f, 1.0f, 0.4f, 0.8f);
	const float4 metalLabel(0.8f, 0.8f, 0.9f, 0.8f);

	f.SetTextColor(&white);
	for (const auto& [button, text] : {std::pair{&okButton, "Ok"}, {&applyButton, "Apply"}, {&cancelButton, "Cancel"}})
		f.glPrint(x1 + (button->x1 + button->x2) * 0.5f, y1 + (button->y1 + button->y2) * 0.5f, 1.0f,
		          options | FONT_CENTER | FONT_VCENTER, text);
	f.glPrint(x1 + 0.06f, y1 + 0.085f, 0.7f, options, "Share selected units");
	f.SetTextColor(&energyLabel);
	f.glPrint(x1 + 0.01f, y1 + 0.16f, 0.7f, options, "Share Energy");
	f.SetTextColor(&white);
	f.glPrint(x1 + 0.25f, y1 + 0.12f, 0.7f, options, amount(mine->res.energy));
	// The slider holds a fraction, not an amount, so this number moves with the stock: 0.25 of 800
	// shows 200, and of 1000 shows 250.
	f.glPrint(x1 + 0.14f, y1 + 0.12f, 0.7f, options, amount(energyShare * mine->res.energy));
	f.SetTextColor(&metalLabel);
	f.glPrint(x1 + 0.01f, y1 + 0.22f, 0.7f, options, "Share Metal");
	f.SetTextColor(&white);
	f.glPrint(x1 + 0.25f, y1 + 0.18f, 0.7f, options, amount(mine->res.metal));
	f.glPrint(x1 + 0.14f, y1 + 0.18f, 0.7f, options, amount(metalShare * mine->res.metal));

	const int numTeams = teamHandler.TeamCount();
	// One row fewer than there are teams. With 20 teams and the list scrolled by 10, k stops at 8,
	// giving nine rows.
	for (int k = 0; k < visibleRows && firstListedTeam + k < numTeams - 1; ++k) {
		const int t = TeamListScroll::TeamOfIndex(firstListedTeam + k, LocalTeamNumber());
		if (!teamHandler.ValidTeam(t))
			break;
		CTeam* team = teamHandler.Team(t);
		// Must run before controllerName is read below.
		team->UpdateControllerName();
		const float a = (t == shareTargetTeam) ? 0.8f : 0.4f;
		const bool gaia = (t == teamHandler.GaiaTeamID());
		const char* name = gaia ? "Gaia" : team->controllerName;
		const char* allyMark = gaia ? " <Gaia>" : (IsAlliedTeam(t) ? " <Ally>" : " <Enemy>");
		// The order matters: a dead ally takes the dead colour, though its row still carries the
		// ally mark.
		const float4 color = gaia              ? float4(0.8f, 0.8f, 0.8f, a)
		                     : team->isDead    ? float4(0.5f, 0.5f, 1.0f, a)
		                     : IsAlliedTeam(t) ? float4(0.5f, 1.0f, 0.5f, a)
		                                       : float4(1.0f, 0.5f, 0.5f, a);
		char row[400];
		std::snprintf(row, sizeof(row), "Team %02i (%s)%s%s", t, name, allyMark, team->isDead ? " <Dead>" : "");
		f.SetTextColor(&color);
		// Row k's text starts at the bottom of the band SelectTeamAt gives to that row: at the
		// starting place row 2 begins at 0.80 - 0.075 = 0.725. Keep the two in step, or clicks
		// will pick a neighbouring team.
		f.glPrint(x1 + teamList.x1 + 0.002f, y1 + teamList.y2 - RowHeight - float(k) * RowHeight, 0.7f, options, row);
	}
	f.DrawBuffered(false);
}
