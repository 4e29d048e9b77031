/*
 * Turns mouse gestures into map-draw messages and applies received ones to the marker store. A
 * press or move goes through CursorPos for a map position, then through SendPoint, SendLine or
 * SendErase, which clamp the coordinates, to Send, which checks the spectator rule and packs the
 * message. GotNetMsg is the other half and the only place here that adds or erases marks. Press
 * and move share the stroke position, and drawing and erasing share one stroke timer. GetPoints
 * and GetLines copy marks out of the store by team.
 */
#include "Game/InMapDraw.h"

#include "Game/GameControllerTextInput.h"
#include "Game/InMapDrawModel.h"
#include "Game/Players/Player.h"
#include "Game/Players/PlayerHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "LuaHosting/EventHandler.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/NetProtocol.h"
#include "Net/Transport/NetExceptions.h"
#include "Net/Transport/UnpackPacket.h"
#include "Sim/Teams/TeamHandler.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Log/ILog.h"
#include "Sound/IAudioChannel.h"
#include "System/Sound/ISound.h"

#include <algorithm>
#include <cstring>

CONFIG(bool, MiniMapCanDraw).defaultValue(false).description("Enables drawing with cursor over MiniMap.");

CInMapDraw* inMapDrawer = nullptr;

namespace {
constexpr float LabelDoublePressSeconds = 0.3f;
// A stroke message goes out only when more than this has passed since the last one, so a drag
// sends fewer than 20 a second.
constexpr float DrawStrokeSeconds = 0.05f;

// A missing config handler counts as the setting being off.
bool IsMiniMapDrawAllowed()
{
	return configHandler != nullptr && configHandler->Get<bool>("MiniMapCanDraw");
}

float MapDrawGameTime()
{
	return (gu != nullptr) ? gu->gameTime : 0.0f;
}

/// What a position travels as: the packers refuse values that are not finite, and a
/// value past the map means nothing to the receivers, which clamp it anyway.
float MapDrawWireCoordinate(float v, float maxPos)
{
	// Written as a negated test so that NaN lands here too: NaN, -5 and minus infinity all give 0.
	if (!(v > 0.0f))
		return 0.0f;
	// Plus infinity becomes maxPos; the inner max keeps the result from going below 0 if maxPos is
	// negative.
	return std::min(v, std::max(maxPos, 0.0f));
}

void CopyMarkTeamColor(int teamID, unsigned char outColor[4])
{
	// For an invalid team the colour stays as the caller set it, which for a new marker is opaque
	// white.
	if (!teamHandler.ValidTeam(teamID))
		return;
	std::memcpy(outColor, teamHandler.Team(teamID)->color, 4);
}

/// The end of the wanted-team list: its first -1, or all 255 entries.
const int* WantedTeamsEnd(const int teams[255])
{
	return std::find(teams, teams + 255, -1);
}
} // namespace

std::string CutUtf8(const std::string& text, size_t maxBytes)
{
	if (text.size() <= maxBytes)
		return text;
	// The text is longer than maxBytes here, so text[end] is a valid index. With maxBytes 4 and
	// "abc" plus a two-byte letter, text[4] is a continuation byte, end drops to 3, and the result
	// is "abc".
	size_t end = maxBytes;
	// Back off continuation bytes (10xxxxxx) so the cut falls before a sequence's first byte.
	while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
		--end;
	return text.substr(0, end);
}

// Keeps the address of the sink, not a copy, so a ping function installed later is still found.
// The sink must outlive this object.
CNotificationPeeper::CNotificationPeeper(const PingSink* ping)
    : CEventClient("NotificationPeeper", 99, false), pointSoundID(ISound::GetInstance()->GetSoundId("MapPoint")),
      ping(ping)
{
}

CNotificationPeeper::~CNotificationPeeper()
{
	// Unregisters before the memory goes, so the event handler keeps no dangling client.
	eventHandler.RemoveClient(this);
}

