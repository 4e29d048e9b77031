// The legacy path's icon drawings: camera-facing squares in the world at the
// units drawn as icons, squares on screen over every unit with an icon (icons
// as interface markers), and squares on the minimap, each appended to one
// shared render buffer and drawn in one submission with the "[Icons]" programs.
#include "Rendering/Units/UnitDrawer.h"

#include "Map/ReadMap.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/IconHandler.h"
#include "Rendering/Map/ViewGround.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "Rendering/Units/UnitIconGeometry.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {
// Turns the icon indices stored in the units into textured squares. A walk skips units without a
// usable icon, picks a position and colour, appends two triangles per icon to a shared buffer, and
// submits only if the buffer has grown. The viewer, camera and records come from the drawer data,
// which is dereferenced without a test and so must exist before anything here runs. The screen and
// minimap walks go on to the ghosts of dead buildings kept for the viewer's ally team. A program
// that could not be made is null, and the walks test for that before they append.
const CUnitDrawerData& IconData()
{
	return *CUnitDrawer::GetDrawerData();
}

SColor White()
{
	SColor c;
	// With the four bytes equal, the byte order of the packed value does not matter.
	c.i = 0xFFFFFFFFu;
	return c;
}

SColor TeamColor(int team)
{
	// A team number the handler does not know is drawn white, as there is no colour to read.
	if (!teamHandler.ValidTeam(team))
		return White();
	const std::uint8_t* rgba = teamHandler.Team(team)->color;
	SColor c;
	c.r = rgba[0];
	c.g = rgba[1];
	c.b = rgba[2];
	c.a = rgba[3];
	return c;
}

std::uint8_t LosFor(const CUnit* unit, const SViewer& viewer)
{
	// A viewer outside the table, such as one with a negative ally team, has no knowledge of the
	// unit.
	if (viewer.allyTeam < 0 || static_cast<std::size_t>(viewer.allyTeam) >= unit->losStatus.size())
		return 0;
	return unit->losStatus[static_cast<std::size_t>(viewer.allyTeam)];
}

bool IsValidIcon(std::uint64_t icon)
{
	// Also turns away the all-ones value that marks a unit without an icon. The drawing methods
	// look an icon up without a check, so this test has to come before them.
	return icon < icon::iconHandler.GetNumIcons();
}

float3 IconPos(const CUnit* unit, const SViewer& viewer)
{
	const float3 mid = IconData().GetRecord(unit).drawMidPos;
	// Without full view the unit's error vector for the viewer's ally team is added, so that an
	// icon does not betray the exact place.
	return viewer.fullView ? mid : mid + unit->GetErrorVector(viewer.allyTeam);
}

/// The icon walks visit every unit, all over memory: the fields they test of the unit far
/// ahead are asked for, and the record of a nearer one, whose id has come.
void PrefetchIconUnit(const std::vector<const CUnit*>& all, std::size_t i)
{
	// At step 0 the fields of unit 32 are asked for; at step 16 the same unit is 16 ahead, and its
	// id can be read to find its record. These are hints and do not change what is drawn.
	constexpr std::size_t Far = 32;
	constexpr std::size_t Near = 16;
	if (i + Far < all.size()) {
		const CUnit* u = all[i + Far];
		__builtin_prefetch(&u->id);
		__builtin_prefetch(&u->physicalState);
		__builtin_prefetch(&u->noMinimap);
		__builtin_prefetch(&u->losStatus);
		__builtin_prefetch(&u->currentIconIndex);
	}
	if (i + Near < all.size())
		IconData().PrefetchRecord(all[i + Near]->id);
}

/// A colour known only from an earlier sighting is dimmed; none when dimming hides it.
std::optional<SColor> Remembered(const CUnit* unit, const SViewer& viewer, SColor color, float k)
{
	// A selected unit, full view and a present radar contact keep the colour as it is.
	if (unit->isSelected || viewer.fullView || (LosFor(unit, viewer) & CUnit::LOS_INRADAR) != 0)
		return color;
	// No colour tells the caller to leave the unit out altogether, instead of drawing it black.
	if (k <= 0.0f)
		return std::nullopt;
	return DimIconColor(color, k);
}

