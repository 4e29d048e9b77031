// Loads arbitrary bytes as a saved package of rules parameter maps, as a saved
// game holds them: every size, alternative index and text is outside input. A
// package that loads is walked as the readers walk it, then freed.
#include "Lua/fuzz/RulesParamsPackage.h"
#include "System/Exceptions.h"
#include "System/creg/Serializer.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <variant>

namespace {
size_t Walk(const LuaRulesParams::Params& params)
{
	size_t bytes = 0;
	for (const auto& [name, param] : params) {
		bytes += name.size() + static_cast<size_t>(param.los & 63);
		if (const std::string* text = std::get_if<std::string>(&param.value))
			bytes += text->size();
	}
	return bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
	void* root = nullptr;
	creg::Class* rootClass = nullptr;
	try {
		creg::CInputStreamSerializer().LoadPackage(&in, root, rootClass);
	} catch (const content_error&) {
		return 0;
	}
	if (rootClass == &SRulesParamsPackage::creg_class) {
		const auto* package = static_cast<const SRulesParamsPackage*>(root);
		volatile size_t sink = Walk(package->game) + Walk(package->team);
		(void)sink;
	}
	if (rootClass != nullptr)
		rootClass->DeleteInstance(root);
	return 0;
}
