/*
 * Records the shown documents as a flat command list and plays it back. Build walks each document
 * depth first, handing clip, matrix index and opacity down by value, while the walker remembers
 * the state already recorded and adds a state command only where it differs. Commands point into
 * side arrays (matrices, filters, custom elements) by index, so they make sense only with the
 * arrays filled by the same Build. Execute leaves the list and those arrays unchanged and can run
 * many times after one Build. Layer pushes and pops are recorded in pairs and must stay balanced.
 */
#include "lib/uidoc/RenderBuilder.h"

#include "lib/uidoc/Context.h"
#include "lib/uidoc/ElementDocument.h"
#include "lib/uidoc/ElementPaint.h"
#include "lib/uidoc/ElementText.h"
#include "lib/uidoc/RenderManager.h"
#include "lib/uidoc/StyleValues.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace Rml {
// Named rather than anonymous: the walker, a member of a class with linkage, keeps them.
namespace RenderBuilderDetail {
// A clip shape with the position and matrix index it is drawn under. The same shape under another
// matrix index compares unequal, which makes EmitState rebuild the mask.
struct MaskEntry {
	uintptr_t geometry;
	Vector2f translation;
	int matrix;
	bool operator==(const MaskEntry& o) const = default;
};

// Passed down the tree by value, so one sibling cannot change the clip of the next. The rectangle
// counts only while scissor is set; masks are kept outermost first and intersected.
struct Clip {
	bool scissor = false;
	Rectanglef rect;
	std::vector<MaskEntry> masks;
};
} // namespace RenderBuilderDetail
using RenderBuilderDetail::Clip;
using RenderBuilderDetail::MaskEntry;

namespace {
Rectanglei SnapRect(const Rectanglef& r)
{
	// Rounds outwards so that partly covered edge pixels stay inside: x from 10.3 to 20.2 becomes
	// 10 to 21. A rectangle that ends before it starts becomes one of zero size at its start.
	const Vector2i p0(static_cast<int>(std::floor(r.p0.x)), static_cast<int>(std::floor(r.p0.y)));
	Vector2i p1(static_cast<int>(std::ceil(r.p1.x)), static_cast<int>(std::ceil(r.p1.y)));
	p1.x = std::max(p1.x, p0.x);
	p1.y = std::max(p1.y, p0.y);
	return {p0, p1};
}

/// Only elements of other classes than the library's plain ones draw anything of their
/// own in OnRender; skipping the rest keeps replayed frames to the drawing calls.
bool DrawsItself(const Element& e)
{
	// Compares exact classes, not ancestry: a class derived from ElementText still counts as
	// drawing itself.
	return typeid(e) != typeid(Element) && typeid(e) != typeid(ElementText) && typeid(e) != typeid(ElementDocument);
}

// Bits of Command::flag for CompositeDown. In a ClipMask command the same field holds a
// ClipMaskOperation instead.
enum CompositeFlags : uint8_t { WithMask = 1, Replace = 2 };
} // namespace

// Lives for one recording attempt. The starting values of `emitted` mean that replay has to begin
// with scissor, clip mask and transform off.
struct RenderBuilder::Walker {
	RenderBuilder& b;
	RenderManager& rm;
	std::vector<ElementText*> texts;
	struct Emitted {
		bool scissorOn = false;
		Rectanglei rect;
		std::vector<MaskEntry> masks;
		// Set when the mask was changed without updating `masks`, so that the next EmitState
		// rebuilds it even if the lists compare equal.
		bool masksStale = false;
		int matrix = -1;
	} emitted;

	void Push(Command c) { b.commands.push_back(c); }

	void EmitTransform(int matrix)
	{
		// Indices are compared, not matrix contents; -1 means no transform.
		if (emitted.matrix == matrix)
			return;
		Command c(Op::Transform);
		c.index = matrix;
		Push(c);
		emitted.matrix = matrix;
	}

