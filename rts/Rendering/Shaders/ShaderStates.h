// The two value types of shader programs: the cached values of one uniform
// (UniformState), so that an unchanged value is not sent again, and a program's
// preprocessor flags (ShaderFlags), which become "#define" lines, enter the
// program-cache key and count changes so the program knows when to recompile.
// Both live inside their program; GL thread only. Unsynced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

namespace Shader {
/// djb2 over the characters, each taken as a signed 8-bit value; 32-bit wrap-around.
constexpr std::uint32_t HashName(const char* name, std::size_t length)
{
	std::uint32_t h = 5381;
	for (std::size_t i = 0; i < length; i++)
		h = h * 33u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(name[i])));
	return h;
}
/// One pass up to the terminator: the name-based setters hash on every call.
inline std::uint32_t HashName(const char* name)
{
	std::uint32_t h = 5381;
	for (; *name != '\0'; ++name)
		h = h * 33u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*name)));
	return h;
}
inline std::uint32_t HashName(const std::string& name)
{
	return HashName(name.data(), name.size());
}

class UniformState {
public:
	/// The never-set mark of slots 0 to 3 (bit pattern FF000001, for float values too).
	static constexpr std::int32_t NeverSet = -0xFFFFFF;
	static constexpr std::size_t MaxNameLength = 127;

	explicit UniformState(const char* uniformName = "");

	bool IsLocationValid() const { return location != -1; }
	/// True while slots 0 to 3 still hold the never-set mark.
	bool IsNeverSet() const;

	/// The check value of four ints: h = -1, then h += v ^ (h * 33) per value.
	int Hash(int v0, int v1, int v2, int v3) const;
	/// The same over `count` ints; -1 for a count of 0 or less.
	int Hash(const int* values, int count) const;

	const std::int32_t* GetIntValues() const { return values; }
	std::int32_t* GetIntValues() { return values; }
	const float* GetFltValues() const { return floatValues; }
	float* GetFltValues() { return floatValues; }
	int GetLocation() const { return location; }
	void SetLocation(int loc) { location = loc; }
	int GetTranspose() const { return transpose; }
	void SetTranspose(int t) { transpose = t; }
	const char* GetName() const { return name; }

private:
	// Floats are kept as their bit patterns so that 0.0 and -0.0 compare unequal.
	union {
		std::int32_t values[16];
		float floatValues[16];
	};
	int transpose = 0;
	int location = -1;
	char name[MaxNameLength + 1];
};

class ShaderFlags {
public:
	/// Each Set raises the change count when it adds a flag or changes its value.
	void Set(const char* name, bool value);
	void Set(const char* name, int value);
	void Set(const char* name, float value);

	/// The "#define" lines: true bools, then ints, then floats, each map in name order;
	/// cut at 8191 characters.
	std::string GetString() const;
	/// XXH3 chained over every name and value, starting from 997.
	std::uint32_t CalcHash() const;

	bool HasChangedSinceReload() const { return changeCount != reloadChangeCount; }
	int GetChangeCount() const { return changeCount; }
	void MarkReloaded(std::uint32_t hash)
	{
		reloadChangeCount = changeCount;
		lastHash = hash;
	}
	std::uint32_t GetLastHash() const { return lastHash; }
	/// Forgets every flag and both counters (a released program).
	void Clear();

private:
	template <typename T> void SetIn(std::map<std::string, T>& flags, const char* name, T value);

	// Sorted maps: equal flag sets give equal texts and cache keys, whatever the order of the Sets.
	std::map<std::string, bool> boolFlags;
	std::map<std::string, int> intFlags;
	std::map<std::string, float> floatFlags;
	int changeCount = 0;
	int reloadChangeCount = 0;
	std::uint32_t lastHash = 0;
};
} // namespace Shader
