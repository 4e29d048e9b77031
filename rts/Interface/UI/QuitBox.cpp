/*
 * Draws the quit dialog and turns mouse and key input into resigning, saving, giving everything
 * away or leaving the game. `dialogBox` is in view coordinates with y growing upwards, while the
 * button, list and scroll rectangles are relative to its lower left corner, so moving the dialog
 * changes `dialogBox` alone. A press picks a team, scrolls or begins a drag; the release over a
 * button runs its action. The object deletes itself after that release or the closing key, so it
 * must come from `new` and must not be touched afterwards.
 */
#include "Interface/UI/QuitBox.h"

#include "Records/Setup/GameSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Interface/UI/MouseHandler.h"
#include "Interface/UI/PanelDrawing.h"
#include "Interface/UI/PanelHooks.h"
#include "Interface/UI/TeamListScroll.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/NetProtocol.h"
#include "Rendering/Fonts/glFont.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Teams/TeamHandler.h"
#include "System/Log/ILog.h"
#include "System/TimeUtil.h"
#include "System/float4.h"

#include <cstdint>
#include <cstdio>

namespace {
// The values index the button arrays in `ButtonAt` and `Draw` and the label table, so all of them
// must keep this order.
enum QuitButton { Resign, Save, GiveAway, Cancel, QuitToMenu, QuitToSystem, NumQuitButtons };

int MyTeam()
{
	return (gu != nullptr) ? gu->myTeam : 0;
}

bool AlliedWithMe(int team)
{
	if (gu == nullptr || !teamHandler.ValidTeam(team))
		return false;
	const int allyTeam = teamHandler.Team(team)->teamAllyteam;
	return teamHandler.ValidAllyTeam(gu->myAllyTeam) && teamHandler.ValidAllyTeam(allyTeam) &&
	       teamHandler.IsAlly(gu->myAllyTeam, allyTeam);
}

// An invalid team number counts as dead, which lets callers reject both cases with one test before
// they look the team up.
bool TeamDead(int team)
{
	return !teamHandler.ValidTeam(team) || teamHandler.Team(team)->isDead;
}

/// A name as one file-name piece: no directory separators, no parent steps, no controls.
std::string SafeFileNamePiece(const std::string& name)
{
	std::string out;
	for (const char c : name) {
		// Plain `char` may be signed; without the cast, bytes from 0x80 up, as in UTF-8 names,
		// could compare below 0x20 and be replaced.
		const unsigned char u = static_cast<unsigned char>(c);
		out += (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7f) ? '_' : c;
	}
	// Each pair of dots becomes two underscores, so "a...b" turns into "a__.b". The search can
	// resume at the same position because the replacement holds no dot.
	for (std::size_t p = out.find(".."); p != std::string::npos; p = out.find("..", p))
		out.replace(p, 2, "__");
	return out;
}

void Send(const CBaseNetProtocol::PacketType& packet)
{
	if (clientNet != nullptr)
		clientNet->Send(packet);
}
} // namespace

// Chooses the initial receiver of a give-away, skipping the own, gaia and dead teams. The first
// usable team serves as a fallback and the first living ally replaces it and ends the search: with
// own team 0, enemy 1 and ally 2, the target goes to 1 and then to 2.
CQuitBox::CQuitBox(const SPanelHooks& hooks) : CInputReceiver(FRONT), hooks(hooks)
{
	const int numTeams = teamHandler.TeamCount();
	listScrolls = numTeams > 12;
	for (int t = 0; t < numTeams; ++t) {
		const CTeam* team = teamHandler.Team(t);
		if (t == MyTeam() || team->gaia || team->isDead)
			continue;
		if (shareTargetTeam == MyTeam() || TeamDead(shareTargetTeam))
			shareTargetTeam = t;
		if (AlliedWithMe(t)) {
			shareTargetTeam = t;
			noLivingAllies = false;
			break;
		}
	}
}

// Cleans each part separately, so the one directory separator left is the one after "Saves". Time
// "12:30", game "a/b" and map "m" give "Saves/12_30_a_b_m.qsf".
std::string CQuitBox::SaveFileName(const std::string& timeText, const std::string& gameName, const std::string& mapName)
{
	return "Saves/" + SafeFileNamePiece(timeText) + "_" + SafeFileNamePiece(gameName) + "_" +
	       SafeFileNamePiece(mapName) + ".qsf";
}

bool CQuitBox::KeyPressed(int keyCode, int /*scanCode*/, bool /*isRepeat*/)
{
	if (keyCode != 27)
		return false;
	// No member may be used past this point; the return value is a constant for that reason.
	delete this;
	return true;
}

