// The GPU mirrors of the two model data stores (Sim/Models/ModelsMemStorage.h
// and ModelUniformsStorage.h): piece transforms at storage-buffer binding 0 and
// per-object uniform records at binding 1, each uploaded once per frame in the
// dirty runs its update list holds, grown in granules and replaced by a
// sub-data buffer when a faster kind fails; and the element offsets shaders are given for an object. Two
// globals, `transformsUploader` and `modelUniformsUploader`, live for the
// process; everything runs on the GL thread and never writes synced state.
// Unsynced.
#pragma once

#include "Rendering/Common/ModelUniformsStorage.h"
#include "Rendering/GL/StreamBuffer.h"
#include "Rendering/GL/UpdateListMarks.h"
#include "Sim/Models/ModelsMemStorage.h"
#include "System/Transform.h"

#include <cstdint>
#include <memory>

struct UnitDef;
struct FeatureDef;
struct S3DModel;
class CUnit;
class CFeature;
class CProjectile;
class CSolidObject;

/// A run of transform slots owned by one object: freed (and zeroed) when it
/// goes. Moving hands the slots over and leaves the giver owning nothing.
class ScopedTransformMemAlloc {
public:
	static constexpr std::uint64_t InvalidPosition = 0xFFFFFFFFu;

	ScopedTransformMemAlloc() = default;
	/// Allocates n slots (none, and the invalid position, for 0).
	explicit ScopedTransformMemAlloc(std::size_t n);
	~ScopedTransformMemAlloc();
	ScopedTransformMemAlloc(const ScopedTransformMemAlloc&) = delete;
	ScopedTransformMemAlloc& operator=(const ScopedTransformMemAlloc&) = delete;
	ScopedTransformMemAlloc(ScopedTransformMemAlloc&& other) noexcept { *this = std::move(other); }
	ScopedTransformMemAlloc& operator=(ScopedTransformMemAlloc&& other) noexcept;

	std::uint64_t GetOffset() const { return position; }
	std::uint64_t GetCount() const { return numElems; }
	/// The shared empty range of every object without slots of its own.
	static const ScopedTransformMemAlloc& Dummy();

	std::uint64_t position = InvalidPosition;
	std::uint64_t numElems = 0;
};

/// Where the unit and feature drawers keep each drawn object's transform
/// slots; null (the default) answers ScopedTransformMemAlloc::Dummy().
using TransformAllocLookup = const ScopedTransformMemAlloc& (*)(const CSolidObject* obj);

/// The buffer, its update list and the per-frame upload shared by both uploaders.
template <typename T> class TypedStorageBufferUploader {
public:
	struct SConfig {
		const char* className;
		const char* typeName;
		std::uint32_t bindingIndex;
		std::uint32_t initialElems;
		std::uint32_t growthElems;
		std::uint32_t numBuffers;
		std::uint64_t invalidOffset;
	};

	TypedStorageBufferUploader(const TypedStorageBufferUploader&) = delete;
	TypedStorageBufferUploader& operator=(const TypedStorageBufferUploader&) = delete;

	/// Unbinds and destroys the buffer; nothing without GL4 or a buffer.
	void Kill();
	const IStreamBuffer<T>* GetBuffer() const { return storageBuffer.get(); }
	const UpdateList& GetUpdateList() const { return marks.list; }

protected:
	explicit TypedStorageBufferUploader(const SConfig& config) : config(config) {}
	~TypedStorageBufferUploader() = default;

	void InitCommon(IStreamBufferConcept::Types type);
	/// data and count: the store's elements of the moment.
	void UpdateCommon(const T* data, std::size_t count);
	std::uint64_t InvalidOffset() const { return config.invalidOffset; }

	SConfig config;
	std::unique_ptr<IStreamBuffer<T>> storageBuffer;
	CUpdateListMarks marks;

private:
	IStreamBufferConcept::StreamBufferCreationParams FallbackParams(std::uint32_t numElems) const;
	void UploadRuns(const T* data);
};

class TransformsUploader : public TypedStorageBufferUploader<Transform> {
public:
	TransformsUploader();

	/// Nothing without GL4.
	void Init();
	/// Once per frame; nothing without GL4.
	void Update();
	void Kill();

	/// The first transform slot of the object's data; 4294967295 (logged) for
	/// an object without one. A definition loads its model.
	std::uint64_t GetElemOffset(const UnitDef* def) const;
	std::uint64_t GetElemOffset(const FeatureDef* def) const;
	std::uint64_t GetElemOffset(const S3DModel* model) const;
	std::uint64_t GetElemOffset(const CUnit* unit) const;
	std::uint64_t GetElemOffset(const CFeature* feature) const;
	/// Projectiles have no transforms of their own: always the invalid offset.
	std::uint64_t GetElemOffset(const CProjectile* projectile) const;
	std::uint64_t GetUnitDefElemOffset(int defID) const;
	std::uint64_t GetFeatureDefElemOffset(int defID) const;
	std::uint64_t GetUnitElemOffset(int id) const;
	std::uint64_t GetFeatureElemOffset(int id) const;
	std::uint64_t GetProjectileElemOffset(int id) const;

	/// Installed by the unit and feature drawers' data.
	static TransformAllocLookup unitAllocLookup;
	static TransformAllocLookup featureAllocLookup;
};

class ModelUniformsUploader : public TypedStorageBufferUploader<ModelUniformData> {
public:
	ModelUniformsUploader();

	void Init();
	/// Once per frame; clears the dirty counters without a buffer.
	void Update();
	void Kill();

	/// Definitions and models have no uniform record: 0, logged.
	std::uint64_t GetElemOffset(const UnitDef* def) const;
	std::uint64_t GetElemOffset(const FeatureDef* def) const;
	std::uint64_t GetElemOffset(const S3DModel* model) const;
	/// The object's record slot, assigned on first use; 0 (logged) for none.
	std::uint64_t GetElemOffset(const CUnit* unit) const;
	std::uint64_t GetElemOffset(const CFeature* feature) const;
	std::uint64_t GetElemOffset(const CProjectile* projectile) const;
	std::uint64_t GetUnitDefElemOffset(int defID) const;
	std::uint64_t GetFeatureDefElemOffset(int defID) const;
	std::uint64_t GetUnitElemOffset(int id) const;
	std::uint64_t GetFeatureElemOffset(int id) const;
	std::uint64_t GetProjectileElemOffset(int id) const;
};

extern TransformsUploader transformsUploader;
extern ModelUniformsUploader modelUniformsUploader;
