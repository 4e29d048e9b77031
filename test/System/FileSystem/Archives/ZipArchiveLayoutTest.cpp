// Zip archives laid out by hand, byte by byte: members sharing their data,
// members declaring more than their data can give, and zip64 size fields, which
// no archiving tool writes on request.
#include "ArchiveTestUtil.h"

#include "System/FileSystem/Archives/ZipArchive.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {
// Stands in both 32-bit size fields when the real sizes are in the zip64 extra field.
constexpr uint32_t Zip64Mark = 0xFFFFFFFFu;

// A member as it is written: `data` holds the bytes that go into the archive, while the two sizes
// are only what the headers claim. Tests change the claims alone to make the two disagree.
struct SMember {
	std::string name;
	std::vector<uint8_t> data;
	uint16_t method = 0;
	// Taken over the uncompressed content, also for deflated members.
	uint32_t crc = 0;
	/// What the headers declare.
	uint64_t size = 0;
	uint64_t compressedSize = 0;
};

SMember Stored(const std::string& name, const std::string& content)
{
	// The values follow the order of the fields, with the CRC left at 0 until `data` is in place
	// to compute it from.
	SMember m{name, Bytes(content), 0, 0, content.size(), content.size()};
	m.crc = static_cast<uint32_t>(crc32(0, m.data.data(), static_cast<uInt>(m.data.size())));
	return m;
}

/// Deflated raw, as zip wants it.
SMember Deflated(const std::string& name, const std::string& content)
{
	// Starting from the stored form keeps the CRC and size of the uncompressed content; only
	// method, data and compressed size change below.
	SMember m = Stored(name, content);
	m.method = Z_DEFLATED;
	z_stream z{};
	// Negative window bits leave out the zlib header and trailer.
	deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
	// The bound is the worst case for these settings, so it is asked for after the init, and one
	// deflate call with Z_FINISH can then complete the stream.
	std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(content.size())));
	z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
	z.avail_in = static_cast<uInt>(content.size());
	z.next_out = out.data();
	z.avail_out = static_cast<uInt>(out.size());
	deflate(&z, Z_FINISH);
	// Cuts the buffer from the bound to the bytes really written, since the compressed size is
	// taken from it.
	out.resize(z.total_out);
	deflateEnd(&z);
	m.data = std::move(out);
	m.compressedSize = m.data.size();
	return m;
}

// Takes a copy, so the original keeps its name; data, CRC and declared sizes stay the same.
SMember Renamed(SMember m, const std::string& name)
{
	m.name = name;
	return m;
}

/// Writes local headers with their data where asked, then a central directory whose
/// records may point anywhere; with zip64 the sizes go into the extra field and the
/// 32-bit fields say so.
class CZipLayout {
public:
	/// The local header's offset.
	uint32_t AddLocal(const SMember& m, bool zip64 = false)
	{
		// Has to be taken before the first header byte goes out, as the central record points at
		// the signature.
		const auto offset = static_cast<uint32_t>(bytes.size());
		Put32(0x04034b50);
		Put16(zip64 ? 45 : 20);
		Put16(0);
		Put16(m.method);
		Put32(0);
		Put32(m.crc);
		PutSizes(m, zip64);
		Put16(static_cast<uint16_t>(m.name.size()));
		// 2 bytes of id, 2 of length and two 8-byte sizes make 20, which must match what
		// PutZip64Extra writes.
		Put16(zip64 ? 20 : 0);
		bytes.insert(bytes.end(), m.name.begin(), m.name.end());
		PutZip64Extra(m, zip64);
		// Writes the bytes there really are, whatever compressedSize declares, so the next local
		// header follows directly.
		bytes.insert(bytes.end(), m.data.begin(), m.data.end());
		return offset;
	}
	/// A central record for the member whose local header is at `offset`.
	void AddCentral(const SMember& m, uint32_t offset, bool zip64 = false) { central.push_back({m, offset, zip64}); }

