// Decoding of one 7z folder: its coder chain becomes a liblzma raw filter
// chain, fed from the folder's pack stream in bounded chunks.
#include "System/FileSystem/Archives/SevenZipDb.h"

#include <lzma.h>

#include <algorithm>
#include <array>

namespace sevenzip {
namespace {
	// Upper bound on the first output allocation. Run doubles from here towards the declared size,
	// so a 40 MiB folder goes through 16, 32 and 40 MiB, and a false size costs little memory
	// until data really arrives.
	constexpr size_t InitialOutputBytes = 16u << 20;
	constexpr size_t DecodeChunkBytes = 1u << 20;

	bool IdIs(const SCoder& c, std::initializer_list<uint8_t> id)
	{
		// The four-iterator form also compares lengths, so {0x03} does not match {0x03, 0x01,
		// 0x01}.
		return std::equal(c.id.begin(), c.id.end(), id.begin(), id.end());
	}

	// The liblzma filter of one coder; false for coders it cannot decode.
	bool FilterFor(const SCoder& c, lzma_filter& f)
	{
		f.options = nullptr;
		if (IdIs(c, {0x03, 0x01, 0x01}))
			f.id = LZMA_FILTER_LZMA1;
		else if (IdIs(c, {0x21}))
			f.id = LZMA_FILTER_LZMA2;
		else if (IdIs(c, {0x03}))
			f.id = LZMA_FILTER_DELTA;
		else if (IdIs(c, {0x03, 0x03, 0x01, 0x03}) || IdIs(c, {0x04}))
			f.id = LZMA_FILTER_X86;
		else if (IdIs(c, {0x03, 0x03, 0x05, 0x01}) || IdIs(c, {0x07}))
			f.id = LZMA_FILTER_ARM;
		else if (IdIs(c, {0x03, 0x03, 0x07, 0x01}) || IdIs(c, {0x08}))
			f.id = LZMA_FILTER_ARMTHUMB;
		else
			return false;
		// These filters run with null options here, so a coder that brings properties is refused
		// instead of being decoded without them.
		if (f.id == LZMA_FILTER_X86 || f.id == LZMA_FILTER_ARM || f.id == LZMA_FILTER_ARMTHUMB)
			return c.props.empty();
		// On success liblzma may allocate f.options with malloc, as no allocator is passed;
		// CFilters frees it.
		return lzma_properties_decode(&f, nullptr, c.props.data(), c.props.size()) == LZMA_OK;
	}

	// Orders the coders from the folder's output back to its pack stream; only
	// plain chains (each coder one in, one out) are supported.
	bool ChainOrder(const SFolder& f, std::vector<size_t>& order)
	{
		// Needed for the walk below, which uses one number as both stream index and coder index.
		for (const SCoder& c : f.coders) {
			if (c.numInStreams != 1 || c.numOutStreams != 1)
				return false;
		}
		if (f.packedStreams.size() != 1)
			return false;
		const size_t n = f.coders.size();
		// With single-stream coders, stream index i belongs to coder i on both sides.
		size_t out = n;
		// The folder's output is the out stream that no bind pair consumes. If all are bound, out
		// stays n and the walk is skipped.
		for (size_t i = 0; i < n && out == n; ++i) {
			if (std::none_of(f.bindPairs.begin(), f.bindPairs.end(), [&](auto& p) { return p.second == i; }))
				out = i;
		}
		// Example: coders 0 = x86 and 1 = LZMA, bind pair (0, 1), packed stream 1. Out stream 0 is
		// unbound, so the order becomes 0, 1, with the compressor last as liblzma expects. The
		// size limit stops bind pairs that form a loop.
		for (size_t coder = out; coder < n && order.size() <= n;) {
			order.push_back(coder);
			const auto bp =
			    std::find_if(f.bindPairs.begin(), f.bindPairs.end(), [&](auto& p) { return p.first == coder; });
			// An unbound input must be the pack stream, and each coder must have been visited, or
			// the folder is not one chain.
			if (bp == f.bindPairs.end())
				return f.packedStreams[0] == coder && order.size() == n;
			coder = static_cast<size_t>(bp->second);
		}
		return false;
	}

	// Owns the filter options, so a chain that fails halfway is released too; slots never filled
	// hold null, which free accepts.
	class CFilters {
	public:
		~CFilters()
		{
			for (lzma_filter& f : filters)
				free(f.options);
		}
		std::array<lzma_filter, LZMA_FILTERS_MAX + 1> filters{};
	};

