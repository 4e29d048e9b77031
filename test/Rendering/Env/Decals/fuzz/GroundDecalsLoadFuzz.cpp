// Loads arbitrary bytes as a saved block of ground decals, as a saved game holds it:
// every count, position, id and pointer is outside input. A block that loads is then
// drawn as far as the CPU goes (visibility, glow colours, the upload runs) and aged
// through a compaction, then freed; then the same bytes are taken into a running handler
// as a saved game's drawing package, uploaded and aged.
#include "Rendering/Env/Decals/GroundDecalHandlerData.h"
#include "Sim/Features/Feature.h"
#include "System/Exceptions.h"
#include "System/creg/Serializer.h"

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

namespace {
std::size_t UploadedBytes(const CGroundDecalHandlerData& data)
{
	std::size_t bytes = 0;
	for (auto run = data.decalsUpdateList.GetNext(); run; run = data.decalsUpdateList.GetNext(run)) {
		const auto [first, count] = data.decalsUpdateList.GetOffsetAndSize(*run);
		// What the upload copies: count records from first.
		GroundDecal last;
		std::memcpy(&last, &data.decals.at(first + count - 1), sizeof(GroundDecal));
		bytes += count * sizeof(GroundDecal) + (last.infoRep & 1);
	}
	return bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
	void* root = nullptr;
	creg::Class* rootClass = nullptr;
	try {
		creg::CInputStreamSerializer().LoadPackage(&in, root, rootClass);
	} catch (const content_error&) {
		return 0;
	}
	if (rootClass == &CGroundDecalHandlerData::creg_class) {
		auto* decals = static_cast<CGroundDecalHandlerData*>(root);
		decals->UpdateDecalsVisibility(SDecalViewer{}, 100.0f);
		volatile std::size_t sink = UploadedBytes(*decals);
		(void)sink;
		decals->CompactDecalsVector(1200);
		for (const auto& [id, pos] : decals->idToPos)
			sink = decals->decals.at(pos).GetId() + id;
	}
	if (rootClass != nullptr)
		rootClass->DeleteInstance(root);

	// The same bytes as a saved game's drawing package, taken into a handler that already
	// laid a plate since the load.
	CGroundDecalHandlerData live;
	CFeature owner;
	GroundDecal plate;
	plate.infoRep = GroundDecal::MakeInfo(GroundDecalKind::Plate, live.GetNextId());
	live.decalOwners.emplace(CGroundDecalHandlerData::DecalOwner(&owner), live.AppendDecal(plate));
	try {
		live.LoadDrawnPackage(std::string(reinterpret_cast<const char*>(data), size));
	} catch (const content_error&) {
		return 0;
	}
	volatile std::size_t sink = UploadedBytes(live);
	(void)sink;
	live.CompactDecalsVector(1200);
	for (const auto& [id, pos] : live.idToPos)
		sink = live.decals.at(pos).GetId() + id;
	return 0;
}
