// The selection's drawing: the boxes around the selected units, the builders'
// queued build squares and the selected units' command queues; apart from the
// rest of the selection so that the headless program links no drawing.
#include "Interface/SelectedUnitsHandler.h"

#include "Interface/Groups/GroupHandler.h"
#include "Interface/UI/CommandColors.h"
#include "Interface/UI/GuiHandler.h"
#include "Records/Keys/KeyInput.h"
#include "Interface/WaitCommands.h"
#include "Interface/CommandDrawer.h"
#include "Rendering/Common/ObjectDrawPositions.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/LineDrawer.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Units/ObjectDrawSwitches.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CommandAI/BuilderCAI.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"

#include <cstdint>

namespace {
/// Each channel times 255, truncated, as the colour tables are read everywhere else.
SColor ByteColor(const CCommandColors::Color& c)
{
	// A channel of 0.5 becomes 127, since 127.5 loses its fraction. Channels have to lie within 0
	// to 1, because converting a float outside the byte's range is undefined in C++.
	SColor out;
	out.r = static_cast<std::uint8_t>(c[0] * 255.0f);
	out.g = static_cast<std::uint8_t>(c[1] * 255.0f);
	out.b = static_cast<std::uint8_t>(c[2] * 255.0f);
	out.a = static_cast<std::uint8_t>(c[3] * 255.0f);
	return out;
}

// Prefers the position held in the command drawer's table of draw positions, and falls back to the
// unit's own position when there is no table or the unit has no entry in it.
float3 DrawPos(const CUnit* unit)
{
	if (const CObjectDrawPositions* positions = CommandDrawer::GetInstance()->drawPositions; positions != nullptr)
		if (const SDrawPosition* at = positions->Find(unit); at != nullptr)
			return at->pos;
	return unit->pos;
}

/// Whether the command menu's armed command builds something.
bool BuildCommandArmed()
{
	if (guihandler == nullptr)
		return false;
	const int index = guihandler->inCommand;
	// The range check comes first, so an index of -1 or one beyond a shortened command list never
	// reaches the element access. Build commands are told from the others by their negative id
	// alone.
	return index >= 0 && static_cast<std::size_t>(index) < guihandler->commands.size() &&
	       guihandler->commands[static_cast<std::size_t>(index)].id < 0;
}
} // namespace

void CSelectedUnitsHandler::AddBoxQuad(std::vector<VA_TYPE_C>& out, const float3& pos, float hx, float hz,
                                       const SColor& color)
{
	// The corners run around the rectangle, so neighbours in the array share an edge. All four
	// take the height of pos, which keeps the outline flat even on a slope.
	const float3 corners[4] = {{pos.x + hx, pos.y, pos.z + hz},
	                           {pos.x - hx, pos.y, pos.z + hz},
	                           {pos.x - hx, pos.y, pos.z - hz},
	                           {pos.x + hx, pos.y, pos.z - hz}};
	for (int k = 0; k < 4; ++k) {
		out.push_back({corners[k], color});
		// The modulo closes the outline: for k = 3 the line runs from the last corner back to
		// corner 0. Each quad thus adds eight vertices, as GL_LINES expects two per line.
		out.push_back({corners[(k + 1) % 4], color});
	}
}

std::vector<int> CSelectedUnitsHandler::DrawnUnitIDs() const
{
	// The team index is tested for being negative before the cast, which would turn -1 into a huge
	// number. With no such team or group the selection itself is used.
	if (selectedGroup != -1 && gu->myTeam >= 0 && static_cast<std::size_t>(gu->myTeam) < uiGroupHandlers.size()) {
		if (const CGroup* g = uiGroupHandlers[static_cast<std::size_t>(gu->myTeam)].Group(selectedGroup); g != nullptr)
			return {g->units.begin(), g->units.end()};
	}
	return {selectedUnits.begin(), selectedUnits.end()};
}

std::vector<VA_TYPE_C> CSelectedUnitsHandler::UnitBoxVertices(bool debugFootprints) const
{
	std::vector<VA_TYPE_C> out;
	const SColor color = ByteColor(cmdColors.unitBox);
	// A box colour whose alpha truncates to 0 switches the unit boxes off, debug footprints
	// included.
	if (color.a == 0 || unitHandler == nullptr)
		return out;
	// The move footprint gets the opposite colour at the same alpha: a box of (0, 255, 0) gives a
	// footprint of (255, 0, 255).
	SColor inverted = color;
	inverted.r = static_cast<std::uint8_t>(255 - color.r);
	inverted.g = static_cast<std::uint8_t>(255 - color.g);
	inverted.b = static_cast<std::uint8_t>(255 - color.b);
	for (const int id : DrawnUnitIDs()) {
		const CUnit* unit = unitHandler->GetUnit(id);
		// The ids may come from the selected group, which can hold members that are not selected,
		// so membership in the selection is tested again here.
		if (unit == nullptr || !IsUnitSelected(id) || UnitDrawnAsIcon(id))
			continue;
		const float3 pos = DrawPos(unit);
		// AddBoxQuad takes half extents, so each step of xsize adds 8 to the full width: an xsize
		// of 4 reaches 16 to either side and makes a box 32 wide.
		AddBoxQuad(out, pos, 4.0f * unit->xsize, 4.0f * unit->zsize, color);
		const MoveDef* md = unit->moveDef;
		// With equal sizes the second outline would cover the first exactly and hide the selection
		// colour, so it is drawn only when they differ.
		if (debugFootprints && md != nullptr && (md->xsize != unit->xsize || md->zsize != unit->zsize))
			AddBoxQuad(out, pos, 4.0f * md->xsize, 4.0f * md->zsize, inverted);
	}
	return out;
}

