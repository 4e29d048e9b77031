#include "ArchiveTestUtil.h"

#include "System/Sync/SHA512.h"

#include <random>

std::string Sha512Hex(const std::vector<uint8_t>& bytes)
{
	sha512::raw_digest d{};
	sha512::calc_digest(bytes.data(), bytes.size(), d.data());
	return sha512::dump_digest(d);
}

std::string Sha512Hex(const std::string& bytes)
{
	return Sha512Hex(Bytes(bytes));
}

std::vector<uint8_t> Bytes(const std::string& text)
{
	return {text.begin(), text.end()};
}

std::string TestContent(size_t size, uint32_t seed)
{
	std::mt19937 rng(seed);
	std::string s(size, '\0');
	// A small alphabet keeps the data compressible, like real content.
	for (char& c : s)
		c = static_cast<char>('a' + rng() % 16);
	return s;
}
