// Scoped GL state: a drawer names the few pieces of fixed-function state it
// needs for one step (`GL::SubState(GL::DepthTest(false), GL::BlendFunc(...))`),
// the object applies them and puts the previous values back when it goes. A
// shadow table of the last value known for each piece spares redundant calls and
// most queries; it is kept per context and only in step with GL through scoped
// state. GL thread only. Unsynced.
#pragma once

#include "Rendering/GL/myGL.h"
#include "System/TarnelAssert.h"

#include <cstdint>
#include <tuple>
#include <utility>

namespace GL {
namespace myGL {
	/// The setter of the unpack alignment, also called directly by texture uploads.
	void PixelStoreUnpackAlignment(GLint alignment);
} // namespace myGL

namespace Impl {
	template <typename F> struct SetterTraits;
	template <typename R, typename... Args> struct SetterTraits<R (*)(Args...)> {
		using Values = std::tuple<Args...>;
	};
	template <typename F> struct SetterTraits<F FunctionTable::*> : SetterTraits<F> {
	};

	template <typename T> T QueryOne(GLenum query)
	{
		if constexpr (std::is_same_v<T, GLfloat>) {
			GLfloat v[4] = {};
			glGetFloatv(query, v);
			return v[0];
		} else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, GLboolean>) {
			GLboolean v[4] = {};
			glGetBooleanv(query, v);
			return static_cast<T>(v[0]);
		} else {
			GLuint v[1] = {};
			glGetAny(query, v, 1);
			return static_cast<T>(v[0]);
		}
	}
} // namespace Impl

/// One piece of state. Without a setter (nullptr) a capability: one bool,
/// glEnable/glDisable of the query enum. With one (a table entry or a plain
/// function), the values are the setter's arguments, read one per query enum,
/// or all from a single enum that yields several (the colour mask).
template <auto Setter, GLenum... Queries> struct StateAttribute {
	static constexpr bool isCapability = std::is_same_v<decltype(Setter), std::nullptr_t>;
	using Values = std::conditional_t<
	    isCapability, std::tuple<bool>,
	    typename Impl::SetterTraits<std::conditional_t<isCapability, void (*)(bool), decltype(Setter)>>::Values>;

	static void Apply(const Values& v)
	{
		if constexpr (isCapability) {
			constexpr GLenum cap[] = {Queries...};
			std::get<0>(v) ? glEnable(cap[0]) : glDisable(cap[0]);
		} else if constexpr (std::is_member_pointer_v<decltype(Setter)>) {
			std::apply([](auto... args) { (fn.*Setter)(args...); }, v);
		} else {
			std::apply([](auto... args) { Setter(args...); }, v);
		}
	}

	static Values Query()
	{
		constexpr std::size_t n = std::tuple_size_v<Values>;
		if constexpr (sizeof...(Queries) == n) {
			return QueryEach(std::make_index_sequence<n>{});
		} else {
			static_assert(sizeof...(Queries) == 1, "one query enum per value, or one for all of them");
			return QueryAll(std::make_index_sequence<n>{});
		}
	}

private:
	template <std::size_t... I> static Values QueryEach(std::index_sequence<I...>)
	{
		constexpr GLenum queries[] = {Queries...};
		return Values{Impl::QueryOne<std::tuple_element_t<I, Values>>(queries[I])...};
	}
	template <std::size_t... I> static Values QueryAll(std::index_sequence<I...>)
	{
		constexpr GLenum queries[] = {Queries...};
		GLboolean v[sizeof...(I)] = {};
		glGetBooleanv(queries[0], v);
		return Values{static_cast<std::tuple_element_t<I, Values>>(v[I])...};
	}
};

/// A value of an attribute with the flag that says whether GL is known to hold it.
template <typename Attr> struct UniqueStateAttributeValueType {
	typename Attr::Values values{};
	bool known = false;

	bool operator==(const UniqueStateAttributeValueType&) const = default;
};

/// A new value for one attribute, as GL::SubState takes it.
template <typename Attr> struct StateValue {
	typename Attr::Values values;
};

namespace State {
	/// Starts every shadow entry over as unknown (a new context).
	void ForgetAll();
	/// Bumped by ForgetAll; an entry of an older generation counts as unknown.
	std::uint32_t Generation();

	template <typename Attr> struct SShadowEntry {
		UniqueStateAttributeValueType<Attr> value;
		std::uint32_t generation = 0;
	};
	/// The process-wide shadow table: one zero-initialised entry per attribute type.
	template <typename Attr> inline constinit SShadowEntry<Attr> Attributes{};

	/// The shadow entry of Attr in the current context.
	template <typename Attr> UniqueStateAttributeValueType<Attr>& Shadow()
	{
		TARNEL_ASSERT(IsContextThread());
		SShadowEntry<Attr>& e = Attributes<Attr>;
		if (e.generation != Generation())
			e = {UniqueStateAttributeValueType<Attr>{}, Generation()};
		return e.value;
	}
} // namespace State

