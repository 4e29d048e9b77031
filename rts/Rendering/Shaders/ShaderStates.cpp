/*
 * Holds the logic behind cached uniform values and preprocessor flags. A flag passes from Set
 * through SetIn into the map of its type; GetString and CalcHash then walk the three maps in the
 * same order, one for the shader text and one for the key. The change counter moves only in SetIn
 * and Clear.
 */
#include "Rendering/Shaders/ShaderStates.h"

#include <xxhash.h>

#include <algorithm>
#include <cstdio>

namespace Shader {
UniformState::UniformState(const char* uniformName)
{
	// Only the first four slots carry the mark, and IsNeverSet tests just those; the others start
	// at zero.
	std::fill(values, values + 4, NeverSet);
	std::fill(values + 4, values + 16, 0);
	// Longer names are cut to 127 characters, leaving room for the terminator.
	const std::size_t length = std::min(std::strlen(uniformName), MaxNameLength);
	std::memcpy(name, uniformName, length);
	name[length] = '\0';
}

bool UniformState::IsNeverSet() const
{
	return values[0] == NeverSet && values[1] == NeverSet && values[2] == NeverSet && values[3] == NeverSet;
}

int UniformState::Hash(int v0, int v1, int v2, int v3) const
{
	const int v[4] = {v0, v1, v2, v3};
	return Hash(v, 4);
}

int UniformState::Hash(const int* v, int count) const
{
	std::uint32_t h = 0xFFFFFFFFu;
	// Unsigned arithmetic makes the wrap-around defined. One value of 0 gives -1 + (0 ^ -33) =
	// -34.
	for (int i = 0; i < count; i++)
		h += static_cast<std::uint32_t>(v[i]) ^ (h * 33u);
	return static_cast<int>(h);
}

template <typename T> void ShaderFlags::SetIn(std::map<std::string, T>& flags, const char* name, T value)
{
	const auto [it, added] = flags.try_emplace(name, value);
	// A new flag counts as a change even when it is a false bool, which yields no line in
	// GetString.
	if (added) {
		changeCount++;
		return;
	}
	// Compared as bits, so that a float flag set to -0.0 after 0.0 also recompiles.
	if (std::memcmp(&it->second, &value, sizeof(T)) == 0)
		return;
	it->second = value;
	changeCount++;
}

// Each overload has its own map, so a name set both as a bool and as an int is kept twice.
void ShaderFlags::Set(const char* name, bool value)
{
	SetIn(boolFlags, name, value);
}
void ShaderFlags::Set(const char* name, int value)
{
	SetIn(intFlags, name, value);
}
void ShaderFlags::Set(const char* name, float value)
{
	SetIn(floatFlags, name, value);
}

std::string ShaderFlags::GetString() const
{
	constexpr std::size_t Capacity = 8192;
	std::string text;
	const auto append = [&](const char* format, const std::string& name, auto... value) {
		if (text.size() >= Capacity - 1)
			return;
		char line[Capacity];
		const int n = std::snprintf(line, sizeof(line), format, name.c_str(), value...);
		// With 8180 characters already stored, only the first 11 of the next line are added.
		if (n > 0)
			text.append(line, std::min<std::size_t>(static_cast<std::size_t>(n), Capacity - 1 - text.size()));
	};
	for (const auto& [name, value] : boolFlags)
		if (value)
			append("#define %s\n", name);
	for (const auto& [name, value] : intFlags)
		append("#define %s %d\n", name, value);
	// Six decimals are printed, so 0.0000001 becomes 0.000000, while CalcHash still sees the exact
	// bits.
	for (const auto& [name, value] : floatFlags)
		append("#define %s %f\n", name, static_cast<double>(value));
	// A name with an embedded zero ends the text there, as the fixed buffer did.
	return text.substr(0, text.find('\0'));
}

std::uint32_t ShaderFlags::CalcHash() const
{
	std::uint32_t h = 997;
	const auto mix = [&h](const void* bytes, std::size_t size) {
		// The running hash seeds the next step, so the order of the entries matters.
		h = static_cast<std::uint32_t>(XXH3_64bits_withSeed(bytes, size, h));
	};
	for (const auto& [name, value] : boolFlags) {
		const unsigned char b = value ? 1 : 0;
		mix(name.data(), name.size());
		mix(&b, 1);
	}
	for (const auto& [name, value] : intFlags) {
		mix(name.data(), name.size());
		mix(&value, 4);
	}
	for (const auto& [name, value] : floatFlags) {
		mix(name.data(), name.size());
		mix(&value, 4);
	}
	return h;
}

void ShaderFlags::Clear()
{
	boolFlags.clear();
	intFlags.clear();
	floatFlags.clear();
	changeCount = 0;
	reloadChangeCount = 0;
	lastHash = 0;
}
} // namespace Shader