bool CQuitBox::IsAbove(int x, int y)
{
	const float2 m = PanelDrawing::MouseToView(x, y);
	return InBox(m.x, m.y, dialogBox);
}

// Returns the `QuitButton` value under the point, or -1 when there is none.
int CQuitBox::ButtonAt(float mx, float my) const
{
	const TRectangle<float>* buttons[NumQuitButtons] = {&resignButton, &saveButton,       &giveAwayButton,
	                                                    &cancelButton, &quitToMenuButton, &quitToSystemButton};
	for (int b = 0; b < NumQuitButtons; ++b)
		if (InArea(mx, my, *buttons[b]))
			return b;
	return -1;
}

bool CQuitBox::OnAnyArea(float mx, float my) const
{
	return ButtonAt(mx, my) >= 0 || InArea(mx, my, teamList) || InArea(mx, my, scrollTrack) ||
	       InArea(mx, my, scrollThumb);
}

// Once the constructor has found a living ally, enemies are refused as receivers; without one, any
// living team will do.
bool CQuitBox::Selectable(int team) const
{
	if (TeamDead(team))
		return false;
	return noLivingAllies || AlliedWithMe(team);
}

bool CQuitBox::MousePress(int x, int y, int /*button*/)
{
	const float2 m = PanelDrawing::MouseToView(x, y);
	if (!InBox(m.x, m.y, dialogBox))
		return false;
	// The dialog can be dragged by its bare background, not by a button, the list or the scroll
	// bar.
	draggingDialog = !OnAnyArea(m.x, m.y);

	const int numTeams = teamHandler.TeamCount();
	if (listScrolls) {
		// The thumb is tested before the track it slides in, otherwise grabbing it could be taken
		// for a click on the track.
		if (InArea(m.x, m.y, scrollThumb)) {
			draggingThumb = true;
			// Distance from the thumb's top edge down to the cursor. `MouseMove` subtracts it so
			// the thumb does not jump when grabbed: with the track top at 0.5, the thumb top at
			// 0.4 and the cursor at 0.38, the offset is 0.02 and the first move yields 0.5 - 0.38
			// - 0.02 = 0.1, the thumb's present distance from the track top.
			thumbGrabOffset = (dialogBox.y1 + scrollThumb.y2) - m.y;
			return true;
		}
		if (InArea(m.x, m.y, scrollTrack)) {
			// Below the thumb means further down the list, since y grows upwards.
			if (m.y < dialogBox.y1 + scrollThumb.y1)
				firstListedTeam = TeamListScroll::PageDown(firstListedTeam, numTeams, visibleRows);
			else if (m.y > dialogBox.y1 + scrollThumb.y2)
				firstListedTeam = TeamListScroll::PageUp(firstListedTeam, visibleRows);
			return true;
		}
	}
	if (InArea(m.x, m.y, teamList)) {
		// Rows count down from the list's top edge. A cursor 2.5 rows below it with
		// `firstListedTeam` at 3 gives 5.5, hence index 5.
		const int index = static_cast<int>((dialogBox.y1 + teamList.y2 - m.y) / RowHeight + float(firstListedTeam));
		const int team = TeamListScroll::TeamOfIndex(index, MyTeam());
		if (Selectable(team))
			shareTargetTeam = team;
	}
	// Any press inside the dialog is consumed, even when it changes nothing.
	return true;
}

void CQuitBox::MouseMove(int x, int y, int dx, int dy, int /*button*/)
{
	const float2 m = PanelDrawing::MouseToView(x, y);
	const int numTeams = teamHandler.TeamCount();
	// A thumb drag excludes both moving the dialog and picking a team.
	if (draggingThumb) {
		const float step = TeamListScroll::Step(scrollTrack.y1, scrollTrack.y2, numTeams);
		firstListedTeam = TeamListScroll::DraggedFirst(dialogBox.y1 + scrollTrack.y2 - m.y - thumbGrabOffset, step,
		                                               numTeams, visibleRows);
		return;
	}
	if (draggingDialog && globalRendering != nullptr) {
		const float mx = float(dx) * globalRendering->pixelX;
		// Mouse deltas grow downwards and view coordinates upwards, hence the sign.
		const float my = -float(dy) * globalRendering->pixelY;
		dialogBox = {dialogBox.x1 + mx, dialogBox.y1 + my, dialogBox.x2 + mx, dialogBox.y2 + my};
	}
	// With a scrolling list a team is picked by pressing alone; in a short list the choice also
	// follows the moving cursor.
	if (listScrolls)
		return;
	if (InArea(m.x, m.y, teamList) && !InArea(m.x, m.y, scrollThumb) && !InArea(m.x, m.y, scrollTrack)) {
		const int index = static_cast<int>((dialogBox.y1 + teamList.y2 - m.y) / RowHeight) + firstListedTeam;
		const int team = TeamListScroll::TeamOfIndex(index, MyTeam());
		if (Selectable(team))
			shareTargetTeam = team;
	}
}

