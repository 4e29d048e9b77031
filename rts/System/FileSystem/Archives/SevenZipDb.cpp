/*
 * Parses the header database of a 7z container into folders, packed streams and file records,
 * without extracting file contents. ReadDatabase checks the fixed 32-byte start, loads the header
 * it points to, unpacks that header while it is itself compressed, and passes the plain one to
 * ReadHeader. The Read functions below it consume one CReader in the exact order of the format, so
 * a field skipped or read twice shifts everything after it. Malformed input throws SFailure, which
 * ReadDatabase turns into a result code. Files are matched to their data last, once both lists are
 * known.
 */
#include "System/FileSystem/Archives/SevenZipDb.h"

#include "System/CRC.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace sevenzip {
namespace {
	// Section and property tags, stored as variable-length numbers like the other integers, hence
	// the 64-bit type.
	enum PropId : uint64_t {
		kEnd = 0x00,
		kHeader = 0x01,
		kArchiveProperties = 0x02,
		kAdditionalStreamsInfo = 0x03,
		kMainStreamsInfo = 0x04,
		kFilesInfo = 0x05,
		kPackInfo = 0x06,
		kUnpackInfo = 0x07,
		kSubStreamsInfo = 0x08,
		kSize = 0x09,
		kCRC = 0x0A,
		kFolder = 0x0B,
		kCodersUnpackSize = 0x0C,
		kNumUnpackStream = 0x0D,
		kEmptyStream = 0x0E,
		kEmptyFile = 0x0F,
		kName = 0x11,
		kMTime = 0x14,
		kWinAttributes = 0x15,
		kEncodedHeader = 0x17,
	};

	// Everything declared in a header comes from strangers: these bound what is
	// allocated before the bytes that justify it have been read.
	constexpr size_t InputChunkBytes = 1u << 20;
	// Applies to the header as stored and again to each unpacked form of it.
	constexpr uint64_t MaxHeaderBytes = 64u << 20;
	// Limits the coders of a folder and also the in and out streams of each coder, so a folder has
	// at most 64 of either.
	constexpr size_t MaxCoders = 8;
	// Bounds the records a (possibly decompressed) header may declare.
	constexpr uint64_t MaxItems = 1u << 20;

	// Carries a result code out of nested parsing. ReadAttributes catches it locally; otherwise it
	// travels up to ReadDatabase.
	struct SFailure {
		int code;
	};

	// A bounds-checked cursor over bytes it does not own, which must outlive it. pos never passes
	// size, so size - pos cannot wrap.
	class CReader {
	public:
		CReader(const uint8_t* d, size_t n) : data(d), size(n) {}

		uint8_t Byte()
		{
			if (pos >= size)
				throw SFailure{SZ_ERROR_ARCHIVE};
			return data[pos++];
		}
		// The leading one bits of the first byte tell how many bytes follow, lowest first, and its
		// remaining bits become the top of the value. For 81 02 one byte follows: 2 | (1 << 8) =
		// 258. A first byte of FF is followed by a full 8-byte value.
		uint64_t Number()
		{
			const uint8_t first = Byte();
			uint8_t mask = 0x80;
			uint64_t value = 0;
			for (int i = 0; i < 8; ++i) {
				if ((first & mask) == 0)
					return value | (uint64_t(first & (mask - 1u)) << (8 * i));
				value |= uint64_t(Byte()) << (8 * i);
				mask >>= 1;
			}
			return value;
		}
		/// A count of items that each take at least one more header byte.
		size_t Count()
		{
			const uint64_t n = Number();
			// Checked before a caller allocates for n items, so a tiny header cannot demand a huge
			// table.
			if (n > size - pos)
				throw SFailure{SZ_ERROR_ARCHIVE};
			if (n > MaxItems)
				throw SFailure{SZ_ERROR_UNSUPPORTED};
			return static_cast<size_t>(n);
		}
		// Assembles the value lowest byte first, whatever the byte order of the machine.
		uint32_t UInt32()
		{
			uint32_t v = 0;
			for (int i = 0; i < 4; ++i)
				v |= uint32_t(Byte()) << (8 * i);
			return v;
		}
		uint64_t UInt64()
		{
			const uint64_t lo = UInt32();
			return lo | (uint64_t(UInt32()) << 32);
		}
		void Skip(uint64_t n)
		{
			// Compares with what is left instead of adding to pos, because pos + n could wrap for
			// a huge n.
			if (n > size - pos)
				throw SFailure{SZ_ERROR_ARCHIVE};
			pos += static_cast<size_t>(n);
		}
		const uint8_t* Here() const { return data + pos; }
		size_t Left() const { return size - pos; }
		void Expect(uint64_t id)
		{
			if (Number() != id)
				throw SFailure{SZ_ERROR_ARCHIVE};
		}

