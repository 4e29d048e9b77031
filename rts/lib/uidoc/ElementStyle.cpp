// The style half of Element: local properties, the cascade from the owning
// document's sheet, and the propagation of changes to children, layout and paint.
#include "lib/uidoc/Context.h"
#include "lib/uidoc/Element.h"
#include "lib/uidoc/ElementDocument.h"
#include "lib/uidoc/ElementPaint.h"
#include "lib/uidoc/PropertyDefinitions.h"
#include "lib/uidoc/Selector.h"
#include "lib/uidoc/StyleSheet.h"

#include <array>

namespace Rml {
namespace {
// Stamped on each property set through SetProperty. ResolveDefinedProperties does not compare it:
// local properties win there because they are written after the sheet's.
constexpr int LocalSpecificity = 1 << 30;

// Walks both lists in step and collects ids found in only one of them or holding different values.
// Both must be sorted by id. With ids 2 and 5 in a, and 5 and 7 in b, the result is 2 and 7, plus
// 5 if its values differ.
PropertyIdSet DiffProperties(const PropertyDictionary& a, const PropertyDictionary& b)
{
	PropertyIdSet changed;
	const auto& ea = a.Entries();
	const auto& eb = b.Entries();
	size_t i = 0, j = 0;
	while (i < ea.size() || j < eb.size()) {
		if (j >= eb.size() || (i < ea.size() && ea[i].first < eb[j].first)) {
			changed.Insert(ea[i++].first);
		} else if (i >= ea.size() || eb[j].first < ea[i].first) {
			changed.Insert(eb[j++].first);
		} else {
			if (!(ea[i].second == eb[j].second))
				changed.Insert(ea[i].first);
			++i, ++j;
		}
	}
	return changed;
}
} // namespace

// One declaration may expand to several properties. They are parsed into a separate dictionary
// first, so a declaration that fails to parse leaves the local properties untouched.
bool Element::SetProperty(const String& name, const String& value)
{
	PropertyDictionary parsed;
	const ElementDocument* doc = GetOwnerDocument();
	if (!StyleProperties::ParseDeclaration(parsed, name, value, LocalSpecificity, doc ? doc->GetSourceURL() : String()))
		return false;
	for (const auto& [pid, property] : parsed.Entries())
		localProperties.Set(pid, property);
	DirtyStyle(false);
	return true;
}

bool Element::SetProperty(PropertyId pid, const Property& property)
{
	if (!StyleProperties::Get(pid))
		return false;
	Property p = property;
	p.specificity = LocalSpecificity;
	if (!p.definition)
		p.definition = StyleProperties::Get(pid);
	localProperties.Set(pid, std::move(p));
	DirtyStyle(false);
	return true;
}

void Element::RemoveProperty(const String& name)
{
	// A shorthand removes each of its parts.
	PropertyDictionary parts;
	const PropertyId pid = StyleProperties::GetId(name);
	if (pid != PropertyId::Invalid) {
		RemoveProperty(pid);
		return;
	}
	// A shorthand has no id of its own, so its parts are found by parsing sample values until one
	// is accepted. Only the resulting ids are used; the values are thrown away.
	static const char* probes[] = {"0px", "0px 0px", "black", "none", "1", "visible"};
	for (const char* probe : probes)
		if (StyleProperties::ParseDeclaration(parts, name, probe, 0))
			break;
	for (const auto& [partId, unused] : parts.Entries())
		RemoveProperty(partId);
}

void Element::RemoveProperty(PropertyId pid)
{
	if (!localProperties.Get(pid))
		return;
	localProperties.Remove(pid);
	DirtyStyle(false);
}

const Property* Element::GetProperty(const String& name) const
{
	return GetProperty(StyleProperties::GetId(name));
}

// Looks in the local properties, then the resolved ones, then the parent for inherited properties,
// and last takes the definition's default. Null therefore means an id without a definition. The
// pointer leads into one of these stores and can go stale at the next style change.
const Property* Element::GetProperty(PropertyId pid) const
{
	const PropertyDefinition* definition = StyleProperties::Get(pid);
	if (!definition)
		return nullptr;
	if (const Property* p = localProperties.Get(pid))
		return p;
	if (const Property* p = definedProperties.Get(pid))
		return p;
	if (definition->inherited && parent)
		return parent->GetProperty(pid);
	return &definition->defaultProperty;
}

PropertiesIteratorView Element::IterateLocalProperties() const
{
	return PropertiesIteratorView(localProperties.Entries());
}

void Element::DirtyStyle(bool subtree)
{
	const StyleState wanted = subtree ? StyleState::Subtree : StyleState::Self;
	// The state is only ever raised here, so a Self request cannot weaken a pending Subtree one.
	if (styleState < wanted)
		styleState = wanted;
	// The walk stops at the first ancestor already flagged, relying on those above it being
	// flagged too. UpdateStyle needs this unbroken trail to find the dirty element from the root.
	for (Element* a = parent; a && !a->childStyleDirty; a = a->parent)
		a->childStyleDirty = true;
	DirtyRender();
}

void Element::DirtyRender()
{
	if (context)
		context->MarkRenderDirty();
}

void Element::DirtyPaint()
{
	if (paint)
		paint->dirty = true;
	DirtyRender();
}

void Element::DirtyLayout()
{
	if (ElementDocument* doc = GetOwnerDocument())
		doc->MarkLayoutDirty();
	DirtyRender();
}

void Element::UpdateStyleNow()
{
	if (ElementDocument* doc = GetOwnerDocument())
		doc->UpdateStyleOnly();
}

// Keeps one winning pointer per property id: the sheet fills the table, then local properties
// overwrite their slots. Values are copied into out only at the end, in ascending id order; slot 0
// is skipped.
void Element::ResolveDefinedProperties(PropertyDictionary& out, const StyleSheet* sheet,
									   const AncestorFilter* filter) const
{
	std::array<const Property*, NumPropertyIds> winners{};
	if (sheet)
		sheet->ResolveProperties(*this, filter, winners);
	for (const auto& [pid, property] : localProperties.Entries())
		winners[static_cast<size_t>(pid)] = &property;
	for (size_t i = 1; i < NumPropertyIds; ++i)
		if (winners[i])
			out.Set(static_cast<PropertyId>(i), *winners[i]);
}

// Updates one element and its subtree without starting at the root. The filter must hold the same
// ancestors as in a full pass, so they are gathered upwards and pushed from the outermost down.
void ElementAccess::UpdateStyle(Element& e)
{
	AncestorFilter filter;
	std::vector<const Element*> ancestors;
	for (const Element* a = e.parent; a; a = a->parent)
		ancestors.push_back(a);
	for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it)
		filter.Push(**it);
	const ElementDocument* doc = e.GetOwnerDocument();
	e.UpdateStyle(false, PropertyIdSet(), doc ? doc->GetStyleSheet() : nullptr, filter);
}

