/*
 * Turns the quad-tree finder's data into vertex lists, labels, minimap cells and texture rows.
 * DrawAll descends the node layer of the selected unit's path type, gathers its leaves into
 * visibleNodes and uses that list for both the outlines and the cost labels, with the paths drawn
 * in between. DrawInMiniMap and UpdateExtraTexture are entries of their own with their own
 * visibility rules. The search replay and the texture both map squares to leaves through
 * LeafContaining.
 */
#include "Rendering/Path/QTPFSPathDrawer.h"

#include "Map/ReadMap.h"
#include "Rendering/Fonts/glFont.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Map/ViewGround.h"
#include "Rendering/Shaders/Shader.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/MoveMath/MoveMath.h"
#include "Sim/Path/QTPFS/Components.h"
#include "Sim/Path/QTPFS/Path.h"
#include "Sim/Path/QTPFS/PathManager.h"
#include "Sim/Path/QTPFS/Registry.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/World/GlobalSynced.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {
// Kept between draws so that its capacity is reused. DrawAll clears and refills it, so the node
// pointers count only within that call.
std::vector<const QTPFS::INode*> visibleNodes;

/// Integer-halved centre at the real height + 4, where labels and links sit.
float3 NodeLabelPos(const QTPFS::INode& n)
{
	// The halving happens in whole squares before scaling: a node from 3 to 4 is centred at 3 *
	// SQUARE_SIZE, not 3.5.
	const float x = float(((n.xmin() + n.xmax()) >> 1) * SQUARE_SIZE);
	const float z = float(((n.zmin() + n.zmax()) >> 1) * SQUARE_SIZE);
	return {x, ViewGround::GetHeightReal(x, z) + 4.0f, z};
}

bool SameWithin(const float3& a, const float3& b, float eps)
{
	return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps;
}

} // namespace

QTPFSPathDrawer::QTPFSPathDrawer(QTPFS::PathManager* manager) : manager(manager) {}

float QTPFSPathDrawer::GroundHeight(const MoveDef& md, float x, float z)
{
	if (md.speedModClass == MoveDef::Hover || md.speedModClass == MoveDef::Ship)
		return ViewGround::GetHeightAboveWater(x, z);
	return ViewGround::GetHeightReal(x, z);
}

bool QTPFSPathDrawer::MayShowWorld() const
{
	return enabled && (gs->cheatEnabled || view.spectating);
}

// Stricter than MayShowWorld: a spectator needs the full view here, while any spectator passes
// there. Cheating opens both, but neither shows anything unless enabled is set.
bool QTPFSPathDrawer::MayShowMinimap() const
{
	return enabled && (gs->cheatEnabled || view.spectatingFullView);
}

void QTPFSPathDrawer::SettleManager() const
{
	if (manager != nullptr)
		manager->WaitForPendingSearches();
}

// Appends leaves depth first, in child order. Only children are tested against the view, and a
// failed test drops the whole subtree; the node passed in is not tested, so a root that is itself
// a leaf is listed even when off screen.
void QTPFSPathDrawer::GetVisibleNodes(const QTPFS::INode& node, const QTPFS::NodeLayer& layer,
                                      std::vector<const QTPFS::INode*>& out) const
{
	if (node.IsLeaf()) {
		out.push_back(&node);
		return;
	}
	for (uint32_t i = 0; i < 4; ++i) {
		const QTPFS::INode& child = layer.GetPoolNode(node.GetChildIndex(i));
		const float3 mins(float(child.xmin() * SQUARE_SIZE), 0.0f, float(child.zmin() * SQUARE_SIZE));
		const float3 maxs(float(child.xmax() * SQUARE_SIZE), 0.0f, float(child.zmax() * SQUARE_SIZE));
		if (view.BoxInView(mins, maxs))
			GetVisibleNodes(child, layer, out);
	}
}

std::vector<const QTPFS::INode*> QTPFSPathDrawer::CollectVisibleNodes(const QTPFS::NodeLayer& layer) const
{
	std::vector<const QTPFS::INode*> out;
	for (int i = 0; i < layer.GetRootCount(); ++i)
		GetVisibleNodes(layer.GetRootNode(i), layer, out);
	return out;
}