	void EmitState(const Clip& clip, int matrix)
	{
		if (clip.scissor) {
			const Rectanglei r = SnapRect(clip.rect);
			if (!emitted.scissorOn || !(r == emitted.rect)) {
				Command c(Op::ScissorOn);
				c.rect = r;
				Push(c);
				emitted.scissorOn = true;
				emitted.rect = r;
			}
		} else if (emitted.scissorOn) {
			Push(Command(Op::ScissorOff));
			emitted.scissorOn = false;
		}
		// Masks are not edited in place: going from {A} to {A, B} records Set A, then Intersect B,
		// and going back to {A} records Set A again.
		if (emitted.masksStale || !(clip.masks == emitted.masks)) {
			if (clip.masks.empty()) {
				Push(Command(Op::ClipMaskOff));
			} else {
				Push(Command(Op::ClipMaskOn));
				for (size_t i = 0; i < clip.masks.size(); ++i) {
					// Each shape is placed by the matrix of the element it came from, which may
					// not be the one drawn with next.
					EmitTransform(clip.masks[i].matrix);
					Command c(Op::ClipMask);
					c.flag = static_cast<uint8_t>(i == 0 ? ClipMaskOperation::Set : ClipMaskOperation::Intersect);
					c.geometry = clip.masks[i].geometry;
					c.translation = clip.masks[i].translation;
					Push(c);
				}
			}
			emitted.masks = clip.masks;
			emitted.masksStale = false;
		}
		// Last, because drawing mask shapes may have switched the transform.
		EmitTransform(matrix);
	}

	void Draw(const Geometry& g, Vector2f at, uintptr_t texture = 0)
	{
		// An empty mesh has no handle and records nothing. GetHandle compiles the mesh on first
		// use, so that work falls into recording and not into replay.
		if (const uintptr_t handle = g.GetHandle()) {
			Command c(Op::Geometry);
			c.geometry = handle;
			c.translation = at;
			c.texture = texture;
			Push(c);
		}
	}

	void DrawDecoration(const ElementPaint::Decoration& d, Vector2f at)
	{
		const uintptr_t handle = d.geometry.GetHandle();
		if (!handle)
			return;
		if (d.shader) {
			Command c(Op::Shader);
			c.geometry = handle;
			c.shader = d.shader.GetHandle();
			c.translation = at;
			Push(c);
		} else {
			Draw(d.geometry, at, d.texture.GetHandle());
		}
	}

	void Composite(uint8_t flags, const std::vector<CompiledFilter>& list, const CompiledFilter* extra = nullptr)
	{
		Command c(Op::CompositeDown);
		c.flag = flags;
		// The command keeps a range of the shared array: with 5 handles already there, two filters
		// and an extra one give begin 5 and count 3. The handles are only borrowed from the
		// elements' paint, which has to keep them alive while the list is replayed.
		c.filterBegin = static_cast<uint32_t>(b.filters.size());
		for (const CompiledFilter& f : list)
			b.filters.push_back(f.GetHandle());
		if (extra && *extra)
			b.filters.push_back(extra->GetHandle());
		c.filterCount = static_cast<uint32_t>(b.filters.size()) - c.filterBegin;
		Push(c);
	}

	void DrawShadow(const ElementPaint::Shadow& s, Vector2f at)
	{
		if (!s.blur) {
			Draw(s.geometry, at);
			return;
		}
		// A blurred shadow is drawn alone on a layer, so that the blur touches nothing else, and
		// is then blended onto the layer below.
		Push(Command(Op::PushLayer));
		Draw(s.geometry, at);
		Composite(0, {}, &s.blur);
		Push(Command(Op::PopLayer));
	}

	/// Inset shadows, over the background and under the rest, clipped to the padding area.
	void DrawInsetShadows(Element& e, const ElementPaint& paint, const Clip& clip, int matrix)
	{
		// Checked before any state is emitted, so a box without inset shadows records no clip
		// change.
		const bool any = std::any_of(paint.shadows.begin(), paint.shadows.end(), [](const auto& s) { return s.inset; });
		if (!any)
			return;
		const Vector2f padding = e.GetAbsoluteOffset(BoxArea::Padding);
		EmitState(PaddingClip(e, paint, clip, matrix), matrix);
		for (const ElementPaint::Shadow& s : paint.shadows)
			if (s.inset)
				DrawShadow(s, padding + s.offset);
	}

