// Element ownership: ElementPtr owns an element and gives it back through the
// releaser to the instancer that made it (or deletes it when no instancer
// did). Instancers make the elements of a tag; the host registers its own with
// the factory and keeps their ownership. Main thread only; unsynced.
#pragma once

#include "lib/uidoc/Variant.h"

namespace Rml {
class Element;

struct ElementReleaser {
	void operator()(Element* element) const;
};
namespace Detail {
/// Deletes an element (its class is complete where this is defined).
void DeleteElement(Element* element);
} // namespace Detail
using ElementPtr = std::unique_ptr<Element, ElementReleaser>;

class ElementInstancer {
public:
	virtual ~ElementInstancer();
	/// A new element for the tag; null when none can be made.
	virtual ElementPtr InstanceElement(Element* parent, const String& tag, const XMLAttributes& attributes) = 0;
	/// Destroys an element this instancer made.
	virtual void ReleaseElement(Element* element) = 0;
};

/// Makes elements of type T, constructed from their tag, and deletes them.
template <typename T> class ElementInstancerGeneric : public ElementInstancer {
public:
	ElementPtr InstanceElement(Element*, const String& tag, const XMLAttributes&) override
	{
		return ElementPtr(new T(tag));
	}
	void ReleaseElement(Element* element) override { Detail::DeleteElement(element); }
};
} // namespace Rml
