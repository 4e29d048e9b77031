/*
 * Compares digests byte by byte and converts them to and from hex text for the concrete hashes,
 * which supply get, getSize and the binary Set. Hex text is checked and decoded into a local
 * buffer before the binary Set sees it, so bad text leaves the digest as it was.
 */
#include "FileSystem/IHash.h"

#include "Logger.h"

bool IHash::compare(const IHash* checksum) const
{
	if (checksum == nullptr)
		return true;
	// A failed digest matches nothing, not even itself; the size test keeps get(i) within range on
	// both sides.
	if (IsFailed() || checksum->IsFailed() || checksum->getSize() != getSize())
		return false;
	for (int i = 0; i < getSize(); ++i) {
		if (get(i) != checksum->get(i))
			return false;
	}
	return true;
}

bool IHash::compare(const unsigned char* data, int size) const
{
	if (size != getSize())
		return false;
	bool equal = !IsFailed();
	for (int i = 0; i < size && equal; ++i)
		equal = get(i) == data[i];
	if (!equal)
		LOG_INFO("compare failed(): %s %s", toString().c_str(), toString(data, size).c_str());
	return equal;
}

bool IHash::Set(const std::string& hash)
{
	constexpr size_t MaxBytes = 128;
	// Two digits make one byte, so up to 256 characters fit the buffer.
	if (hash.size() > MaxBytes * 2) {
		LOG_ERROR("IHash::Set(): buffer to small");
		return false;
	}
	if (hash.size() % 2 != 0) {
		LOG_ERROR("IHash::Set(): buffer%%2  != 0");
		return false;
	}
	unsigned char bytes[MaxBytes];
	for (size_t i = 0; i < hash.size() / 2; ++i) {
		const int high = getVal(hash[i * 2]);
		const int low = getVal(hash[i * 2 + 1]);
		if (high < 0 || low < 0) {
			LOG_ERROR("IHash::Set(): invalid character");
			return false;
		}
		// The first digit is the high half: "3f" gives 3 * 16 + 15 = 63.
		bytes[i] = static_cast<unsigned char>(high * 16 + low);
	}
	if (!Set(bytes, static_cast<int>(hash.size() / 2))) {
		LOG_ERROR("IHash:Set(): Error setting");
		return false;
	}
	set = true;
	return true;
}

std::string IHash::toString(const unsigned char* data, int size)
{
	static const char hexstr[] = "0123456789abcdef";
	std::string text;
	text.reserve(size > 0 ? static_cast<size_t>(size) * 2 : 0);
	for (int i = 0; i < size; ++i) {
		text += hexstr[data[i] >> 4];
		text += hexstr[data[i] & 0x0f];
	}
	return text;
}

int IHash::getVal(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}
