// Writes the seeds of the saved unit-drawer state fuzz program: an empty state
// of two ally teams, and one with temporary units of both kinds and a ghost that
// two ally teams share next to one only the second holds.
#include "Rendering/Units/UnitDrawerSavedData.h"
#include "System/creg/Serializer.h"

#include <fstream>
#include <iostream>

int main(int argc, char** argv)
{
	if (argc != 3) {
		std::cerr << "usage: unitdrawer_saved_seed FULL EMPTY\n";
		return 2;
	}
	SUnitDrawerSavedData empty;
	empty.deadGhostBuildings.resize(2);
	empty.liveGhostBuildings.resize(2);

	SUnitDrawerSavedData full;
	full.deadGhostBuildings.resize(2);
	full.liveGhostBuildings.resize(2);
	STempDrawUnit temp;
	temp.unitDefId = 3;
	temp.timeout = 90;
	temp.pos = float3(100, 20, 300);
	temp.rotation = 1.0f;
	full.tempOpaqueUnits[1].push_back(temp);
	temp.drawAlpha = temp.drawBorder = true;
	full.tempAlphaUnits[2].push_back(temp);
	GhostSolidObject shared;
	shared.modelName = "objects3d/post.q3o";
	shared.pos = float3(400, 10, 200);
	shared.refCount = 2;
	shared.facing = 1;
	shared.team = 1;
	GhostSolidObject own;
	own.modelName = "objects3d/tank.q3o";
	own.refCount = 1;
	full.deadGhostBuildings[0][1].push_back(&shared);
	full.deadGhostBuildings[1][1] = {&shared, &own};

	const std::pair<const char*, SUnitDrawerSavedData*> outputs[] = {{argv[1], &full}, {argv[2], &empty}};
	for (const auto& [path, saved] : outputs) {
		std::ofstream out(path, std::ios::binary);
		creg::COutputStreamSerializer().SavePackage(&out, saved, &SUnitDrawerSavedData::creg_class);
		if (!out) {
			std::cerr << "cannot write " << path << "\n";
			return 1;
		}
	}
	return 0;
}
