/*
 * Applies one start-script key and value at a time to an ally team's record: the four
 * start-rectangle edges go to their own fields, and other keys are kept as text.
 */
#include "Game/Setup/AllyTeam.h"

#include "Game/Setup/StartScriptNumbers.h"
#include "Game/Setup/TeamBase.h"

CR_BIND(AllyTeam)
CR_REG_METADATA(AllyTeam, (CR_MEMBER(startRectTop), CR_MEMBER(startRectBottom), CR_MEMBER(startRectLeft),
                           CR_MEMBER(startRectRight), CR_MEMBER(allies), CR_MEMBER(customValues)))

void AllyTeam::SetValue(const std::string& key, const std::string& value)
{
	// Parsing happens only for the edge keys; text that does not begin with a number gives 0.
	const auto edge = [&value]() { return static_cast<float>(StartScriptNumbers::ToDouble(value)); };

	// Recognised by the hash alone, as the start-script format defines it.
	switch (TeamBase::HashKey(key)) {
	case TeamBase::HashKey("startrecttop"): {
		startRectTop = edge();
	} break;
	case TeamBase::HashKey("startrectbottom"): {
		startRectBottom = edge();
	} break;
	case TeamBase::HashKey("startrectleft"): {
		startRectLeft = edge();
	} break;
	case TeamBase::HashKey("startrectright"): {
		startRectRight = edge();
	} break;
	default: {
		customValues[key] = value;
	} break;
	}
}
