/*
 * Turns the path manager's state into vertices, circles and labels, and draws them over the world
 * and the minimap. DrawAll first checks that the viewer may see them, then draws the held paths
 * and goal circles, the squares of the last search, and the estimator graph for the selected move
 * definition. The functions that collect this data make no draw calls and return fresh lists, so
 * they can be called apart from drawing. DrawGraph is tried for both estimators, and the frame
 * number decides which of them yields anything. The manager is not owned and may be null, which
 * the entry points check before they use it.
 */
#include "Rendering/Path/HAPFSPathDrawer.h"

#include "Map/ReadMap.h"
#include "Rendering/Fonts/glFont.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GL/glExtra.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Map/ViewGround.h"
#include "Rendering/Shaders/Shader.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/MoveMath/MoveMath.h"
#include "Sim/Path/HAPFS/PathConstants.h"
#include "Sim/Path/HAPFS/PathEstimator.h"
#include "Sim/Path/HAPFS/PathFinder.h"
#include "Sim/Path/HAPFS/PathFlowMap.h"
#include "Sim/Path/HAPFS/PathHeatMap.h"
#include "Sim/Path/HAPFS/PathManager.h"
#include "Sim/Path/HAPFS/PathingState.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/World/GlobalSynced.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
float3 Raised(const float3& p, float dy)
{
	return {p.x, p.y + dy, p.z};
}

/// Block (k, j)'s representative square for the path type, 10 above the water line.
float3 BlockPos(const HAPFS::PathingState& state, const MoveDef& md, int blockIdx)
{
	// The offsets are indexed by path type, then by block. The casts turn a negative block index
	// into a huge number, so it fails the same bounds test as one past the end and yields a
	// default position.
	const auto& offsets = state.nodeStates.nodeOffsets;
	if (std::size_t(md.pathType) >= offsets.size() || std::size_t(blockIdx) >= offsets[md.pathType].size())
		return {};
	const auto sq = offsets[std::size_t(md.pathType)][std::size_t(blockIdx)];
	const float x = float(sq.x * SQUARE_SIZE);
	const float z = float(sq.y * SQUARE_SIZE);
	return {x, ViewGround::GetHeightAboveWater(x, z) + 10.0f, z};
}

void PrintLabels(const std::vector<HAPFSPathDrawer::SLabel>& labels)
{
	if (labels.empty() || font == nullptr)
		return;
	for (const HAPFSPathDrawer::SLabel& l : labels) {
		font->SetTextColor(&l.colour);
		// FONT_BUFFERED only queues the text; the one DrawWorldBuffered after the loop draws all
		// labels together.
		font->glWorldPrint(l.pos, 5.0f, l.text, FONT_CENTER | FONT_DESCENDER | FONT_OUTLINE | FONT_BUFFERED);
	}
	font->DrawWorldBuffered(false);
}
} // namespace

HAPFSPathDrawer::HAPFSPathDrawer(HAPFS::CPathManager* manager) : manager(manager) {}

bool HAPFSPathDrawer::MayShowWorld() const
{
	// Spectating is enough here, while the minimap asks for spectatingFullView.
	return enabled && manager != nullptr && (gs->cheatEnabled || view.spectating);
}

std::vector<std::vector<VA_TYPE_C>> HAPFSPathDrawer::HeldPathStrips() const
{
	std::vector<std::vector<VA_TYPE_C>> strips;
	if (manager == nullptr)
		return strips;
	for (const auto& entry : manager->GetPathMap()) {
		const HAPFS::CPathManager::MultiPath& mp = entry.second;
		std::vector<VA_TYPE_C> strip;
		const auto add = [&](const HAPFS::IPath::Path& path, SColor c) {
			for (const float3& p : path.points)
				strip.push_back({Raised(p, 5.0f), c});
		};
		// The three resolutions share one strip in this order, so a line also joins the last point
		// of one to the first point of the next. A path without points still adds an empty strip,
		// which keeps one strip per held path.
		add(mp.lowResPath, Rgba(0, 0, 255, 255));
		add(mp.medResPath, Rgba(0, 255, 0, 255));
		add(mp.maxResPath, Rgba(255, 0, 0, 255));
		strips.push_back(std::move(strip));
	}
	return strips;
}