bool CNotificationPeeper::MapDrawCmd(int playerID, int kind, const float3* pos0, const float3*,
                                     const std::string* label)
{
	// Lines and erasures pass without an announcement.
	if (kind != CInMapDrawModel::MAPDRAW_POINT || pos0 == nullptr)
		return false;
	const CPlayer* sender = playerHandler.IsValidPlayer(playerID) ? playerHandler.Player(playerID) : nullptr;
	LOG_L(L_NOTICE, "%s added point: %s", (sender != nullptr) ? sender->name.c_str() : "",
	      (label != nullptr) ? label->c_str() : "");
	eventHandler.LastMessagePosition(*pos0);
	Channels::UserInterface->PlaySample(pointSoundID, *pos0, 1.0f);
	// Both the pointer and the function behind it are tested, because calling an empty
	// std::function throws.
	if (ping != nullptr && *ping)
		(*ping)(*pos0, float3(1.0f, 1.0f, 1.0f), 1.0f);
	return false;
}

CInMapDraw::CInMapDraw() : notificationPeeper(std::make_unique<CNotificationPeeper>(&hooks.miniMapPing))
{
	eventHandler.AddClient(notificationPeeper.get());
}

// The peeper is declared after `hooks`, so it is destroyed first and its pointer into them stays
// valid throughout.
CInMapDraw::~CInMapDraw() = default;

std::optional<float3> CInMapDraw::CursorPos(int x, int y, bool allowMiniMap) const
{
	std::optional<float3> pos;
	if (hooks.miniMapPos)
		pos = hooks.miniMapPos(x, y);
	// Over the minimap without permission there is no position at all; falling through would mark
	// the ground hidden behind the minimap.
	if (pos.has_value() && !allowMiniMap)
		return std::nullopt;
	if (!pos.has_value() && hooks.groundPos)
		pos = hooks.groundPos(x, y);
	// groundPos returns a plain float3, so a miss shows only as a negative x.
	if (!pos.has_value() || pos->x < 0.0f)
		return std::nullopt;
	return pos;
}

void CInMapDraw::MousePress(int x, int y, int button)
{
	const bool overMiniMap = hooks.miniMapPos && hooks.miniMapPos(x, y).has_value();
	// Only the right button over the minimap asks the setting.
	const std::optional<float3> pos = CursorPos(x, y, button != 3 || !overMiniMap || IsMiniMapDrawAllowed());
	if (!pos.has_value())
		return;

	switch (button) {
	case 1: {
		// A single left press sends nothing. Presses at 10.0 and 10.2 open the prompt, since 10.0
		// > 9.9; a second press at 10.4 would not, since 10.0 < 10.1.
		const float now = MapDrawGameTime();
		if (lastLeftPressTime > now - LabelDoublePressSeconds)
			PromptLabel(*pos);
		lastLeftPressTime = now;
		break;
	}
	case 2:
		SendPoint(*pos, "", false);
		break;
	case 3:
		SendErase(*pos);
		break;
	default:
		break;
	}
	// Any button that found a position sets the stroke start, so the first segment of a drag
	// begins where the press was.
	lastStrokePos = *pos;
}

void CInMapDraw::MouseMove(int x, int y, int, int, int)
{
	// Unlike a press, a move over the minimap needs the setting for every button.
	const std::optional<float3> pos = CursorPos(x, y, IsMiniMapDrawAllowed());
	if (!pos.has_value() || !hooks.buttonHeld)
		return;
	const float now = MapDrawGameTime();
	if (hooks.buttonHeld(1)) {
		// A move that comes too soon leaves lastStrokePos alone, so the next segment spans the
		// skipped distance and the stroke has no gaps.
		if (!(lastStrokeTime < now - DrawStrokeSeconds))
			return;
		// The newer position starts the segment.
		SendLine(*pos, lastStrokePos, false);
		lastStrokePos = *pos;
		lastStrokeTime = now;
	}
	// With both buttons held, a line just sent has set lastStrokeTime to now, so this test fails
	// and no erasure follows it.
	if (hooks.buttonHeld(3) && lastStrokeTime < now - DrawStrokeSeconds) {
		SendErase(*pos);
		lastStrokeTime = now;
	}
}

void CInMapDraw::PromptLabel(const float3& pos)
{
	// Kept until SendWaitingInput, because the cursor may move while the label is typed.
	labelPos = pos;
	awaitingLabel = true;
	GameControllerTextInput& line = gameTextInput;
	line.isWriting = true;
	line.promptText = "Label: ";
	line.skipNextChar = true;
	drawingActive = false;
	if (line.hooks.startTextInput)
		line.hooks.startTextInput();
}