	// Expects the file to stand at the start of the pack stream. On SZ_OK, out holds exactly
	// unpackSize bytes.
	int Run(FILE* file, uint64_t packSize, lzma_stream& strm, uint64_t unpackSize, std::vector<uint8_t>& out)
	{
		std::vector<uint8_t> in(static_cast<size_t>(std::min<uint64_t>(packSize, DecodeChunkBytes)));
		uint64_t packLeft = packSize;
		out.assign(static_cast<size_t>(std::min<uint64_t>(unpackSize, InitialOutputBytes)), 0);
		size_t produced = 0;
		// Stops at the declared size without waiting for an end marker, which raw LZMA1 data may
		// lack.
		while (produced < unpackSize) {
			if (strm.avail_in == 0 && packLeft > 0) {
				const size_t want = static_cast<size_t>(std::min<uint64_t>(packLeft, in.size()));
				const size_t got = fread(in.data(), 1, want, file);
				if (got == 0)
					return SZ_ERROR_INPUT_EOF;
				packLeft -= got;
				strm.next_in = in.data();
				strm.avail_in = got;
			}
			if (produced == out.size())
				out.resize(static_cast<size_t>(std::min<uint64_t>(unpackSize, uint64_t(out.size()) * 2)));
			// Set again each round because resize may have moved the buffer.
			strm.next_out = out.data() + produced;
			strm.avail_out = out.size() - produced;
			const lzma_ret ret = lzma_code(&strm, packLeft == 0 ? LZMA_FINISH : LZMA_RUN);
			const size_t before = produced;
			produced = out.size() - strm.avail_out;
			if (ret == LZMA_STREAM_END)
				break;
			if (ret == LZMA_MEM_ERROR || ret == LZMA_MEMLIMIT_ERROR)
				return SZ_ERROR_MEM;
			if (ret != LZMA_OK)
				return SZ_ERROR_DATA;
			// liblzma answers the first call without progress with LZMA_OK, so exhausted input is
			// detected here.
			if (produced == before && strm.avail_in == 0 && packLeft == 0)
				return SZ_ERROR_INPUT_EOF;
		}
		if (produced != unpackSize)
			return SZ_ERROR_INPUT_EOF;
		return SZ_OK;
	}

	int CopyStored(FILE* file, uint64_t packSize, uint64_t unpackSize, std::vector<uint8_t>& out)
	{
		// A longer pack stream is accepted and its surplus left unread.
		if (packSize < unpackSize)
			return SZ_ERROR_ARCHIVE;
		out.clear();
		while (out.size() < unpackSize) {
			const size_t want = static_cast<size_t>(std::min<uint64_t>(unpackSize - out.size(), DecodeChunkBytes));
			const size_t had = out.size();
			out.resize(had + want);
			if (fread(out.data() + had, 1, want, file) != want)
				return SZ_ERROR_INPUT_EOF;
		}
		return SZ_OK;
	}
} // namespace

int DecodeFolder(FILE* file, const SDatabase& db, uint32_t fi, std::vector<uint8_t>& out)
{
	// Also turns away UINT32_MAX, the default folder of an SFile.
	if (fi >= db.folders.size())
		return SZ_ERROR_ARCHIVE;
	const SFolder& folder = db.folders[fi];
	std::vector<size_t> order;
	if (!ChainOrder(folder, order))
		return SZ_ERROR_UNSUPPORTED;
	const uint64_t packIndex = folder.firstPackStream;
	if (packIndex >= db.packSizes.size())
		return SZ_ERROR_ARCHIVE;
	if (fseeko(file, static_cast<off_t>(db.packStarts[packIndex]), SEEK_SET) != 0)
		return SZ_ERROR_READ;
	const uint64_t unpackSize = folder.UnpackSize();

	// Only a lone copy coder is handled here; inside a longer chain FilterFor refuses it.
	if (order.size() == 1 && IdIs(folder.coders[order[0]], {0x00}))
		return CopyStored(file, db.packSizes[packIndex], unpackSize, out);

	CFilters chain;
	// Must precede the loop: with LZMA_FILTERS_MAX coders, the terminator takes the one extra slot
	// of the array.
	if (order.size() > LZMA_FILTERS_MAX)
		return SZ_ERROR_UNSUPPORTED;
	for (size_t i = 0; i < order.size(); ++i) {
		if (!FilterFor(folder.coders[order[i]], chain.filters[i]))
			return SZ_ERROR_UNSUPPORTED;
	}
	chain.filters[order.size()].id = LZMA_VLI_UNKNOWN;

	lzma_stream strm = LZMA_STREAM_INIT;
	if (lzma_raw_decoder(&strm, chain.filters.data()) != LZMA_OK)
		return SZ_ERROR_UNSUPPORTED;
	int rc = SZ_OK;
	// Growing the output can throw; catching it here lets lzma_end release the decoder first.
	try {
		rc = Run(file, db.packSizes[packIndex], strm, unpackSize, out);
	} catch (const std::bad_alloc&) {
		rc = SZ_ERROR_MEM;
	}
	lzma_end(&strm);
	return rc;
}

} // namespace sevenzip
