#include "Sim/Rules/ColorMapValues.h"

#include <cstdlib>

namespace ColorMapValues {
std::vector<float> Parse(const std::string& def)
{
	// strtof in the process's C locale: the decimal point is a full stop on every machine
	std::vector<float> numbers;
	const char* cursor = def.c_str();
	while (numbers.size() < MaxNumbers) {
		char* end = nullptr;
		const float v = std::strtof(cursor, &end);
		if (end == cursor)
			break;
		numbers.push_back(v);
		cursor = end;
	}
	return numbers;
}
} // namespace ColorMapValues
