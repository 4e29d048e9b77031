/*
 * Passes data to the library's MD5 context; Final moves the result into digest, which toString and
 * get read. Set fills digest directly, without the context.
 */
#include "FileSystem/HashMD5.h"

#include <cstring>

HashMD5::HashMD5() : context{}, digest{} {}

void HashMD5::Init()
{
	set = false;
	MD5Init(&context);
}

void HashMD5::Final()
{
	set = true;
	MD5Final(digest, &context);
}

void HashMD5::Update(const char* data, int size)
{
	if (size > 0)
		MD5Update(&context, reinterpret_cast<const unsigned char*>(data), static_cast<size_t>(size));
}

std::string HashMD5::toString() const
{
	return IHash::toString(digest, MD5_DIGEST_LENGTH);
}

bool HashMD5::Set(const unsigned char* data, int size)
{
	// A wrong length leaves the earlier digest and the set flag untouched.
	if (size != MD5_DIGEST_LENGTH)
		return false;
	std::memcpy(digest, data, MD5_DIGEST_LENGTH);
	set = true;
	return true;
}
