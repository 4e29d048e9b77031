// Writes the seeds of the quad-tree finder's saved-state program: the state of
// the program's world after a few frames of walkers' trips, a building and a
// crater, taken with searches queued, running and finished, and an early one
// with nothing searched yet.
// Usage: qtpfs_save_fuzz_seeds OUT_DIR
#include "QtpfsSaveFuzzWorld.h"

#include "Map/MemoryReadMap.h"
#include "Map/ReadMap.h"
#include "Sim/Path/QTPFS/QtpfsSearchUtil.h"
#include "Sim/Path/QTPFS/Registry.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/Level.h"
#include "System/creg/Serializer.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {
// The root's Serialize takes the finder from the global pathManager, so Build must have installed
// one before this is called. Binary mode keeps the package's bytes from being altered by newline
// translation.
void Write(const std::string& path, qtpfs_save_fuzz::SRoot& root)
{
	std::stringstream stream;
	creg::COutputStreamSerializer().SavePackage(&stream, &root, &qtpfs_save_fuzz::SRoot::creg_class);
	std::ofstream(path, std::ios::binary) << stream.str();
}
} // namespace

int main(int argc, char** argv)
{
	if (argc != 2) {
		std::cerr << "usage: qtpfs_save_fuzz_seeds OUT_DIR\n";
		return 2;
	}
	log_filter_global_setMinLevel(LOG_LEVEL_FATAL);
	const std::string out = argv[1];
	qtpfs_test::CWorld world;
	std::unique_ptr<QTPFS::PathManager> manager;
	qtpfs_save_fuzz::Build(world, manager);

	qtpfs_save_fuzz::SRoot root;
	std::vector<unsigned> paths;
	for (int i = 0; i < 6; ++i) {
		// Made through creg because DeleteInstance releases it at the end; the root holds bare
		// pointers and frees nothing itself.
		qtpfs_save_fuzz::CWalker* w = static_cast<qtpfs_save_fuzz::CWalker*>(
		    qtpfs_save_fuzz::CWalker::creg_class.CreateInstance(sizeof(qtpfs_save_fuzz::CWalker)));
		w->pos = qtpfs_test::SquareCentre(4 + 2 * (i % 3), 4 + 20 * (i / 3));
		w->team = i % 2;
		root.walkers.push_back(w);
		// walkers 0 and 1 share their trip
		const float3 goal = qtpfs_test::SquareCentre(58 - (i >= 2 ? i : 0), 56 - 3 * (i >= 2 ? i : 0));
		// Walker 5, for example, goes from square (8, 24) to (53, 41) with the second move
		// definition.
		paths.push_back(
		    manager->RequestPath(w, &moveDefHandler.moveDefs[std::size_t(i % 2)], w->pos, goal, 8.0f, true, false));
	}
	Write(out + "/queued", root);
	for (int f = 1; f <= 6; ++f) {
		gs->frameNum = f;
		// Each walker jumps to the waypoint it is given, so its next query starts from there.
		for (std::size_t i = 0; i < paths.size(); ++i)
			root.walkers[i]->pos =
			    manager->NextWayPoint(root.walkers[i], paths[i], 0, root.walkers[i]->pos, 8.0f, true);
		if (f == 3) {
			const SRectangle c(10, 10, 18, 18);
			// The heights change first, so the finder is told of a crater that is already in the
			// map.
			static_cast<CMemoryReadMap*>(readMap)->SetHeights(c, -30.0f);
			manager->TerrainChange(10, 10, 19, 19, 0);
			// The slot is about to be reused, so its old path is given up first. From frame 4 on,
			// walker 5 follows the new path, which was requested without an owner.
			manager->DeletePath(paths[5], false);
			paths[5] = manager->RequestPath(nullptr, &moveDefHandler.moveDefs[0], qtpfs_test::SquareCentre(2, 60),
			                                qtpfs_test::SquareCentre(60, 2), 8.0f, true, true);
		}
		manager->Update();
	}
	// Requested after the last Update, so this search is still waiting when the state is written.
	manager->RequestPath(root.walkers[2], &moveDefHandler.moveDefs[0], root.walkers[2]->pos,
	                     qtpfs_test::SquareCentre(2, 2), 8.0f, true, false);
	Write(out + "/working", root);
	for (qtpfs_save_fuzz::CWalker* w : root.walkers)
		qtpfs_save_fuzz::CWalker::creg_class.DeleteInstance(w);
	qtpfs_save_fuzz::Drop(world, manager);
	return 0;
}
