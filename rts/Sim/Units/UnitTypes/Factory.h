// A building that builds units in its yard. This form holds what the synced
// Lua API tunes and reads: its build speed, nano pieces and the settings for
// clearing its yard; the building itself arrives with the factories. Synced;
// main thread only.
#pragma once

#include "Sim/Units/NanoPieceCache.h"
#include "Sim/Units/UnitTypes/Building.h"

class CFactory : public CBuilding {
	CR_DECLARE(CFactory)
public:
	/// Amount per frame.
	float buildSpeed = 0.0f;
	NanoPieceCache nanoPieceCache;

	/// Moving units out of the yard: whether, how far ahead, how wide, turned by how much,
	/// as a sphere or a cylinder, and whether push-resistant units are told too.
	bool boPerform = true;
	float boOffset = 0.0f;
	float boRadius = 0.0f;
	int boRelHeading = 0;
	bool boSherical = true;
	bool boForced = true;
};
