// The GL half of the command line drawer: the stipple pattern and the batch.
#include "Rendering/GL/myGL.h"
#include "Rendering/LineDrawer.h"

namespace {
// Each colour is four floats, so n / 4 is the vertex count: 12 floats draw 3 vertices. The vertex
// array must hold as many positions, three floats each.
void DrawLineStrips(const std::vector<CLineDrawer::LinePair>& strips)
{
	for (const CLineDrawer::LinePair& strip : strips) {
		const size_t n = strip.colours.size();
		if (n == 0)
			continue;
		glColorPointer(4, GL_FLOAT, 0, strip.colours.data());
		glVertexPointer(3, GL_FLOAT, 0, strip.vertices.data());
		glDrawArrays(static_cast<GLenum>(strip.primitive), 0, static_cast<GLsizei>(n / 4));
	}
}
} // namespace

// Only the low 16 bits count. A pattern of 0 or 0xFFFF leaves stippling inactive and the GL
// pattern untouched; 0x1FFFF masks to 0xFFFF, for example.
void CLineDrawer::SetupLineStipple(uint32_t stipplePattern, int stippleFactor)
{
	const uint32_t pattern = stipplePattern & 0xFFFFu;
	stippleActive = (pattern != 0 && pattern != 0xFFFFu);
	if (!stippleActive)
		return;
	glLineStipple(stippleFactor, RotatedStipplePattern(pattern, stipplePhase));
}

void CLineDrawer::DrawAll()
{
	if (solidStrips.empty() && stippledStrips.empty())
		return;
	glEnableClientState(GL_VERTEX_ARRAY);
	glEnableClientState(GL_COLOR_ARRAY);
	// The pushed enable bits do not cover client arrays, so those are switched off by hand below.
	glPushAttrib(GL_ENABLE_BIT);
	glDisable(GL_TEXTURE_2D);
	glDisable(GL_DEPTH_TEST);
	glDisable(GL_LINE_STIPPLE);

	DrawLineStrips(solidStrips);
	if (!stippledStrips.empty()) {
		glEnable(GL_LINE_STIPPLE);
		DrawLineStrips(stippledStrips);
		glDisable(GL_LINE_STIPPLE);
	}

	glDisableClientState(GL_COLOR_ARRAY);
	glDisableClientState(GL_VERTEX_ARRAY);
	glPopAttrib();
	solidStrips.clear();
	stippledStrips.clear();
}