	void DrawShadows(const ElementPaint& paint, const Clip& clip, int matrix, Vector2f border)
	{
		if (!paint.borderShape)
			return;
		EmitState(clip, matrix);
		// An outer shadow shows only outside the box; where other masks clip, it is left
		// unclipped rather than losing them.
		const bool inverse = clip.masks.empty() && paint.borderShape.GetHandle();
		if (inverse) {
			Push(Command(Op::ClipMaskOn));
			Command c(Op::ClipMask);
			c.flag = static_cast<uint8_t>(ClipMaskOperation::SetInverse);
			c.geometry = paint.borderShape.GetHandle();
			c.translation = border;
			Push(c);
			// The inverse mask is not noted in emitted.masks, which is still empty and equal to
			// the box's own clip. Without this mark it would stay on and hide the background.
			emitted.masksStale = true;
		}
		for (const ElementPaint::Shadow& s : paint.shadows)
			if (!s.inset)
				DrawShadow(s, border + s.offset);
	}

	void DrawBackdrop(const ElementPaint& paint, const Clip& clip, int matrix, Element& e, Vector2f border)
	{
		Clip boxClip = clip;
		const Rectanglef box = Rectanglef::FromPositionSize(border, e.GetBox().GetSize(BoxArea::Border));
		boxClip.rect = clip.scissor ? clip.rect.Intersect(box) : box;
		boxClip.scissor = true;
		// The filtered copy is made under the incoming clip; the narrowing to the border box
		// applies only on the way back down.
		EmitState(clip, matrix);
		Push(Command(Op::PushLayer));
		Command c(Op::CompositeBackdrop);
		c.filterBegin = static_cast<uint32_t>(b.filters.size());
		for (const CompiledFilter& f : paint.backdropFilters)
			b.filters.push_back(f.GetHandle());
		c.filterCount = static_cast<uint32_t>(b.filters.size()) - c.filterBegin;
		Push(c);
		EmitState(boxClip, matrix);
		// The layer already holds the filtered picture of what lies below, so it replaces those
		// pixels; blending would lay it over the unfiltered ones.
		Composite(Replace, {});
		Push(Command(Op::PopLayer));
	}

	void DrawOwn(Element& e, ElementPaint& paint, const Clip& clip, int matrix)
	{
		const Vector2f border = e.GetAbsoluteOffset(BoxArea::Border);
		const Vector2f padding = e.GetAbsoluteOffset(BoxArea::Padding);
		if (!paint.backdropFilters.empty())
			DrawBackdrop(paint, clip, matrix, e, border);
		DrawShadows(paint, clip, matrix, border);
		// Shadows can leave an inverse mask or the padding clip in force. This call and the one
		// after the inset shadows restore the box's own clip, and record nothing if it already
		// holds.
		EmitState(clip, matrix);
		Draw(paint.backgroundBorder, padding);
		DrawInsetShadows(e, paint, clip, matrix);
		EmitState(clip, matrix);
		for (const ElementPaint::Decoration& d : paint.decorations)
			DrawDecoration(d, padding);
		for (const ElementPaint::TextMesh& t : paint.text)
			Draw(t.geometry, border, t.texture.GetHandle());
		if (DrawsItself(e)) {
			Command c(Op::OnRender);
			c.index = static_cast<int>(b.customElements.size());
			// An observer, so that an element destroyed after Build is skipped on replay.
			b.customElements.push_back(e.GetObserverPtr());
			Push(c);
		}
	}

	Clip ChildClip(Element& e, const ElementPaint& paint, const Clip& clip, int matrix)
	{
		const ComputedValues& cv = e.GetComputedValues();
		// Clipping on either axis narrows both, since PaddingClip works with the whole padding
		// area.
		if (!cv.ClipsX() && !cv.ClipsY())
			return clip;
		return PaddingClip(e, paint, clip, matrix);
	}

