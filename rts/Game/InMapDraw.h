// The local side of drawing on the map: mouse gestures over the map or the
// minimap become map-draw messages (points, lines, erasures), a double press
// opens the label prompt, and the messages that come back from the server are
// unpacked into the marker store; nothing is stored before its message comes
// back. It also hands marks to skirmish AIs. One instance, `inMapDrawer`,
// created after the store and deleted after it. Main thread only. Unsynced.
#pragma once

#include "LuaHosting/EventClient.h"
#include "Net/Transport/RawPacket.h"
#include "System/float3.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/// A map point as skirmish AIs read it.
struct PointMarker {
	float3 pos;
	unsigned char color[4] = {255, 255, 255, 255};
	/// Valid until the marker store next changes.
	const char* label = nullptr;
};

/// A map line as skirmish AIs read it.
struct LineMarker {
	float3 pos;
	float3 pos2;
	unsigned char color[4] = {255, 255, 255, 255};
};

/// Announces each new point the local player may see: a log line, a sound and a
/// minimap ping. Never takes a point over.
class CNotificationPeeper : public CEventClient {
public:
	/// Where the ping goes; the minimap installs it.
	using PingSink = std::function<void(const float3& pos, const float3& color, float alpha)>;

	explicit CNotificationPeeper(const PingSink* ping);
	~CNotificationPeeper() override;
	bool WantsEvent(const std::string& eventName) override { return eventName == "MapDrawCmd"; }
	bool MapDrawCmd(int playerID, int kind, const float3* pos0, const float3* pos1, const std::string* label) override;

	int pointSoundID = 0;

private:
	const PingSink* ping;
};

class CInMapDraw {
public:
	/// What the mouse handler and the minimap tell this class; each may be empty.
	struct SHooks {
		/// The map position under screen (x, y) when the cursor is over the minimap.
		std::function<std::optional<float3>(int x, int y)> miniMapPos;
		/// The ground under screen (x, y); x < 0 when the cursor ray hits no ground.
		std::function<float3(int x, int y)> groundPos;
		/// Whether the mouse button (1 left, 2 middle, 3 right) is held.
		std::function<bool(int button)> buttonHeld;
		CNotificationPeeper::PingSink miniMapPing;
	};

	CInMapDraw();
	~CInMapDraw();
	CInMapDraw(const CInMapDraw&) = delete;
	CInMapDraw& operator=(const CInMapDraw&) = delete;

	void MousePress(int x, int y, int button);
	void MouseMove(int x, int y, int dx, int dy, int button);
	void MouseRelease(int x, int y, int button) { (void)x, (void)y, (void)button; }

	/// Opens the input line for the label of a point at pos; the key that opened it is not typed.
	void PromptLabel(const float3& pos);
	bool IsWantLabel() const { return awaitingLabel; }
	void ClearWantLabel() { awaitingLabel = false; }
	/// Sends the waiting point with its label and ends the wait.
	void SendWaitingInput(const std::string& label);
	/// Each sends one map-drawing message unless the local player is a spectator and
	/// spectators may not draw. Labels are cut to what the message holds; positions
	/// that are not finite or off the map are brought onto it. Never throw.
	void SendPoint(const float3& pos, const std::string& label, bool fromLua);
	void SendLine(const float3& pos1, const float3& pos2, bool fromLua);
	void SendErase(const float3& pos);

	/// Applies a map-drawing message to the store; the sender's player number, or -1
	/// (with a warning) when it cannot be read.
	int GotNetMsg(std::shared_ptr<const netcode::RawPacket> packet);

	void SetSpecMapDrawingAllowed(bool allowed);
	void SetLuaMapDrawingAllowed(bool allowed);
	bool GetSpecMapDrawingAllowed() const { return allowSpecMapDrawing; }
	bool GetLuaMapDrawingAllowed() const { return allowLuaMapDrawing; }

	/// The first points (lines) in quad order whose team is listed in `teams`, a list of
	/// 255 team numbers ended early by -1; at most maxCount.
	void GetPoints(std::vector<PointMarker>& outPoints, size_t maxCount, const int teams[255]) const;
	void GetLines(std::vector<LineMarker>& outLines, size_t maxCount, const int teams[255]) const;

	/// The longest label a point message carries.
	static constexpr size_t MaxLabelBytes = 241;

	float lastLeftPressTime = 0.0f;
	float lastStrokeTime = 0.0f;
	float3 lastStrokePos = {1.0f, 1.0f, 1.0f};
	float3 labelPos;
	bool drawingActive = false;
	bool awaitingLabel = false;
	bool allowSpecMapDrawing = true;
	bool allowLuaMapDrawing = true;
	SHooks hooks;

private:
	std::optional<float3> CursorPos(int x, int y, bool allowMiniMap) const;
	void Send(const std::function<std::shared_ptr<const netcode::RawPacket>(uint8_t playerNum)>& pack);

	std::unique_ptr<CNotificationPeeper> notificationPeeper;
};

/// Cuts text to at most maxBytes without splitting a UTF-8 sequence.
std::string CutUtf8(const std::string& text, size_t maxBytes);

extern CInMapDraw* inMapDrawer;