void QTPFSPathDrawer::DrawNodes(const MoveDef& md, std::vector<VA_TYPE_C>& out,
                                const std::vector<const QTPFS::INode*>& nodes)
{
	for (const QTPFS::INode* n : nodes) {
		// Closed is tested first, so a node that is both closed and exit-only comes out red.
		const int colour = n->IsClosed() ? 0 : (n->IsExitOnly() ? 2 : 1);
		DrawNodeW(md, *n, out, NodeColor(colour), 0.0f);
	}
}

void QTPFSPathDrawer::DrawNodeW(const MoveDef& md, const QTPFS::INode& node, std::vector<VA_TYPE_C>& out, SColor color,
                                float inset)
{
	const float rx0 = float(node.xmin() * SQUARE_SIZE);
	const float rx1 = float(node.xmax() * SQUARE_SIZE);
	const float rz0 = float(node.zmin() * SQUARE_SIZE);
	const float rz1 = float(node.zmax() * SQUARE_SIZE);
	// A positive inset widens the rectangle on every side. The heights below are still sampled at
	// the node's true corners, and the vertices run round the rectangle as GL_QUADS expects.
	const float x0 = rx0 - inset, x1 = rx1 + inset, z0 = rz0 - inset, z1 = rz1 + inset;
	out.push_back({{x0, GroundHeight(md, rx0, rz0) + 4.0f, z0}, color});
	out.push_back({{x1, GroundHeight(md, rx1, rz0) + 4.0f, z0}, color});
	out.push_back({{x1, GroundHeight(md, rx1, rz1) + 4.0f, z1}, color});
	out.push_back({{x0, GroundHeight(md, rx0, rz1) + 4.0f, z1}, color});
}

void QTPFSPathDrawer::DrawPath(const MoveDef& md, const QTPFS::IPath& path, std::vector<VA_TYPE_C>& out) const
{
	const std::vector<float3>& points = path.points;
	if (points.empty())
		return;
	// A segment is dropped only when both ends are out of view. The ends are copies, so laying
	// them on the ground after that test leaves the stored path unchanged.
	const auto addSegment = [&](float3 p, float3 q, SColor c) {
		if (!view.InView(p) && !view.InView(q))
			return;
		p.y = GroundHeight(md, p.x, p.z);
		q.y = GroundHeight(md, q.x, q.z);
		out.push_back({p, c});
		out.push_back({q, c});
	};
	// Three points give two blue segments and a single point gives none. Writing the bound as i +
	// 1 avoids subtracting from an unsigned size.
	for (std::size_t i = 0; i + 1 < points.size(); ++i)
		addSegment(points[i], points[i + 1], Rgba(0, 0, 255, 255));
	// The translucent yellow link appears only when the last point misses the goal by more than
	// the tolerance on some axis.
	if (!SameWithin(points.back(), path.goalPosition, 0.0001f))
		addSegment(points.back(), path.goalPosition, Rgba(255, 255, 0, 128));
}

void QTPFSPathDrawer::DrawPaths(const MoveDef& md, std::vector<VA_TYPE_C>& out) const
{
	const ecs::Storage<QTPFS::IPath>* paths = QTPFS::registry.FindStorage<QTPFS::IPath>();
	if (paths == nullptr)
		return;
	// The test and the decrement are one step, so pos runs from Size() - 1 down to 0 and an empty
	// storage ends at once without wrapping.
	for (std::size_t pos = paths->Size(); pos-- > 0;) {
		const QTPFS::IPath& path = *paths->Get(uint32_t(pos));
		if (path.pathType == md.pathType)
			DrawPath(md, path, out);
	}
}

std::vector<QTPFSPathDrawer::SLabel> QTPFSPathDrawer::CostLabels(const std::vector<const QTPFS::INode*>& nodes) const
{
	std::vector<SLabel> labels;
	for (const QTPFS::INode* n : nodes) {
		const float3 pos = NodeLabelPos(*n);
		// Compares squares, 1000 * 1000, to spare a root; a node at exactly 1000 units gets no
		// label.
		if (view.cameraPos.SqDistance(pos) >= 1000000.0f)
			continue;
		char text[64];
		std::snprintf(text, sizeof(text), "%8.2f", double(n->moveCost));
		labels.push_back({pos, text});
	}
	return labels;
}