void CQuitBox::MouseRelease(int x, int y, int /*button*/)
{
	const float2 m = PanelDrawing::MouseToView(x, y);
	draggingThumb = false;
	thumbGrabOffset = 0.0f;
	const int button = ButtonAt(m.x, m.y);
	if (button < 0) {
		draggingDialog = false;
		return;
	}
	OnRelease(button);
	// Whether or not the action was allowed, a button closes the dialog.
	delete this;
}

// Shared by `Draw`, which greys out what is not offered, and `OnRelease`, which refuses it, so
// look and behaviour agree. Without `gu` the user counts as a spectator, and without `gameSetup`
// the game does not count as a replay.
bool CQuitBox::IsOffered(int button)
{
	const bool spectator = (gu == nullptr) || gu->spectating;
	const bool replay = (gameSetup != nullptr) && gameSetup->hostDemo;
	switch (button) {
	case Resign:
	case GiveAway:
		return !spectator;
	case Save:
		return !replay;
	default:
		return true;
	}
}

// Runs the action but leaves closing to `MouseRelease`. Saving and giving away also need a living
// own team, which `IsOffered` does not test.
void CQuitBox::OnRelease(int button)
{
	if (!IsOffered(button))
		return;
	const bool spectator = (gu == nullptr) || gu->spectating;
	const bool myTeamDead = TeamDead(MyTeam());
	const std::uint8_t player = static_cast<std::uint8_t>((gu != nullptr) ? gu->myPlayerNum : 0);
	switch (button) {
	case Resign:
		if (!spectator)
			Send(CBaseNetProtocol::Get().SendResign(player));
		return;
	case Save:
		if (!myTeamDead) {
			const std::string mapName = (gameSetup != nullptr) ? gameSetup->mapName : "";
			hooks.save(SaveFileName(CTimeUtil::GetCurrentTimeStr(), modInfo.filename, mapName), "");
		}
		return;
	case GiveAway:
		// Giving everything to oneself would change nothing and is refused.
		if (!spectator && !TeamDead(shareTargetTeam) && !myTeamDead && shareTargetTeam != MyTeam())
			Send(CBaseNetProtocol::Get().SendGiveAwayEverything(player, static_cast<std::uint8_t>(shareTargetTeam),
			                                                    static_cast<std::uint8_t>(MyTeam())));
		return;
	case QuitToMenu:
		LOG_L(L_NOTICE, "[QuitBox] user exited to menu");
		// The script is cleared before the flag is stored with release order, so a thread that
		// sees the flag through an acquire load also sees the cleared script.
		if (gameSetup != nullptr)
			const_cast<CGameSetup*>(gameSetup)->reloadScript.clear();
		if (gu != nullptr)
			gu->globalReload.store(true, std::memory_order_release);
		return;
	case QuitToSystem:
		LOG_L(L_NOTICE, "[QuitBox] user exited to system");
		if (gu != nullptr)
			gu->globalQuit.store(true, std::memory_order_release);
		return;
	// Cancel lands here: closing the dialog is all it needs.
	default:
		return;
	}
}

std::string CQuitBox::GetTooltip(int x, int y)
{
	const float2 m = PanelDrawing::MouseToView(x, y);
	const struct {
		const TRectangle<float>* area;
		const char* text;
	} areas[] = {
	    {&resignButton, "Resign the match; remain in the game"},
	    {&saveButton, "Save the current game state to a file \nfor later reload"},
	    {&giveAwayButton, "Give away all units and resources \nto the team specified below"},
	    {&scrollThumb, "Scroll the team list here"},
	    {&scrollTrack, "Scroll the team list here"},
	    {&teamList, "Select which team receives everything"},
	    {&cancelButton, "Return to the game"},
	    {&quitToMenuButton, "Return to menu; quit the game"},
	    {&quitToSystemButton, "Return to system; quit the game"},
	};
	// The first match wins, so the scroll bar parts must stand before the team list in the table.
	// The bare background yields an empty text.
	for (const auto& a : areas)
		if (InArea(m.x, m.y, *a.area))
			return a.text;
	return "";
}

// Derives the thumb from the scroll position, one step per team. With the track top at 0.5, a step
// of 0.02, first team 3 and 10 visible rows, it spans 0.44 down to 0.24.
void CQuitBox::UpdateThumb()
{
	const float step = TeamListScroll::Step(scrollTrack.y1, scrollTrack.y2, teamHandler.TeamCount());
	scrollThumb.y2 = scrollTrack.y2 - float(firstListedTeam) * step;
	scrollThumb.y1 = scrollThumb.y2 - float(visibleRows) * step;
}

