/*
 * Gathers the marks a viewer may see and draws them in one pass. Draw sends an
 * InMapDraw_QuadDrawer through the grid walk, which fills the line and pin buffers and collects
 * pointers to labelled points; lines, pins and labels then go out in that order. The pointers lead
 * into the model's vectors, so no mark may be added or erased between the walk and the end of
 * Draw, where the list is cleared.
 */
#include "Game/InMapDrawView.h"

#include "Rendering/Fonts/glFont.h"
#include "Rendering/GL/RenderBuffers.h"
#include "System/GL/VertexArrayTypes.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Map/ViewGround.h"
#include "Rendering/Shaders/Shader.h"
#include "Sim/Teams/TeamHandler.h"
#include "System/Color.h"
#include "System/float4.h"

#include <cmath>

CInMapDrawView* inMapDrawerView = nullptr;

namespace {
constexpr float PinHalfWidth = 6.0f;
constexpr float PinFootLift = 5.0f;
constexpr float PinHeight = 100.0f;
// Meets the top of a pin seen level: 5 for the foot lift, 100 for the height and 6 for the cap.
constexpr float LabelLift = 111.0f;
constexpr float LabelSize = 26.0f;
constexpr float LineEndPull = 26.0f;

/// The owner's colour bytes, or white for an owner the team table does not hold.
SColor MarkTeamColour(int teamID)
{
	SColor c;
	c.r = c.g = c.b = c.a = 255;
	if (teamHandler.ValidTeam(teamID)) {
		const unsigned char* t = teamHandler.Team(teamID)->color;
		c.r = t[0];
		c.g = t[1];
		c.b = t[2];
		c.a = t[3];
	}
	return c;
}

/// The texel of the dot (distance from its centre) and the band (distance from its middle row).
void MarkerTexel(float d, unsigned char* out)
{
	// Below 24 the texel is white at alpha 200, from 24 up to 31 it is opaque black, and beyond
	// that transparent.
	const bool inner = d < 24.0f;
	const bool rim = !inner && d < 31.0f;
	out[0] = out[1] = out[2] = inner ? 255 : 0;
	out[3] = inner ? 200 : (rim ? 255 : 0);
}
} // namespace

std::vector<unsigned char> CInMapDrawView::MarkerTexels()
{
	std::vector<unsigned char> texels(size_t(TextureWidth) * TextureHeight * 4);
	for (int y = 0; y < TextureHeight; ++y) {
		for (int x = 0; x < TextureWidth; ++x) {
			const float dy = float(y - 32);
			// Row 32 is the middle. The left half measures from (32, 32); the right half uses the
			// row distance alone, so each of its rows is uniform. Row 0 has d of at least 32 and
			// is transparent throughout.
			const float d = (x < 64) ? std::sqrt(float((x - 32) * (x - 32)) + dy * dy) : std::fabs(dy);
			MarkerTexel(d, &texels[(size_t(y) * TextureWidth + x) * 4]);
		}
	}
	return texels;
}

CInMapDrawView::CInMapDrawView(TypedRenderBuffer<VA_TYPE_TC>* pointBuffer, TypedRenderBuffer<VA_TYPE_C>* lineBuffer)
    : pointBuffer(pointBuffer), lineBuffer(lineBuffer)
{
	const std::vector<unsigned char> texels = MarkerTexels();
	glGenTextures(1, &markerTexture);
	glBindTexture(GL_TEXTURE_2D, markerTexture);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
	// Clamping keeps filtering at the dot's left edge from blending in band texels from the
	// opposite side.
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	QuenorBuildMipmaps(GL_TEXTURE_2D, GL_RGBA8, TextureWidth, TextureHeight, GL_RGBA, GL_UNSIGNED_BYTE, texels.data(),
	                   0);
	glBindTexture(GL_TEXTURE_2D, 0);
}

CInMapDrawView::~CInMapDrawView()
{
	glDeleteTextures(1, &markerTexture);
}