	private:
		const uint8_t* data;
		size_t size;
		size_t pos = 0;
	};

	// The highest bit comes first: a byte A0 sets items 0 and 2. Ten items use two bytes, and the
	// unused low bits of the last one are ignored.
	std::vector<bool> BitVector(CReader& r, size_t n)
	{
		std::vector<bool> bits(n);
		uint8_t b = 0;
		for (size_t i = 0; i < n; ++i) {
			if (i % 8 == 0)
				b = r.Byte();
			bits[i] = (b & (0x80 >> (i % 8))) != 0;
		}
		return bits;
	}

	std::vector<bool> DefinedVector(CReader& r, size_t n)
	{
		// A nonzero byte says that every item is defined, and no bits follow it.
		if (r.Byte() != 0)
			return std::vector<bool>(n, true);
		return BitVector(r, n);
	}

	void ReadDigests(CReader& r, size_t n, std::vector<bool>& defined, std::vector<uint32_t>& crcs)
	{
		defined = DefinedVector(r, n);
		crcs.assign(n, 0);
		for (size_t i = 0; i < n; ++i) {
			// Undefined items have no value in the stream; reading one for them would shift all
			// later fields.
			if (defined[i])
				crcs[i] = r.UInt32();
		}
	}

	void ReadPackInfo(CReader& r, SDatabase& db)
	{
		const uint64_t packPos = r.Number();
		const size_t n = r.Count();
		db.packSizes.assign(n, 0);
		for (uint64_t id = r.Number(); id != kEnd; id = r.Number()) {
			if (id == kSize) {
				for (uint64_t& s : db.packSizes)
					s = r.Number();
			} else if (id == kCRC) {
				std::vector<bool> defined;
				std::vector<uint32_t> crcs;
				// The values are not kept; they are read to move the cursor past them.
				ReadDigests(r, n, defined, crcs);
			} else {
				// Other properties carry their byte length first, so they can be stepped over.
				r.Skip(r.Number());
			}
		}
		// Packed data is addressed from the end of the 32-byte start header. With packPos 0 and
		// sizes 100 and 50, the streams start at 32 and 132.
		db.dataOffset = 32 + packPos;
		db.packStarts.clear();
		uint64_t at = db.dataOffset;
		for (uint64_t s : db.packSizes) {
			db.packStarts.push_back(at);
			at += s;
		}
	}

	// Reads the coder chain of one folder: the coders, the pairs that feed one coder's output into
	// another's input, and the inputs that come straight from packed data. The unpack sizes stay
	// zero here, since ReadUnpackInfo reads them after the last folder.
	SFolder ReadFolder(CReader& r)
	{
		SFolder f;
		const size_t numCoders = r.Count();
		if (numCoders == 0 || numCoders > MaxCoders)
			throw SFailure{SZ_ERROR_UNSUPPORTED};
		uint64_t totalIn = 0;
		uint64_t totalOut = 0;
		for (size_t i = 0; i < numCoders; ++i) {
			SCoder c;
			const uint8_t flags = r.Byte();
			// The low four bits of flags give the length of the coder id; 0x10 announces explicit
			// stream counts and 0x20 a property block.
			for (int k = 0; k < (flags & 0x0F); ++k)
				c.id.push_back(r.Byte());
			if ((flags & 0x10) != 0) {
				c.numInStreams = r.Number();
				c.numOutStreams = r.Number();
			}
			if ((flags & 0x20) != 0) {
				// Count has already checked that n bytes are left, so the copy from Here stays
				// inside the header.
				const size_t n = r.Count();
				c.props.assign(r.Here(), r.Here() + n);
				r.Skip(n);
			}
			if ((flags & 0x80) != 0 || c.numInStreams > MaxCoders || c.numOutStreams > MaxCoders)
				throw SFailure{SZ_ERROR_UNSUPPORTED};
			totalIn += c.numInStreams;
			totalOut += c.numOutStreams;
			f.coders.push_back(std::move(c));
		}
		// One output remains unpaired as the folder's result, so there is one pair fewer than
		// outputs. Written as i + 1 so that zero outputs give no pairs instead of wrapping.
		for (uint64_t i = 0; i + 1 < totalOut; ++i) {
			const uint64_t in = r.Number();
			f.bindPairs.emplace_back(in, r.Number());
		}
		// At least one input must be left for packed data; the check also keeps the subtraction
		// below from wrapping.
		if (totalIn < f.bindPairs.size() + 1)
			throw SFailure{SZ_ERROR_ARCHIVE};
		const uint64_t numPacked = totalIn - f.bindPairs.size();
		// A single packed input is not stored but deduced as the input no pair feeds. With two
		// inputs and one pair feeding input 1, it is input 0. Several packed inputs are listed
		// explicitly.
		if (numPacked == 1) {
			for (uint64_t i = 0; i < totalIn; ++i) {
				const bool bound =
				    std::any_of(f.bindPairs.begin(), f.bindPairs.end(), [&](auto& p) { return p.first == i; });
				if (!bound) {
					f.packedStreams.push_back(i);
					break;
				}
			}
		} else {
			for (uint64_t i = 0; i < numPacked; ++i)
				f.packedStreams.push_back(r.Number());
		}
		f.unpackSizes.assign(totalOut, 0);
		return f;
	}

