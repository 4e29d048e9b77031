// Helpers over elements that custom elements use. Main thread only; unsynced.
#pragma once

namespace Rml {
class Element;

namespace ElementUtilities {
/// The density-independent pixel ratio of the element's context (1 outside any).
float GetDensityIndependentPixelRatio(const Element* element);
} // namespace ElementUtilities
} // namespace Rml