/// The atlases on units 0 and 1 (when there is a second), unit 0 active; the return says
/// whether unit 1 must be unbound.
bool BindAtlases()
{
	// An id of 0 means there is no second atlas; texture unit 1 is then left untouched, here and
	// when unbinding.
	const std::uint32_t second = icon::iconHandler.GetIconAtlasTextureID(1);
	if (second != 0) {
		glActiveTexture(GL_TEXTURE1);
		glBindTexture(GL_TEXTURE_2D, second);
	}
	glActiveTexture(GL_TEXTURE0);
	glBindTexture(GL_TEXTURE_2D, icon::iconHandler.GetIconAtlasTextureID(0));
	return second != 0;
}

void UnbindAtlases(bool second)
{
	if (second) {
		glActiveTexture(GL_TEXTURE1);
		glBindTexture(GL_TEXTURE_2D, 0);
	}
	// Unit 0 comes last so that it is the active one afterwards, whether or not there was a second
	// atlas.
	glActiveTexture(GL_TEXTURE0);
	glBindTexture(GL_TEXTURE_2D, 0);
}

template <typename V>
void SubmitIcons(TypedRenderBuffer<V>& rb, Shader::IProgramObject* shader, float threshold, float weightAbove)
{
	// The submission takes the whole shared buffer, not just what the last walk appended.
	const bool second = BindAtlases();
	shader->Enable();
	shader->SetUniform("alphaCtrl", threshold, weightAbove, 0.0f, 0.0f);
	rb.Submit(GL_TRIANGLES);
	// Uniform values stay with a program after it is disabled, so the cutoff is taken out while
	// the program is still enabled.
	shader->SetUniform("alphaCtrl", 0.0f, 0.0f, 0.0f, 1.0f);
	shader->Disable();
	UnbindAtlases(second);
}

Shader::IProgramObject* MakeIconProgram(const char* name, const char* vertFile,
                                        const std::array<AttributeDef, 3>& attributes)
{
	CShaderHandler* sh = CShaderHandler::GetInstance();
	Shader::IProgramObject* po = sh->CreateProgramObject("[Icons]", name);
	po->AttachShaderObject(CShaderHandler::CreateShaderObject(vertFile, "", GL_VERTEX_SHADER));
	po->AttachShaderObject(CShaderHandler::CreateShaderObject("GLSL/IconsFS.glsl", "", GL_FRAGMENT_SHADER));
	// Locations follow the order of the vertex type's attribute list. They take effect at linking,
	// so they have to be bound before it.
	for (std::size_t i = 0; i < attributes.size(); ++i)
		po->BindAttribLocation(attributes[i].name, static_cast<GLuint>(i));
	po->Link();
	// a program that did not link (its sources missing from the content) draws no icons
	if (!po->IsValid())
		return nullptr;
	// The program is enabled because uniforms are set on the one in use. Samplers 0 and 1 match
	// the texture units that BindAtlases fills.
	po->Enable();
	po->SetUniform("mainTex", 0);
	po->SetUniform("custTex", 1);
	po->Disable();
	po->Validate();
	return po;
}
} // namespace

void CUnitDrawer::InitIconPrograms()
{
	icons2DShader = MakeIconProgram("2D", "GLSL/Icons2DVS.glsl", VA_TYPE_2DTC3::attributeDefs);
	icons3DShader = MakeIconProgram("3D", "GLSL/Icons3DVS.glsl", VA_TYPE_TC3::attributeDefs);
}