	void ReadUnpackInfo(CReader& r, SDatabase& db)
	{
		r.Expect(kFolder);
		const size_t n = r.Count();
		// A nonzero byte means the folder records are stored elsewhere, which is refused.
		if (r.Byte() != 0)
			throw SFailure{SZ_ERROR_UNSUPPORTED};
		db.folders.clear();
		uint64_t packIndex = 0;
		for (size_t i = 0; i < n; ++i) {
			db.folders.push_back(ReadFolder(r));
			// Packed streams are numbered across folders: folders using 1, 4 and 1 of them start
			// at 0, 1 and 5.
			db.folders.back().firstPackStream = packIndex;
			packIndex += db.folders.back().packedStreams.size();
		}
		r.Expect(kCodersUnpackSize);
		// The sizes of all folders follow the last folder record, one for each output stream, so
		// this needs a second pass.
		for (SFolder& f : db.folders) {
			for (uint64_t& s : f.unpackSizes)
				s = r.Number();
		}
		for (uint64_t id = r.Number(); id != kEnd; id = r.Number()) {
			if (id != kCRC) {
				r.Skip(r.Number());
				continue;
			}
			std::vector<bool> defined;
			std::vector<uint32_t> crcs;
			ReadDigests(r, n, defined, crcs);
			for (size_t i = 0; i < n; ++i) {
				db.folders[i].crcDefined = defined[i];
				db.folders[i].crc = crcs[i];
			}
		}
	}

	// Substream sizes and digests become the stream records (one per non-empty file).
	struct SStream {
		uint32_t folder;
		uint64_t offset;
		uint64_t size;
		bool crcDefined;
		uint32_t crc;
	};

	// Splits the output of each folder into its streams, in folder order. A null r means the
	// section is absent: id is then kEnd, which keeps every branch that would use r from running,
	// and each folder keeps the stream count it already had.
	std::vector<SStream> ReadSubStreamsInfo(CReader* r, SDatabase& db)
	{
		uint64_t id = r != nullptr ? r->Number() : kEnd;
		if (id == kNumUnpackStream) {
			for (SFolder& f : db.folders)
				f.numSubstreams = r->Count();
			id = r->Number();
		}
		std::vector<SStream> streams;
		for (uint32_t fi = 0; fi < db.folders.size(); ++fi) {
			const SFolder& f = db.folders[fi];
			uint64_t offset = 0;
			for (uint64_t s = 0; s < f.numSubstreams; ++s) {
				// The last stream of a folder has no stored size and takes the rest: a folder of
				// 100 bytes with stored sizes 30 and 20 ends with a stream of 50.
				uint64_t size = f.UnpackSize() - offset;
				if (id == kSize && s + 1 < f.numSubstreams)
					size = r->Number();
				// Keeps offset within the folder's size, so the subtraction for the next stream
				// cannot wrap.
				if (size > f.UnpackSize() - offset)
					throw SFailure{SZ_ERROR_ARCHIVE};
				// A folder with one stream lends it the folder's CRC, and the digest list below
				// then has no entry for it.
				const bool single = f.numSubstreams == 1 && f.crcDefined;
				streams.push_back({fi, offset, size, single, single ? f.crc : 0});
				offset += size;
			}
		}
		if (id == kSize)
			id = r->Number();
		while (id != kEnd) {
			if (id == kCRC) {
				size_t unknown = 0;
				// Counts the streams still without a CRC, because the stored list covers exactly
				// these; a wrong count would misplace the values and all that follows.
				for (const SStream& s : streams)
					unknown += s.crcDefined ? 0 : 1;
				std::vector<bool> defined;
				std::vector<uint32_t> crcs;
				ReadDigests(*r, unknown, defined, crcs);
				size_t k = 0;
				for (SStream& s : streams) {
					if (s.crcDefined)
						continue;
					s.crcDefined = defined[k];
					s.crc = crcs[k++];
				}
			} else {
				r->Skip(r->Number());
			}
			id = r->Number();
		}
		return streams;
	}

