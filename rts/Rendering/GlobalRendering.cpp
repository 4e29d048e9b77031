#include "Rendering/GlobalRendering.h"

#include "System/Matrix44f.h"

bool CGlobalRendering::supportClipSpaceControl = false;

namespace {
// The math layer asks for the clip convention through this query. Installed
// while the program starts; the library is linked whole (see its CMake file).
[[maybe_unused]] const bool clipSpaceQueryInstalled = [] {
	CMatrix44f::SetClipSpaceControlQuery([] { return CGlobalRendering::supportClipSpaceControl; });
	return true;
}();
} // namespace