void CUnitDrawer::KillIconPrograms()
{
	if (icons2DShader != nullptr || icons3DShader != nullptr)
		CShaderHandler::GetInstance()->ReleaseProgramObjects("[Icons]");
	// One release by group name covers both programs, so both pointers are cleared; the walks then
	// stop at their null tests.
	icons2DShader = nullptr;
	icons3DShader = nullptr;
}

// Returns the half size of the square in world units, which the caller stores as the unit's
// iconRadius. The radius passed in is not used.
float CUnitDrawerGLSL::DrawUnitIcon(TypedRenderBuffer<VA_TYPE_TC3>& rb, std::uint64_t iconIndex, float iconRadius,
                                    float unitRadius, const float3& pos, const SColor& color) const
{
	(void)iconRadius;
	const icon::IconData& icon = icon::iconHandler.GetIconData(static_cast<std::size_t>(iconIndex));
	const SUnitDrawFrame& frame = IconData().GetFrame();
	const float ground = (readMap != nullptr) ? ViewGround::GetHeightReal(pos.x, pos.z) : 0.0f;
	// A position under the ground counts as lying on it. With the ground at 100, pos.y 90 and a
	// half size of 30, the distance is measured to height 100 and the centre is then lifted to
	// 130.
	const float y = std::max(pos.y, ground);
	const float dist = (float3(pos.x, y, pos.z) - frame.cameraPos).Length();
	const bool isDefault = iconIndex == icon::iconHandler.GetDefaultIconIdx();
	const float s = WorldIconHalfSize(dist, icon.size, icon.radiusAdjust, isDefault, unitRadius);
	// the icon never dips into the terrain
	const float3 c(pos.x, std::max(y, ground + s), pos.z);
	// Built from the camera's own axes, the square faces the viewer at any camera angle.
	const float3 r = frame.cameraRight * s;
	const float3 u = frame.cameraUp * s;
	const AtlasedTexture& t = icon.atlasTexCoords;
	const float page = static_cast<float>(t.pageNum);
	rb.AddQuadTrianglesImpl({c - r + u, {t.x, t.y, page}, color}, {c + r + u, {t.z, t.y, page}, color},
	                        {c + r - u, {t.z, t.w, page}, color}, {c - r - u, {t.x, t.w, page}, color});
	return s;
}

void CUnitDrawerGLSL::DrawUnitIcons() const
{
	// without the program (its sources missing) nothing is appended that another drawer would submit
	if (icons3DShader == nullptr)
		return;
	auto& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_TC3>();
	// The buffer may already hold vertices of another drawer, so growth, not emptiness, tells
	// whether this walk added anything.
	const std::size_t before = rb.Vertices().size();
	const SViewer& viewer = IconData().GetViewer();
	const auto& all = IconData().GetAllObjects();
	for (std::size_t i = 0; i < all.size(); ++i) {
		PrefetchIconUnit(all, i);
		const CUnit* unit = all[i];
		if (!IsValidIcon(unit->currentIconIndex) || !unit->drawIcon ||
		    (IconData().GetDrawFlag(unit) & DRAW_FLAG_ICON) == 0)
			continue;
		const SColor color = unit->isSelected ? White() : TeamColor(unit->team);
		const float radius =
		    DrawUnitIcon(rb, unit->currentIconIndex, unit->iconRadius, unit->radius, IconPos(unit, viewer), color);
		// Written back through the const pointer, so the unit holds the size at which its icon was
		// last drawn.
		const_cast<CUnit*>(unit)->iconRadius = radius;
	}
	if (rb.Vertices().size() == before)
		return;
	glPushAttrib(GL_ENABLE_BIT);
	// Without a depth test the icons lie over models and terrain, and where two overlap the later
	// in the list covers the earlier. The attribute push brings back the caller's switches.
	glDisable(GL_DEPTH_TEST);
	glDisable(GL_BLEND);
	// With blending off, at least 4 samples per pixel let alpha soften the edges through coverage.
	if (globalRendering != nullptr && globalRendering->msaaLevel >= 4)
		glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
	SubmitIcons(rb, icons3DShader, 0.05f, 1.0f);
	glPopAttrib();
}

