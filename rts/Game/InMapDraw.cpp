#include "Game/InMapDraw.h"

#include "Game/GameControllerTextInput.h"
#include "Game/Setup/GlobalUnsynced.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/NetProtocol.h"
#include "Net/Transport/NetExceptions.h"
#include "Net/Transport/UnpackPacket.h"
#include "System/Log/ILog.h"

#include <algorithm>

CInMapDraw inMapDrawer;

int CInMapDraw::GotNetMsg(std::shared_ptr<const netcode::RawPacket> packet)
{
	try {
		netcode::UnpackPacket unpack(std::move(packet), 2);
		uint8_t playerNum = 0, kind = 0;
		uint32_t x = 0, z = 0;
		unpack >> playerNum >> kind >> x >> z;
		switch (kind) {
		case MAPDRAW_POINT: {
			uint8_t fromLua = 0;
			std::string label;
			unpack >> fromLua >> label;
			points.push_back({playerNum, float(x), float(z), std::move(label), fromLua != 0});
			break;
		}
		case MAPDRAW_ERASE:
			Erase(float(x), float(z));
			break;
		case MAPDRAW_LINE: {
			uint32_t x2 = 0, z2 = 0;
			uint8_t fromLua = 0;
			unpack >> x2 >> z2 >> fromLua;
			lines.push_back({playerNum, float(x), float(z), float(x2), float(z2), fromLua != 0});
			break;
		}
		default:
			throw netcode::UnpackPacketException("Unknown drawing kind");
		}
		return playerNum;
	} catch (const netcode::UnpackPacketException& e) {
		LOG_L(L_WARNING, "[InMapDraw::%s] exception \"%s\" unpacking packet", "GotNetMsg", e.what());
		return -1;
	}
}

void CInMapDraw::Erase(float x, float z)
{
	const float r2 = EraseRadius * EraseRadius;
	const auto near = [&](float px, float pz) { return (px - x) * (px - x) + (pz - z) * (pz - z) <= r2; };
	std::erase_if(points, [&](const Point& p) { return near(p.x, p.z); });
	std::erase_if(lines, [&](const Line& l) { return near(l.x1, l.z1) || near(l.x2, l.z2); });
}

void CInMapDraw::PromptLabel(const float3& pos)
{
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
	SendPoint(labelPos, label, false);
	drawingActive = false;
	awaitingLabel = false;
}

void CInMapDraw::Send(const std::function<std::shared_ptr<const netcode::RawPacket>(uint8_t playerNum)>& pack)
{
	if (gu == nullptr || clientNet == nullptr)
		return;
	if (gu->spectating && !allowSpecMapDrawing)
		return;
	try {
		clientNet->Send(pack(static_cast<uint8_t>(gu->myPlayerNum)));
	} catch (const netcode::PackPacketException& e) {
		LOG_L(L_WARNING, "[InMapDraw::%s] %s", "Send", e.what());
	}
}

void CInMapDraw::SendPoint(const float3& pos, const std::string& label, bool fromLua)
{
	// The message's length byte holds at most this much text (Lua's labels may be longer).
	constexpr size_t maxLabelBytes = 241;
	const std::string text = label.substr(0, maxLabelBytes);
	Send([&](uint8_t playerNum) {
		return CBaseNetProtocol::Get().SendMapDrawPoint(playerNum, pos.x, pos.z, text, fromLua);
	});
}

void CInMapDraw::SendLine(const float3& pos1, const float3& pos2, bool fromLua)
{
	Send([&](uint8_t playerNum) {
		return CBaseNetProtocol::Get().SendMapDrawLine(playerNum, pos1.x, pos1.z, pos2.x, pos2.z, fromLua);
	});
}

void CInMapDraw::SendErase(const float3& pos)
{
	Send([&](uint8_t playerNum) {
		return CBaseNetProtocol::Get().SendMapErase(playerNum, pos.x, pos.z);
	});
}

void CInMapDraw::SetSpecMapDrawingAllowed(bool allowed)
{
	allowSpecMapDrawing = allowed;
	LOG_L(L_NOTICE, "[%s] spectator map-drawing is %s", "SetSpecMapDrawingAllowed", allowed ? "enabled" : "disabled");
}