void CQuitBox::Draw()
{
	using PanelDrawing::RGBA;
	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	const std::uint8_t alpha = PanelDrawing::GuiAlphaByte(guiAlpha);
	const auto quad = [](const TRectangle<float>& r, SColor c) { PanelDrawing::AddQuad(r.x1, r.y1, r.x2, r.y2, c); };
	quad(dialogBox, RGBA(51, 51, 51, alpha));
	if (mouse != nullptr) {
		const float2 m = PanelDrawing::MouseToView(mouse->lastX, mouse->lastY);
		const TRectangle<float>* buttons[NumQuitButtons] = {&resignButton, &saveButton,       &giveAwayButton,
		                                                    &cancelButton, &quitToMenuButton, &quitToSystemButton};
		if (const int b = ButtonAt(m.x, m.y); b >= 0 && IsOffered(b))
			quad(dialogBox + *buttons[b], RGBA(178, 51, 51, alpha));
	}
	quad(dialogBox + teamList, RGBA(51, 51, 51, alpha));
	if (listScrolls) {
		quad(dialogBox + scrollTrack, RGBA(25, 25, 25, alpha));
		// Hit tests use the thumb as last computed here, so it must be refreshed before it is
		// drawn.
		UpdateThumb();
		quad(dialogBox + scrollThumb, RGBA(204, 204, 204, alpha));
	}
	// The quads go out before any text so that the labels lie on top; without a font the boxes
	// still appear.
	PanelDrawing::DrawQuads();

	if (font == nullptr)
		return;
	CglFont& f = *font;
	const int options = FONT_BUFFERED | FONT_SCALE | FONT_NORM;
	const float x1 = dialogBox.x1, y1 = dialogBox.y1;
	const float4 title(1.0f, 1.0f, 0.4f, 0.8f);
	f.SetTextColor(&title);
	f.glPrint(x1 + 0.045f, y1 + 0.58f, 0.7f, options | FONT_VCENTER, "Do you want to ...");
	const float4 label(1.0f, 1.0f, 1.0f, 0.8f);
	const float4 greyed(1.0f, 1.0f, 1.0f, 0.3f);
	const struct {
		const TRectangle<float>* button;
		const char* text;
	} labels[] = {{&resignButton, "Resign"},
	              {&saveButton, "Save"},
	              {&giveAwayButton, "Give everything to ..."},
	              {&cancelButton, "Cancel"},
	              {&quitToMenuButton, "Quit To Menu"},
	              {&quitToSystemButton, "Quit To System"}};
	for (int b = 0; b < NumQuitButtons; ++b) {
		const auto& l = labels[b];
		f.SetTextColor(IsOffered(b) ? &label : &greyed);
		f.glPrint(x1 + l.button->x1 + 0.025f, y1 + (l.button->y1 + l.button->y2) * 0.5f, 1.0f, options | FONT_VCENTER,
		          l.text);
	}

	const int numTeams = teamHandler.TeamCount();
	// One entry fewer than there are teams, as the own team is passed to `TeamOfIndex` to be left
	// out.
	for (int k = 0; k < visibleRows && firstListedTeam + k < numTeams - 1; ++k) {
		const int t = TeamListScroll::TeamOfIndex(firstListedTeam + k, MyTeam());
		if (!teamHandler.ValidTeam(t))
			break;
		CTeam* team = teamHandler.Team(t);
		// Skipping still advances `k`, leaving a blank row, so the rows below stay aligned with
		// the index that `MousePress` computes.
		if (team->gaia)
			continue;
		// Refreshes the name that the row prints next.
		team->UpdateControllerName();
		char row[400];
		// Overlong names are cut to fit the buffer. Team 7 prints as "Team 07".
		std::snprintf(row, sizeof(row), "Team %02i (%s)%s%s", t, team->controllerName,
		              AlliedWithMe(t) ? " <Ally>" : " <Enemy>", team->isDead ? " <Dead>" : "");
		// The chosen receiver stands out by its higher opacity.
		const float4 color(1.0f, 1.0f, 1.0f, (t == shareTargetTeam) ? 0.8f : 0.4f);
		f.SetTextColor(&color);
		f.glPrint(x1 + teamList.x1 + 0.002f, y1 + teamList.y2 - RowHeight - float(k) * RowHeight, 0.7f, options, row);
	}
	// The text above was only buffered; this call draws it.
	f.DrawBuffered(false);
}