	/// The clip in force narrowed to the element's padding area: a scissor where the
	/// area is a plain rectangle on screen, else its shape as a clip mask.
	Clip PaddingClip(Element& e, const ElementPaint& paint, const Clip& clip, int matrix)
	{
		const ComputedValues& cv = e.GetComputedValues();
		Clip child = clip;
		const Vector2f at = e.GetAbsoluteOffset(BoxArea::Padding);
		const Rectanglef area = Rectanglef::FromPositionSize(at, e.GetBox().GetSize(BoxArea::Padding));
		// A scissor is an upright rectangle and cannot follow a transform or rounded corners, so
		// those boxes add a mask and leave the scissor as it was.
		if (matrix >= 0 || cv.HasRadius()) {
			if (const uintptr_t shape = paint.paddingShape.GetHandle())
				child.masks.push_back({shape, at, matrix});
		} else if (child.scissor) {
			child.rect = child.rect.Intersect(area);
		} else {
			child.scissor = true;
			child.rect = area;
		}
		return child;
	}

	void Walk(Element& e, const Clip& clip, int matrix, float opacity)
	{
		// Drops the whole subtree, unlike visibility below, which skips only the element's own
		// drawing and still walks its children.
		if (!ElementAccess::LaidOut(e) || !ElementAccess::IsDisplayed(e))
			return;
		const ComputedValues& cv = e.GetComputedValues();
		// Multiplied down the tree: a child at 0.5 in a parent at 0.5 is painted at 0.25. No layer
		// is made for it.
		const float op = opacity * cv.opacity;
		if (cv.transform && !cv.transform->primitives.empty()) {
			// The accumulated matrix takes the place of the parent's index and is not combined
			// with it. Descendants without a transform of their own keep using this index.
			matrix = static_cast<int>(b.matrices.size());
			b.matrices.push_back(e.GetAccumulatedTransform());
		}
		std::unique_ptr<ElementPaint>& slot = ElementAccess::Paint(e);
		if (!slot)
			slot = std::make_unique<ElementPaint>();
		ElementPaint& paint = *slot;
		// Has to run before the filters, masks and shapes of this paint are read below.
		paint.Update(e, rm, op);
		if (e.IsTextNode())
			texts.push_back(static_cast<ElementText*>(&e));
		// Filters and masks act on the element together with its subtree, so all of it goes into a
		// layer that is composited down at the end.
		const bool layered = !paint.filters.empty() || !paint.maskDecorations.empty();
		if (layered) {
			EmitState(clip, matrix);
			Push(Command(Op::PushLayer));
		}
		if (cv.visibility == Style::Visibility::Visible)
			DrawOwn(e, paint, clip, matrix);
		const Clip child = ChildClip(e, paint, clip, matrix);
		std::vector<Element*> order;
		ElementAccess::ChildrenInRenderOrder(e, order);
		for (Element* c : order)
			Walk(*c, child, matrix, op);
		if (!layered)
			return;
		uint8_t flags = 0;
		if (!paint.maskDecorations.empty()) {
			EmitState(clip, matrix);
			// The mask images get a second layer above the content. PopMaskLayer saves and removes
			// it, which leaves the content layer on top for the composite.
			Push(Command(Op::PushMaskLayer));
			const Vector2f border = e.GetAbsoluteOffset(BoxArea::Border);
			for (const ElementPaint::Decoration& d : paint.maskDecorations)
				DrawDecoration(d, border);
			Push(Command(Op::PopMaskLayer));
			flags |= WithMask;
		}
		// Children or the mask may have left another state behind; the composite belongs under the
		// element's own clip.
		EmitState(clip, matrix);
		Composite(flags, paint.filters);
		Push(Command(Op::PopLayer));
	}
};

RenderBuilder::RenderBuilder() = default;
RenderBuilder::~RenderBuilder() = default;

