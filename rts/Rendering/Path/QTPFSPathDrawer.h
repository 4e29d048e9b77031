// The path overlay of the quad-tree path finder: for the movement class of the
// viewer's first selected unit, the outlines of the visible leaves of its node
// layer coloured by passability, their move costs as numbers and every held
// path of that class; on the minimap the terrain changes still queued for the
// layers. The geometry is built on the CPU into plain vertex lists, which the
// drawing hands to the shared render buffers. Reads the manager only between
// simulation frames, after its background searches have finished. Main thread
// only. Unsynced.
#pragma once

#include "System/GL/VertexArrayTypes.h"
#include "Rendering/Path/IPathDrawer.h"

#include <string>
#include <vector>

namespace QTPFS {
class INode;
class IPath;
class NodeLayer;
class PathManager;
} // namespace QTPFS

class QTPFSPathDrawer : public IPathDrawer {
public:
	struct SLabel {
		float3 pos;
		std::string text;
	};
	/// A change cell queued in at least one layer's tracker, and its alpha.
	struct SPendingCell {
		int x = 0;
		int z = 0;
		float alpha = 0.0f;
	};
	/// A recorded search: per iteration the squares (z * mapx + x) it reached, the popped
	/// node's first, and the frame it ran on.
	struct SSearchExecution {
		int frame = 0;
		std::vector<std::vector<int>> iterations;
	};
	/// What a search replay adds: filled node rectangles (indexed triangles) and links.
	struct STraceGeometry {
		std::vector<VA_TYPE_C> quadVerts;
		std::vector<VA_TYPE_C> linkVerts;
	};

	static constexpr SColor NodeColor(int i)
	{
		SColor c;
		c.r = (i == 1) ? 0 : 255;
		c.g = (i == 0) ? 0 : (i == 1 ? 255 : 127);
		c.b = 0;
		c.a = 255;
		return c;
	}

	/// Non-owning; the factory passes the global manager.
	explicit QTPFSPathDrawer(QTPFS::PathManager* manager);

	void DrawAll() const override;
	void DrawInMiniMap() override;
	void UpdateExtraTexture(int infoMode, int firstRow, int endRow, int byteOffset,
	                        std::uint8_t* texels) const override;

	/// The leaves under every root of the layer, subtrees outside the view culled.
	std::vector<const QTPFS::INode*> CollectVisibleNodes(const QTPFS::NodeLayer& layer) const;
	void GetVisibleNodes(const QTPFS::INode& node, const QTPFS::NodeLayer& layer,
	                     std::vector<const QTPFS::INode*>& out) const;
	/// Four vertices per node: red impassable, orange exit-only, green else; 4 above the ground.
	static void DrawNodes(const MoveDef& md, std::vector<VA_TYPE_C>& out,
	                      const std::vector<const QTPFS::INode*>& nodes);
	static void DrawNodeW(const MoveDef& md, const QTPFS::INode& node, std::vector<VA_TYPE_C>& out, SColor color,
	                      float inset);
	/// Segment pairs of every held path of the move definition's path type.
	void DrawPaths(const MoveDef& md, std::vector<VA_TYPE_C>& out) const;
	void DrawPath(const MoveDef& md, const QTPFS::IPath& path, std::vector<VA_TYPE_C>& out) const;
	/// The costs of nodes nearer than 1000 units to the camera.
	std::vector<SLabel> CostLabels(const std::vector<const QTPFS::INode*>& nodes) const;
	std::vector<SPendingCell> PendingCells() const;
	/// The iterations of a search replayed up to `frame`, over about 150 frames.
	STraceGeometry DrawSearchExecution(unsigned layerNum, const SSearchExecution& exec, int frame) const;
	void DrawSearchIteration(unsigned layerNum, const std::vector<int>& squares, STraceGeometry& out) const;

	/// The leaf of the layer holding square (x, z), by descending from its root.
	static const QTPFS::INode* LeafContaining(const QTPFS::NodeLayer& layer, int x, int z);
	/// Height of the ground a move definition meets: above water for hovers and ships.
	static float GroundHeight(const MoveDef& md, float x, float z);

private:
	bool MayShowWorld() const;
	bool MayShowMinimap() const;
	/// Lets the manager's background searches finish, so that nothing is read while they write.
	void SettleManager() const;

	QTPFS::PathManager* manager;
};
