// Helpers of the package tests: write a package into bytes, read one back, and
// look at or patch its sections.
#pragma once

#include "System/Exceptions.h"
#include "System/creg/Class.h"
#include "System/creg/Serializer.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace creg_test {
using Bytes = std::vector<std::uint8_t>;

template <typename T> Bytes SavePackage(T& root)
{
	std::stringstream stream;
	creg::COutputStreamSerializer writer;
	writer.SavePackage(&stream, &root, &T::creg_class);
	const std::string text = stream.str();
	return Bytes(text.begin(), text.end());
}

/// Loads one package; the caller deletes the root (and whatever else it made).
template <typename T> T* LoadPackage(const Bytes& bytes)
{
	std::stringstream stream(std::string(bytes.begin(), bytes.end()));
	creg::CInputStreamSerializer reader;
	void* root = nullptr;
	creg::Class* rootClass = nullptr;
	reader.LoadPackage(&stream, root, rootClass);
	if (rootClass != &T::creg_class)
		return nullptr;
	return static_cast<T*>(root);
}

inline std::uint32_t HeaderField(const Bytes& b, std::size_t offset)
{
	return b[offset] | (b[offset + 1] << 8) | (b[offset + 2] << 16) | (std::uint32_t(b[offset + 3]) << 24);
}
inline std::uint32_t DataStart(const Bytes& b)
{
	return HeaderField(b, 4);
}
inline std::uint32_t ObjectTableStart(const Bytes& b)
{
	return HeaderField(b, 8);
}
inline std::uint32_t ObjectCount(const Bytes& b)
{
	return HeaderField(b, 12);
}
inline std::uint32_t ClassTableStart(const Bytes& b)
{
	return HeaderField(b, 16);
}

/// Cuts `count` bytes off the end of the data section and moves the tables
/// up, so the header stays consistent and only the data ends early.
inline Bytes ShortenData(Bytes b, std::uint32_t count)
{
	const std::uint32_t classStart = ClassTableStart(b);
	b.erase(b.begin() + classStart - count, b.begin() + classStart);
	for (std::size_t field : {8u, 16u}) {
		const std::uint32_t v = HeaderField(b, field) - count;
		for (int i = 0; i < 4; ++i)
			b[field + i] = std::uint8_t(v >> (8 * i));
	}
	return b;
}

/// A root read from a fuzz input.
struct SLoadedRoot {
	void* root = nullptr;
	creg::Class* rootClass = nullptr;
};
/// Reads the input as a package of exactly one object: its root and class, or nulls when
/// the input is shorter than a header, holds more objects (the reader hands back only
/// the root, so the others would have nobody to free them) or is refused.
inline SLoadedRoot LoadSingleObjectPackage(const std::uint8_t* data, std::size_t size)
{
	if (size < 20 || ObjectCount(Bytes(data, data + 20)) != 1)
		return {};
	std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
	creg::CInputStreamSerializer reader;
	SLoadedRoot loaded;
	try {
		reader.LoadPackage(&in, loaded.root, loaded.rootClass);
	} catch (const content_error&) {
		return {};
	}
	return loaded.root != nullptr ? loaded : SLoadedRoot{};
}

inline Bytes DataSection(const Bytes& b)
{
	return Bytes(b.begin() + DataStart(b), b.begin() + ClassTableStart(b));
}
inline Bytes ObjectTable(const Bytes& b)
{
	return Bytes(b.begin() + ObjectTableStart(b), b.end());
}

/// Replaces the first occurrence of `from` (same length as `to`) in the class table.
inline Bytes RenameClass(Bytes b, const std::string& from, const std::string& to)
{
	const std::string table(b.begin() + ClassTableStart(b), b.begin() + ObjectTableStart(b));
	const std::size_t at = table.find(from + '\0');
	if (at != std::string::npos)
		std::copy(to.begin(), to.end(), b.begin() + ClassTableStart(b) + at);
	return b;
}
} // namespace creg_test
