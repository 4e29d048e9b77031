// The render list of a context: one walk over the shown documents turns
// elements into a flat list of drawing commands (state changes only where the
// state changes, geometry by compiled handle, layers around filters, masks and
// shadows, custom elements' own drawing at their place). A frame in which
// nothing changed replays the list without walking the tree. Owned by its
// context; main thread only; unsynced.
#pragma once

#include "lib/uidoc/Matrix4.h"
#include "lib/uidoc/ObserverPtr.h"
#include "lib/uidoc/Types.h"

namespace Rml {
class Context;
class Element;

class RenderBuilder {
public:
	RenderBuilder();
	~RenderBuilder();
	/// Brings every element's paint up to date and records the list.
	void Build(Context& context);
	/// Replays the list through the context's render manager.
	void Execute(Context& context);

	enum class Op : uint8_t {
		Geometry,
		Shader,
		ScissorOn,
		ScissorOff,
		ClipMaskOn,
		ClipMaskOff,
		ClipMask,
		Transform,
		PushLayer,
		CompositeDown,
		CompositeBackdrop,
		PopLayer,
		PushMaskLayer,
		PopMaskLayer,
		OnRender,
	};
	struct Command {
		explicit Command(Op o) : op(o) {}
		Op op;
		uint8_t flag = 0;
		uintptr_t geometry = 0;
		uintptr_t texture = 0;
		uintptr_t shader = 0;
		Vector2f translation;
		Rectanglei rect;
		int index = -1;
		uint32_t filterBegin = 0, filterCount = 0;
	};

private:
	struct Walker;
	std::vector<Command> commands;
	std::vector<Matrix4f> matrices;
	std::vector<uintptr_t> filters;
	std::vector<ObserverPtr<Element>> customElements;
	std::vector<uintptr_t> layerStack;
	std::vector<uintptr_t> maskStack;
};
} // namespace Rml