	std::vector<SStream> ReadStreamsInfo(CReader& r, SDatabase& db)
	{
		std::vector<SStream> streams;
		bool haveSub = false;
		for (uint64_t id = r.Number(); id != kEnd; id = r.Number()) {
			if (id == kPackInfo) {
				ReadPackInfo(r, db);
			} else if (id == kUnpackInfo) {
				ReadUnpackInfo(r, db);
			} else if (id == kSubStreamsInfo) {
				streams = ReadSubStreamsInfo(&r, db);
				haveSub = true;
			} else {
				throw SFailure{SZ_ERROR_ARCHIVE};
			}
		}
		// Without a substream section the streams still have to be built from the folders, or the
		// files would find no data.
		if (!haveSub)
			streams = ReadSubStreamsInfo(nullptr, db);
		// Done after the loop, when both sections have been read. It ensures that the packed
		// streams a folder refers to exist in packSizes and packStarts.
		for (const SFolder& f : db.folders) {
			if (f.firstPackStream + f.packedStreams.size() > db.packSizes.size())
				throw SFailure{SZ_ERROR_ARCHIVE};
		}
		return streams;
	}

	void ReadNames(CReader& r, uint64_t size, SDatabase& db)
	{
		// The first byte must be zero, meaning the names are stored right here; the size counts
		// that byte, so the names take size - 1.
		if (size == 0 || r.Byte() != 0)
			throw SFailure{SZ_ERROR_UNSUPPORTED};
		CReader names(r.Here(), static_cast<size_t>(size - 1));
		r.Skip(size - 1);
		// The names stand in file order, each closed by a zero unit. Running out of bytes before
		// the last one is closed throws.
		for (SFile& f : db.files) {
			for (;;) {
				const char16_t unit = static_cast<char16_t>(names.Byte() | (names.Byte() << 8));
				if (unit == 0)
					break;
				f.name.push_back(unit);
			}
		}
	}

	void ReadTimes(CReader& r, SDatabase& db)
	{
		const std::vector<bool> defined = DefinedVector(r, db.files.size());
		if (r.Byte() != 0)
			throw SFailure{SZ_ERROR_UNSUPPORTED};
		// Times are stored just for the files marked as defined, as 64-bit values; the others keep
		// mtimeDefined false.
		for (size_t i = 0; i < db.files.size(); ++i) {
			db.files[i].mtimeDefined = defined[i];
			if (defined[i])
				db.files[i].mtime = r.UInt64();
		}
		db.hasMTimes = true;
	}

	// Attributes only give permission bits: an archive whose attributes cannot be read opens
	// as it did before they were read, with none.
	void ReadAttributes(CReader& r, SDatabase& db)
	{
		try {
			const std::vector<bool> defined = DefinedVector(r, db.files.size());
			if (r.Byte() != 0)
				return;
			for (size_t i = 0; i < db.files.size(); ++i) {
				if (defined[i])
					db.files[i].attrib = r.UInt32();
				db.files[i].attribDefined = defined[i];
			}
		} catch (const SFailure&) {
			// Files handled before the failure may already be marked, so the flag is cleared for
			// all of them. The caller's cursor is unaffected, since this reads from a separate
			// one.
			for (SFile& f : db.files)
				f.attribDefined = false;
		}
	}

