/*
 * Keeps one line graph and one set of float textures per team, fills them from AI records, and
 * shows a spectator those of the viewed team. Dispatch turns a record's mode into one of the team
 * calls, which check the team, and some of them value ranges, before handing over to that team's
 * Graph or TexSet. These calls change data in memory, though deleting a texture also calls GL at
 * once. The rest of the GL work waits for Draw, which turns the graph into vertices and texts and
 * uploads new or changed textures. Both per-team vectors get their length from ResetTeams, so it
 * has to run before records can take effect.
 */
#include "Rendering/DebugDrawerAI.h"

#include "ExternalAI/AIHost.h"
#include "ExternalAI/SkirmishAIHandler.h"
#include "Rendering/Fonts/glFont.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Shaders/Shader.h"
#include "System/Color.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {
/// A texture side beyond this is refused: its floats alone would take a gigabyte.
constexpr int MaxTextureSide = 16384;
/// Grid lines per axis: 0 % to 100 % in steps of 10 %, and a few more for tiny ranges.
constexpr int MaxGridLines = 21;
/// Font options: size scaled by the font size and by the pixel size.
constexpr int LabelOptions = 0x1800;

SColor Grey()
{
	// 63 of 255 is about 0.25, which matches the grey of the grid's texts in Build.
	SColor c;
	c.r = c.g = c.b = 63;
	c.a = 255;
	return c;
}

std::uint8_t ClampedByte(float v)
{
	// Clamped before the cast, as converting a float outside the byte's range is undefined. The
	// fraction is cut off: 0.5 gives 127.
	return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f);
}

/// A point on one axis of the data area; a range of zero puts it in the middle.
float MapAxis(float v, float lo, float range, float p, float s)
{
	// With lo 10, range 20, p -0.5 and s 1, a value of 15 lands at -0.5 + 5 / 20 = -0.25. The
	// range is zero for a single point or a flat line, where the division would fail.
	return (range > 0.0f) ? p + (v - lo) / range * s : p + s * 0.5f;
}

bool InRange(float v, float lo, float hi)
{
	// Both ends count as inside. A NaN fails both comparisons, so the setters that use this test
	// refuse it.
	return v >= lo && v <= hi;
}

std::string Scientific(float v)
{
	char text[32];
	// One digit after the point keeps grid texts short: 1234 reads 1.2e+03.
	std::snprintf(text, sizeof(text), "%2.1e", double(v));
	return text;
}

void PrintTexts(const std::vector<DebugDrawerAI::SText>& texts)
{
	// The early return also spares an empty list the font's Begin and End.
	if (texts.empty() || font == nullptr)
		return;
	font->Begin();
	for (const DebugDrawerAI::SText& t : texts) {
		font->SetTextColor(&t.colour);
		font->glPrint(t.x, t.y, 1.0f, LabelOptions, t.text);
	}
	font->End();
}
} // namespace

// Appends a point to a line, which is created on its first use. Points are joined in the order
// they arrive, not by x. The line's and the graph's extremes only need widening here, so no other
// point is read.
void DebugDrawerAI::Graph::AddPoint(int lineId, float x, float y)
{
	GraphLine& line = lines[lineId];
	line.points.emplace_back(x, y);
	line.lmin.x = std::min(line.lmin.x, x), line.lmin.y = std::min(line.lmin.y, y);
	line.lmax.x = std::max(line.lmax.x, x), line.lmax.y = std::max(line.lmax.y, y);
	mins.x = std::min(mins.x, x), mins.y = std::min(mins.y, y);
	maxs.x = std::max(maxs.x, x), maxs.y = std::max(maxs.y, y);
	scale = float3(maxs.x - mins.x, maxs.y - mins.y, 0.0f);
}

