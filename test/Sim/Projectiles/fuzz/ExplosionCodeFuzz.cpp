// Runs arbitrary text through the explosion code language: the first line names
// a class of the spawnable registry, every further line a member (in any case)
// and its text, compiled against the class's member table as a generator
// definition would be (content errors end the input); the program then fills
// three objects of the class, which are completed with Init and updated and
// drawn for 30 frames on a small flat map. Crashes and undefined behaviour are
// not allowed.
#include "EffectFuzzWorld.h"
#include "Sim/Projectiles/ExpGenSpawnable.h"
#include "Sim/Projectiles/ExplosionGenerator.h"
#include "System/Exceptions.h"

#include <cstdint>
#include <sstream>
#include <string>

namespace {
/// The program of every known member line; false on a content error.
bool Compile(std::istringstream& in, const std::string& className, std::string& code)
{
	bool valid = true;
	ForEachMemberLine(in, className, [&](SExpGenSpawnableMemberInfo& info, const std::string& text) {
		if (!valid)
			return;
		try {
			CCustomExplosionGenerator::ParseExplosionCode(nullptr, text, info, code);
		} catch (const content_error&) {
			valid = false;
		}
	});
	code += static_cast<char>(CCustomExplosionGenerator::OpEnd);
	return valid;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	BuildEffectFuzzWorld();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > 4096)
		return 0;
	ResetEffectFuzzWorld();

	std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
	std::string className;
	std::getline(in, className);
	const int id = CExpGenSpawnable::GetSpawnableID(className);
	std::string code;
	if (id < 0 || !Compile(in, className, code))
		return 0;

	for (int index = 0; index < 3; ++index) {
		CExpGenSpawnable* object = CExpGenSpawnable::CreateSpawnable(id);
		if (object == nullptr)
			return 0;
		CCustomExplosionGenerator::ExecuteExplosionCode(code.data(), 60.0f, reinterpret_cast<char*>(object), index,
		                                                float3(0.0f, 1.0f, 0.0f));
		object->Init(nullptr, float3(200.0f, 20.0f, 200.0f));
	}
	RunEffectFrames(30);
	return 0;
}
