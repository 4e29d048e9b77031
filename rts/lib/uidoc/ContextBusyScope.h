// The guard of a context's own calls, shared by its two halves (Context.cpp, ContextInput.cpp).
#pragma once

#include "lib/uidoc/Context.h"
#include "lib/uidoc/Core.h"

namespace Rml {
/// Counts the context's own calls in progress; a context removed during one of them
/// is destroyed when the outermost ends.
class BusyScope {
public:
	explicit BusyScope(Context& c) : context(c) { ++context.busyDepth; }
	~BusyScope()
	{
		if (--context.busyDepth == 0 && context.dying)
			Detail::DestroyContext(&context);
	}

private:
	Context& context;
};
} // namespace Rml