	// Appends the directory and the end record to the local headers, so it is called once, after
	// the last AddLocal and AddCentral.
	std::string Finish()
	{
		const auto directoryStart = static_cast<uint32_t>(bytes.size());
		for (const SCentral& c : central)
			PutCentral(c);
		// Measured between the last record and the end record, which does not count towards the
		// directory.
		const auto directorySize = static_cast<uint32_t>(bytes.size() - directoryStart);
		Put32(0x06054b50);
		Put16(0);
		Put16(0);
		Put16(static_cast<uint16_t>(central.size()));
		Put16(static_cast<uint16_t>(central.size()));
		Put32(directorySize);
		Put32(directoryStart);
		Put16(0);
		return {bytes.begin(), bytes.end()};
	}

private:
	struct SCentral {
		SMember member;
		uint32_t offset;
		bool zip64;
	};

	void PutCentral(const SCentral& c)
	{
		const SMember& m = c.member;
		Put32(0x02014b50);
		Put16(0x031e);
		Put16(c.zip64 ? 45 : 20);
		Put16(0);
		Put16(m.method);
		Put32(0);
		Put32(m.crc);
		PutSizes(m, c.zip64);
		Put16(static_cast<uint16_t>(m.name.size()));
		Put16(c.zip64 ? 20 : 0);
		// Comment length, disk number and internal attributes; the 32-bit zero after them is the
		// external attributes.
		for (int i = 0; i < 3; ++i)
			Put16(0);
		Put32(0);
		// Nothing ties this offset to one record, which is how many names can share one local
		// header.
		Put32(c.offset);
		bytes.insert(bytes.end(), m.name.begin(), m.name.end());
		PutZip64Extra(m, c.zip64);
	}
	void PutSizes(const SMember& m, bool zip64)
	{
		// Compressed size first here, the reverse of the extra field. Without zip64 the cast keeps
		// the low 32 bits, so 1 << 40 would be written as 0.
		Put32(zip64 ? Zip64Mark : static_cast<uint32_t>(m.compressedSize));
		Put32(zip64 ? Zip64Mark : static_cast<uint32_t>(m.size));
	}
	void PutZip64Extra(const SMember& m, bool zip64)
	{
		if (!zip64)
			return;
		// Uncompressed first, then compressed: the order the format gives the fields.
		Put16(1);
		Put16(16);
		Put64(m.size);
		Put64(m.compressedSize);
	}
	void Put16(uint16_t v) { PutLE(v, 2); }
	void Put32(uint32_t v) { PutLE(v, 4); }
	void Put64(uint64_t v) { PutLE(v, 8); }
	// Low byte first: 0x04034b50 goes out as 50 4b 03 04.
	void PutLE(uint64_t v, int count)
	{
		for (int i = 0; i < count; ++i)
			bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
	}

	std::vector<uint8_t> bytes;
	std::vector<SCentral> central;
};

using Layout = std::string (*)(const SMember& a, const SMember& b, const SMember& c);

std::vector<std::string> Listed(CZipArchive& ar)
{
	std::vector<std::string> names;
	for (uint32_t fid = 0; fid < ar.NumFiles(); ++fid)
		names.push_back(ar.FileName(fid));
	return names;
}
} // namespace

