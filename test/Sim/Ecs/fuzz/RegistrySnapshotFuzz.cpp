// Reads one input as a registry snapshot; what a loaded registry writes must
// load and write back byte for byte, and the registry must stay usable either way.
#include "Sim/Ecs/Registry.h"
#include "Sim/MoveTypes/Components/MoveTypesComponents.h"
#include "System/Exceptions.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string input(reinterpret_cast<const char*>(data), size);
	std::stringstream in(input);
	try {
		Sim::LoadComponents(in);
	} catch (const content_error&) {
		Sim::registry.Emplace<MoveTypes::GroundMoveType>(Sim::registry.Create());
		Sim::registry.Reset();
		return 0;
	}
	// What a loaded registry writes, it reads back into the same bytes.
	std::stringstream out;
	Sim::SaveComponents(out);
	const std::string written = out.str();
	std::stringstream again(written);
	Sim::LoadComponents(again);
	std::stringstream out2;
	Sim::SaveComponents(out2);
	if (out2.str() != written)
		std::abort();
	const ecs::Entity e = Sim::registry.Create();
	Sim::registry.Emplace<MoveTypes::UnitTrapCheck>(e, MoveTypes::UnitTrapCheck{1, 2});
	Sim::ClearRegistry();
	Sim::registry.Reset();
	return 0;
}