// Resolves this element, then descends only where a child is dirty, the update is forced or an
// inherited property changed. Parents come first because ComputeValues reads the parent's computed
// values. The filter holds only ancestors while the element itself is resolved.
void Element::UpdateStyle(bool force, const PropertyIdSet& parent_changes, const StyleSheet* sheet,
						  AncestorFilter& filter)
{
	const bool recompute = force || styleState != StyleState::Clean || !parent_changes.Empty();
	PropertyIdSet changed;
	if (recompute) {
		PropertyDictionary resolved;
		// A text node defines nothing itself, so its values come from its parent and only the
		// parent's changes reach it.
		if (!isTextNode)
			ResolveDefinedProperties(resolved, sheet, &filter);
		changed = DiffProperties(definedProperties, resolved);
		// Inherited values the parent changed reach this element unless it defines them.
		parent_changes.ForEach([&](PropertyId pid) {
			if (!resolved.Get(pid))
				changed.Insert(pid);
		});
		definedProperties = std::move(resolved);
		const float dp = context ? context->GetDensityIndependentPixelRatio() : 1.0f;
		ComputeValues(computed, definedProperties, parent ? &parent->computed : nullptr, dp);
		// Runs after definedProperties and computed are replaced, so OnPropertyChange sees the new
		// values. Layout is dirtied only if a changed property affects it.
		if (!changed.Empty()) {
			DirtyPaint();
			if (!(changed & StyleProperties::LayoutIds()).Empty())
				DirtyLayout();
			OnPropertyChange(changed);
		}
	}
	// Must be read before styleState is reset below, or a Subtree request would stop at this
	// element.
	const bool childForce = force || styleState == StyleState::Subtree;
	const PropertyIdSet inheritedChanges = changed & StyleProperties::InheritedIds();
	styleState = StyleState::Clean;
	if (childStyleDirty || childForce || !inheritedChanges.Empty()) {
		childStyleDirty = false;
		// The children see this element as an ancestor. The matching Pop restores the filter for
		// the siblings that the caller visits next.
		filter.Push(*this);
		for (size_t i = 0; i < children.size(); ++i)
			children[i]->UpdateStyle(childForce, inheritedChanges, sheet, filter);
		filter.Pop();
	}
}
} // namespace Rml
