// Colours and 2-vectors as Lua values: full copies, collected with the state.
#include "Interface/UIDocs/Lua/LuaTypes.h"

#include <climits>
#include <cmath>
#include <cstdint>

namespace Rml::SolLua {
namespace {
	// The value sits inside the userdata itself, so it dies with it and a script's writes never
	// reach the C++ object it was copied from.
	template <typename T> struct ValueHolder : bind::Holder {
		ValueHolder(const bind::TypeInfo& t, T v) : Holder(t), value(v) {}
		T value;
	};

	// Returns a reference into the userdata's own memory, good only while Lua keeps that userdata
	// alive. The cast is unchecked, so T and type must be a matching pair.
	template <typename T> T& Check(lua_State* L, int idx, const bind::TypeInfo& type)
	{
		return static_cast<ValueHolder<T>*>(bind::CheckHolder(L, idx, type))->value;
	}

	// Returns the result count, so that a Lua function can end with it directly.
	template <typename T> int Push(lua_State* L, const bind::TypeInfo& type, T v)
	{
		bind::PushNew<ValueHolder<T>>(L, type, v);
		return 1;
	}

	/// Byte channels keep the low 8 bits of the rounded number.
	byte ToByte(lua_State* L, int idx)
	{
		// Going through uint32_t keeps negative numbers defined: -1 becomes 255, 256 becomes 0 and
		// 300 becomes 44.
		return static_cast<byte>(static_cast<uint32_t>(bind::CheckInt(L, idx)) & 0xFFu);
	}

	// A scaled channel: the fraction dropped, through 64 bits so that negative and huge
	// products are defined, then the low 8 bits.
	byte ScaleByte(double product)
	{
		// 0 divided by 0 arrives here as NaN. It has to leave before the clamp, because fmin and
		// fmax ignore a NaN and would return the bound instead.
		if (std::isnan(product))
			return 0;
		// The bounds lie just inside the int64_t range, so the cast below is defined even for
		// infinity. A channel of 200 divided by 0 is clamped to 9.2e18, whose low 8 bits are 0;
		// 200 times 1.5 is 300 and gives 44.
		const double clamped = std::fmax(std::fmin(product, 9.2e18), -9.2e18);
		return static_cast<byte>(static_cast<uint64_t>(static_cast<int64_t>(clamped)) & 0xFFu);
	}

	template <typename C> struct ColourOps;
	template <> struct ColourOps<Colourb> {
		static const bind::TypeInfo& Type() { return types::Colourb; }
		static byte Channel(lua_State* L, int idx) { return ToByte(L, idx); }
		// The sum is formed as int and then cut to a byte, so it wraps instead of saturating: 200
		// + 100 gives 44, and in Sub 10 - 20 gives 246.
		static byte Add(byte a, byte b) { return static_cast<byte>(a + b); }
		static byte Sub(byte a, byte b) { return static_cast<byte>(a - b); }
		static byte Mul(byte a, float f) { return ScaleByte(double(a) * double(f)); }
		static byte Div(byte a, float f) { return ScaleByte(double(a) / double(f)); }
		// Opaque black; a colour built from three channels keeps this alpha.
		static Colourb Default() { return {0, 0, 0, 255}; }
	};
	// Float channels are neither clamped nor wrapped, so results outside 0 to 1 stay as they are.
	template <> struct ColourOps<Colourf> {
		static const bind::TypeInfo& Type() { return types::Colourf; }
		static float Channel(lua_State* L, int idx) { return bind::CheckNumber(L, idx); }
		static float Add(float a, float b) { return a + b; }
		static float Sub(float a, float b) { return a - b; }
		static float Mul(float a, float f) { return a * f; }
		static float Div(float a, float f) { return a / f; }
		static Colourf Default() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
	};

	// The argument count alone picks the form: none, three or four. Any other count raises
	// NoMatch, while a wrong type fails later in Channel.
	template <typename C> int ColourNew(lua_State* L)
	{
		using O = ColourOps<C>;
		C c = O::Default();
		switch (lua_gettop(L)) {
		case 0:
			break;
		// Alpha is read first and the rest falls through, so with several bad arguments the error
		// names the fourth.
		case 4:
			c.alpha = O::Channel(L, 4);
			[[fallthrough]];
		case 3:
			c.red = O::Channel(L, 1);
			c.green = O::Channel(L, 2);
			c.blue = O::Channel(L, 3);
			break;
		default:
			bind::Raise(L, bind::NoMatch);
		}
		return Push(L, O::Type(), c);
	}

