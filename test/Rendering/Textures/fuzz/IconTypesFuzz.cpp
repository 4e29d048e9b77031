// Reads arbitrary bytes as an icon types table (Lua text, any values: NaN,
// negative and huge sizes and regions, odd names), defines the types and frees
// some of them. Nothing may crash; every name maps to a slot, the default icon
// keeps its own slot and name, and stored numbers are finite.
#include "LuaHosting/LuaMemPool.h"
#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "Rendering/IconHandler.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/Level.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	static const bool init = [] {
		log_filter_section_setMinLevel(LOG_LEVEL_FATAL, "");
		LuaMemPool::InitStatic(true);
		return true;
	}();
	(void)init;

	const std::string text(reinterpret_cast<const char*>(data), size);
	LuaParser parser(text, "", 0, false);
	if (!parser.Execute())
		return 0;
	icon::CIconHandler icons;
	icons.AddIcon(0, "default", "bitmaps/defaultradardot.png", 1, 1, false, 0, 0, 1, 1);
	icons.LoadIconTable(parser.GetRoot());
	const std::size_t def = icons.GetIconIdx("default");
	if (def == icon::CIconHandler::NoIcon)
		std::abort();

	std::size_t i = 0;
	for (const auto& [name, slot] : icons.GetIcons()) {
		if (slot >= icons.GetNumIcons() && slot != icon::CIconHandler::NoIcon)
			std::abort();
		if ((i++ & 1) != 0)
			icons.FreeIcon(name);
	}
	if (icons.GetIconData(def).name != "default" || icons.FreeIcon("default"))
		std::abort();
	for (std::size_t s = 0; s < icons.GetNumIcons(); ++s) {
		const icon::IconData& d = icons.GetIconData(s);
		const float values[] = {d.size,           d.distance,       d.srcTexCoords.x,
		                        d.srcTexCoords.y, d.srcTexCoords.z, d.srcTexCoords.w};
		for (float v : values) {
			if (!std::isfinite(v))
				std::abort();
		}
	}
	return 0;
}