void CSelectedUnitsHandler::DrawBuildBoxes() const
{
	const SColor own = ByteColor(cmdColors.buildBox);
	if (!(cmdColors.buildBox[3] > 0.0f) || selectedUnits.empty() || unitHandler == nullptr)
		return;
	const bool shiftHeld = KeyInput::GetKeyModState(KeyInput::ShiftMask);
	// SHIFT counts only if the colour settings enable it, while an armed build command shows the
	// squares with or without the key.
	if (!((cmdColors.buildBoxesOnShift && shiftHeld) || BuildCommandArmed()))
		return;
	const SColor ally = ByteColor(cmdColors.allyBuildBox);
	const bool myAllyTeamValid = teamHandler.ValidAllyTeam(gu->myAllyTeam);
	const CommandDrawer* drawer = CommandDrawer::GetInstance();
	const SColor* current = nullptr;
	// The selection only decides whether squares are shown at all. This loop goes over every
	// builder the unit handler lists, selected or not, and sorts them by team.
	for (const auto& [unitID, cai] : unitHandler->GetBuilderCAIs()) {
		const CUnit* owner = cai->owner;
		const SColor* wanted = nullptr;
		// The own team is tested before the alliance, so the player's own builders keep their own
		// colour instead of the allies' one.
		if (owner->team == gu->myTeam)
			wanted = &own;
		else if (myAllyTeamValid && teamHandler.ValidAllyTeam(owner->allyteam) &&
		         teamHandler.IsAlly(owner->allyteam, gu->myAllyTeam))
			wanted = &ally;
		else
			continue;
		// Comparing pointers is enough, as wanted points to one of two locals. The colour is set
		// for the first builder drawn, then only when ownership switches between own and allied.
		if (wanted != current) {
			glColor4ub(wanted->r, wanted->g, wanted->b, wanted->a);
			current = wanted;
		}
		drawer->DrawQuedBuildingSquares(cai);
	}
}

void CSelectedUnitsHandler::Draw()
{
	// Depth testing and depth writes are off while the lines are drawn, so terrain and models do
	// not hide the boxes and the boxes leave no trace in the depth buffer.
	glDisable(GL_TEXTURE_2D);
	glDepthMask(GL_FALSE);
	glDisable(GL_DEPTH_TEST);
	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	glLineWidth(cmdColors.unitBoxLineWidth);

	const std::vector<VA_TYPE_C> boxes = UnitBoxVertices(globalRendering != nullptr && globalRendering->drawDebug);
	if (!boxes.empty()) {
		auto& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_C>();
		rb.AddVertices(boxes.data(), boxes.size());
		Shader::IProgramObject* shader = RenderBufferShader<VA_TYPE_C>::GetShader();
		shader->Enable();
		rb.DrawArrays(GL_LINES);
		shader->Disable();
	}
	// Follows the shader's Disable because the build squares take their colour from glColor4ub.
	// They share the blending and line width set above.
	DrawBuildBoxes();

	// Puts back fixed values, not the ones found on entry, so the code that runs next gets depth
	// test, depth writes and texturing on whatever the state was before.
	glLineWidth(1.0f);
	glDisable(GL_BLEND);
	glEnable(GL_DEPTH_TEST);
	glDepthMask(GL_TRUE);
	glEnable(GL_TEXTURE_2D);
}

void CSelectedUnitsHandler::DrawCommands()
{
	glDisable(GL_TEXTURE_2D);
	glDisable(GL_DEPTH_TEST);
	// Segment style, stipple, blending and line width are set once before the loop and apply to
	// every queue drawn in it.
	lineDrawer.SetSegmentStyle(cmdColors.UseSeparateSegments(), cmdColors.UseFixedStartColour(),
	                           cmdColors.restart.data(), cmdColors.StartAlphaScale());
	lineDrawer.SetupLineStipple(cmdColors.StipplePattern(), cmdColors.StippleFactor());
	glEnable(GL_BLEND);
	glBlendFunc(cmdColors.QueueBlendSrc(), cmdColors.QueueBlendDst());
	glLineWidth(cmdColors.QueueLineWidth());
	const CommandDrawer* drawer = CommandDrawer::GetInstance();
	for (const int id : DrawnUnitIDs()) {
		const CUnit* unit = unitHandler->GetUnit(id);
		// An id can outlive its unit in the list, so a missing unit is skipped, as is one without
		// a command AI.
		if (unit != nullptr && unit->commandAI != nullptr)
			drawer->Draw(unit->commandAI, -1);
	}
	glLineWidth(1.0f);
	glEnable(GL_DEPTH_TEST);
	// Has to follow the loop: the queues drawn there place the icons that the waits rely on.
	waitCommandsAI.DrawCommands();
}
