// The command lines of one frame: producers (the queue drawers, the waits,
// skirmish AIs, overlays) move a pen that adds coloured vertices to solid or
// stippled strips, and DrawAll draws every strip in one batch and empties the
// lists. Colours are copied when a vertex is added, so callers may free theirs
// afterwards. The collecting half needs no GL; DrawAll and SetupLineStipple do
// (LineDrawerGL.cpp). One instance, `lineDrawer`. Main thread only. Unsynced.
#pragma once

#include "System/float3.h"

#include <array>
#include <cstdint>
#include <vector>

class CLineDrawer {
public:
	using Colour = std::array<float, 4>;

	struct LinePair {
		/// GL_LINE_STRIP (3) or GL_LINES (1).
		int primitive = 3;
		/// x, y, z per vertex.
		std::vector<float> vertices;
		/// red, green, blue, alpha per vertex.
		std::vector<float> colours;
	};

	static constexpr int LINE_STRIP = 3;
	static constexpr int LINES = 1;
	/// Sixteen pattern bits at twenty bits per unit of phase.
	static constexpr float StipplePeriod = 16.0f / 20.0f;

	CLineDrawer();

	/// The pen at pos in colour, then a new strip.
	void StartPath(const float3& pos, const float* colour);
	void FinishPath() const {}
	/// One segment from the pen to endPos; opens a strip first when the list the
	/// stipple state selects has none.
	void DrawLine(const float3& endPos, const float* colour);
	/// The command's icon at endPos (while icons are collected), then DrawLine.
	void DrawLineAndIcon(int cmdID, const float3& endPos, const float* colour);
	void DrawIconAtLastPos(int cmdID);
	/// Moves the pen without drawing.
	void Break(const float3& endPos, const float* colour);
	/// A new strip at the pen.
	void Restart();
	void RestartSameColor() { Restart(); }
	void SetColourAndRestart(const float* colour);
	void SetSegmentStyle(bool separate, bool fixedStart, const float* startCol, float startAlpha);
	const float3& GetLastPos() const { return lastPos; }

	/// Advances the stipple phase by a frame of lastFrameTimeMs at the given speed.
	void UpdateLineStipple(float lastFrameTimeMs, float stippleSpeed);
	/// Stipples the strips started from now on unless the pattern's low 16 bits are
	/// all clear or all set; then sets glLineStipple(factor, the rotated pattern).
	void SetupLineStipple(uint32_t stipplePattern, int stippleFactor);
	/// The low 16 bits of pattern rotated for the phase.
	static uint16_t RotatedStipplePattern(uint32_t pattern, float phase);
	/// Draws every strip, solid before stippled, and empties both lists; no GL call
	/// when nothing was collected.
	void DrawAll();
	/// Drops every strip without drawing it (a program that draws no world).
	void Clear()
	{
		solidStrips.clear();
		stippledStrips.clear();
	}

	/// Where the icons go; the interface installs it. Null: icons are dropped.
	void (*addIcon)(int cmdID, const float3& pos) = nullptr;

	bool stippleActive = false;
	bool separateSegments = false;
	bool fixedStartColour = false;
	float startAlphaScale = 0.0f;
	Colour startColour = {0.0f, 0.0f, 0.0f, 0.0f};
	float3 lastPos;
	Colour lastColour = {0.0f, 0.0f, 0.0f, 0.0f};
	float stipplePhase = 0.0f;
	std::vector<LinePair> solidStrips;
	std::vector<LinePair> stippledStrips;

private:
	std::vector<LinePair>& ActiveStrips() { return stippleActive ? stippledStrips : solidStrips; }
	static void AddVertex(LinePair& strip, const float3& pos, const float* colour);
};

extern CLineDrawer lineDrawer;