// Drops up to numPoints of the oldest points, from the front of the line. Removal can shrink the
// ranges, so the extremes are worked out again, first from the line's remaining points and then
// from the extremes of all lines.
void DebugDrawerAI::Graph::DelPoints(int lineId, int numPoints)
{
	const auto it = lines.find(lineId);
	if (it == lines.end())
		return;
	GraphLine& line = it->second;
	// The reversed extremes let the first point replace them. A line left empty keeps them and so
	// does not affect the graph's range. If every line ends up like this, scale turns negative and
	// Build leaves out the grid.
	line.lmin = {1e9f, 1e9f, 0.0f}, line.lmax = {-1e9f, -1e9f, 0.0f};
	mins = {1e9f, 1e9f, 0.0f}, maxs = {-1e9f, -1e9f, 0.0f};
	for (int i = 0; i < numPoints && !line.points.empty(); ++i)
		line.points.pop_front();
	for (const float2& p : line.points) {
		line.lmin.x = std::min(line.lmin.x, p.x), line.lmin.y = std::min(line.lmin.y, p.y);
		line.lmax.x = std::max(line.lmax.x, p.x), line.lmax.y = std::max(line.lmax.y, p.y);
	}
	for (const auto& [id, l] : lines) {
		mins.x = std::min(mins.x, l.lmin.x), mins.y = std::min(mins.y, l.lmin.y);
		maxs.x = std::max(maxs.x, l.lmax.x), maxs.y = std::max(maxs.y, l.lmax.y);
	}
	scale.x = maxs.x - mins.x;
	scale.y = maxs.y - mins.y;
}

void DebugDrawerAI::Graph::SetColor(int lineId, const float3& color)
{
	// Creates the line if it is new, so colour and label may be set before the first point.
	lines[lineId].color = color;
}

void DebugDrawerAI::Graph::SetLabel(int lineId, const std::string& label, float labelWidth)
{
	GraphLine& line = lines[lineId];
	line.label = label;
	line.labelWidth = labelWidth;
	// The widest label sets the width of the strip that Build keeps to the left of the graph.
	maxLabelWidth = std::max(maxLabelWidth, labelWidth);
}

void DebugDrawerAI::Graph::Clear()
{
	// The lines stay in the map with their colours and labels; Build skips them while they have no
	// points.
	for (auto& [id, line] : lines)
		line.points.clear();
}

// Works out the graph's lines and texts as plain data, without calling GL, for DrawGraph to draw.
// Data values are mapped from mins and scale onto the rectangle given by pos and size.
DebugDrawerAI::SGraphFrame DebugDrawerAI::Graph::Build(float vx, float vy) const
{
	(void)vy;
	SGraphFrame f;
	const float3& P = pos;
	const float3& S = size;
	const float3& R = scale;
	const float3& m = mins;
	const SColor grey = Grey();
	// Width of the label strip as a share of the graph's width: a widest label of 100 in a view
	// 1000 wide, with S.x at 1, gives 0.133. A view width of zero gives no strip instead of a
	// division by zero.
	const float c = (vx > 0.0f) ? maxLabelWidth * 1.33f / vx * S.x : 0.0f;
	f.calls.push_back({GL_LINE_STRIP,
	                   {{{P.x, P.y, P.z}, grey},
	                    {{P.x - c, P.y, P.z}, grey},
	                    {{P.x - c, P.y + S.y, P.z}, grey},
	                    {{P.x, P.y + S.y, P.z}, grey}},
	                   1.0f});

	// The grid needs a range on both axes, since its steps divide by them.
	if (R.y > 0.0f && R.x > 0.0f) {
		const float4 textColour(0.25f, 0.25f, 0.25f, 1.0f);
		// Counted, not accumulated: a tiny range must neither hang the loop nor flood the frame.
		for (int i = 0; i < MaxGridLines; ++i) {
			// For a range of 50 the steps are 0, 5, up to 50, which makes 11 lines; the added 0.01
			// keeps the last one despite rounding.
			const float v = float(i) * (R.y * 0.1f);
			// Written as a negated test so that NaN also ends the loop: an infinite range makes
			// the first v 0 times infinity.
			if (!(v <= R.y + 0.01f))
				break;
			const float y = P.y + v / R.y * S.y;
			f.calls.push_back({GL_LINES, {{{P.x, y, P.z}, grey}, {{P.x + S.x, y, P.z}, grey}}, 1.0f});
			// The text shows the data value, not the offset: with a minimum of 100 and v at 10 it
			// reads 1.1e+02.
			f.gridTexts.push_back({P.x + S.x + S.x * 0.025f, y, textColour, Scientific(v + m.y)});
		}
		for (int i = 0; i < MaxGridLines; ++i) {
			const float u = float(i) * (R.x * 0.1f);
			if (!(u <= R.x + 0.01f))
				break;
			const float x = P.x + u / R.x * S.x;
			f.calls.push_back({GL_LINES, {{{x, P.y, P.z}, grey}, {{x, P.y + S.y, P.z}, grey}}, 1.0f});
			f.gridTexts.push_back({x - S.x * 0.05f, P.y - S.y * 0.1f, textColour, Scientific(u + m.x)});
		}
	}

	// Counts lines without points too, while i below advances for drawn lines only. Two drawn
	// lines have their labels at 1/4 and 3/4 of the height; with a third, empty line they sit at
	// 1/6 and 1/2.
	const float n = float(lines.size());
	int i = 0;
	for (const auto& [id, line] : lines) {
		if (line.points.empty())
			continue;
		const float labelX = (vx > 0.0f) ? P.x - line.labelWidth * 1.33f * S.x / vx : P.x;
		f.lineTexts.push_back({labelX, P.y + S.y * (float(i) + 0.5f) / n,
		                       float4(line.color.x, line.color.y, line.color.z, 1.0f), line.label});
		SColor col;
		col.r = ClampedByte(line.color.x), col.g = ClampedByte(line.color.y), col.b = ClampedByte(line.color.z);
		col.a = 255;
		SDrawCall call{GL_LINE_STRIP, {}, line.lineWidth};
		const auto mapped = [&](const float2& p) {
			return VA_TYPE_C{{MapAxis(p.x, m.x, R.x, P.x, S.x), MapAxis(p.y, m.y, R.y, P.y, S.y), P.z}, col};
		};
		for (std::size_t k = 0; k < line.points.size(); ++k) {
			const float2& p = line.points[k];
			// The last point is paired with itself, so a line of one point still yields two
			// vertices. Points A, B, C become A B B C C C, whose repeats add only segments of no
			// length to the strip.
			const float2& q = (k + 1 < line.points.size()) ? line.points[k + 1] : p;
			call.verts.push_back(mapped(p));
			call.verts.push_back(mapped(q));
		}
		f.calls.push_back(std::move(call));
		++i;
	}
	return f;
}

