// The selected units' command queues, drawn through the command drawer; apart
// from the rest of the selection so that the headless program links no drawing.
#include "Game/SelectedUnitsHandler.h"

#include "Game/UI/CommandColors.h"
#include "Rendering/CommandDrawer.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/LineDrawer.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/CommandAI/WaitCommandsAI.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"

void CSelectedUnitsHandler::DrawCommands()
{
	glDisable(GL_TEXTURE_2D);
	glDisable(GL_DEPTH_TEST);
	lineDrawer.SetSegmentStyle(cmdColors.UseSeparateSegments(), cmdColors.UseFixedStartColour(),
	                           cmdColors.restart.data(), cmdColors.StartAlphaScale());
	lineDrawer.SetupLineStipple(cmdColors.StipplePattern(), cmdColors.StippleFactor());
	glEnable(GL_BLEND);
	glBlendFunc(cmdColors.QueueBlendSrc(), cmdColors.QueueBlendDst());
	glLineWidth(cmdColors.QueueLineWidth());
	const CommandDrawer* drawer = CommandDrawer::GetInstance();
	for (const int id : selectedUnits) {
		const CUnit* unit = unitHandler->GetUnit(id);
		if (unit != nullptr && unit->commandAI != nullptr)
			drawer->Draw(unit->commandAI, -1);
	}
	glLineWidth(1.0f);
	glEnable(GL_DEPTH_TEST);
	waitCommandsAI.DrawCommands();
}
