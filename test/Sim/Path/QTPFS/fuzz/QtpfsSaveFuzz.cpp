// Reads arbitrary bytes as a package of the quad-tree finder's saved state
// (walkers, then the finder) into a finder on a small world, and plays a few
// frames on what was loaded, asking every path for waypoints. Saves come from
// strangers: nothing may crash, read out of bounds or hang; every refusal is a
// content_error, and a refused state leaves the finder to be torn down cleanly.
#include "QtpfsSaveFuzzWorld.h"

#include "Sim/Path/QTPFS/Components.h"
#include "Sim/Path/QTPFS/Registry.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Exceptions.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/Level.h"
#include "System/creg/Serializer.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	log_filter_global_setMinLevel(LOG_LEVEL_FATAL);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	qtpfs_test::CWorld world;
	std::unique_ptr<QTPFS::PathManager> manager;
	qtpfs_save_fuzz::Build(world, manager);
	{
		std::stringstream stream(std::string(reinterpret_cast<const char*>(data), size));
		creg::CInputStreamSerializer reader;
		void* root = nullptr;
		creg::Class* rootClass = nullptr;
		bool loaded = false;
		try {
			reader.LoadPackage(&stream, root, rootClass, &qtpfs_save_fuzz::SRoot::creg_class);
			loaded = true;
		} catch (const content_error&) {
			// refusing a damaged state is the expected answer
		}
		if (loaded) {
			gs->frameNum = 100;
			std::vector<unsigned> ids;
			QTPFS::registry.Each<QTPFS::IPath>([&](ecs::Entity e, QTPFS::IPath&) { ids.push_back(e); });
			for (int f = 0; f < 4; ++f) {
				++gs->frameNum;
				for (const unsigned id : ids)
					manager->NextWayPoint(nullptr, id, 0, float3(100.0f, 0.0f, 100.0f), 8.0f, true);
				manager->Update();
			}
			// the owners go before the paths that name them, as units do
			for (const unsigned id : ids)
				manager->DeletePath(id, true);
			manager->Update();
			// the walkers belong to whoever loaded them
			auto* r = static_cast<qtpfs_save_fuzz::SRoot*>(root);
			for (qtpfs_save_fuzz::CWalker* w : r->walkers)
				qtpfs_save_fuzz::CWalker::creg_class.DeleteInstance(w);
			r->walkers.clear();
			rootClass->DeleteInstance(root);
		}
	}
	qtpfs_save_fuzz::Drop(world, manager);
	return 0;
}