std::vector<HAPFSPathDrawer::SGoalCircle> HAPFSPathDrawer::GoalCircles() const
{
	std::vector<SGoalCircle> circles;
	if (manager == nullptr)
		return circles;
	for (const auto& entry : manager->GetPathMap()) {
		const HAPFS::CPathFinderDef& def = entry.second.searchDef;
		const SColor c = def.synced ? Rgba(255, 255, 0, 255) : Rgba(0, 255, 255, 255);
		// The definition stores the radius squared: 400 there gives a circle of radius 20.
		circles.push_back({def.goalPos, std::sqrt(def.goalRadiusSq), c});
	}
	return circles;
}

std::vector<float3> HAPFSPathDrawer::VisitedSegments(const HAPFS::CPathFinder& finder) const
{
	std::vector<float3> out;
	const HAPFS::PathNodeStateBuffer& states = finder.GetNodeStateBuffer();
	const auto height = [](float x, float z) { return ViewGround::GetHeightAboveWater(x, z); };
	for (unsigned i = 0; i < finder.GetNumBufferedNodes(); ++i) {
		const HAPFS::PathNode& node = finder.GetBufferedNode(i);
		const int x = node.nodePos.x, z = node.nodePos.y;
		// the square finder keeps its node states by parity class, not in map order
		const std::size_t sq = finder.NodeIndexOf(int2(x, z));
		// Keeps just the direction bits of the node's mask, which then index the direction table.
		// A node outside the state buffer gets mask 0 instead of an out-of-range read.
		const unsigned mask = (sq < states.NumNodes()) ? (states.Mask(sq) & HAPFS::PATHOPT_CARDINALS) : 0u;
		const int2 d = HAPFS::PF_DIRECTION_VECTORS_2D[mask];
		const float px = float(x * SQUARE_SIZE), pz = float(z * SQUARE_SIZE);
		// Subtracting the direction steps back to where the search came from: with d = (2, 0), a
		// node at square (10, 6) is joined to (8, 6).
		const float qx = float((x - d.x) * SQUARE_SIZE), qz = float((z - d.y) * SQUARE_SIZE);
		const float3 p(px, height(px, pz) + 15.0f, pz);
		const float3 q(qx, height(qx, qz) + 15.0f, qz);
		// A segment is dropped only when both ends are out of view. Both points are added together
		// below, since GL_LINES pairs vertices by position and a lone one would shift every later
		// segment.
		if (!view.InView(p) && !view.InView(q))
			continue;
		out.push_back(p);
		out.push_back(q);
	}
	return out;
}

HAPFSPathDrawer::SEdgeCost HAPFSPathDrawer::EdgeCost(const HAPFS::PathingState& state, const MoveDef& md, int2 block,
                                                     int dir)
{
	int2 b = block;
	int d = dir;
	// Directions 4 to 7 are looked up as 0 to 3 of the neighbour, so direction 6 becomes the
	// neighbour's direction 2. That neighbour must lie on the grid, or the block index computed
	// from it would be wrong; EstimatorGraph skips edges off the map before calling.
	if (!md.allowDirectionalPathing && dir >= 4) {
		// The same edge seen from the other end: the neighbour's opposite direction.
		b = int2(block.x + HAPFS::PE_DIRECTION_VECTORS[dir].x, block.y + HAPFS::PE_DIRECTION_VECTORS[dir].y);
		d = dir - 4;
	}
	const std::size_t blockIdx = std::size_t(b.y) * std::size_t(state.blockGrid.x) + std::size_t(b.x);
	// The table runs by path type, then block, then eight directions. For path type 1, 100 blocks
	// in rows of 10, block (5, 3) and direction 2, the block index is 35 and the entry (100 + 35)
	// * 8 + 2 = 1082.
	const std::size_t index = (std::size_t(md.pathType) * state.numBlocks + blockIdx) * 8 + std::size_t(d);
	// An index past the table reads as cost 0, but the index itself is still returned.
	const float cost = index < state.vertexCosts.size() ? state.vertexCosts[index] : 0.0f;
	return {cost, index};
}