	// Alpha takes part like the other channels: two opaque byte colours add up to 510, which wraps
	// to 254. The result is a new value and both operands stay unchanged.
	template <typename C> int ColourAdd(lua_State* L)
	{
		using O = ColourOps<C>;
		const C a = Check<C>(L, 1, O::Type());
		const C b = Check<C>(L, 2, O::Type());
		return Push(
		    L, O::Type(),
		    C(O::Add(a.red, b.red), O::Add(a.green, b.green), O::Add(a.blue, b.blue), O::Add(a.alpha, b.alpha)));
	}

	template <typename C> int ColourSub(lua_State* L)
	{
		using O = ColourOps<C>;
		const C a = Check<C>(L, 1, O::Type());
		const C b = Check<C>(L, 2, O::Type());
		return Push(
		    L, O::Type(),
		    C(O::Sub(a.red, b.red), O::Sub(a.green, b.green), O::Sub(a.blue, b.blue), O::Sub(a.alpha, b.alpha)));
	}

	// The colour must be the left operand. For 2 * c Lua passes the number at index 1, and Check
	// raises an argument error.
	template <typename C> int ColourMul(lua_State* L)
	{
		using O = ColourOps<C>;
		const C a = Check<C>(L, 1, O::Type());
		const float f = bind::CheckNumber(L, 2);
		return Push(L, O::Type(), C(O::Mul(a.red, f), O::Mul(a.green, f), O::Mul(a.blue, f), O::Mul(a.alpha, f)));
	}

	// Division by zero raises nothing: byte channels come out as 0 through ScaleByte, float
	// channels as infinity or NaN.
	template <typename C> int ColourDiv(lua_State* L)
	{
		using O = ColourOps<C>;
		const C a = Check<C>(L, 1, O::Type());
		const float f = bind::CheckNumber(L, 2);
		return Push(L, O::Type(), C(O::Div(a.red, f), O::Div(a.green, f), O::Div(a.blue, f), O::Div(a.alpha, f)));
	}

	// Never raises: a foreign operand compares as false. The exact type must match before the
	// casts, since they would otherwise read the memory as the wrong holder. This takes the place
	// of the shared address comparison, under which two equal colours in separate userdata would
	// differ.
	template <typename C> int ColourEq(lua_State* L)
	{
		const bind::Holder* a = bind::ToHolder(L, 1);
		const bind::Holder* b = bind::ToHolder(L, 2);
		const auto& type = ColourOps<C>::Type();
		lua_pushboolean(L, a != nullptr && b != nullptr && a->type == &type && b->type == &type &&
		                       static_cast<const ValueHolder<C>*>(a)->value ==
		                           static_cast<const ValueHolder<C>*>(b)->value);
		return 1;
	}

	// Member is a template argument, so each channel gets a plain function of its own that fits
	// lua_CFunction and needs no upvalue.
	template <typename C, auto Member> int GetChannel(lua_State* L)
	{
		lua_pushnumber(L, static_cast<lua_Number>(Check<C>(L, 1, ColourOps<C>::Type()).*Member));
		return 1;
	}

	template <typename C, auto Member> int SetChannel(lua_State* L)
	{
		// A reference, not a copy: the write must land in the userdata, where every Lua variable
		// holding this colour sees it. NewIndexMember has removed the key by now, which puts the
		// new value at index 2.
		C& c = Check<C>(L, 1, ColourOps<C>::Type());
		c.*Member = ColourOps<C>::Channel(L, 2);
		return 0;
	}

	template <typename C> int GetRGBA(lua_State* L)
	{
		const C c = Check<C>(L, 1, ColourOps<C>::Type());
		for (const auto v : {c.red, c.green, c.blue, c.alpha})
			lua_pushnumber(L, static_cast<lua_Number>(v));
		return 4;
	}

	// An assignment hands over one value, and the four channels need four.
	template <typename C> int SetRGBA(lua_State* L)
	{
		Check<C>(L, 1, ColourOps<C>::Type());
		return luaL_error(L, "rgba needs four channel values; assign red, green, blue and alpha one by one");
	}

	template <typename C> void BindColour(lua_State* L, int table)
	{
		// The lists in the spec are temporaries that end with this call, so NewUsertype must not
		// keep references to them.
		bind::NewUsertype(L, table, ColourOps<C>::Type(),
		                  {.methods = {},
		                   .properties = {{"red", GetChannel<C, &C::red>, SetChannel<C, &C::red>},
		                                  {"green", GetChannel<C, &C::green>, SetChannel<C, &C::green>},
		                                  {"blue", GetChannel<C, &C::blue>, SetChannel<C, &C::blue>},
		                                  {"alpha", GetChannel<C, &C::alpha>, SetChannel<C, &C::alpha>},
		                                  {"rgba", GetRGBA<C>, SetRGBA<C>}},
		                   .metamethods = {{"__add", ColourAdd<C>},
		                                   {"__sub", ColourSub<C>},
		                                   {"__mul", ColourMul<C>},
		                                   {"__div", ColourDiv<C>},
		                                   {"__eq", ColourEq<C>}},
		                   .constructor = ColourNew<C>});
	}

