/*
 * Inflates each block through a fixed buffer into the wrapped hash. Init rewinds both, Update
 * feeds them, and Final decides whether the stream was complete, so the digest counts only after
 * Final.
 */
#include "FileSystem/HashGzip.h"

HashGzip::HashGzip(std::unique_ptr<IHash> hash) : inner(std::move(hash))
{
	// 32: a zlib or gzip header is detected, the window size taken from it
	streamReady = inflateInit2(&stream, 32) == Z_OK;
}

HashGzip::~HashGzip()
{
	if (streamReady)
		inflateEnd(&stream);
}

void HashGzip::Init()
{
	set = false;
	error = false;
	ended = false;
	if (streamReady)
		inflateReset(&stream);
	inner->Init();
}

void HashGzip::Update(const char* data, int size)
{
	// When zlib could not be set up, input is dropped here, ended stays false and Final reports
	// the failure.
	if (error || ended || size <= 0 || !streamReady)
		return;
	stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
	stream.avail_in = static_cast<uInt>(size);
	unsigned char out[8192];
	for (;;) {
		stream.next_out = out;
		stream.avail_out = sizeof(out);
		const int result = inflate(&stream, Z_SYNC_FLUSH);
		switch (result) {
		case Z_STREAM_END:
			ended = true;
			[[fallthrough]];
		case Z_OK:
			inner->Update(reinterpret_cast<const char*>(out), static_cast<int>(sizeof(out) - stream.avail_out));
			break;
		case Z_NEED_DICT:
		case Z_DATA_ERROR:
		case Z_MEM_ERROR:
			error = true;
			return;
		default:
			break;
		}
		// A full buffer may hide more output: 16384 inflated bytes fill two rounds, then a third
		// makes no progress, leaves the buffer empty and returns.
		if (stream.avail_out != 0 || ended)
			return;
	}
}

void HashGzip::Final()
{
	set = true;
	if (!ended)
		error = true;
	inner->Final();
}

std::string HashGzip::toString() const
{
	if (error)
		return std::string(static_cast<size_t>(getSize()), 'f');
	return inner->toString();
}

bool HashGzip::Set(const unsigned char* data, int size)
{
	if (!inner->Set(data, size))
		return false;
	error = false;
	set = true;
	return true;
}