HAPFSPathDrawer::SGraph HAPFSPathDrawer::EstimatorGraph(const HAPFS::PathingState& state, const MoveDef& md,
                                                        int frame) const
{
	SGraph g;
	// Adding 300 before the second modulo keeps negative frames in range: frame 449 gives 149 and
	// phase 0, frame -1 gives 299 and phase 1.
	const int phase = (((frame % 300) + 300) % 300) / 150;
	const HAPFS::PathingState* turn = (phase == 0) ? manager->GetMedResPS() : manager->GetLowResPS();
	if (turn != &state || state.blockGrid.x <= 0 || state.BLOCK_SIZE == 0)
		return g;
	g.shown = true;
	g.blue = 0.75f * float(phase);
	const float b = g.blue;
	const int nx = state.blockGrid.x, nz = state.blockGrid.y;
	for (int j = 0; j < nz; ++j) {
		for (int k = 0; k < nx; ++k) {
			const int idx = k + j * nx;
			const float3 p = BlockPos(state, md, idx);
			char text[64];
			std::snprintf(text, sizeof(text), "B(%i)", idx);
			// Added before the view test, so every block gets its label, while lines and edge
			// labels are limited to blocks in view.
			g.blockLabels.push_back({p, float4(1.0f, 1.0f, b, 1.0f), text});
			if (!view.InView(p))
				continue;
			g.lines.push_back({p, SColor(1.0f, 1.0f, b, 1.0f)});
			g.lines.push_back({Raised(p, -10.0f), SColor(1.0f, 1.0f, b, 1.0f)});
			for (int d = 0; d < 8; ++d) {
				const int2 n(k + HAPFS::PE_DIRECTION_VECTORS[d].x, j + HAPFS::PE_DIRECTION_VECTORS[d].y);
				if (n.x < 0 || n.y < 0 || n.x >= nx || n.y >= nz)
					continue;
				const SEdgeCost c = EdgeCost(state, md, int2(k, j), d);
				// Scales the cost by half the block size, so estimators with different block sizes
				// share one colour scale. A cost of 16 with blocks of 16 squares gives 2, hence
				// red 0.71 and green 0.5: dearer edges are darker.
				const float s = 2.0f * c.cost / float(state.BLOCK_SIZE);
				const float3 q = BlockPos(state, md, n.x + n.y * nx);
				// An infinite cost gets no line; its label then shows the table index in place of
				// the cost.
				if (!std::isinf(c.cost)) {
					const SColor col(1.0f / std::sqrt(s), 1.0f / s, b, 1.0f);
					g.lines.push_back({p, col});
					g.lines.push_back({q, col});
				}
				const float3 mid = (p + q) * 0.5f;
				// The distance is squared, so labels appear only within 1000 units of the camera.
				if (!view.InView(mid) || view.cameraPos.SqDistance(mid) >= 1000000.0f)
					continue;
				if (std::isinf(c.cost))
					std::snprintf(text, sizeof(text), "v(%d)", int(c.index));
				else
					std::snprintf(text, sizeof(text), "f(%.2f)", double(s));
				g.edgeLabels.push_back({mid, float4(1.0f, 1.0f / s, b, 1.0f), text});
			}
		}
	}
	return g;
}

