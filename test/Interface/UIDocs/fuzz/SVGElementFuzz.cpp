// Bytes as the inline markup of an "svg" element: parsed with no base
// location, then rasterised at the document's own size, capped as the element
// caps it.
#include "Interface/UIDocs/SVGImage.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

// The font configuration library keeps its caches for the life of the process.
extern "C" const char* __lsan_default_suppressions()
{
	return "leak:libfontconfig.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	const std::string markup(reinterpret_cast<const char*>(data), size);
	const auto image = RmlGui::SVG::LoadSVGFromData(markup);
	if (image == nullptr)
		return 0;
	// Small caps keep one run's rasters cheap; the element's own cap is GL's texture size.
	const auto side = [](double v) {
		if (!std::isfinite(v))
			return 1;
		return static_cast<int>(std::clamp(v, 1.0, 64.0));
	};
	const RmlGui::SVG::Bitmap bitmap = image->Render(side(image->Width()), side(image->Height()));
	if (!bitmap.Empty() && bitmap.bgra.size() != std::size_t(bitmap.width) * std::size_t(bitmap.height) * 4)
		__builtin_trap();
	return 0;
}