// Stores a copy of w * h floats, or zeros when data is null, and returns a new handle. No GL call
// is made; DrawTexSet creates the GL texture on first drawing. A refused size still gets a handle,
// but its entry holds no data and is skipped when drawing.
int DebugDrawerAI::TexSet::AddTexture(const float* data, int w, int h)
{
	Texture& t = textures[curTexHandle];
	if (w > 0 && h > 0 && w <= MaxTextureSide && h <= MaxTextureSide) {
		t.xsize = w;
		t.ysize = h;
		const std::size_t count = std::size_t(w) * std::size_t(h);
		if (data != nullptr)
			t.data.assign(data, data + count);
		else
			t.data.assign(count, 0.0f);
	}
	return curTexHandle++;
}

// Overwrites a rectangle of a stored texture from tightly packed rows of w floats. A rectangle
// that does not fit entirely is ignored, not clipped.
void DebugDrawerAI::TexSet::UpdateTexture(int handle, const float* data, int x, int y, int w, int h)
{
	const auto it = textures.find(handle);
	if (it == textures.end() || data == nullptr || x < 0 || y < 0 || w < 0 || h < 0)
		return;
	Texture& t = it->second;
	// In 64 bits: an AI's x + w must not wrap round to fit.
	if (std::int64_t(x) + w > t.xsize || std::int64_t(y) + h > t.ysize)
		return;
	for (int row = 0; row < h; ++row) {
		const float* src = data + std::size_t(row) * std::size_t(w);
		// In a texture 8 wide, a patch at x 2, y 1 starts at element 1 * 8 + 2 = 10.
		std::copy(src, src + w, t.data.begin() + std::ptrdiff_t((std::size_t(y + row) * std::size_t(t.xsize)) + x));
	}
	// DrawTexSet sends the whole texture again at the next draw, however many updates came before
	// it.
	t.dirty = true;
}

void DebugDrawerAI::TexSet::DelTexture(int handle)
{
	const auto it = textures.find(handle);
	if (it == textures.end())
		return;
	// An id of 0 means the texture has not been drawn yet and has no GL object.
	if (it->second.id != 0)
		glDeleteTextures(1, &it->second.id);
	textures.erase(it);
}

void DebugDrawerAI::TexSet::SetTexturePos(int handle, float x, float y)
{
	if (const auto it = textures.find(handle); it != textures.end())
		it->second.pos = float3(x, y, 0.0f);
}

