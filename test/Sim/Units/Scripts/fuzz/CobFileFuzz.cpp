// Any bytes as a COB file: the loader must neither read outside them nor
// accept a function that reaches outside its code.
#include "Sim/Units/Scripts/CobFile.h"
#include "System/Log/ILog.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	const std::vector<std::uint8_t> bytes(data, data + size);
	const CCobFile file(bytes, "fuzz.cob");
	for (std::size_t i = 0; i < file.functionNames.size(); ++i) {
		const std::int64_t end = std::int64_t(file.functionOffsets[i]) + file.functionLengths[i];
		if (file.functionOffsets[i] < 0 || file.functionLengths[i] < 0 || end > std::int64_t(file.code.size()))
			std::abort();
	}
	for (int id : file.callinFunctionIds) {
		if (id >= static_cast<int>(file.functionNames.size()))
			std::abort();
	}
	return 0;
}
