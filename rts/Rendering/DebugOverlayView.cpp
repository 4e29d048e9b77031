/*
 * Sets up, and later undoes, fixed-function matrices under which vertices given in height-map
 * squares land on the minimap's unit square. Each push needs one matching pop.
 */
#include "Rendering/DebugOverlayView.h"

#include "Map/ReadMap.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"

namespace DebugOverlay {
void PushMinimapSquareSpace(const SOverlayView& view)
{
	glMatrixMode(GL_PROJECTION);
	glPushMatrix();
	glLoadIdentity();
	// With clip control depth runs 0..1: squeeze glOrtho's -1..1 into it.
	if (globalRendering != nullptr && globalRendering->supportClipSpaceControl) {
		// Depth -1 becomes 0 and depth 1 stays 1.
		glTranslatef(0.0f, 0.0f, 0.5f);
		glScalef(1.0f, 1.0f, 0.5f);
	}
	glOrtho(0.0, 1.0, 0.0, 1.0, 0.0, -1.0);
	if (view.applyMinimapConstraints)
		view.applyMinimapConstraints();
	glMatrixMode(GL_MODELVIEW);
	glPushMatrix();
	glLoadIdentity();
	// Together with the negative scale this flips z: square row 0 lands at 1, row mapy at 0.
	glTranslatef(0.0f, 1.0f, 0.0f);
	glScalef(1.0f / float(mapDims.mapx), -1.0f / float(mapDims.mapy), 1.0f);
	glDisable(GL_TEXTURE_2D);
}

void PopMinimapSquareSpace()
{
	glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
	glEnable(GL_TEXTURE_2D);
	glMatrixMode(GL_PROJECTION);
	glPopMatrix();
	glMatrixMode(GL_MODELVIEW);
	glPopMatrix();
}
} // namespace DebugOverlay