void QTPFSPathDrawer::DrawAll() const
{
	const MoveDef* md = GetSelectedMoveDef(view);
	// The cast makes a negative path type huge, so one comparison rejects both ends of the range.
	// These tests come before SettleManager so that a hidden overlay never waits for searches.
	if (md == nullptr || !MayShowWorld() || manager == nullptr ||
	    std::size_t(md->pathType) >= manager->GetNumNodeLayers())
		return;
	SettleManager();

	// Saves the enables and the polygon mode. Line width belongs to neither group, which is why it
	// is set back to 1 by hand after each use.
	glPushAttrib(GL_ENABLE_BIT | GL_POLYGON_BIT);
	glDisable(GL_DEPTH_TEST);
	glEnable(GL_BLEND);

	visibleNodes.clear();
	if (visibleNodes.capacity() < 256)
		visibleNodes.reserve(256);
	const QTPFS::NodeLayer& layer = manager->GetNodeLayer(unsigned(md->pathType));
	for (int i = 0; i < layer.GetRootCount(); ++i)
		GetVisibleNodes(layer.GetRootNode(i), layer, visibleNodes);

	if (!visibleNodes.empty()) {
		auto& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_C>();
		Shader::IProgramObject* shader = RenderBufferShader<VA_TYPE_C>::GetShader();
		shader->Enable();

		std::vector<VA_TYPE_C> verts;
		DrawNodes(*md, verts, visibleNodes);
		for (const VA_TYPE_C& v : verts)
			rb.AddVertex(v);
		glLineWidth(2.0f);
		// Line mode turns the quads into outlines; fill mode has to return before later drawing.
		glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
		rb.DrawArrays(GL_QUADS);
		glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
		glLineWidth(1.0f);

		verts.clear();
		DrawPaths(*md, verts);
		for (const VA_TYPE_C& v : verts)
			rb.AddVertex(v);
		glLineWidth(4.0f);
		rb.Submit(GL_LINES);
		glLineWidth(1.0f);
		shader->Disable();

		const std::vector<SLabel> labels = CostLabels(visibleNodes);
		if (!labels.empty() && font != nullptr) {
			const float4 black(0.0f, 0.0f, 0.0f, 1.0f);
			font->SetTextColor(&black);
			for (const SLabel& l : labels)
				font->glWorldPrint(l.pos, 5.0f, l.text, FONT_CENTER | FONT_DESCENDER | FONT_OUTLINE | FONT_BUFFERED);
			font->DrawWorldBuffered(false);
		}
	}
	glPopAttrib();
}

std::vector<QTPFSPathDrawer::SPendingCell> QTPFSPathDrawer::PendingCells() const
{
	std::vector<SPendingCell> cells;
	// Leaving early here also keeps the division by the tracker count and the modulo by
	// changeBlocksX below away from zero.
	if (manager == nullptr || manager->mapChangeTracks.empty() || manager->changeBlocksX <= 0)
		return cells;
	std::vector<int> counts(std::size_t(manager->changeBlocksX) * std::size_t(std::max(manager->changeBlocksZ, 0)), 0);
	for (const QTPFS::PathManager::MapChangeTrack& track : manager->mapChangeTracks) {
		for (const int cell : track.blockQueue) {
			if (cell >= 0 && std::size_t(cell) < counts.size())
				++counts[std::size_t(cell)];
		}
	}
	const float numTrackers = float(manager->mapChangeTracks.size());
	for (std::size_t i = 0; i < counts.size(); ++i) {
		if (counts[i] == 0)
			continue;
		// Cells are numbered row by row: with 10 blocks across, cell 23 is x 3, z 2.
		const int x = int(i) % manager->changeBlocksX;
		const int z = int(i) / manager->changeBlocksX;
		// The more trackers still hold the cell, the more opaque it gets: queued once in 2 of 4
		// trackers it gets 0.5 * 0.55 + 0.2 = 0.475. The 0.2 keeps a cell held by few trackers
		// visible.
		cells.push_back({x, z, float(counts[i]) / numTrackers * 0.55f + 0.2f});
	}
	return cells;
}

