// The drawings players put on the map (labelled points, lines and erasures),
// as the map-drawing messages of the game link deliver them. Until the map
// drawing draws them, this keeps what arrived, in arrival order, and applies
// erasures to it. One instance, `inMapDrawer`. Main thread. Unsynced.
#pragma once

#include "Net/Transport/RawPacket.h"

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

	/// Whether spectators may draw; logs the change.
	void SetSpecMapDrawingAllowed(bool allowed);
	bool GetSpecMapDrawingAllowed() const { return allowSpecMapDrawing; }

	std::vector<Point> points;
	std::vector<Line> lines;

private:
	bool allowSpecMapDrawing = true;

	void Erase(float x, float z);
};

extern CInMapDraw inMapDrawer;
