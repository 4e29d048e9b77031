// The global store of the per-object uniform records that model shaders read,
// laid out as they are uploaded: one 128-byte record per drawn world object, in
// reused slots, marking what changed in the update marks its uploader attaches.
// The model drawers add and remove objects; main thread only. Not synced.
#pragma once

#include "Sim/Models/UpdateMarks.h"
#include "System/HashMap.h"
#include "System/creg/Creg.h"
#include "System/float4.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CWorldObject;

/// The per-object uniform record; its layout is the std140 layout of the GLSL
/// block that SetGLSLDefinition generates.
struct alignas(16) ModelUniformData {
	CR_DECLARE_STRUCT(ModelUniformData)

	std::uint32_t composite1 = 0;
	std::uint32_t composite2 = 0;
	std::uint32_t unused4 = 0;
	std::uint32_t unused5 = 0;

	float maxHealth = 0.0f;
	float health = 0.0f;
	float unused6 = 0.0f;
	float unused7 = 0.0f;

	float4 drawPos;
	float4 speed;
	float userDefined[16] = {};

	/// Rebuilds glslDefinition from the registered members for that binding point.
	static void SetGLSLDefinition(int binding);
	static std::string glslDefinition;
};

static_assert(sizeof(ModelUniformData) == 128, "the GPU reads the record as 128 bytes");

class ModelUniformsStorage {
public:
	/// Objects come from allocators that align them alike, so their addresses
	/// share their low bits; the table indexes by the low bits of the hash, and
	/// with the addresses as they are nearly all objects would land in a few runs
	/// of buckets. The mix spreads every address bit over the low ones.
	struct ObjectHash {
		std::size_t operator()(const CWorldObject* obj) const
		{
			std::uint64_t x = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(obj));
			x ^= x >> 33;
			x *= 0xFF51AFD7ED558CCDull;
			x ^= x >> 33;
			return static_cast<std::size_t>(x);
		}
	};

	static constexpr std::size_t NoSlot = 0;

	/// Gives slot 0 to the null object, with the all-zero record.
	void Init();
	/// Forgets every object and slot.
	void Kill();

	/// The object's slot; an object that has one keeps it.
	std::size_t AddObject(const CWorldObject* obj);
	/// Gives the slot back zeroed and marked; nothing for an object without a slot.
	void DelObject(const CWorldObject* obj);

	std::size_t GetObjOffset(const CWorldObject* obj);
	/// Slot 0 for an object without a slot; adds nothing.
	std::size_t GetObjOffset(const CWorldObject* obj) const;
	/// The object's record for writing (added and marked).
	ModelUniformData& GetObjUniformsArray(const CWorldObject* obj);
	/// The record of the object's slot, or of slot 0; marks nothing.
	const ModelUniformData& GetObjUniformsArray(const CWorldObject* obj) const;
	/// The record of a slot an object was given, for writing (marked).
	ModelUniformData& GetUniformsAt(std::size_t slot);

	std::size_t Size() const { return storage.size(); }
	const std::vector<ModelUniformData>& GetData() const { return storage; }
	/// The uploader's marks, sized to the store and all marked; null detaches them. The
	/// marks must outlive their attachment. Main thread.
	void SetUpdateMarks(IUpdateMarks* marks);

private:
	void MarkSlot(std::size_t slot);

	IUpdateMarks* updateMarks = &IUpdateMarks::Null();
	emilib::HashMap<const CWorldObject*, std::size_t, ObjectHash> objectSlots;
	std::vector<ModelUniformData> storage;
	std::vector<std::size_t> freeSlots;
	std::size_t nextSlot = 0;
};

extern ModelUniformsStorage modelUniformsStorage;