void CUnitDrawerGLSL::DrawUnitIconScreen(TypedRenderBuffer<VA_TYPE_2DTC3>& rb, std::uint64_t iconIndex,
                                         const float3& sp, SColor color, float unitRadius, bool isIcon) const
{
	const CUnitDrawerData& data = IconData();
	const icon::IconData& icon = icon::iconHandler.GetIconData(static_cast<std::size_t>(iconIndex));
	const bool isDefault = iconIndex == icon::iconHandler.GetDefaultIconIdx();
	// Evens out the sizes: a scale of 2 becomes 1.75 and one of 0.5 becomes 0.625.
	const float s = IconSizeScale(icon.size, icon.radiusAdjust, isDefault, unitRadius) * 0.75f + 0.25f;
	// An icon that stands in for the model keeps its alpha; one over a model fades with the zoom.
	// The division by s treats larger icons as seen from nearer: a zoom of 3500 at s = 1.75 counts
	// as 2000. No alpha means nothing is drawn.
	if (!isIcon) {
		const std::optional<std::uint8_t> alpha =
		    ScreenIconAlpha(data.iconZoomDist / s, data.iconFadeVanish, data.iconFadeStart, color.a);
		if (!alpha.has_value())
			return;
		color.a = *alpha;
	}
	const SUnitDrawFrame& frame = data.GetFrame();
	// Half the side in pixels. With an iconSizeBase of 9.6 and s = 1 it is 4.8, so at sp.x 960 in
	// a view 1920 wide the square runs from 0.4975 to 0.5025.
	const float e = data.iconSizeBase * 0.5f * s;
	// At least 1, so that a view without size does not divide by zero.
	const float w = static_cast<float>(std::max(frame.viewSizeX, 1));
	const float h = static_cast<float>(std::max(frame.viewSizeY, 1));
	const float x0 = (sp.x - e) / w;
	const float x1 = (sp.x + e) / w;
	const float y0 = (sp.y - e) / h;
	const float y1 = (sp.y + e) / h;
	// A square that crosses the border is kept; only one wholly outside is dropped.
	if (x1 < 0.0f || x0 > 1.0f || y1 < 0.0f || y0 > 1.0f)
		return;
	const AtlasedTexture& t = icon.atlasTexCoords;
	const float page = static_cast<float>(t.pageNum);
	rb.AddQuadTrianglesImpl({x0, y1, {t.x, t.y, page}, color}, {x1, y1, {t.z, t.y, page}, color},
	                        {x1, y0, {t.z, t.w, page}, color}, {x0, y0, {t.x, t.w, page}, color});
}

