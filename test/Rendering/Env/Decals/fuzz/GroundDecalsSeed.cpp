// Writes the seeds of the decal block fuzz program: a block with decals of every
// kind, freed ids, height records and marks, one with dead decals to compact, and
// an empty one.
#include "Rendering/Env/Decals/GroundDecalHandlerData.h"
#include "System/creg/Serializer.h"

#include <fstream>
#include <iostream>

namespace {
GroundDecal Decal(std::uint32_t kind, std::uint32_t id, float created)
{
	GroundDecal d;
	d.infoRep = GroundDecal::MakeInfo(kind, id);
	d.alpha = 1.0f;
	d.alphaFalloff = 0.01f;
	d.createFrameMin = d.createFrameMax = created;
	d.posTL = {8.0f, 8.0f};
	d.posBR = {24.0f, 24.0f};
	d.visMult = 1.0f;
	d.userDefined[0] = float4(1.0f, 2.0f, 3.0f, 4.0f);
	return d;
}
} // namespace

int main(int argc, char** argv)
{
	if (argc != 4) {
		std::cerr << "usage: ground_decals_seed FULL DEAD EMPTY\n";
		return 2;
	}
	CGroundDecalHandlerData full;
	for (std::uint32_t kind = 1; kind <= 4; ++kind)
		full.AppendDecal(Decal(kind, full.GetNextId(), 10.0f * kind));
	full.freeIds = {9, 8};
	full.unitMinMaxHeights[3] = {1.0f, 5.0f};
	CGroundDecalHandlerData dead;
	for (std::uint32_t i = 0; i < 40; ++i)
		dead.AppendDecal(Decal((i % 3 == 0) ? 0 : 2, dead.GetNextId(), 0.0f));
	dead.decalsUpdateList.ResetNeedUpdateAll();
	dead.decalsUpdateList.SetUpdate(5, 3);
	CGroundDecalHandlerData empty;

	const std::pair<const char*, CGroundDecalHandlerData*> outputs[] = {
	    {argv[1], &full}, {argv[2], &dead}, {argv[3], &empty}};
	for (const auto& [path, block] : outputs) {
		std::ofstream out(path, std::ios::binary);
		creg::COutputStreamSerializer().SavePackage(&out, block, &CGroundDecalHandlerData::creg_class);
		if (!out) {
			std::cerr << "cannot write " << path << "\n";
			return 1;
		}
	}
	return 0;
}
