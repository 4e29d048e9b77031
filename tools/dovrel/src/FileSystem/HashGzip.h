// A digest of compressed data: gzip (or zlib) input is inflated as it arrives
// and the inflated bytes go to the wrapped hash, so that a pool file is checked
// against the MD5 of its content while it is read or received. Owns the
// wrapped hash; one feeding thread at a time. Unsynced.
#pragma once

#include "FileSystem/IHash.h"

#include <zlib.h>

#include <memory>

class HashGzip : public IHash {
public:
	/// Takes ownership of the hash that receives the inflated bytes.
	explicit HashGzip(std::unique_ptr<IHash> inner);
	HashGzip(const HashGzip&) = delete;
	HashGzip& operator=(const HashGzip&) = delete;
	void Init() override;
	~HashGzip() override;
	/// A stream that did not reach its end fails: a cut file never matches.
	void Final() override;
	/// Bytes after the end of the first compressed stream are ignored.
	void Update(const char* data, int size) override;
	/// getSize() "f" characters while failed, which no real digest text equals.
	std::string toString() const override;
	bool Set(const unsigned char* data, int size) override;
	using IHash::Set;
	int getSize() const override { return inner->getSize(); }
	/// 0xFF while failed.
	unsigned char get(int i) const override { return error ? 0xFF : inner->get(i); }
	bool IsFailed() const override { return error; }

private:
	std::unique_ptr<IHash> inner;
	z_stream stream{};
	bool streamReady = false;
	bool error = false;
	bool ended = false;
};
