// The downloader's digest objects: a fixed-size digest fed incrementally, set
// from known bytes or hexadecimal text, compared and printed as lower-case
// hex. Each object belongs to one download or one check and is fed by one
// thread at a time. Unsynced.
#pragma once

#include <string>

class IHash {
public:
	/// Starts a new digest.
	virtual void Init() = 0;
	virtual ~IHash() = default;
	virtual void Final() = 0;
	virtual void Update(const char* data, int size) = 0;
	virtual std::string toString() const = 0;
	/// True without another hash; false for another size, any differing byte, or when either
	/// side failed to compute (a failed digest's filler bytes must never match).
	virtual bool compare(const IHash* checksum) const;
	/// False for another length or any differing byte (logged).
	virtual bool compare(const unsigned char* data, int size) const;
	/// Takes a known digest; false for a length this hash does not have.
	virtual bool Set(const unsigned char* data, int size) = 0;
	/// Takes a known digest from hex text (either case); false, logged, on bad text.
	virtual bool Set(const std::string& hash);
	virtual int getSize() const = 0;
	virtual bool isSet() const { return set; }
	/// Digest byte i, 0 <= i < getSize().
	virtual unsigned char get(int i) const = 0;
	/// The digest could not be computed from the data fed (damaged or cut input).
	virtual bool IsFailed() const { return false; }

	/// Lower-case hex text of size bytes.
	static std::string toString(const unsigned char* data, int size);
	/// The value of one hex digit, -1 for any other character.
	static int getVal(char c);

protected:
	bool set = false;
};
