/*
 * Sorts the keys of an ally team's section into start-box edges and custom values, and lists the
 * fields that are saved.
 */
#include "Records/Setup/AllyTeam.h"

#include "Records/Setup/StartScriptNumbers.h"
#include "Records/Setup/TeamBase.h"

CR_BIND(AllyTeam)
CR_REG_METADATA(AllyTeam, (CR_MEMBER(startRectTop), CR_MEMBER(startRectBottom), CR_MEMBER(startRectLeft),
                           CR_MEMBER(startRectRight), CR_MEMBER(allies), CR_MEMBER(customValues)))

void AllyTeam::SetValue(const std::string& key, const std::string& value)
{
	// A non-finite edge keeps the previous one.
	const auto edge = [&](float& out) { StartScriptNumbers::FiniteNumber(key, value, out); };

	// Recognised by the hash alone, as the start-script format defines it.
	switch (TeamBase::HashKey(key)) {
	// The label is hashed at compile time; two labels with equal hashes would not compile.
	case TeamBase::HashKey("startrecttop"): {
		edge(startRectTop);
	} break;
	case TeamBase::HashKey("startrectbottom"): {
		edge(startRectBottom);
	} break;
	case TeamBase::HashKey("startrectleft"): {
		edge(startRectLeft);
	} break;
	case TeamBase::HashKey("startrectright"): {
		edge(startRectRight);
	} break;
	// A key given twice keeps its last value.
	default: {
		customValues[key] = value;
	} break;
	}
}