void HAPFSPathDrawer::DrawGraph(const HAPFS::PathingState* state, const MoveDef* md) const
{
	if (state == nullptr || md == nullptr)
		return;
	const SGraph g = EstimatorGraph(*state, *md, gs->frameNum);
	if (!g.shown)
		return;
	glDisable(GL_TEXTURE_2D);
	auto& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_C>();
	Shader::IProgramObject* shader = RenderBufferShader<VA_TYPE_C>::GetShader();
	for (const VA_TYPE_C& v : g.lines)
		rb.AddVertex(v);
	shader->Enable();
	rb.DrawArrays(GL_LINES);
	shader->Disable();
	PrintLabels(g.blockLabels);
	PrintLabels(g.edgeLabels);
}

void HAPFSPathDrawer::DrawAll() const
{
	if (!MayShowWorld())
		return;
	glPushAttrib(GL_ENABLE_BIT);

	glDisable(GL_TEXTURE_2D);
	glDisable(GL_LIGHTING);
	glLineWidth(3.0f);
	auto& rbc = RenderBuffer::GetTypedBuffer<VA_TYPE_C>();
	Shader::IProgramObject* shaderC = RenderBufferShader<VA_TYPE_C>::GetShader();
	shaderC->Enable();
	for (const std::vector<VA_TYPE_C>& strip : HeldPathStrips()) {
		for (const VA_TYPE_C& v : strip)
			rbc.AddVertex(v);
		// Each strip needs its own draw call; a single call would join the end of one path to the
		// start of the next.
		rbc.DrawArrays(GL_LINE_STRIP);
	}
	shaderC->Disable();
	for (const SGoalCircle& c : GoalCircles())
		glSurfaceCircle(c.pos, c.radius, c.colour, 20);
	// GL_ENABLE_BIT does not cover the line width, so glPopAttrib would not restore it.
	glLineWidth(1.0f);

	if (const HAPFS::CPathFinder* finder = manager->GetMaxResPF()) {
		auto& rb0 = RenderBuffer::GetTypedBuffer<VA_TYPE_0>();
		for (const float3& p : VisitedSegments(*finder))
			rb0.AddVertex({p});
		Shader::IProgramObject* shader0 = RenderBufferShader<VA_TYPE_0>::GetShader();
		shader0->Enable();
		shader0->SetUniform("ucolor", 0.7f, 0.2f, 0.2f, 1.0f);
		rb0.DrawArrays(GL_LINES);
		// A uniform keeps its value in the shared shader program, so the colour goes back to white
		// for its next user.
		shader0->SetUniform("ucolor", 1.0f, 1.0f, 1.0f, 1.0f);
		shader0->Disable();
	}

	const MoveDef* md = GetSelectedMoveDef(view);
	DrawGraph(manager->GetMedResPS(), md);
	DrawGraph(manager->GetLowResPS(), md);
	glPopAttrib();
}

std::vector<int2> HAPFSPathDrawer::PendingBlocks() const
{
	std::vector<int2> blocks;
	if (manager == nullptr)
		return blocks;
	const HAPFS::PathingState* state = manager->GetMedResPS();
	blocks.assign(state->updatedBlocks.begin(), state->updatedBlocks.end());
	return blocks;
}

void HAPFSPathDrawer::DrawInMiniMap()
{
	if (!enabled || manager == nullptr || !(gs->cheatEnabled || view.spectatingFullView))
		return;
	DebugOverlay::PushMinimapSquareSpace(view);
	glColor4f(1.0f, 1.0f, 0.0f, 0.7f);
	const float size = float(manager->GetMedResPS()->BLOCK_SIZE);
	// Coordinates are in squares: with blocks of 16, block (3, 2) fills 48 to 64 by 32 to 48.
	for (const int2& b : PendingBlocks())
		glRectf(float(b.x) * size, float(b.y) * size, float(b.x + 1) * size, float(b.y + 1) * size);
	DebugOverlay::PopMinimapSquareSpace();
}
