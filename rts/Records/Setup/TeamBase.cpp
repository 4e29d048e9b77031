#include "Records/Setup/TeamBase.h"

#include "Records/Setup/StartScriptNumbers.h"
#include "System/Log/ILog.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

CR_BIND(TeamBase)
CR_REG_METADATA(TeamBase, (CR_MEMBER(leader), CR_MEMBER(color), CR_MEMBER(origColor), CR_MEMBER(teamStartNum),
                           CR_MEMBER(teamAllyteam), CR_MEMBER(incomeMultiplier), CR_MEMBER(sideName),
                           CR_MEMBER(controllerName), CR_MEMBER(startPos), CR_MEMBER(customValues)))

const uint8_t TeamBase::teamDefaultColor[NumTeamColors][4] = {
    {90, 90, 255, 255},  {200, 0, 0, 255},   {255, 255, 255, 255}, {38, 155, 32, 255},   {7, 31, 125, 255},
    {150, 10, 180, 255}, {255, 255, 0, 255}, {50, 50, 50, 255},    {152, 200, 220, 255}, {171, 171, 131, 255},
};

namespace {
/// number * 255 as the low byte of an unsigned 32-bit integer. The product is clamped
/// through a 64-bit integer first: huge, infinite or NaN values from a script would
/// otherwise make the conversion undefined.
uint8_t ColorByte(float number)
{
	const float scaled = number * 255.0f;
	if (!(scaled > 0.0f))
		return 0;
	const int64_t whole = (scaled >= 4294967295.0f) ? int64_t(4294967295) : static_cast<int64_t>(scaled);
	return static_cast<uint8_t>(static_cast<uint32_t>(whole) & 0xFFu);
}
} // namespace

bool StartScriptNumbers::FiniteNumber(const std::string& key, const std::string& value, float& out, double divisor)
{
	const double number = ToDouble(value) / divisor;
	// Checked after rounding: a double beyond the float range becomes infinite too.
	const float rounded = static_cast<float>(number);
	if (!std::isfinite(rounded)) {
		LOG_L(L_WARNING, "[StartScript] the value of \"%s\" is no finite number; keeping the previous one",
		      key.c_str());
		return false;
	}
	out = rounded;
	return true;
}

TeamBase::TeamBase()
{
	customValues.reserve(8);
}

void TeamBase::SetColor(const std::string& value)
{
	const char* p = value.c_str();
	float number = 0.0f;
	bool readAny = false;
	bool reading = true;
	for (int i = 0; i < 3; ++i) {
		// Once a number is missing, the rest repeat the last one read.
		if (reading) {
			char* end = nullptr;
			const float next = std::strtof(p, &end);
			if (end == p) {
				reading = false;
			} else {
				number = next;
				readAny = true;
				p = end;
			}
		}
		// Nothing readable at all: the colours stay as they are.
		if (!readAny)
			return;
		color[i] = origColor[i] = ColorByte(number);
	}
	color[3] = origColor[3] = 255;
}

void TeamBase::SetValue(const std::string& key, const std::string& value)
{
	using StartScriptNumbers::FiniteNumber;
	switch (HashKey(key)) {
	case HashKey("teamleader"): {
		leader = StartScriptNumbers::ToInt(value);
	} break;
	case HashKey("allyteam"): {
		teamAllyteam = StartScriptNumbers::ToInt(value);
	} break;
	case HashKey("side"): {
		const size_t n = std::min(value.size(), sizeof(sideName) - 1);
		for (size_t i = 0; i < sizeof(sideName); ++i)
			sideName[i] = (i < n) ? static_cast<char>(std::tolower(static_cast<unsigned char>(value[i]))) : '\0';
	} break;
	case HashKey("rgbcolor"): {
		SetColor(value);
	} break;
	case HashKey("handicap"): {
		// Percent, at least -100; divided in double precision, then rounded to float.
		float percent = 0.0f;
		if (FiniteNumber(key, value, percent, 100.0))
			incomeMultiplier = std::max(0.0f, std::max(-1.0f, percent) + 1.0f);
	} break;
	case HashKey("advantage"): {
		float advantage = 0.0f;
		if (FiniteNumber(key, value, advantage))
			incomeMultiplier = std::max(0.0f, std::max(-1.0f, advantage) + 1.0f);
	} break;
	case HashKey("incomemultiplier"): {
		float multiplier = 0.0f;
		if (FiniteNumber(key, value, multiplier))
			incomeMultiplier = std::max(0.0f, multiplier);
	} break;
	case HashKey("startposx"): {
		if (!value.empty())
			startPos.x = static_cast<float>(StartScriptNumbers::ToInt(value));
	} break;
	case HashKey("startposz"): {
		if (!value.empty())
			startPos.z = static_cast<float>(StartScriptNumbers::ToInt(value));
	} break;
	default: {
		customValues[key] = value;
	} break;
	}
}