void CUnitDrawerGLSL::DrawUnitIconsScreen() const
{
	const CUnitDrawerData& data = IconData();
	if ((data.GetFrame().interfaceHidden && data.iconHideWithUI) || icons3DShader == nullptr)
		return;
	auto& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_2DTC3>();
	const std::size_t before = rb.Vertices().size();
	const SViewer& viewer = data.GetViewer();
	const float k = data.ghostIconDimming;
	const auto& all = data.GetAllObjects();
	for (std::size_t i = 0; i < all.size(); ++i) {
		PrefetchIconUnit(all, i);
		const CUnit* unit = all[i];
		// Without full view, a unit with no LOS bit set is left out even if its stored icon index
		// is still valid.
		if (!IsValidIcon(unit->currentIconIndex) || !unit->drawIcon || (!viewer.fullView && LosFor(unit, viewer) == 0))
			continue;
		const float3 sp = IconViewPortCoordinates(data.GetFrame(), IconPos(unit, viewer));
		// Drops what lies in front of the near plane or beyond the far one, and also the -1
		// returned when the frame does not project.
		if (sp.z < 0.0f || sp.z > 1.0f)
			continue;
		const std::optional<SColor> color =
		    Remembered(unit, viewer, unit->isSelected ? White() : TeamColor(unit->team), k);
		if (!color.has_value())
			continue;
		DrawUnitIconScreen(rb, unit->currentIconIndex, sp, *color, unit->radius,
		                   (data.GetDrawFlag(unit) & DRAW_FLAG_ICON) != 0);
	}
	// The ghosts are kept by ally team, so the viewer needs one within the table. A dimming of 0
	// hides them just as it hides remembered units.
	if (!viewer.fullView && k > 0.0f && viewer.allyTeam >= 0 &&
	    static_cast<std::size_t>(viewer.allyTeam) < data.savedData.deadGhostBuildings.size()) {
		for (const auto& list : data.savedData.deadGhostBuildings[static_cast<std::size_t>(viewer.allyTeam)]) {
			for (const GhostSolidObject* ghost : list) {
				const float3 sp = IconViewPortCoordinates(data.GetFrame(), ghost->midPos);
				if (sp.z < 0.0f || sp.z > 1.0f || !IsValidIcon(ghost->currentIconIndex))
					continue;
				// Passed as not standing in for a model, so a ghost's icon fades with the zoom.
				DrawUnitIconScreen(rb, ghost->currentIconIndex, sp, DimIconColor(TeamColor(ghost->team), k),
				                   ghost->radius, false);
			}
		}
	}
	if (rb.Vertices().size() == before)
		return;
	// The colour buffer bit saves the blend function, which the enable bit alone would not bring
	// back.
	glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
	glDisable(GL_DEPTH_TEST);
	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	SubmitIcons(rb, icons3DShader, 0.05f, 1.0f);
	glPopAttrib();
}

void CUnitDrawerGLSL::DrawUnitMiniMapIcon(TypedRenderBuffer<VA_TYPE_2DTC3>& rb, std::uint64_t iconIndex,
                                          float iconScale, const float3& pos, const SColor& color,
                                          const SMiniMapIconView& view) const
{
	const icon::IconData& icon = icon::iconHandler.GetIconData(static_cast<std::size_t>(iconIndex));
	// The scale counts half sides: 2 with a unitSizeX of 0.01 reaches 0.02 to either side of the
	// centre.
	const float ex = iconScale * view.unitSizeX;
	const float ez = iconScale * view.unitSizeZ;
	const int mapX = (readMap != nullptr) ? mapDims.mapx : 0;
	const int mapY = (readMap != nullptr) ? mapDims.mapy : 0;
	// Without map dimensions there is nothing to turn the position by, and it is used as it is.
	const SMiniMapIconPos p = (mapX > 0 && mapY > 0) ? TurnForMiniMap(pos.x, pos.z, view.rotation, mapX, mapY)
	                                                 : SMiniMapIconPos{pos.x, pos.z};
	const AtlasedTexture& t = icon.atlasTexCoords;
	const float page = static_cast<float>(t.pageNum);
	// The t.y edge of the texture goes to the smaller z here, while the screen squares give it to
	// the larger y.
	rb.AddQuadTrianglesImpl(
	    {p.x - ex, p.z - ez, {t.x, t.y, page}, color}, {p.x + ex, p.z - ez, {t.z, t.y, page}, color},
	    {p.x + ex, p.z + ez, {t.z, t.w, page}, color}, {p.x - ex, p.z + ez, {t.x, t.w, page}, color});
}