void RenderBuilder::Build(Context& context)
{
	// New glyphs measured while text was being built move the atlas; build again then,
	// so that no command holds a texture that was replaced.
	for (int attempt = 0; attempt < 3; ++attempt) {
		commands.clear();
		matrices.clear();
		filters.clear();
		customElements.clear();
		// New for each attempt, since its record of emitted state has to match an empty list.
		Walker walker{*this, context.GetRenderManager(), {}, {}};
		for (ElementDocument* doc : context.GetDocumentsInOrder())
			if (doc->IsShown())
				walker.Walk(*doc, Clip(), -1, 1.0f);
		bool stale = false;
		for (ElementText* t : walker.texts)
			if (auto& p = ElementAccess::Paint(*t); p && p->builtFontVersion != ElementPaint::CurrentFontVersion(*t)) {
				// Marked for the next attempt. After the third the last list stands, with late
				// texts still marked dirty.
				p->dirty = true;
				stale = true;
			}
		if (!stale)
			return;
	}
}

void RenderBuilder::Execute(Context& context)
{
	RenderManager& rm = context.GetRenderManager();
	RenderInterface* ri = rm.GetRenderInterface();
	maskStack.clear();
	// Commands carry raw handles, so the list has to be built again before replay once a recorded
	// handle has been released.
	for (const Command& c : commands) {
		switch (c.op) {
		case Op::Geometry: ri->RenderGeometry(c.geometry, c.translation, c.texture); break;
		case Op::Shader: ri->RenderShader(c.shader, c.geometry, c.translation, 0); break;
		case Op::ScissorOn: rm.SetScissorRegion(c.rect); break;
		case Op::ScissorOff: rm.DisableScissorRegion(); break;
		case Op::ClipMaskOn: rm.EnableClipMask(true); break;
		case Op::ClipMaskOff: rm.EnableClipMask(false); break;
		case Op::ClipMask: rm.RenderToClipMask(static_cast<ClipMaskOperation>(c.flag), c.geometry, c.translation); break;
		case Op::Transform: rm.SetTransform(c.index >= 0 ? &matrices[static_cast<size_t>(c.index)] : nullptr); break;
		case Op::PushLayer:
		case Op::PushMaskLayer: rm.PushLayer(); break;
		case Op::PopLayer: rm.PopLayer(); break;
		case Op::PopMaskLayer:
			// The mask is read from the top layer, so it has to be saved before the pop.
			maskStack.push_back(ri->SaveLayerAsMaskImage());
			rm.PopLayer();
			break;
		case Op::CompositeBackdrop:
			// Runs upwards, from the layer below into the top one, the reverse of CompositeDown.
			rm.CompositeLayers(rm.GetNextLayer(), rm.GetTopLayer(), BlendMode::Replace,
							   Span<const CompiledFilterHandle>(filters.data() + c.filterBegin, c.filterCount));
			break;
		case Op::CompositeDown: {
			// Copied to a scratch array because the mask goes after the filters; appending to
			// `filters` itself would make it grow with every replay.
			layerStack.assign(filters.begin() + c.filterBegin, filters.begin() + c.filterBegin + c.filterCount);
			uintptr_t mask = 0;
			if ((c.flag & WithMask) && !maskStack.empty()) {
				mask = maskStack.back();
				maskStack.pop_back();
				if (mask)
					layerStack.push_back(mask);
			}
			rm.CompositeLayers(rm.GetTopLayer(), rm.GetNextLayer(), (c.flag & Replace) ? BlendMode::Replace : BlendMode::Blend,
							   layerStack);
			// The mask serves one composite. It came straight from the interface and goes back the
			// same way, as the manager's ReleaseFilter ignores handles it did not compile.
			if (mask)
				ri->ReleaseFilter(mask);
			break;
		}
		case Op::OnRender:
			if (Element* e = customElements[static_cast<size_t>(c.index)].get())
				ElementAccess::CallOnRender(*e);
			break;
		}
	}
}
} // namespace Rml
