// Writing and reading a save package of many linked objects.
#include "System/Object.h"
#include "System/creg/Creg.h"
#include "System/creg/Serializer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <vector>

namespace {
// The package carries the fields listed in CR_REG_METADATA below, so a field added here also needs
// a CR_MEMBER entry there to be saved.
class BenchUnit : public CObject {
	CR_DECLARE_DERIVED(BenchUnit)
	float pos[3] = {1.0f, 2.0f, 3.0f};
	std::int32_t health = 100;
	BenchUnit* target = nullptr;
};

struct BenchWorld {
	CR_DECLARE_STRUCT(BenchWorld)
	std::vector<BenchUnit*> units;
};

CR_BIND_DERIVED(BenchUnit, CObject)
CR_REG_METADATA(BenchUnit, (CR_MEMBER(pos), CR_MEMBER(health), CR_MEMBER(target)))
CR_BIND(BenchWorld)
CR_REG_METADATA(BenchWorld, (CR_MEMBER(units)))

struct World {
	explicit World(int count)
	{
		for (int i = 0; i < count; ++i)
			owned.push_back(std::make_unique<BenchUnit>());
		// A second pass, because a unit points at its successor, which must already exist. The
		// links close into a ring: with 1000 units, unit 0 targets unit 1 and unit 999 targets
		// unit 0.
		for (int i = 0; i < count; ++i) {
			owned[i]->target = owned[(i + 1) % count].get();
			owned[i]->AddDeathDependence(owned[i]->target, DependenceType::WeaponTarget);
			root.units.push_back(owned[i].get());
		}
	}
	std::vector<std::unique_ptr<BenchUnit>> owned;
	// Holds bare pointers into `owned`, which keeps the units alive for as long as the root refers
	// to them.
	BenchWorld root;
};

std::string Save(World& world)
{
	std::stringstream stream;
	creg::COutputStreamSerializer writer;
	writer.SavePackage(&stream, &world.root, &BenchWorld::creg_class);
	return stream.str();
}

void BM_SavePackage(benchmark::State& state)
{
	World world(static_cast<int>(state.range(0)));
	for (auto _ : state)
		benchmark::DoNotOptimize(Save(world));
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SavePackage)->Arg(1000)->Arg(10000);

void BM_LoadPackage(benchmark::State& state)
{
	World world(static_cast<int>(state.range(0)));
	const std::string bytes = Save(world);
	for (auto _ : state) {
		// Reading uses a stream up, so each load gets a new one over the same bytes.
		std::stringstream stream(bytes);
		creg::CInputStreamSerializer reader;
		void* root = nullptr;
		creg::Class* rootClass = nullptr;
		reader.LoadPackage(&stream, root, rootClass);
		auto* loaded = static_cast<BenchWorld*>(root);
		state.PauseTiming();
		// The targets form a ring, so they are all cleared before the first delete; no unit is
		// left pointing at a deleted one.
		for (BenchUnit* u : loaded->units)
			u->target = nullptr;
		for (BenchUnit* u : loaded->units)
			delete u;
		// The root was created by the load through its creg class, so it is given back through
		// that class.
		BenchWorld::creg_class.DeleteInstance(loaded);
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadPackage)->Arg(1000)->Arg(10000);
} // namespace