void DebugDrawerAI::TexSet::SetTextureSize(int handle, float w, float h)
{
	if (const auto it = textures.find(handle); it != textures.end())
		it->second.size = float3(w, h, 0.0f);
}

void DebugDrawerAI::TexSet::SetTextureLabel(int handle, const std::string& label, float width, float height)
{
	if (const auto it = textures.find(handle); it != textures.end()) {
		it->second.label = label;
		it->second.labelWidth = width;
		it->second.labelHeight = height;
	}
}

// Deletes the GL objects along with the entries, so it needs a current GL context. The handle
// counter runs on, so old handles are not given out again by this set.
void DebugDrawerAI::TexSet::Clear()
{
	for (auto& [handle, t] : textures) {
		if (t.id != 0)
			glDeleteTextures(1, &t.id);
	}
	textures.clear();
}

// Two triangles covering the texture's rectangle. The v coordinate is 0 at the top edge, so the
// first row of the data appears at the top.
std::vector<VA_TYPE_T> DebugDrawerAI::TexSet::Quad(const Texture& t)
{
	const float3& P = t.pos;
	const float3& S = t.size;
	const VA_TYPE_T a{{P.x, P.y, P.z}, 0.0f, 1.0f};
	const VA_TYPE_T b{{P.x + S.x, P.y, P.z}, 1.0f, 1.0f};
	const VA_TYPE_T c{{P.x + S.x, P.y + S.y, P.z}, 1.0f, 0.0f};
	const VA_TYPE_T d{{P.x, P.y + S.y, P.z}, 0.0f, 0.0f};
	return {d, a, b, d, b, c};
}

DebugDrawerAI* DebugDrawerAI::GetInstance()
{
	// Built on the first call and shared by all callers.
	static DebugDrawerAI instance;
	return &instance;
}

DebugDrawerAI::DebugDrawerAI()
{
	// The hooks read the global font at each call, so a font loaded or replaced later is picked
	// up. Without a font, labels measure 0.
	measure.width = [](const std::string& text) {
		return (font != nullptr) ? font->GetSize() * font->GetTextWidth(text) : 0.0f;
	};
	measure.height = [](const std::string& text) {
		return (font != nullptr) ? font->GetSize() * font->GetTextHeight(text) : 0.0f;
	};
	teamHasSkirmishAI = [](int team) { return !skirmishAIHandler.GetSkirmishAIsInTeam(team, -1).empty(); };
}

DebugDrawerAI::~DebugDrawerAI()
{
	// At exit the GL context is gone, and the textures with it: nothing to delete.
	for (TexSet& set : texSets)
		set.textures.clear();
}

void DebugDrawerAI::ResetTeams(int numTeams)
{
	// Must come before the assign below, which discards the ids needed to delete the GL textures.
	for (TexSet& set : texSets)
		set.Clear();
	// Every team starts again with an empty graph and set; a negative count is taken as zero.
	graphs.assign(std::size_t(std::max(numTeams, 0)), Graph());
	texSets.assign(std::size_t(std::max(numTeams, 0)), TexSet());
}

void DebugDrawerAI::AddGraphPoint(int team, int lineId, float x, float y)
{
	if (IsValidTeam(team))
		graphs[std::size_t(team)].AddPoint(lineId, x, y);
}

void DebugDrawerAI::DelGraphPoints(int team, int lineId, int numPoints)
{
	if (IsValidTeam(team))
		graphs[std::size_t(team)].DelPoints(lineId, numPoints);
}

void DebugDrawerAI::SetGraphPos(int team, float x, float y)
{
	// A position outside the range is dropped whole, not clamped, so the graph stays where it was.
	if (!IsValidTeam(team) || !InRange(x, -1.0f, 1.0f) || !InRange(y, -1.0f, 1.0f))
		return;
	graphs[std::size_t(team)].pos.x = x;
	graphs[std::size_t(team)].pos.y = y;
}

void DebugDrawerAI::SetGraphSize(int team, float w, float h)
{
	// The limit of 2 is the full width of the -1 to 1 range that positions use.
	if (!IsValidTeam(team) || !InRange(w, 0.0f, 2.0f) || !InRange(h, 0.0f, 2.0f))
		return;
	graphs[std::size_t(team)].size.x = w;
	graphs[std::size_t(team)].size.y = h;
}

void DebugDrawerAI::SetGraphLineColor(int team, int lineId, const float3& color)
{
	if (IsValidTeam(team))
		graphs[std::size_t(team)].SetColor(lineId, color);
}

