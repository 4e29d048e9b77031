// The drawings players put on the map (labelled points, lines and erasures),
// as the map-drawing messages of the game link deliver them. Until the map
// drawing draws them, this keeps what arrived, in arrival order, and applies
// erasures to it. It sends the local player's drawings, a labelled point
// after its label was typed into the input line; nothing is shown before the
// message comes back. One instance, `inMapDrawer`. Main thread. Unsynced.
#pragma once

#include "Net/Transport/RawPacket.h"
#include "System/float3.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CInMapDraw {
public:
	struct Point {
		int playerNum;
		float x, z;
		std::string label;
		bool fromLua;
	};
	struct Line {
		int playerNum;
		float x1, z1, x2, z2;
		bool fromLua;
	};

	/// World units around an erasure's centre within which drawings go.
	static constexpr float EraseRadius = 100.0f;

	/// Applies a map-drawing message and returns the player number it carries; -1 (with
	/// the warning "[InMapDraw::GotNetMsg] exception ... unpacking packet") when it cannot
	/// be read.
	int GotNetMsg(std::shared_ptr<const netcode::RawPacket> packet);

	void Clear()
	{
		points.clear();
		lines.clear();
	}

	/// Opens the input line for the label of a point at pos; the key that opened it is not typed.
	void PromptLabel(const float3& pos);
	bool IsWantLabel() const { return awaitingLabel; }
	void ClearWantLabel() { awaitingLabel = false; }
	/// Sends the waiting point with its label and ends the wait.
	void SendWaitingInput(const std::string& label);
	/// Each sends one map-drawing message; a spectator sends none unless spectators may draw.
	void SendPoint(const float3& pos, const std::string& label, bool fromLua);
	void SendLine(const float3& pos1, const float3& pos2, bool fromLua);
	void SendErase(const float3& pos);

	/// Whether spectators may draw; logs the change.
	void SetSpecMapDrawingAllowed(bool allowed);
	bool GetSpecMapDrawingAllowed() const { return allowSpecMapDrawing; }

	std::vector<Point> points;
	std::vector<Line> lines;
	/// The player draws lines with the mouse.
	bool drawingActive = false;

private:
	bool allowSpecMapDrawing = true;
	bool awaitingLabel = false;
	float3 labelPos;

	void Send(const std::function<std::shared_ptr<const netcode::RawPacket>(uint8_t playerNum)>& pack);

	void Erase(float x, float z);
};

extern CInMapDraw inMapDrawer;