void CInMapDraw::SendWaitingInput(const std::string& label)
{
	// The wait ends below even if Send drops the message, as it reports nothing back.
	SendPoint(labelPos, label, false);
	drawingActive = false;
	awaitingLabel = false;
}

// Takes a packing function rather than a packet, so nothing is built when sending is not allowed
// and a packing exception is caught here.
void CInMapDraw::Send(const std::function<std::shared_ptr<const netcode::RawPacket>(uint8_t playerNum)>& pack)
{
	if (gu == nullptr || clientNet == nullptr)
		return;
	if (gu->spectating && !allowSpecMapDrawing)
		return;
	try {
		clientNet->Send(pack(static_cast<uint8_t>(gu->myPlayerNum)));
	} catch (const netcode::PackPacketException& e) {
		// Not reached with the sanitised fields; kept so a sender never throws into the interface.
		LOG_L(L_WARNING, "[InMapDraw::%s] %s", "Send", e.what());
	}
}

// The label ends at its first NUL; without one, find returns npos and substr keeps it whole. The
// byte limit is applied after that.
void CInMapDraw::SendPoint(const float3& pos, const std::string& label, bool fromLua)
{
	// The length byte counts the whole message; a longer label would wrap it and
	// split the stream for every peer.
	const std::string text = CutUtf8(label.substr(0, label.find('\0')), MaxLabelBytes);
	// Height is not sent; GotNetMsg rebuilds each position with y = 0.
	const float x = MapDrawWireCoordinate(pos.x, float3::maxxpos);
	const float z = MapDrawWireCoordinate(pos.z, float3::maxzpos);
	Send([&](uint8_t playerNum) { return CBaseNetProtocol::Get().SendMapDrawPoint(playerNum, x, z, text, fromLua); });
}

void CInMapDraw::SendLine(const float3& pos1, const float3& pos2, bool fromLua)
{
	const float x1 = MapDrawWireCoordinate(pos1.x, float3::maxxpos);
	const float z1 = MapDrawWireCoordinate(pos1.z, float3::maxzpos);
	const float x2 = MapDrawWireCoordinate(pos2.x, float3::maxxpos);
	const float z2 = MapDrawWireCoordinate(pos2.z, float3::maxzpos);
	Send(
	    [&](uint8_t playerNum) { return CBaseNetProtocol::Get().SendMapDrawLine(playerNum, x1, z1, x2, z2, fromLua); });
}

void CInMapDraw::SendErase(const float3& pos)
{
	const float x = MapDrawWireCoordinate(pos.x, float3::maxxpos);
	const float z = MapDrawWireCoordinate(pos.z, float3::maxzpos);
	Send([&](uint8_t playerNum) { return CBaseNetProtocol::Get().SendMapErase(playerNum, x, z); });
}

// Fields are read in message order, and each kind is read completely before the store is touched,
// so a message that fails to unpack changes nothing.
int CInMapDraw::GotNetMsg(std::shared_ptr<const netcode::RawPacket> packet)
{
	try {
		netcode::UnpackPacket unpack(std::move(packet), 2);
		uint8_t playerNum = 0, kind = 0;
		unpack >> playerNum;
		// Thrown into the handler below, so a bad player number ends like an unreadable packet: a
		// warning and -1.
		if (!playerHandler.IsValidPlayer(playerNum))
			throw netcode::UnpackPacketException("Invalid player number");
		unpack >> kind;
		const SMapDrawViewer viewer = SMapDrawViewer::Local();
		switch (kind) {
		case MAPDRAW_POINT: {
			uint32_t x = 0, z = 0;
			uint8_t fromLua = 0;
			std::string label;
			unpack >> x >> z >> fromLua >> label;
			// A refused Lua mark is not an error: it is dropped and the sender's number is still
			// returned.
			if ((fromLua == 0 || allowLuaMapDrawing) && inMapDrawerModel != nullptr)
				inMapDrawerModel->AddPoint(float3(float(x), 0.0f, float(z)), label, playerNum, viewer);
			break;
		}
		case MAPDRAW_ERASE: {
			// Erasures carry no Lua flag, so the Lua setting does not affect them.
			uint32_t x = 0, z = 0;
			unpack >> x >> z;
			if (inMapDrawerModel != nullptr)
				inMapDrawerModel->EraseNear(float3(float(x), 0.0f, float(z)), playerNum, false, viewer);
			break;
		}
		case MAPDRAW_LINE: {
			uint32_t x1 = 0, z1 = 0, x2 = 0, z2 = 0;
			uint8_t fromLua = 0;
			unpack >> x1 >> z1 >> x2 >> z2 >> fromLua;
			if ((fromLua == 0 || allowLuaMapDrawing) && inMapDrawerModel != nullptr)
				inMapDrawerModel->AddLine(float3(float(x1), 0.0f, float(z1)), float3(float(x2), 0.0f, float(z2)),
				                          playerNum, viewer);
			break;
		}
		default:
			// A kind a newer peer may send; nothing to apply.
			break;
		}
		return playerNum;
	} catch (const netcode::UnpackPacketException& e) {
		LOG_L(L_WARNING, "[InMapDraw::%s] exception \"%s\" unpacking packet", "GotNetMsg", e.what());
		return -1;
	}
}

