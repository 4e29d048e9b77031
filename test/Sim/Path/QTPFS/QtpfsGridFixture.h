// The fixture of the quad-tree finder's small tests: a world drawn in ASCII
// (GridWorld: terrain speeds, structures, exit-only squares) with the test's
// move definitions, and the finder's layers built over it. The finder's own
// registry is emptied after each test. Main test thread only.
#pragma once

#include "Sim/Path/GridWorld.h"
#include "Sim/Path/QTPFS/NodeLayer.h"
#include "Sim/Path/QTPFS/PathManager.h"

#include <memory>
#include <string>
#include <vector>

class CQtpfsGridTest : public CGridWorldTest {
protected:
	~CQtpfsGridTest() override;

	/// Loads the drawing, installs the move definitions (path types in order) and builds the layers.
	void Start(const SGridWorldSpec& spec, const std::vector<std::string>& moveDefs = {DefaultTank});
	/// A drawing of open ground ('.') of the given size.
	static SGridWorldSpec Open(int mapSize = 128);
	/// `rows` drawn from square (x, z) on, over open ground.
	static SGridWorldSpec Drawn(int x, int z, const std::vector<std::string>& rows, int mapSize = 128);

	QTPFS::NodeLayer& Layer(unsigned i = 0) { return manager->GetNodeLayer(i); }
	const QTPFS::INode& LeafAt(int x, int z, unsigned layer = 0) { return *Layer(layer).GetLeafAt(x, z); }
	/// Whether `from` links to the leaf containing square (x, z).
	bool LinksTo(const QTPFS::INode& from, int x, int z, unsigned layer = 0);

	void AddWorldServices(SSimWorldSpec& world) override;

	/// A tank that sees structures by flood fill (not submersible), one square wide.
	static constexpr const char* DefaultTank = "{name = 'tank', speedModClass = 0, maxWaterDepth = 22, height = 30}";

	std::unique_ptr<QTPFS::PathManager> manager;

private:
	std::vector<std::string> moveDefEntries;
};
