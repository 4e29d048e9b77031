#include "Rendering/LineDrawer.h"

#include <cmath>

CLineDrawer lineDrawer;

namespace {
CLineDrawer::Colour CopyColour(const float* colour)
{
	return {colour[0], colour[1], colour[2], colour[3]};
}
} // namespace

CLineDrawer::CLineDrawer()
{
	solidStrips.reserve(32);
	stippledStrips.reserve(32);
}

void CLineDrawer::AddVertex(LinePair& strip, const float3& pos, const float* colour)
{
	strip.vertices.insert(strip.vertices.end(), {pos.x, pos.y, pos.z});
	strip.colours.insert(strip.colours.end(), colour, colour + 4);
}

void CLineDrawer::StartPath(const float3& pos, const float* colour)
{
	lastPos = pos;
	lastColour = CopyColour(colour);
	Restart();
}

void CLineDrawer::Restart()
{
	LinePair& strip = ActiveStrips().emplace_back();
	if (separateSegments) {
		strip.primitive = LINES;
		return;
	}
	strip.primitive = LINE_STRIP;
	AddVertex(strip, lastPos, lastColour.data());
}

void CLineDrawer::DrawLine(const float3& endPos, const float* colour)
{
	// A producer that changed the stipple state mid-path, or drew after DrawAll
	// without a new path, would otherwise write into a strip that is not there.
	if (ActiveStrips().empty())
		Restart();
	LinePair& strip = ActiveStrips().back();
	if (separateSegments) {
		if (fixedStartColour) {
			AddVertex(strip, lastPos, startColour.data());
		} else {
			const float faded[4] = {colour[0], colour[1], colour[2], colour[3] * startAlphaScale};
			AddVertex(strip, lastPos, faded);
		}
	}
	AddVertex(strip, endPos, colour);
	lastPos = endPos;
	lastColour = CopyColour(colour);
}

void CLineDrawer::DrawLineAndIcon(int cmdID, const float3& endPos, const float* colour)
{
	if (addIcon != nullptr)
		addIcon(cmdID, endPos);
	DrawLine(endPos, colour);
}

void CLineDrawer::DrawIconAtLastPos(int cmdID)
{
	if (addIcon != nullptr)
		addIcon(cmdID, lastPos);
}

void CLineDrawer::Break(const float3& endPos, const float* colour)
{
	lastPos = endPos;
	lastColour = CopyColour(colour);
}

void CLineDrawer::SetColourAndRestart(const float* colour)
{
	lastColour = CopyColour(colour);
	Restart();
}

void CLineDrawer::SetSegmentStyle(bool separate, bool fixedStart, const float* startCol, float startAlpha)
{
	separateSegments = separate;
	fixedStartColour = fixedStart;
	startColour = (startCol != nullptr) ? CopyColour(startCol) : Colour{0.0f, 0.0f, 0.0f, 0.0f};
	startAlphaScale = startAlpha;
}

void CLineDrawer::UpdateLineStipple(float lastFrameTimeMs, float stippleSpeed)
{
	stipplePhase = std::fmod(stipplePhase + lastFrameTimeMs * 0.001f * stippleSpeed, StipplePeriod);
	// A broken frame time would leave the pattern's step undefined from then on.
	if (!std::isfinite(stipplePhase))
		stipplePhase = 0.0f;
}

uint16_t CLineDrawer::RotatedStipplePattern(uint32_t pattern, float phase)
{
	const uint32_t low = pattern & 0xFFFFu;
	const int step = static_cast<int>(phase * 20.0f);
	const int shift = 15 - (step % 16);
	// The doubled pattern turns the right shift into a rotation; a negative phase
	// (a negative speed) gives shifts up to 30, still within the 32 bits.
	return static_cast<uint16_t>(((low * 65537u) >> shift) & 0xFFFFu);
}