	void ReadFilesInfo(CReader& r, SDatabase& db)
	{
		db.files.assign(r.Count(), SFile{});
		std::vector<bool> emptyStream(db.files.size(), false);
		std::vector<bool> emptyFile;
		for (uint64_t id = r.Number(); id != kEnd; id = r.Number()) {
			const uint64_t size = r.Number();
			if (size > r.Left())
				throw SFailure{SZ_ERROR_ARCHIVE};
			// Each property gets its own reader limited to its size. A faulty one cannot run into
			// the next, and r moves on by the declared size even when the id is unknown or bytes
			// are left over.
			CReader prop(r.Here(), static_cast<size_t>(size));
			if (id == kEmptyStream) {
				emptyStream = BitVector(prop, db.files.size());
				// The empty-file bits cover just the files without a stream, so their number comes
				// from this property, which has to precede kEmptyFile. Until those bits arrive,
				// such files count as directories.
				emptyFile.assign(static_cast<size_t>(std::count(emptyStream.begin(), emptyStream.end(), true)), false);
			} else if (id == kEmptyFile) {
				emptyFile = BitVector(prop, emptyFile.size());
			} else if (id == kName) {
				ReadNames(prop, size, db);
			} else if (id == kMTime) {
				ReadTimes(prop, db);
			} else if (id == kWinAttributes) {
				ReadAttributes(prop, db);
			}
			r.Skip(size);
		}
		// Maps the shorter emptyFile list back to the files. With four files, empty-stream bits
		// 0110 and empty-file bits 01, file 1 is a directory and file 2 an empty file.
		size_t emptyIndex = 0;
		for (size_t i = 0; i < db.files.size(); ++i) {
			SFile& f = db.files[i];
			f.hasStream = !emptyStream[i];
			if (!f.hasStream) {
				f.isDir = emptyIndex >= emptyFile.size() || !emptyFile[emptyIndex];
				++emptyIndex;
			}
		}
	}

	// Hands out the streams in order to the files that have one; files without a stream take none.
	// Fewer streams than such files is an error, while surplus streams are ignored.
	void AttachStreams(SDatabase& db, const std::vector<SStream>& streams)
	{
		size_t next = 0;
		for (SFile& f : db.files) {
			if (!f.hasStream)
				continue;
			if (next >= streams.size())
				throw SFailure{SZ_ERROR_ARCHIVE};
			const SStream& s = streams[next++];
			f.folder = s.folder;
			f.offsetInFolder = s.offset;
			f.size = s.size;
			f.crcDefined = s.crcDefined;
			f.crc = s.crc;
		}
	}

	void ReadHeader(CReader& r, SDatabase& db)
	{
		std::vector<SStream> streams;
		for (uint64_t id = r.Number(); id != kEnd; id = r.Number()) {
			if (id == kMainStreamsInfo) {
				streams = ReadStreamsInfo(r, db);
			} else if (id == kFilesInfo) {
				ReadFilesInfo(r, db);
			} else if (id == kArchiveProperties || id == kAdditionalStreamsInfo) {
				throw SFailure{SZ_ERROR_UNSUPPORTED};
			} else {
				throw SFailure{SZ_ERROR_ARCHIVE};
			}
		}
		// Waits for the end of the header, so the stream and file sections may come in either
		// order.
		AttachStreams(db, streams);
	}

	// Reads up to size bytes at offset, growing the buffer only as data arrives.
	int ReadAt(FILE* file, uint64_t offset, uint64_t size, std::vector<uint8_t>& out)
	{
		// A declared size far beyond the end of the file costs at most one extra chunk of 1 MiB,
		// because the loop stops at the first short read.
		if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0)
			return SZ_ERROR_READ;
		out.clear();
		while (out.size() < size) {
			const size_t want = static_cast<size_t>(std::min<uint64_t>(size - out.size(), InputChunkBytes));
			const size_t had = out.size();
			out.resize(had + want);
			const size_t got = fread(out.data() + had, 1, want, file);
			// Drops the unfilled part, so after a failure out holds just the bytes really read.
			out.resize(had + got);
			if (got < want)
				return SZ_ERROR_INPUT_EOF;
		}
		return SZ_OK;
	}
} // namespace