namespace Impl {
	/// The saved entries of one list of attributes, restored by pop() or the destructor.
	template <typename... Attrs> class SubState {
	public:
		explicit SubState(const StateValue<Attrs>&... values) : saved{Enter<Attrs>(values)...} {}
		~SubState() { pop(); }
		SubState(const SubState&) = delete;
		SubState& operator=(const SubState&) = delete;

		/// Restores the saved entries now; the destructor then does nothing.
		void pop()
		{
			if (!active)
				return;
			active = false;
			(Leave<Attrs>(std::get<UniqueStateAttributeValueType<Attrs>>(saved)), ...);
		}

	private:
		template <typename Attr> static UniqueStateAttributeValueType<Attr> Enter(const StateValue<Attr>& value)
		{
			UniqueStateAttributeValueType<Attr>& shadow = State::Shadow<Attr>();
			UniqueStateAttributeValueType<Attr> before = shadow;
			// An unknown entry saves what GL holds, but stays unknown: after the
			// scope the table knows no more than it did before.
			if (!before.known)
				before.values = Attr::Query();
			const UniqueStateAttributeValueType<Attr> wanted{value.values, true};
			if (shadow != wanted) {
				shadow = wanted;
				Attr::Apply(wanted.values);
			}
			return before;
		}
		template <typename Attr> static void Leave(const UniqueStateAttributeValueType<Attr>& before)
		{
			UniqueStateAttributeValueType<Attr>& shadow = State::Shadow<Attr>();
			if (shadow == before)
				return;
			shadow = before;
			Attr::Apply(before.values);
		}

		std::tuple<UniqueStateAttributeValueType<Attrs>...> saved;
		bool active = true;
	};
} // namespace Impl

/// Applies the given values now and restores the previous ones when the result goes.
template <typename... Attrs> [[nodiscard]] Impl::SubState<Attrs...> SubState(const StateValue<Attrs>&... values)
{
	return Impl::SubState<Attrs...>(values...);
}

namespace Attr {
	using DepthTest = StateAttribute<nullptr, GL_DEPTH_TEST>;
	using Blending = StateAttribute<nullptr, GL_BLEND>;
	using CullFace = StateAttribute<nullptr, GL_CULL_FACE>;
	using AlphaTest = StateAttribute<nullptr, GL_ALPHA_TEST>;
	using ClipDistance0 = StateAttribute<nullptr, GL_CLIP_DISTANCE0>;
	using ClipDistance1 = StateAttribute<nullptr, GL_CLIP_DISTANCE1>;
	using SampleShading = StateAttribute<nullptr, GL_SAMPLE_SHADING>;
	using BlendFunc = StateAttribute<&FunctionTable::BlendFunc, GL_BLEND_SRC, GL_BLEND_DST>;
	using DepthMask = StateAttribute<&FunctionTable::DepthMask, GL_DEPTH_WRITEMASK>;
	using DepthFunc = StateAttribute<&FunctionTable::DepthFunc, GL_DEPTH_FUNC>;
	using ColorMask = StateAttribute<&FunctionTable::ColorMask, GL_COLOR_WRITEMASK>;
	using LineWidth = StateAttribute<&FunctionTable::LineWidth, GL_LINE_WIDTH>;
	using CullFaceMode = StateAttribute<&FunctionTable::CullFace, GL_CULL_FACE_MODE>;
	using MinSampleShading = StateAttribute<&FunctionTable::MinSampleShading, GL_MIN_SAMPLE_SHADING_VALUE>;
	using UnpackAlignment = StateAttribute<&myGL::PixelStoreUnpackAlignment, GL_UNPACK_ALIGNMENT>;
} // namespace Attr

inline StateValue<Attr::DepthTest> DepthTest(bool on)
{
	return {{on}};
}
inline StateValue<Attr::Blending> Blending(bool on)
{
	return {{on}};
}
inline StateValue<Attr::CullFace> CullFace(bool on)
{
	return {{on}};
}
inline StateValue<Attr::AlphaTest> AlphaTest(bool on)
{
	return {{on}};
}
inline StateValue<Attr::ClipDistance0> ClipDistance0(bool on)
{
	return {{on}};
}
inline StateValue<Attr::ClipDistance1> ClipDistance1(bool on)
{
	return {{on}};
}
inline StateValue<Attr::SampleShading> SampleShading(bool on)
{
	return {{on}};
}
inline StateValue<Attr::BlendFunc> BlendFunc(GLenum src, GLenum dst)
{
	return {{src, dst}};
}
inline StateValue<Attr::DepthMask> DepthMask(bool on)
{
	return {{static_cast<GLboolean>(on)}};
}
inline StateValue<Attr::DepthFunc> DepthFunc(GLenum func)
{
	return {{func}};
}
inline StateValue<Attr::ColorMask> ColorMask(bool r, bool g, bool b, bool a)
{
	return {
	    {static_cast<GLboolean>(r), static_cast<GLboolean>(g), static_cast<GLboolean>(b), static_cast<GLboolean>(a)}};
}
inline StateValue<Attr::LineWidth> LineWidth(GLfloat width)
{
	return {{width}};
}
inline StateValue<Attr::CullFaceMode> CullFaceMode(GLenum face)
{
	return {{face}};
}
inline StateValue<Attr::MinSampleShading> MinSampleShading(GLfloat rate)
{
	return {{rate}};
}
inline StateValue<Attr::UnpackAlignment> UnpackAlignment(GLint alignment)
{
	return {{alignment}};
}
} // namespace GL