void CInMapDrawView::Draw(const SMapDrawViewer& viewer, const float3& cameraPos)
{
	// Depth writes go back on below whatever the walk finds.
	glDepthMask(GL_FALSE);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	glEnable(GL_BLEND);

	if (inMapDrawerModel != nullptr && readMap != nullptr) {
		InMapDraw_QuadDrawer drawer(pointBuffer, lineBuffer, &visibleLabels, viewer, cameraPos);
		if (const std::optional<STerrainView> view = ViewGround::CullingView())
			ViewGround::GridVisibility(*view, &drawer, 1e9f, CInMapDrawModel::DRAW_QUAD_SIZE, 0);
	}

	glLineWidth(3.0f);
	Shader::IProgramObject* lineShader = RenderBufferShader<VA_TYPE_C>::GetShader();
	lineShader->Enable();
	// With amdHacks the strokes are drawn at width 3 and then again at width 1; otherwise once at
	// width 3.
	if (globalRendering != nullptr && globalRendering->amdHacks) {
		lineBuffer->DrawArrays(GL_LINES, false);
		glLineWidth(1.0f);
	}
	lineBuffer->DrawArrays(GL_LINES);
	lineShader->Disable();
	glLineWidth(1.0f);

	glBindTexture(GL_TEXTURE_2D, markerTexture);
	Shader::IProgramObject* pointShader = RenderBufferShader<VA_TYPE_TC>::GetShader();
	pointShader->Enable();
	pointBuffer->DrawElements(GL_TRIANGLES);
	pointShader->Disable();
	glBindTexture(GL_TEXTURE_2D, 0);

	if (!visibleLabels.empty() && font != nullptr) {
		font->SetColors(nullptr, nullptr);
		for (const CInMapDrawModel::MapPoint* point : visibleLabels) {
			float4 colour(1.0f, 1.0f, 1.0f, 1.0f);
			// A spectator's label stays white, like its pin. A player's label takes the team
			// colour with its alpha, whereas DrawPoint fixes the pin's alpha at 200.
			if (!point->fromSpectator) {
				const SColor c = MarkTeamColour(point->teamID);
				colour = float4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
			}
			font->SetTextColor(&colour);
			font->glWorldPrint(point->pos + float3(0.0f, LabelLift, 0.0f), LabelSize, point->label,
			                   FONT_CENTER | FONT_DESCENDER | FONT_OUTLINE | FONT_BUFFERED);
		}
		font->DrawWorldBuffered(false);
		font->SetColors(nullptr, nullptr);
	}
	visibleLabels.clear();
	glDepthMask(GL_TRUE);
}

void InMapDraw_QuadDrawer::DrawQuad(int x, int y)
{
	const CInMapDrawModel& model = *inMapDrawerModel;
	// The walk's quads follow the map's size; the store's grid drops a partial last quad.
	if (x < 0 || y < 0 || x >= model.quadsX || y >= model.quadsZ)
		return;
	const CInMapDrawModel::DrawQuad* quad = model.GetDrawQuad(x, y);
	for (const CInMapDrawModel::MapPoint& point : quad->points)
		if (point.IsVisibleToPlayer(model.showAllMarks, viewer))
			DrawPoint(point);
	for (const CInMapDrawModel::MapLine& line : quad->lines)
		if (line.IsVisibleToPlayer(model.showAllMarks, viewer))
			DrawLine(line);
}

void InMapDraw_QuadDrawer::DrawPoint(const CInMapDrawModel::MapPoint& point) const
{
	// d runs from the camera to the mark, and side is level, across the view. Despite its name, up
	// points down the screen: for a level d it is (0, -1, 0). Adding u therefore hangs a cap under
	// the foot, and subtracting it puts one over the top.
	const float3 d = (point.pos - cameraPos).SafeNormalized();
	const float3 side = d.cross(float3(0.0f, 1.0f, 0.0f)).SafeNormalized();
	const float3 up = d.cross(side);
	const float3 s = side * PinHalfWidth;
	const float3 u = up * PinHalfWidth;
	const float3 p = point.pos + float3(0.0f, PinFootLift, 0.0f);
	const float3 q = p + float3(0.0f, PinHeight, 0.0f);

	SColor c = MarkTeamColour(point.teamID);
	if (point.fromSpectator)
		c.r = c.g = c.b = 255;
	c.a = 200;
	// The texture is 128 wide, so 0.25 is column 32, the dot's centre, and 0.25 to 0 gives each
	// cap half a dot. 0.75 is column 96, inside the band, and stays constant along the shaft while
	// the second coordinate runs across its width.
	pointBuffer->AddQuadTrianglesImpl({p - s, 0.25f, 0.0f, c}, {p + s, 0.25f, 1.0f, c}, {p + s + u, 0.0f, 1.0f, c},
	                                  {p - s + u, 0.0f, 0.0f, c});
	pointBuffer->AddQuadTrianglesImpl({p - s, 0.75f, 0.0f, c}, {p + s, 0.75f, 1.0f, c}, {q + s, 0.75f, 1.0f, c},
	                                  {q - s, 0.75f, 0.0f, c});
	pointBuffer->AddQuadTrianglesImpl({q - s, 0.25f, 0.0f, c}, {q + s, 0.25f, 1.0f, c}, {q + s - u, 0.0f, 1.0f, c},
	                                  {q - s - u, 0.0f, 0.0f, c});
	if (!point.label.empty())
		labels->push_back(&point);
}

void InMapDraw_QuadDrawer::DrawLine(const CInMapDrawModel::MapLine& line) const
{
	SColor c = MarkTeamColour(line.teamID);
	if (line.fromSpectator)
		c.r = c.g = c.b = c.a = 255;
	// Each end moves 26 units along its own sight line towards the camera, so it keeps its place
	// on screen but lies nearer than the ground: an end 1000 away is drawn at 974.
	const float3 a = line.pos1 - (line.pos1 - cameraPos).SafeNormalized() * LineEndPull;
	const float3 b = line.pos2 - (line.pos2 - cameraPos).SafeNormalized() * LineEndPull;
	lineBuffer->AddVertices({{a, c}, {b, c}});
}
