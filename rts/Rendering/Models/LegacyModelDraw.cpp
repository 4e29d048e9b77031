/*
 * Forwards the legacy draw calls to the hooks in legacyModelDraw, each tested on its own for null
 * before the call.
 */
#include "Rendering/Models/LegacyModelDraw.h"

LegacyModelDraw legacyModelDraw;

void S3DModelHelpers::BindLegacyAttrVBOs()
{
	if (legacyModelDraw.bindLegacyAttribs != nullptr)
		legacyModelDraw.bindLegacyAttribs();
}

void S3DModelHelpers::UnbindLegacyAttrVBOs()
{
	if (legacyModelDraw.unbindLegacyAttribs != nullptr)
		legacyModelDraw.unbindLegacyAttribs();
}

void LegacyGL::PushMultMatrix(const CMatrix44f& m)
{
	// Needs to be installed together with popMatrix: with only one of the two, callers that pair
	// their pushes and pops would unbalance the GL matrix stack.
	if (legacyModelDraw.pushMultMatrix != nullptr)
		legacyModelDraw.pushMultMatrix(m);
}

void LegacyGL::PopMatrix()
{
	if (legacyModelDraw.popMatrix != nullptr)
		legacyModelDraw.popMatrix();
}

void LegacyGL::DrawElements(unsigned primType, unsigned first, unsigned count)
{
	if (legacyModelDraw.drawElements != nullptr)
		legacyModelDraw.drawElements(primType, first, count);
}

void LegacyGL::CallList(unsigned list)
{
	if (legacyModelDraw.callList != nullptr)
		legacyModelDraw.callList(list);
}