void DebugDrawerAI::SetGraphLineLabel(int team, int lineId, const std::string& label)
{
	// The label is measured now and its width stored; a later font change does not alter it until
	// the label is set again.
	if (IsValidTeam(team))
		graphs[std::size_t(team)].SetLabel(lineId, label, measure.width ? measure.width(label) : 0.0f);
}

int DebugDrawerAI::AddOverlayTexture(int team, const float* data, int w, int h)
{
	// -1 marks an invalid team.
	return IsValidTeam(team) ? texSets[std::size_t(team)].AddTexture(data, w, h) : -1;
}

void DebugDrawerAI::UpdateOverlayTexture(int team, int handle, const float* data, int x, int y, int w, int h)
{
	if (IsValidTeam(team))
		texSets[std::size_t(team)].UpdateTexture(handle, data, x, y, w, h);
}

void DebugDrawerAI::DelOverlayTexture(int team, int handle)
{
	if (IsValidTeam(team))
		texSets[std::size_t(team)].DelTexture(handle);
}

void DebugDrawerAI::SetOverlayTexturePos(int team, int handle, float x, float y)
{
	if (IsValidTeam(team) && InRange(x, -1.0f, 1.0f) && InRange(y, -1.0f, 1.0f))
		texSets[std::size_t(team)].SetTexturePos(handle, x, y);
}

void DebugDrawerAI::SetOverlayTextureSize(int team, int handle, float w, float h)
{
	if (IsValidTeam(team) && InRange(w, 0.0f, 2.0f) && InRange(h, 0.0f, 2.0f))
		texSets[std::size_t(team)].SetTextureSize(handle, w, h);
}

void DebugDrawerAI::SetOverlayTextureLabel(int team, int handle, const std::string& label)
{
	if (!IsValidTeam(team))
		return;
	const float w = measure.width ? measure.width(label) : 0.0f;
	const float h = measure.height ? measure.height(label) : 0.0f;
	texSets[std::size_t(team)].SetTextureLabel(handle, label, w, h);
}

// Carries out one AI record; the mode decides which fields are read. Adding a texture returns the
// new handle, every other mode returns the record's own texHandle, and an unknown mode changes
// nothing.
int DebugDrawerAI::Dispatch(int team, const SAIDebugDrawRecord& r)
{
	switch (r.mode) {
	case 0:
		AddGraphPoint(team, r.lineId, r.x, r.y);
		break;
	case 1:
		DelGraphPoints(team, r.lineId, r.numPoints);
		break;
	case 2:
		SetGraphPos(team, r.x, r.y);
		break;
	case 3:
		SetGraphSize(team, r.w, r.h);
		break;
	case 4:
		SetGraphLineColor(team, r.lineId, r.color);
		break;
	case 5:
		SetGraphLineLabel(team, r.lineId, r.label);
		break;
	case 6:
		// Sizes travel as floats and lose their fraction here: 64.9 becomes 64.
		return AddOverlayTexture(team, r.texData, int(r.w), int(r.h));
	case 7:
		UpdateOverlayTexture(team, r.texHandle, r.texData, int(r.x), int(r.y), int(r.w), int(r.h));
		break;
	case 8:
		DelOverlayTexture(team, r.texHandle);
		break;
	case 9:
		SetOverlayTexturePos(team, r.texHandle, r.x, r.y);
		break;
	case 10:
		SetOverlayTextureSize(team, r.texHandle, r.w, r.h);
		break;
	case 11:
		SetOverlayTextureLabel(team, r.texHandle, r.label);
		break;
	default:
		break;
	}
	return r.texHandle;
}

// Draws the viewed team's graph, then its textures over it, as the depth test is off. All
// conditions are checked before the first GL call, so an early return leaves the GL state
// untouched.
void DebugDrawerAI::Draw(const SOverlayView& view)
{
	if (!enabled || !view.spectating || !IsValidTeam(view.team))
		return;
	if (!teamHasSkirmishAI || !teamHasSkirmishAI(view.team))
		return;
	// Identity matrices make the positions screen coordinates from -1 to 1, the range the position
	// setters accept. Each push here needs its pop at the end.
	glMatrixMode(GL_PROJECTION);
	glPushMatrix();
	glLoadIdentity();
	glMatrixMode(GL_MODELVIEW);
	glPushMatrix();
	glLoadIdentity();
	// Saves the enable flags and the current colour, which the drawing below changes. Line width
	// is not covered, so DrawGraph resets it itself.
	glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
	glDisable(GL_LIGHTING);
	glDisable(GL_DEPTH_TEST);
	glDisable(GL_TEXTURE_2D);

	DrawGraph(graphs[std::size_t(view.team)]);
	TexSet& set = texSets[std::size_t(view.team)];
	if (!set.textures.empty())
		DrawTexSet(set);

	glPopAttrib();
	glMatrixMode(GL_PROJECTION);
	glPopMatrix();
	// Modelview comes last so that it is the matrix mode left behind.
	glMatrixMode(GL_MODELVIEW);
	glPopMatrix();
}

