// The first byte picks the reader, the rest is its text: 0 the colour text.
#include "Game/UI/CommandColors.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0)
		return 0;
	const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
	if (data[0] == 0) {
		CCommandColors colors;
		colors.LoadConfigFromString(text);
		colors.LoadConfigFromString(text);
	}
	return 0;
}
