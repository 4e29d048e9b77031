// Runs arbitrary text as an effect definition: the first line names a class
// of the spawnable registry, every further line a member (in any case) and
// its value (numbers for float and integer members, the rest of the line for
// textures and colour maps), written where the class's member table says; then
// the effect is completed with Init and updated and drawn for 40 frames on a
// small flat map. Drawing nonsense is allowed; crashes and undefined behaviour
// are not. One-byte integer members are flags, so they get 0 or 1.
#include "EffectFuzzWorld.h"
#include "Sim/Projectiles/ExpGenSpawnable.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

namespace {
/// Writes the value text into the member the record describes.
void SetMember(CExpGenSpawnable* object, const SExpGenSpawnableMemberInfo& info, const std::string& text)
{
	char* base = reinterpret_cast<char*>(object);
	if (info.type == SExpGenSpawnableMemberInfo::TYPE_PTR) {
		void* ptr = info.parseFunc(text);
		std::memcpy(base + info.offset, &ptr, sizeof(ptr));
		return;
	}
	const char* at = text.c_str();
	for (std::size_t i = 0; i < info.length; ++i) {
		char* end = nullptr;
		if (info.type == SExpGenSpawnableMemberInfo::TYPE_FLOAT) {
			const float v = std::strtof(at, &end);
			std::memcpy(base + info.offset + i * 4, &v, sizeof(v));
		} else {
			long long v = std::strtoll(at, &end, 0);
			if (info.size == 1)
				v = (v != 0) ? 1 : 0;
			std::memcpy(base + info.offset + i * info.size, &v, info.size);
		}
		if (end == at)
			return;
		at = end;
	}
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
	CExpGenSpawnable* object = CExpGenSpawnable::CreateSpawnable(id);
	if (object == nullptr)
		return 0;

	ForEachMemberLine(in, className, [object](const SExpGenSpawnableMemberInfo& info, const std::string& text) {
		SetMember(object, info, text);
	});
	object->Init(nullptr, float3(200.0f, 20.0f, 200.0f));
	RunEffectFrames(40);
	return 0;
}
