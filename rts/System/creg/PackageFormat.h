// The fixed parts of the package byte form shared by the writer and the
// reader: the 28-byte header and the LEB128 numbers. Stateless; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

namespace creg {
struct PackageHeader {
	std::uint32_t dataStart = 0;
	std::uint32_t objectTableStart = 0;
	std::uint32_t objectCount = 0;
	std::uint32_t classTableStart = 0;
	std::uint32_t classCount = 0;
	std::uint32_t layoutChecksum = 0;
};

namespace package {
	constexpr std::size_t HeaderSize = 28;
	constexpr char Magic[4] = {'C', 'R', 'P', 'K'};
	/// Positions are stored as 32-bit values and read as signed by older code.
	constexpr std::uint64_t PositionLimit = std::uint64_t(1) << 31;
	constexpr int MaxVarUIntBytes = 10;
	constexpr std::size_t MaxClassNameLength = 1023;

	/// Throws the reader's content_error for a damaged package.
	[[noreturn]] void Damaged(const std::string& what);

	inline void PutU32(unsigned char* out, std::uint32_t v)
	{
		for (int i = 0; i < 4; ++i)
			out[i] = static_cast<unsigned char>(v >> (8 * i));
	}
	inline std::uint32_t GetU32(const unsigned char* in)
	{
		std::uint32_t v = 0;
		for (int i = 0; i < 4; ++i)
			v |= std::uint32_t(in[i]) << (8 * i);
		return v;
	}

	inline void EncodeHeader(const PackageHeader& h, unsigned char* out)
	{
		for (int i = 0; i < 4; ++i)
			out[i] = static_cast<unsigned char>(Magic[i]);
		PutU32(out + 4, h.dataStart);
		PutU32(out + 8, h.objectTableStart);
		PutU32(out + 12, h.objectCount);
		PutU32(out + 16, h.classTableStart);
		PutU32(out + 20, h.classCount);
		PutU32(out + 24, h.layoutChecksum);
	}

	inline PackageHeader DecodeHeader(const unsigned char* in)
	{
		return PackageHeader{GetU32(in + 4),  GetU32(in + 8),  GetU32(in + 12),
		                     GetU32(in + 16), GetU32(in + 20), GetU32(in + 24)};
	}

	/// The LEB128 bytes of `value` at `out` (room for MaxVarUIntBytes); their count.
	inline int EncodeVarUInt(std::uint64_t value, unsigned char* out)
	{
		int n = 0;
		while (value >= 0x80) {
			out[n++] = static_cast<unsigned char>(value | 0x80);
			value >>= 7;
		}
		out[n++] = static_cast<unsigned char>(value);
		return n;
	}

	inline void WriteVarUInt(std::string& out, std::uint64_t value)
	{
		if (value < 0x80) {
			out.push_back(static_cast<char>(value));
			return;
		}
		unsigned char bytes[MaxVarUIntBytes];
		out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(EncodeVarUInt(value, bytes)));
	}

	inline void WriteVarUInt(std::ostream& s, std::uint64_t value)
	{
		unsigned char bytes[MaxVarUIntBytes];
		s.write(reinterpret_cast<const char*>(bytes), EncodeVarUInt(value, bytes));
	}
} // namespace package
} // namespace creg
