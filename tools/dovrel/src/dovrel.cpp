#include "dovrel.h"

#include "System/Base64.h"

#include <md5.h>

#include <cstdlib>
#include <cstring>

char* CalcHash(const char* data, int size, int type)
{
	if (type != 0)
		return nullptr;
	unsigned char digest[MD5_DIGEST_LENGTH];
	MD5_CTX context;
	MD5Init(&context);
	MD5Update(&context, reinterpret_cast<const unsigned char*>(data), static_cast<size_t>(size > 0 ? size : 0));
	MD5Final(digest, &context);
	const std::string text = base64_encode(digest, MD5_DIGEST_LENGTH);
	char* result = static_cast<char*>(std::malloc(text.size() + 1));
	if (result != nullptr)
		std::memcpy(result, text.c_str(), text.size() + 1);
	return result;
}