void QTPFSPathDrawer::DrawInMiniMap()
{
	if (!MayShowMinimap())
		return;
	SettleManager();
	DebugOverlay::PushMinimapSquareSpace(view);
	// Without a manager PendingCells is empty, so the fallback size never reaches a rectangle.
	const float size = float(manager != nullptr ? manager->changeBlockSize : 16);
	for (const SPendingCell& c : PendingCells()) {
		glColor4f(1.0f, 1.0f, 0.0f, c.alpha);
		glRectf(float(c.x) * size, float(c.z) * size, float(c.x) * size + size, float(c.z) * size + size);
	}
	DebugOverlay::PopMinimapSquareSpace();
}

const QTPFS::INode* QTPFSPathDrawer::LeafContaining(const QTPFS::NodeLayer& layer, int x, int z)
{
	const int rootSize = layer.GetRootNodeSize();
	if (rootSize <= 0 || layer.GetRootCount() <= 0)
		return nullptr;
	// Roots are stored row by row. The guard above keeps rootSize from dividing by zero, and the
	// range test below turns an index past the roots into null.
	const int root = (z / rootSize) * layer.GetRootsPerRow() + (x / rootSize);
	if (root < 0 || root >= layer.GetRootCount())
		return nullptr;
	const QTPFS::INode* n = &layer.GetRootNode(root);
	while (!n->IsLeaf()) {
		const int cx = (n->xmin() + n->xmax()) / 2;
		const int cz = (n->zmin() + n->zmax()) / 2;
		// Bit 0 picks the upper x half and bit 1 the upper z half, with the middle line going to
		// the upper side. In a node from 0 to 64, square (40, 10) gives child 1. The descent
		// relies on children being stored in this order.
		const uint32_t child = uint32_t(x >= cx ? 1 : 0) + uint32_t(z >= cz ? 2 : 0);
		n = &layer.GetPoolNode(n->GetChildIndex(child));
	}
	return n;
}

void QTPFSPathDrawer::UpdateExtraTexture(int infoMode, int firstRow, int endRow, int byteOffset,
                                         std::uint8_t* texels) const
{
	if (infoMode != 4 || texels == nullptr)
		return;
	const MoveDef* md = GetSelectedMoveDef(view);
	const QTPFS::NodeLayer* layer = nullptr;
	float maxRelSpeed = 0.0f;
	if (md != nullptr && manager != nullptr && std::size_t(md->pathType) < manager->GetNumNodeLayers()) {
		layer = &manager->GetNodeLayer(unsigned(md->pathType));
		const auto* info = QTPFS::systemGlobals.GetSystemComponent<QTPFS::PathSpeedModInfoSystemComponent>();
		if (info != nullptr && std::size_t(md->pathType) < info->layerSpeedInfo.size())
			maxRelSpeed = info->layerSpeedInfo[std::size_t(md->pathType)].maxRelSpeed;
	}
	const bool seesAll =
	    gs->cheatEnabled || view.spectating || (losHandler != nullptr && losHandler->HasGlobalLOS(view.allyTeam));
	const std::int64_t rowTexels = mapDims.pwr2mapx / 2;
	for (int ty = firstRow; ty < endRow; ++ty) {
		for (int tx = 0; tx < mapDims.hmapx; ++tx) {
			// Rows are spaced by the padded width, while the loop stops at hmapx and leaves the
			// padding untouched. byteOffset lets texels start at a later row: with pwr2mapx 512,
			// texel (3, 2) lies at (3 + 2 * 256) * 4 = 2060, and an offset of 2048 brings that to
			// 12.
			std::uint8_t* t = texels + ((std::int64_t(tx) + std::int64_t(ty) * rowTexels) * 4 - byteOffset);
			if (layer == nullptr) {
				// The bytes are ordered blue, green, red, alpha, so without a usable layer the map
				// turns an opaque dark red.
				t[0] = 0, t[1] = 0, t[2] = 100, t[3] = 255;
				continue;
			}
			const int sx = tx * 2, sz = ty * 2;
			const float3 worldPos(float(tx * 16), 0.0f, float(ty * 16));
			const bool visible = seesAll || (losHandler != nullptr && losHandler->InLos(worldPos, view.allyTeam));
			// Squares out of sight keep this value from the move math; only visible ones take
			// theirs from the node layer, so the layer's state does not show through the fog.
			float value = CMoveMath::GetPosSpeedMod(*md, unsigned(sx), unsigned(sz));
			if (visible) {
				const QTPFS::INode* leaf = LeafContaining(*layer, sx, sz);
				// The inverse cost is the speed, scaled by the layer's fastest: cost 1 with
				// maxRelSpeed 2 gives 0.5, halfway between red and green.
				value = (leaf != nullptr) ? (1.0f / leaf->moveCost) / maxRelSpeed : 0.0f;
			}
			const SColor c = GetSpeedModColor(value);
			t[0] = c.b, t[1] = c.g, t[2] = c.r, t[3] = c.a;
		}
	}
}