void DebugDrawerAI::DrawGraph(const Graph& graph) const
{
	// Without a renderer the width is 0, which Build answers by leaving no room for labels.
	const float vx = globalRendering != nullptr ? float(globalRendering->viewSizeX) : 0.0f;
	const float vy = globalRendering != nullptr ? float(globalRendering->viewSizeY) : 0.0f;
	const SGraphFrame frame = graph.Build(vx, vy);
	auto& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_C>();
	Shader::IProgramObject* shader = RenderBufferShader<VA_TYPE_C>::GetShader();
	for (const SDrawCall& call : frame.calls) {
		rb.AddVertices(call.verts.data(), call.verts.size());
		if (call.lineWidth != 1.0f)
			glLineWidth(call.lineWidth);
		shader->Enable();
		rb.DrawArrays(GLenum(call.primitive));
		shader->Disable();
		if (call.lineWidth != 1.0f)
			glLineWidth(1.0f);
	}
	// Texts follow all the lines so that no line covers them.
	PrintTexts(frame.gridTexts);
	PrintTexts(frame.lineTexts);
}

// Draws each texture that holds data, creating or refreshing its GL object first, and prints the
// labels at the end. It relies on the matrices and disabled states set up by Draw.
void DebugDrawerAI::DrawTexSet(TexSet& set)
{
	// The fallback is 1, not 0, because the label positions divide by these sizes.
	const float vx = globalRendering != nullptr ? float(globalRendering->viewSizeX) : 1.0f;
	const float vy = globalRendering != nullptr ? float(globalRendering->viewSizeY) : 1.0f;
	std::vector<SText> labels;
	glEnable(GL_TEXTURE_2D);
	auto& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_T>();
	Shader::IProgramObject* shader = RenderBufferShader<VA_TYPE_T>::GetShader();
	for (auto& [handle, t] : set.textures) {
		if (t.data.empty())
			continue;
		if (t.id == 0) {
			glGenTextures(1, &t.id);
			glBindTexture(GL_TEXTURE_2D, t.id);
			// Nearest filtering shows each value as a sharp block. It also needs no mipmaps, which
			// the default minifying filter would require for the texture to be usable.
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
			// One float per texel goes into the red channel; GL fills green and blue with 0 and
			// alpha with 1, so values show as shades of red.
			glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, t.xsize, t.ysize, 0, GL_RED, GL_FLOAT, t.data.data());
		} else {
			glBindTexture(GL_TEXTURE_2D, t.id);
			if (t.dirty)
				glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t.xsize, t.ysize, GL_RED, GL_FLOAT, t.data.data());
		}
		// A first upload already contains earlier updates, so the flag is cleared on both paths.
		t.dirty = false;
		const std::vector<VA_TYPE_T> quad = TexSet::Quad(t);
		rb.AddVertices(quad.data(), quad.size());
		shader->Enable();
		rb.DrawArrays(GL_TRIANGLES);
		shader->Disable();
		glBindTexture(GL_TEXTURE_2D, 0);
		// Centres the label on the texture: a label 100 wide in a view of 1000, on a texture of
		// width 0.5, starts 0.025 left of the middle.
		const float x = t.pos.x + t.size.x * 0.5f - t.labelWidth * 0.5f / vx * t.size.x;
		const float y = t.pos.y + t.size.y + t.labelHeight * 0.5f / vy * t.size.y;
		labels.push_back({x, y, float4(0.0f, 0.0f, 0.0f, 1.0f), t.label});
	}
	glDisable(GL_TEXTURE_2D);
	// Printed after the loop, so a later texture cannot cover an earlier one's label.
	PrintTexts(labels);
}
