// What the documents of one context may hold, so that no markup or data loop, however
// nested, takes the main thread and the machine's memory: the elements alive in a
// document and in all documents of its context, and the bytes of their tags, attributes
// and text. The counts follow elements into and out of a context's tree. Main thread
// only; unsynced.
#pragma once

#include <cstddef>

namespace Rml {
struct WorkUse {
	int elements = 0;
	size_t bytes = 0;
	void Add(int sign, size_t elementBytes)
	{
		elements += sign;
		bytes = (sign > 0) ? bytes + elementBytes : bytes - (elementBytes < bytes ? elementBytes : bytes);
	}
};

namespace WorkBudget {
	/// One document's elements and bytes; a context's documents together may hold ContextFactor times as much.
	constexpr int MaxDocumentElements = 100000;
	constexpr size_t MaxDocumentBytes = size_t(64) << 20;
	constexpr int ContextFactor = 4;
	/// The markup of one document or fragment, before anything is built.
	constexpr size_t MaxMarkupBytes = size_t(16) << 20;
} // namespace WorkBudget
} // namespace Rml