const char* ResultText(int code)
{
	switch (code) {
	case SZ_ERROR_MEM:
		return "Out of memory";
	case SZ_ERROR_CRC:
		return "CRC error (archive corrupted?)";
	case SZ_ERROR_UNSUPPORTED:
		return "Unsupported archive";
	case SZ_ERROR_INPUT_EOF:
		return "Unexpected end of file (truncated?)";
	case SZ_ERROR_FAIL:
		return "Extracting failed";
	case SZ_ERROR_NO_ARCHIVE:
		return "Archive not found";
	// Also reached by codes without a text of their own, such as SZ_ERROR_READ and
	// SZ_ERROR_ARCHIVE.
	default:
		return "Unknown error";
	}
}

// With sizes 100 and 80 and a pair consuming output 0, output 1 is free and the result is 80. The
// search runs from the last output down and gives 0 when there is no free one.
uint64_t SFolder::UnpackSize() const
{
	// The folder's output is the one out stream no bind pair consumes.
	for (size_t i = unpackSizes.size(); i-- > 0;) {
		const bool bound = std::any_of(bindPairs.begin(), bindPairs.end(), [&](auto& p) { return p.second == i; });
		if (!bound)
			return unpackSizes[i];
	}
	return 0;
}

// Fills db from an open file and returns a result code. On failure db may be partly filled and
// should not be used.
int ReadDatabase(FILE* file, SDatabase& db)
{
	static constexpr uint8_t Signature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
	std::vector<uint8_t> start;
	// A file shorter than 32 bytes is reported the same way as one with a foreign signature.
	if (ReadAt(file, 0, 32, start) != SZ_OK || std::memcmp(start.data(), Signature, 6) != 0)
		return SZ_ERROR_NO_ARCHIVE;
	// Bytes 8 to 11 hold the CRC of the 20 bytes after them, which give the offset, size and CRC
	// of the real header.
	if (CRC::CalcDigest(start.data() + 12, 20) != CReader(start.data() + 8, 4).UInt32())
		return SZ_ERROR_CRC;
	CReader sh(start.data() + 12, 20);
	const uint64_t nextOffset = sh.UInt64();
	const uint64_t nextSize = sh.UInt64();
	const uint32_t nextCrc = sh.UInt32();
	// No header at all is a valid archive without files.
	if (nextSize == 0)
		return SZ_OK;
	// The second test makes sure that 32 + nextOffset + nextSize cannot wrap.
	if (nextSize > MaxHeaderBytes || nextOffset > UINT64_MAX - 32 - nextSize)
		return SZ_ERROR_UNSUPPORTED;

	std::vector<uint8_t> header;
	if (const int rc = ReadAt(file, 32 + nextOffset, nextSize, header); rc != SZ_OK)
		return rc;
	if (CRC::CalcDigest(header.data(), header.size()) != nextCrc)
		return SZ_ERROR_CRC;
	try {
		// A compressed header is itself one folder holding the real header.
		for (int depth = 0; depth < 4; ++depth) {
			CReader r(header.data(), header.size());
			const uint64_t id = r.Number();
			if (id == kHeader) {
				ReadHeader(r, db);
				return SZ_OK;
			}
			if (id != kEncodedHeader)
				return SZ_ERROR_ARCHIVE;
			// A separate database, so the folders that hold the compressed header do not mix with
			// those of the files.
			SDatabase hdb;
			const std::vector<SStream> streams = ReadStreamsInfo(r, hdb);
			// The declared size is checked before decoding, so a small header cannot unpack into
			// an unbounded one.
			if (hdb.folders.empty() || hdb.folders[0].UnpackSize() > MaxHeaderBytes)
				return SZ_ERROR_ARCHIVE;
			std::vector<uint8_t> decoded;
			if (const int rc = DecodeFolder(file, hdb, 0, decoded); rc != SZ_OK)
				return rc;
			if (hdb.folders[0].crcDefined && CRC::CalcDigest(decoded.data(), decoded.size()) != hdb.folders[0].crc)
				return SZ_ERROR_CRC;
			// The next round parses the unpacked bytes. The reader over the old ones ends with
			// this round, so replacing them here leaves no cursor dangling.
			header = std::move(decoded);
		}
		// Four rounds have passed without a plain header, so the nesting is refused rather than
		// followed further.
		return SZ_ERROR_ARCHIVE;
	} catch (const SFailure& f) {
		return f.code;
	}
}

} // namespace sevenzip
