// Reads edited genuine saves (SaveEdits.h) as the inflated stream of a binary
// saved game into the small save world they were taken on: the start
// information, then the restore stages that follow it (the entity snapshot,
// the two Lua packages, whose handles are absent here, the game package with
// its units, features, shots, orders, path finder and rosters, and the AI
// blocks), and a few frames of the loaded game. Saves come from strangers:
// nothing may crash, leak, hang or allocate what the stream does not hold;
// every refusal is a content_error, and a loaded world plays and is torn down
// cleanly. The world is built afresh for each input, so a finding replays alone.
#include "../SmallSaveWorld.h"
#include "SaveEdits.h"

#include "System/Config/ConfigHandler.h"
#include "System/Exceptions.h"
#include "Interface/Save/CregLoadSaveHandler.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/Level.h"

#include <unistd.h>

#include <cstdint>
#include <string>

namespace {
std::string bases[save_edits::NumBases];
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	log_filter_global_setMinLevel(LOG_LEVEL_FATAL);
	char dirTemplate[] = "/tmp/save_binary_fuzz_XXXXXX";
	if (mkdtemp(dirTemplate) == nullptr)
		return 0;
	ConfigHandler::InstantiateWithLocations({std::string(dirTemplate) + "/settings.cfg"}, false);
	for (std::size_t i = 0; i < save_edits::NumBases; ++i)
		bases[i] = small_save_world::PlayAndSave(save_edits::Bases[i].pathFinder, save_edits::Bases[i].frames).stream;
	small_save_world::Kill();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0 || bases[0].empty())
		return 0;
	const std::size_t base = data[0] % save_edits::NumBases;
	small_save_world::Build(save_edits::Bases[base].pathFinder);
	{
		CCregLoadSaveHandler handler;
		// another engine's version is only a warning here: the load goes on as with LoadBadSaves
		small_save_world::LoadAndPlay(
		    handler, [&] { (void)handler.ReadStartInfo(save_edits::Apply(bases[base], data, size), "fuzz.qsf"); }, 3);
	}
	small_save_world::Kill();
	return 0;
}