QTPFSPathDrawer::STraceGeometry QTPFSPathDrawer::DrawSearchExecution(unsigned layerNum, const SSearchExecution& exec,
                                                                     int frame) const
{
	STraceGeometry out;
	const long long m = static_cast<long long>(exec.iterations.size());
	const long long k = static_cast<long long>(frame) - exec.frame + 1;
	// Long searches play several iterations per frame: 400 iterations give 400 / 150 + 1 = 3 a
	// frame and are complete on frame 134. The clamp yields nothing before the recorded frame and
	// everything once the replay is over. Each call rebuilds from the first iteration, so no state
	// is kept.
	const long long shown = std::clamp(k * (m / 150 + 1), 0LL, m);
	for (long long i = 0; i < shown; ++i)
		DrawSearchIteration(layerNum, exec.iterations[std::size_t(i)], out);
	return out;
}

void QTPFSPathDrawer::DrawSearchIteration(unsigned layerNum, const std::vector<int>& squares, STraceGeometry& out) const
{
	if (manager == nullptr || layerNum >= manager->GetNumNodeLayers() || squares.empty() || mapDims.mapx <= 0)
		return;
	const QTPFS::NodeLayer& layer = manager->GetNodeLayer(layerNum);
	std::vector<const QTPFS::INode*> nodes;
	for (const int sq : squares) {
		if (sq < 0)
			continue;
		// Squares are resolved in the layer as it is now, so a replay shows today's leaves even if
		// the tree has changed since the search.
		if (const QTPFS::INode* n = LeafContaining(layer, sq % mapDims.mapx, sq / mapDims.mapx))
			nodes.push_back(n);
	}
	if (nodes.empty())
		return;
	const SColor orange = NodeColor(2);
	for (const QTPFS::INode* n : nodes) {
		const float x0 = float(n->xmin() * SQUARE_SIZE), x1 = float(n->xmax() * SQUARE_SIZE);
		const float z0 = float(n->zmin() * SQUARE_SIZE), z1 = float(n->zmax() * SQUARE_SIZE);
		const auto h = [](float x, float z) { return ViewGround::GetHeightReal(x, z) + 4.0f; };
		out.quadVerts.push_back({{x0, h(x0, z0), z0}, orange});
		out.quadVerts.push_back({{x1, h(x1, z0), z0}, orange});
		out.quadVerts.push_back({{x1, h(x1, z1), z1}, orange});
		out.quadVerts.push_back({{x0, h(x0, z1), z1}, orange});
	}
	const float3 popped = NodeLabelPos(*nodes.front());
	// Element 0 is the popped node, so n nodes give at most n - 1 links, each a pair of vertices.
	// Links are culled by view, the rectangles above are not.
	for (std::size_t i = 1; i < nodes.size(); ++i) {
		const float3 pushed = NodeLabelPos(*nodes[i]);
		if (!view.InView(pushed) && !view.InView(popped))
			continue;
		out.linkVerts.push_back({pushed, Rgba(255, 0, 255, 128)});
		out.linkVerts.push_back({popped, Rgba(255, 0, 255, 128)});
	}
}
