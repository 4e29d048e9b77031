// Hash functions whose values are the same on every machine and build, for
// containers whose bucket order reaches synced code or save games. Stateless;
// any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace tarnel {
/// The identity for integer and enumeration keys: a key's bucket then never
/// depends on the standard library or the platform.
template <typename T> struct synced_hash {
	static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "synced_hash takes integer or enumeration keys");

	std::size_t operator()(T value) const
	{
		if constexpr (std::is_enum_v<T>)
			return static_cast<std::size_t>(static_cast<std::make_unsigned_t<std::underlying_type_t<T>>>(value));
		else
			return static_cast<std::size_t>(static_cast<std::make_unsigned_t<T>>(value));
	}
};

/// Text keys: the 64-bit XXH3 of the bytes.
template <> struct synced_hash<std::string> {
	std::size_t operator()(const std::string& text) const;
};
/// The same values as for std::string, for maps whose keys are views of static texts.
template <> struct synced_hash<std::string_view> {
	std::size_t operator()(std::string_view text) const;
};
} // namespace tarnel
