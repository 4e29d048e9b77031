// Builds elements from parsed markup: tags through the factory (attributes
// applied once each element is in its tree), text through the system
// interface's translation. Used for documents and inner markup. Main thread
// only; unsynced.
#pragma once

#include "lib/uidoc/Types.h"

namespace Rml {
struct MarkupNode;

namespace DocumentBuilder {
/// Appends elements for the children of `node` under `parent`.
void BuildChildren(Element* parent, const MarkupNode& node);
/// Parses a markup fragment and appends its elements under `parent`.
void BuildFragment(Element* parent, const String& rml);
} // namespace DocumentBuilder
} // namespace Rml