// Each case builds one archive from the same three members. The archive must open even when
// members are left out, list just the expected names in order, and give the content of each one
// listed.
TEST(ZipArchiveLayout, MembersSharingDataOrDeclaringTooMuchAreLeftOut)
{
	const SMember a = Deflated("a.txt", TestContent(20000, 1));
	const SMember b = Stored("b.txt", "bee bytes");
	const SMember c = Deflated("c.txt", TestContent(3000, 2));
	struct Case {
		// A plain function pointer, so the lambdas cannot capture and get the members as
		// arguments.
		Layout layout;
		std::vector<std::string> listed;
		const char* why;
	};
	const Case cases[] = {
	    {[](const SMember& a, const SMember& b, const SMember& c) {
		     CZipLayout z;
		     for (const SMember* m : {&a, &b, &c})
			     z.AddCentral(*m, z.AddLocal(*m));
		     return z.Finish();
	     },
	     {"a.txt", "b.txt", "c.txt"}, "side by side, as any tool writes them"},
	    {[](const SMember& a, const SMember&, const SMember& c) {
		     CZipLayout z;
		     const uint32_t at = z.AddLocal(a);
		     // One local header and 300 central records pointing at it. Only c has a body of its
		     // own, so only c stays.
		     for (int i = 0; i < 300; ++i)
			     z.AddCentral(Renamed(a, "copy" + std::to_string(i) + ".txt"), at);
		     z.AddCentral(c, z.AddLocal(c));
		     return z.Finish();
	     },
	     {"c.txt"}, "300 names for one body: none is read"},
	    {[](const SMember& a, const SMember& b, const SMember&) {
		     // a claims b's header and data as the rest of its own compressed bytes.
		     SMember swallowing = a;
		     // A local header is 30 bytes plus the name, so this adds 30 + 5 + 9 = 44 bytes and
		     // a's range ends exactly where b's data ends. Neither of the two is listed.
		     swallowing.compressedSize += 30 + b.name.size() + b.data.size();
		     CZipLayout z;
		     z.AddCentral(swallowing, z.AddLocal(swallowing));
		     z.AddCentral(b, z.AddLocal(b));
		     return z.Finish();
	     },
	     {}, "one member's range runs over the next member"},
	    {[](const SMember& a, const SMember& b, const SMember& c) {
		     SMember tooMuch = a;
		     // Deflate gives at most about 1032 bytes for one compressed byte, so 1033 cannot be
		     // true.
		     tooMuch.size = tooMuch.compressedSize * 1033;
		     SMember longer = b;
		     // Stored data is its own content: 9 bytes cannot give 10.
		     longer.size += 1;
		     CZipLayout z;
		     // The list type is spelled out because the pointers differ in constness, which a bare
		     // braced list could not deduce.
		     for (const SMember* m : std::initializer_list<const SMember*>{&tooMuch, &longer, &c})
			     z.AddCentral(*m, z.AddLocal(*m));
		     return z.Finish();
	     },
	     {"c.txt"}, "more than deflate gives per byte, and stored data longer than itself"},
	    {[](const SMember& a, const SMember&, const SMember& c) {
		     SMember far = a;
		     // 2^40 does not fit a 32-bit field, so both headers of this member are written as
		     // zip64.
		     far.compressedSize = uint64_t(1) << 40;
		     CZipLayout z;
		     z.AddCentral(far, z.AddLocal(far, true), true);
		     z.AddCentral(c, z.AddLocal(c));
		     return z.Finish();
	     },
	     {"c.txt"}, "a zip64 size reaching far past the file's end"},
	};
	for (const Case& k : cases) {
		SCOPED_TRACE(k.why);
		CTempDir dir;
		CZipArchive ar(dir.Write("t.zip", k.layout(a, b, c)));
		ASSERT_TRUE(ar.IsOpen());
		EXPECT_EQ(Listed(ar), k.listed);
		std::vector<uint8_t> buf;
		for (uint32_t fid = 0; fid < ar.NumFiles(); ++fid)
			EXPECT_TRUE(ar.GetFile(fid, buf)) << ar.FileName(fid);
	}
}

TEST(ZipArchiveLayout, Zip64SizesAreReadFromTheExtraFieldAndTheCrcStillChecked)
{
	const std::string text = TestContent(70000, 3);
	CTempDir dir;
	CZipLayout z;
	const SMember big = Deflated("big.txt", text);
	const SMember small = Stored("small.txt", "tiny");
	SMember damaged = Stored("damaged.txt", "wrong sum");
	// One flipped bit in the declared CRC with the data intact: the member is still listed, and
	// only reading it can show the mismatch.
	damaged.crc ^= 1;
	for (const SMember* m : std::initializer_list<const SMember*>{&big, &small, &damaged})
		z.AddCentral(*m, z.AddLocal(*m, true), true);
	CZipArchive ar(dir.Write("t.zip", z.Finish()));
	ASSERT_TRUE(ar.IsOpen());
	ASSERT_EQ(Listed(ar), (std::vector<std::string>{"big.txt", "small.txt", "damaged.txt"}));

	// The 32-bit fields hold all ones, so the right sizes can only come from the extra field.
	EXPECT_EQ(ar.FileSize(0), 70000);
	EXPECT_EQ(ar.FileInfo(1).size, 4);
	std::vector<uint8_t> buf;
	ASSERT_TRUE(ar.GetFile(0, buf));
	EXPECT_EQ(buf, Bytes(text));
	ASSERT_TRUE(ar.GetFile(1, buf));
	EXPECT_EQ(buf, Bytes("tiny"));
	EXPECT_FALSE(ar.GetFile(2, buf)) << "the library does not check what it cannot size";
	// The buffer held "tiny" from the read before, so the failed read must have cleared it.
	EXPECT_TRUE(buf.empty());
}
