/*
 * Looks up the pixel ratio through the element's context; a null element or one without a context
 * gives 1.
 */
#include "lib/uidoc/ElementUtilities.h"

#include "lib/uidoc/Context.h"
#include "lib/uidoc/Element.h"

namespace Rml {
namespace ElementUtilities {
float GetDensityIndependentPixelRatio(const Element* element)
{
	const Context* c = element ? element->GetContext() : nullptr;
	return c ? c->GetDensityIndependentPixelRatio() : 1.0f;
}
} // namespace ElementUtilities
} // namespace Rml