	// Integer vectors wrap like the machine would, without the undefined overflow.
	int Wrap(int64_t v)
	{
		// Keeps the low 32 bits: INT_MAX + 1 gives INT_MIN. The callers widen to 64 bits first,
		// where the sum, difference or product of two ints always fits.
		return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
	}

	int DivideInt(int a, int b)
	{
		// Integer division by zero is undefined in C++, so it yields 0 here.
		if (b == 0)
			return 0;
		// The true quotient, 2147483648, does not fit in an int; the result wraps as it does in
		// the other operations.
		if (a == INT_MIN && b == -1)
			return INT_MIN;
		return a / b;
	}

	template <typename V> struct VectorOps;
	template <> struct VectorOps<Vector2i> {
		using T = int;
		static const bind::TypeInfo& Type() { return types::Vector2i; }
		// Rounds to the nearest integer, halves away from zero, so 2.5 is read as 3.
		static int Read(lua_State* L, int idx) { return bind::CheckInt(L, idx); }
		static int Add(int a, int b) { return Wrap(int64_t(a) + b); }
		static int Sub(int a, int b) { return Wrap(int64_t(a) - b); }
		static int Mul(int a, int b) { return Wrap(int64_t(a) * b); }
		static int Div(int a, int b) { return DivideInt(a, b); }
		// Negating in 64 bits keeps INT_MIN defined; it wraps back to itself.
		static int Neg(int a) { return Wrap(-int64_t(a)); }
		static float Magnitude(Vector2i v)
		{
			// Widened before multiplying, since 50000 * 50000 already exceeds an int.
			return std::sqrt(static_cast<float>(int64_t(v.x) * v.x + int64_t(v.y) * v.y));
		}
	};
	template <> struct VectorOps<Vector2f> {
		using T = float;
		static const bind::TypeInfo& Type() { return types::Vector2f; }
		static float Read(lua_State* L, int idx) { return bind::CheckNumber(L, idx); }
		static float Add(float a, float b) { return a + b; }
		static float Sub(float a, float b) { return a - b; }
		static float Mul(float a, float b) { return a * b; }
		static float Div(float a, float b) { return a / b; }
		static float Neg(float a) { return -a; }
		static float Magnitude(Vector2f v) { return std::sqrt(v.x * v.x + v.y * v.y); }
	};

	template <typename V> int VectorNew(lua_State* L)
	{
		using O = VectorOps<V>;
		switch (lua_gettop(L)) {
		case 0:
			return Push(L, O::Type(), V{});
		case 2:
			return Push(L, O::Type(), V(O::Read(L, 1), O::Read(L, 2)));
		default:
			bind::Raise(L, bind::NoMatch);
		}
	}

	// With scalarFirst set, the second operand may be a number that applies to both components.
	// Multiplication and division set it; addition and subtraction do not, so v + 1 raises an
	// argument error. The first operand must be a vector in each case.
	template <typename V, typename F> int VectorBinary(lua_State* L, bool scalarFirst, F op)
	{
		using O = VectorOps<V>;
		const V a = Check<V>(L, 1, O::Type());
		if (scalarFirst && lua_type(L, 2) == LUA_TNUMBER) {
			// Read converts the scalar to the component type before the operation. For an integer
			// vector, (4, 6) * 0.5 rounds the factor to 1 and returns (4, 6).
			const auto s = O::Read(L, 2);
			return Push(L, O::Type(), V(op(a.x, s), op(a.y, s)));
		}
		const V b = Check<V>(L, 2, O::Type());
		return Push(L, O::Type(), V(op(a.x, b.x), op(a.y, b.y)));
	}

