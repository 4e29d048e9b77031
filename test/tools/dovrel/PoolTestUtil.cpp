/*
 * Builds the compressed and binary data that the pool tests write to disk or serve over HTTP. The
 * descriptor and pool helpers start from a list of entries and derive names and bytes from it, so
 * a descriptor, its pool files and a streamer reply made from one list agree with each other.
 * Names come from the MD5 of uncompressed data, while the files themselves hold gzip data. The
 * functions share no state, and those that write files create the directories they need.
 */
#include "PoolTestUtil.h"

#include "DovrelTestUtil.h"

#include <md5.h>
#include <zlib.h>

#include <filesystem>

namespace {
// windowBits selects the wrapper as well as the window size: zlib takes 8 to 15 for its own
// format, and 16 more for gzip.
std::string Deflate(const std::string& data, int windowBits)
{
	z_stream stream{};
	deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
	// deflateBound gives the worst case, so a single deflate call with Z_FINISH can complete the
	// stream and no output loop is needed. The buffer is cut to total_out afterwards.
	std::string out(deflateBound(&stream, data.size()) + 32, '\0');
	stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
	stream.avail_in = static_cast<uInt>(data.size());
	stream.next_out = reinterpret_cast<Bytef*>(out.data());
	stream.avail_out = static_cast<uInt>(out.size());
	deflate(&stream, Z_FINISH);
	out.resize(stream.total_out);
	deflateEnd(&stream);
	return out;
}

std::string BigEndian(uint32_t v)
{
	// Most significant byte first: 258 becomes 00 00 01 02. The braces build the string from four
	// characters, so zero bytes are kept.
	return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
} // namespace

std::string RawMd5(const std::string& data)
{
	unsigned char digest[MD5_DIGEST_LENGTH];
	MD5_CTX context;
	MD5Init(&context);
	MD5Update(&context, reinterpret_cast<const unsigned char*>(data.data()), data.size());
	MD5Final(digest, &context);
	return std::string(reinterpret_cast<const char*>(digest), sizeof(digest));
}

std::string Zlib(const std::string& data)
{
	return Deflate(data, 15);
}

std::string Gunzip(const std::string& data)
{
	z_stream stream{};
	// 47 is the largest window, 15, plus 32, which makes zlib detect a gzip or zlib header by
	// itself.
	inflateInit2(&stream, 47);
	stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
	stream.avail_in = static_cast<uInt>(data.size());
	std::string out;
	char buffer[16384];
	int result = Z_OK;
	// Input that is cut short ends the loop too: once nothing is left to read, inflate returns
	// Z_BUF_ERROR instead of Z_OK. Only Z_STREAM_END counts as success, so partial output is
	// dropped.
	while (result == Z_OK) {
		stream.next_out = reinterpret_cast<Bytef*>(buffer);
		stream.avail_out = sizeof(buffer);
		result = inflate(&stream, Z_NO_FLUSH);
		out.append(buffer, sizeof(buffer) - stream.avail_out);
	}
	inflateEnd(&stream);
	return result == Z_STREAM_END ? out : std::string();
}

std::string DescriptorRecords(const std::vector<SPoolEntry>& entries)
{
	std::string records;
	for (const SPoolEntry& e : entries) {
		// The length is a single byte, so a name may have at most 255 characters.
		records += static_cast<char>(e.name.size());
		records += e.name;
		records += RawMd5(e.content);
		const uLong crc =
		    crc32(0, reinterpret_cast<const Bytef*>(e.content.data()), static_cast<uInt>(e.content.size()));
		records += BigEndian(static_cast<uint32_t>(crc));
		records += BigEndian(static_cast<uint32_t>(e.content.size()));
	}
	return records;
}

std::string DescriptorMd5(const std::vector<SPoolEntry>& entries)
{
	// Joins the raw digests of name and content, 32 bytes per entry in list order. Another order
	// gives another name, while the stored CRC-32 and size have no part in it.
	std::string covered;
	for (const SPoolEntry& e : entries)
		covered += RawMd5(e.name) + RawMd5(e.content);
	return Md5Hex(covered);
}

std::string WriteDescriptor(const std::string& dataDir, const std::vector<SPoolEntry>& entries,
                            const std::string& suffix)
{
	const std::string path = dataDir + "/packages/" + DescriptorMd5(entries) + suffix;
	std::filesystem::create_directories(dataDir + "/packages");
	WriteFileText(path, Gzip(DescriptorRecords(entries)));
	return path;
}

std::string PoolPath(const std::string& dataDir, const std::string& content)
{
	const std::string md5 = Md5Hex(content);
	return dataDir + "/pool/" + md5.substr(0, 2) + "/" + md5.substr(2) + ".gz";
}

std::string WritePoolFile(const std::string& dataDir, const std::string& content)
{
	const std::string path = PoolPath(dataDir, content);
	std::filesystem::create_directories(std::filesystem::path(path).parent_path());
	WriteFileText(path, Gzip(content));
	return path;
}

std::string ServePackage(CFixtureServer& server, const std::string& repo, const std::vector<SPoolEntry>& entries)
{
	const std::string md5 = DescriptorMd5(entries);
	server.AddFile(repo + "/packages/" + md5 + ".qdp", Gzip(DescriptorRecords(entries)));
	for (const SPoolEntry& e : entries) {
		// The path uses the MD5 of the plain content, although the body served under it is gzip
		// data.
		const std::string content = Md5Hex(e.content);
		server.AddFile(repo + "/pool/" + content.substr(0, 2) + "/" + content.substr(2) + ".gz", Gzip(e.content));
	}
	return md5;
}

std::string StreamerReply(const std::vector<SPoolEntry>& entries)
{
	std::string reply;
	for (const SPoolEntry& e : entries) {
		const std::string file = Gzip(e.content);
		// The prefix counts the compressed bytes that follow it, not the size of the content.
		reply += BigEndian(static_cast<uint32_t>(file.size())) + file;
	}
	return reply;
}
