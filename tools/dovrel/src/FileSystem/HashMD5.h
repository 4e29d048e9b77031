// The MD5 digest (16 bytes) of the data fed to it. Init must run before the
// first Update. One owner, one feeding thread at a time. Unsynced.
#pragma once

#include "FileSystem/IHash.h"

#include <md5.h>

class HashMD5 : public IHash {
public:
	HashMD5();
	void Init() override;
	~HashMD5() override = default;
	void Final() override;
	void Update(const char* data, int size) override;
	std::string toString() const override;
	bool Set(const unsigned char* data, int size) override;
	using IHash::Set;
	int getSize() const override { return MD5_DIGEST_LENGTH; }
	unsigned char get(int i) const override { return digest[i]; }

private:
	MD5_CTX context;
	unsigned char digest[MD5_DIGEST_LENGTH];
};