	template <typename V> int VectorAdd(lua_State* L)
	{
		return VectorBinary<V>(L, false, VectorOps<V>::Add);
	}
	template <typename V> int VectorSub(lua_State* L)
	{
		return VectorBinary<V>(L, false, VectorOps<V>::Sub);
	}
	template <typename V> int VectorMul(lua_State* L)
	{
		return VectorBinary<V>(L, true, VectorOps<V>::Mul);
	}
	template <typename V> int VectorDiv(lua_State* L)
	{
		return VectorBinary<V>(L, true, VectorOps<V>::Div);
	}
	template <typename V> int VectorUnm(lua_State* L)
	{
		using O = VectorOps<V>;
		// Lua may pass a second argument to a unary metamethod; only index 1 counts.
		const V a = Check<V>(L, 1, O::Type());
		return Push(L, O::Type(), V(O::Neg(a.x), O::Neg(a.y)));
	}
	template <typename V> int VectorEq(lua_State* L)
	{
		const bind::Holder* a = bind::ToHolder(L, 1);
		const bind::Holder* b = bind::ToHolder(L, 2);
		const auto& type = VectorOps<V>::Type();
		// Exact type tests guard the casts, so an integer vector never equals a float vector,
		// whatever their components.
		lua_pushboolean(L, a != nullptr && b != nullptr && a->type == &type && b->type == &type &&
		                       static_cast<const ValueHolder<V>*>(a)->value ==
		                           static_cast<const ValueHolder<V>*>(b)->value);
		return 1;
	}
	template <typename V, auto Member> int GetComponent(lua_State* L)
	{
		lua_pushnumber(L, static_cast<lua_Number>(Check<V>(L, 1, VectorOps<V>::Type()).*Member));
		return 1;
	}
	template <typename V, auto Member> int SetComponent(lua_State* L)
	{
		// Bound by reference so that the assignment changes the script's own vector.
		V& v = Check<V>(L, 1, VectorOps<V>::Type());
		v.*Member = VectorOps<V>::Read(L, 2);
		return 0;
	}
	template <typename V> int VectorMagnitude(lua_State* L)
	{
		lua_pushnumber(L, VectorOps<V>::Magnitude(Check<V>(L, 1, VectorOps<V>::Type())));
		return 1;
	}

	template <typename V> void BindVector(lua_State* L, int table)
	{
		// Here magnitude is a method, so scripts call it, while x and y are read and assigned like
		// fields.
		bind::NewUsertype(L, table, VectorOps<V>::Type(),
		                  {.methods = {{"magnitude", VectorMagnitude<V>}},
		                   .properties = {{"x", GetComponent<V, &V::x>, SetComponent<V, &V::x>},
		                                  {"y", GetComponent<V, &V::y>, SetComponent<V, &V::y>}},
		                   .metamethods = {{"__add", VectorAdd<V>},
		                                   {"__sub", VectorSub<V>},
		                                   {"__mul", VectorMul<V>},
		                                   {"__div", VectorDiv<V>},
		                                   {"__unm", VectorUnm<V>},
		                                   {"__eq", VectorEq<V>}},
		                   .constructor = VectorNew<V>});
	}
} // namespace

// The Push functions copy their argument into a new userdata, so the caller's object may go away
// afterwards.
void PushColourb(lua_State* L, Colourb c)
{
	Push(L, types::Colourb, c);
}
void PushColourf(lua_State* L, Colourf c)
{
	Push(L, types::Colourf, c);
}
void PushVector2i(lua_State* L, Vector2i v)
{
	Push(L, types::Vector2i, v);
}
void PushVector2f(lua_State* L, Vector2f v)
{
	Push(L, types::Vector2f, v);
}
// Returns a copy, which stays valid after the userdata is collected.
Colourb CheckColourb(lua_State* L, int idx)
{
	return Check<Colourb>(L, idx, types::Colourb);
}
Colourf CheckColourf(lua_State* L, int idx)
{
	return Check<Colourf>(L, idx, types::Colourf);
}
Vector2i CheckVector2i(lua_State* L, int idx)
{
	return Check<Vector2i>(L, idx, types::Vector2i);
}
Vector2f CheckVector2f(lua_State* L, int idx)
{
	return Check<Vector2f>(L, idx, types::Vector2f);
}
// Tests without raising, and for the exact type: an integer vector gives false.
bool IsVector2f(lua_State* L, int idx)
{
	const bind::Holder* h = bind::ToHolder(L, idx);
	return h != nullptr && h->type == &types::Vector2f;
}

// Leaves out untouched when the value is none of the four types, so the caller's earlier content
// remains. An integer vector is stored as a float vector, and components beyond 16777216 may lose
// their last digits.
void ValueToVariant(lua_State* L, int idx, Variant& out)
{
	const bind::Holder* h = bind::ToHolder(L, idx);
	if (h == nullptr)
		return;
	if (h->type == &types::Vector2f)
		out = Variant(static_cast<const ValueHolder<Vector2f>*>(h)->value);
	else if (h->type == &types::Colourb)
		out = Variant(static_cast<const ValueHolder<Colourb>*>(h)->value);
	else if (h->type == &types::Colourf)
		out = Variant(static_cast<const ValueHolder<Colourf>*>(h)->value);
	else if (h->type == &types::Vector2i)
		out = Variant(Vector2f(static_cast<const ValueHolder<Vector2i>*>(h)->value));
}

// The same index serves both calls because NewUsertype leaves the stack at the height it found.
void bind_color(lua_State* L, int table)
{
	BindColour<Colourb>(L, table);
	BindColour<Colourf>(L, table);
}

void bind_vector(lua_State* L, int table)
{
	BindVector<Vector2i>(L, table);
	BindVector<Vector2f>(L, table);
}
} // namespace Rml::SolLua