// Checked only in Send: it stops the local spectator from sending, not received marks from being
// stored.
void CInMapDraw::SetSpecMapDrawingAllowed(bool allowed)
{
	allowSpecMapDrawing = allowed;
	LOG_L(L_NOTICE, "[%s] spectator map-drawing is %s", "SetSpecMapDrawingAllowed", allowed ? "enabled" : "disabled");
}

// Checked only in GotNetMsg: Lua marks are still sent while this is off, but not stored here.
void CInMapDraw::SetLuaMapDrawingAllowed(bool allowed)
{
	allowLuaMapDrawing = allowed;
	LOG_L(L_NOTICE, "[%s] Lua map-drawing is %s", "SetLuaMapDrawingAllowed", allowed ? "enabled" : "disabled");
}

void CInMapDraw::GetPoints(std::vector<PointMarker>& outPoints, size_t maxCount, const int teams[255]) const
{
	outPoints.clear();
	if (inMapDrawerModel == nullptr)
		return;
	const CInMapDrawModel& model = *inMapDrawerModel;
	// Bounds both the reservation and the result: a maxCount of 1000 with 3 stored points reserves
	// 3.
	const size_t count = std::min<uint64_t>(maxCount, model.numPoints);
	outPoints.reserve(count);
	const int* teamsEnd = WantedTeamsEnd(teams);
	for (int z = 0; z < model.quadsZ; ++z) {
		for (int x = 0; x < model.quadsX; ++x) {
			for (const CInMapDrawModel::MapPoint& p : model.GetDrawQuad(x, z)->points) {
				if (outPoints.size() >= count)
					return;
				// A list that starts with -1 is empty and matches no team.
				if (std::find(teams, teamsEnd, p.teamID) == teamsEnd)
					continue;
				PointMarker& m = outPoints.emplace_back();
				m.pos = p.pos;
				CopyMarkTeamColor(p.teamID, m.color);
				// Points into the store's own string, which works because p is a reference; a
				// copied p would leave the pointer dangling.
				m.label = p.label.c_str();
			}
		}
	}
}

// Works like GetPoints, but the markers hold no pointers, so they stay usable after the store
// changes.
void CInMapDraw::GetLines(std::vector<LineMarker>& outLines, size_t maxCount, const int teams[255]) const
{
	outLines.clear();
	if (inMapDrawerModel == nullptr)
		return;
	const CInMapDrawModel& model = *inMapDrawerModel;
	const size_t count = std::min<uint64_t>(maxCount, model.numLines);
	outLines.reserve(count);
	const int* teamsEnd = WantedTeamsEnd(teams);
	for (int z = 0; z < model.quadsZ; ++z) {
		for (int x = 0; x < model.quadsX; ++x) {
			for (const CInMapDrawModel::MapLine& l : model.GetDrawQuad(x, z)->lines) {
				if (outLines.size() >= count)
					return;
				if (std::find(teams, teamsEnd, l.teamID) == teamsEnd)
					continue;
				LineMarker& m = outLines.emplace_back();
				m.pos = l.pos1;
				m.pos2 = l.pos2;
				CopyMarkTeamColor(l.teamID, m.color);
			}
		}
	}
}
