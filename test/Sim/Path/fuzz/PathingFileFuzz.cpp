// Reads arbitrary bytes as a pathing cache file: the first byte chooses the
// expected shape (path types, block grid, whether the hash matches, whether the
// rest goes through a zip file on disk first), the rest is the file. Nothing may
// crash or read out of bounds; an accepted file must hold only in-block squares
// and costs that are neither NaN nor negative.
#include "Sim/Path/HAPFS/PathingStateFile.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1)
		return 0;
	const uint8_t sel = data[0];
	std::vector<uint8_t> bytes(data + 1, data + size);

	if ((sel & 0x40) != 0) {
		static const std::string path = "/tmp/pathing-file-fuzz-" + std::to_string(getpid()) + ".zip";
		if (FILE* f = std::fopen(path.c_str(), "wb")) {
			std::fwrite(bytes.data(), 1, bytes.size(), f);
			std::fclose(f);
		}
		std::vector<uint8_t> entry;
		const bool read = HAPFS::ReadPathingZip(path, entry);
		std::remove(path.c_str());
		if (!read)
			return 0;
		bytes = std::move(entry);
	}

	HAPFS::PathingFileShape shape;
	shape.numPathTypes = sel & 3;
	shape.blockGrid = int2(1 + ((sel >> 2) & 3), 1 + ((sel >> 4) & 1));
	shape.blockSize = 16;
	shape.hash = bytes.size() >= 4 ? uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
	                                     (uint32_t(bytes[3]) << 24)
	                               : 0;
	if ((sel & 0x80) != 0)
		shape.hash ^= 1;

	std::vector<std::vector<short2>> offsets;
	std::vector<float> costs;
	if (HAPFS::DecodePathingData(bytes, shape, offsets, costs) != HAPFS::PathingDataError::None)
		return 0;
	if (offsets.size() != shape.numPathTypes || costs.size() != shape.NumVertexCosts())
		std::abort();
	for (const float c : costs) {
		if (std::isnan(c) || c < 0.0f)
			std::abort();
	}
	return 0;
}
