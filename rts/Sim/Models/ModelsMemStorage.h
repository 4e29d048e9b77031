// The two global stores of per-object data that model shaders read, laid out
// as they are uploaded: transformsMemStorage (stable-position blocks of
// Transforms for objects and models) and modelUniformsStorage (one 128-byte
// uniform record per world object, in reused slots). Each marks what changed in
// the update marks its uploader attaches. The transform store takes the models
// lock itself; the uniform store is main-thread only for adding and removing
// objects. Not synced.
#pragma once

#include "Sim/Models/StablePosAllocator.h"
#include "Sim/Models/UpdateMarks.h"
#include "System/HashMap.h"
#include "System/Transform.h"
#include "System/creg/Creg.h"
#include "System/float4.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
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

class TransformsMemStorage {
public:
	static constexpr std::size_t NoBlock = StablePosAllocator<Transform>::NoBlock;
	static constexpr std::size_t InitialElements = 65536;

	TransformsMemStorage();

	/// Position of a new block of count elements (NoBlock for 0); the models lock is taken.
	std::size_t Allocate(std::size_t count);
	/// Gives a block back, filled with fill when given; a block that is not
	/// allocated is left alone (assertion). The models lock is taken.
	void Free(std::size_t pos, std::size_t count, const std::optional<Transform>& fill = std::nullopt);
	/// The element at pos (not checked).
	const Transform& operator[](std::size_t pos) const;
	/// The element at pos (not checked), for a caller that holds the models lock already.
	const Transform& GetLocked(std::size_t pos) const { return allocator[pos]; }
	/// Writes one element and marks it for upload; the caller holds the models lock.
	void Set(std::size_t pos, const Transform& tra)
	{
		allocator[pos] = tra;
		updateMarks->SetUpdate(pos);
	}
	/// Merges gaps and empties the update marks.
	void Reset();

	std::size_t GetSize() const { return allocator.GetSize(); }
	const StablePosAllocator<Transform>& GetAllocator() const { return allocator; }
	/// The uploader's marks, sized to the store and all marked; null detaches them. The
	/// marks must outlive their attachment. The models lock is taken.
	void SetUpdateMarks(IUpdateMarks* marks);

private:
	StablePosAllocator<Transform> allocator;
	IUpdateMarks* updateMarks = &IUpdateMarks::Null();
};

extern ModelUniformsStorage modelUniformsStorage;
extern TransformsMemStorage transformsMemStorage;
