// Loads arbitrary bytes as a saved package whose root is a command, a command
// queue or the command description cache, then uses what loaded: reads every
// parameter, queues a command (new tag) and looks descriptions up and gives
// them back. Every count, slot and index of a save is outside input.
#include "Sim/Units/CommandAI/CommandDescription.h"
#include "Sim/Units/CommandAI/CommandQueue.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/Level.h"
#include "System/creg/CregTestUtil.h"

#include <cstdint>
#include <string>

namespace {
float SumParams(const Command& c)
{
	float sum = 0.0f;
	for (unsigned i = 0; i < c.GetNumParams(); ++i)
		sum += c.GetParam(i);
	return sum;
}

void Use(void* root, creg::Class* rootClass)
{
	if (rootClass == &Command::creg_class) {
		Command copy(*static_cast<Command*>(root));
		copy.PushParam(SumParams(copy));
	} else if (rootClass == &CCommandQueue::creg_class) {
		CCommandQueue& q = *static_cast<CCommandQueue*>(root);
		float sum = 0.0f;
		for (const Command& c : q)
			sum += SumParams(c);
		q.push_back(Command(CMD_MOVE, 0, sum));
	} else if (rootClass == &CCommandDescriptionCache::creg_class) {
		CCommandDescriptionCache& cache = *static_cast<CCommandDescriptionCache*>(root);
		for (uint32_t i = 0; i < cache.GetNumCmdDescrs(); ++i) {
			SCommandDescription cd = cache.GetSlot(cache.GetIndexPair(i).second);
			const SCommandDescription* p = cache.GetPtr(std::move(cd));
			cache.DecRef(*p);
		}
		SCommandDescription extra;
		extra.name = "fuzz";
		cache.DecRef(*cache.GetPtr(std::move(extra)));
	}
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	log_filter_global_setMinLevel(LOG_LEVEL_FATAL);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// The roots read here name no other object, and the reader hands back only the root:
	// a package of more objects would leave the others with nobody to free them.
	const auto [root, rootClass] = creg_test::LoadSingleObjectPackage(data, size);
	if (root == nullptr)
		return 0;
	Use(root, rootClass);
	rootClass->DeleteInstance(root);
	return 0;
}