SColor CUnitDrawerGLSL::MiniMapColor(const CUnit* unit, const SMiniMapIconView& view) const
{
	// The order decides: selection wins over everything, and team colours over the simple scheme
	// of own, allied and enemy.
	if (unit->isSelected)
		return White();
	if (!view.simpleColors)
		return TeamColor(unit->team);
	const SViewer& viewer = IconData().GetViewer();
	if (unit->team == view.myTeam)
		return view.myColor;
	// Both ally teams are checked before they are compared. A viewer without one sees other teams'
	// units in the enemy colour.
	const bool allied = viewer.allyTeam >= 0 && teamHandler.ValidAllyTeam(viewer.allyTeam) &&
	                    teamHandler.ValidAllyTeam(unit->allyteam) &&
	                    teamHandler.IsAlly(viewer.allyTeam, unit->allyteam);
	return allied ? view.allyColor : view.enemyColor;
}

void CUnitDrawerGLSL::DrawUnitMiniMapIcons(const SMiniMapIconView& view) const
{
	if (icons2DShader == nullptr)
		return;
	const CUnitDrawerData& data = IconData();
	auto& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_2DTC3>();
	const std::size_t before = rb.Vertices().size();
	const SViewer& viewer = data.GetViewer();
	const float k = data.ghostIconDimming;
	const std::uint64_t defaultIcon = icon::iconHandler.GetDefaultIconIdx();
	const auto& all = data.GetAllObjects();
	for (std::size_t i = 0; i < all.size(); ++i) {
		PrefetchIconUnit(all, i);
		const CUnit* unit = all[i];
		if (!IsValidIcon(unit->currentIconIndex) || unit->noMinimap || !unit->drawIcon ||
		    (unit->physicalState & CSolidObject::PHYS_IN_VOID) != 0)
			continue;
		// With icons switched off the default picture is drawn, but the size below still starts
		// from the unit's own icon.
		const std::uint64_t icon = view.drawIcons ? unit->currentIconIndex : defaultIcon;
		if (!IsValidIcon(icon))
			continue;
		const std::optional<SColor> color = Remembered(unit, viewer, MiniMapColor(unit, view), k);
		if (!color.has_value())
			continue;
		const icon::IconData& own = icon::iconHandler.GetIconData(static_cast<std::size_t>(unit->currentIconIndex));
		float size = own.size;
		const std::uint8_t s = LosFor(unit, viewer);
		// The radius may scale the icon only when the viewer knows the unit; otherwise the size of
		// a radar blip would tell how big the unit is.
		const bool known =
		    (s & CUnit::LOS_INLOS) != 0 || viewer.fullView ||
		    ((s & CUnit::LOS_INRADAR) != 0 && (s & CUnit::LOS_PREVLOS) != 0 && (s & CUnit::LOS_CONTRADAR) != 0);
		// A radius of 60 doubles the size, one of 15 halves it.
		if (view.drawIcons && own.radiusAdjust && known)
			size *= unit->radius / 30.0f;
		DrawUnitMiniMapIcon(rb, icon, size, IconPos(unit, viewer), *color, view);
	}
	if (!viewer.fullView && k > 0.0f && viewer.allyTeam >= 0 &&
	    static_cast<std::size_t>(viewer.allyTeam) < data.savedData.deadGhostBuildings.size()) {
		for (const auto& list : data.savedData.deadGhostBuildings[static_cast<std::size_t>(viewer.allyTeam)]) {
			for (const GhostSolidObject* ghost : list) {
				const std::uint64_t icon = view.drawIcons ? ghost->currentIconIndex : defaultIcon;
				if (!IsValidIcon(icon))
					continue;
				// In simple colours a ghost takes the enemy colour, whatever team it belonged to.
				const SColor base = view.simpleColors ? view.enemyColor : TeamColor(ghost->team);
				// A ghost is sized by the icon actually drawn, with no scaling by its radius.
				DrawUnitMiniMapIcon(rb, icon, icon::iconHandler.GetIconData(static_cast<std::size_t>(icon)).size,
				                    ghost->midPos, DimIconColor(base, k), view);
			}
		}
	}
	if (rb.Vertices().size() == before)
		return;
	// Blending and depth testing are not set here, so they stay as the caller left them.
	SubmitIcons(rb, icons2DShader, 0.0f, 1.0f);
}
