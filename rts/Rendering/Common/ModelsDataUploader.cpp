/*
 * Mirrors two main-memory stores, the piece transforms and the per-object uniform records, into
 * shader storage buffers, and tells callers at which element an object's data starts. The stores
 * mark changed elements in the uploader's list; Update grows the buffer if needed, sends the
 * marked runs, binds the range and moves to the next buffer copy. Init creates the buffer before
 * attaching the marks, and Kill detaches them before freeing it. The offset lookups turn ids into
 * objects and answer failures with a logged error and a fallback value. Transform blocks are owned
 * by ScopedTransformMemAlloc, which returns them to the store.
 */
#include "Rendering/Common/ModelsDataUploader.h"

#include "Rendering/GlobalRendering.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureDef.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/Projectiles/Projectile.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "System/Log/ILog.h"
#include "System/TimeProfiler.h"

#include <algorithm>
#include <cstring>

#include <emmintrin.h>

// Static construction comes before a GL context exists, so the buffers are made in Init and not in
// the constructors.
TransformsUploader transformsUploader;
ModelUniformsUploader modelUniformsUploader;

// While a lookup is null, AllocOf answers with the shared dummy allocation.
TransformAllocLookup TransformsUploader::unitAllocLookup = nullptr;
TransformAllocLookup TransformsUploader::featureAllocLookup = nullptr;

namespace {
constexpr std::uint64_t NoTransforms = ScopedTransformMemAlloc::InvalidPosition;

/// A copy that bypasses the cache on its way into the mapped ring: the copy of this frame
/// is the one written three frames ago, long gone from the cache, and ordinary stores would
/// first read every line of it back only to overwrite it. Also what write-combined mapped
/// memory wants. The caller fences once after its copies (`_mm_sfence`).
void StreamCopy(void* dst, const void* src, std::size_t bytes)
{
	auto* out = static_cast<std::uint8_t*>(dst);
	const auto* in = static_cast<const std::uint8_t*>(src);
	// The streaming store faults on a destination that is not 16-byte aligned, and the loop writes
	// whole 16-byte blocks, so 40 bytes would take the memcpy path. The source may have any
	// alignment because it is loaded with the unaligned form.
	if ((reinterpret_cast<std::uintptr_t>(out) & 15) != 0 || (bytes & 15) != 0) {
		std::memcpy(out, in, bytes);
		return;
	}
	for (std::size_t i = 0; i < bytes; i += 16)
		_mm_stream_si128(reinterpret_cast<__m128i*>(out + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
}

bool HaveGL4()
{
	// Also false before globalRendering exists or after it is gone.
	return globalRendering != nullptr && globalRendering->haveGL4;
}

CTimerSlot TimerOf(const char* name)
{
	return CTimerSlot(name);
}

const ScopedTransformMemAlloc& AllocOf(TransformAllocLookup lookup, const CSolidObject* obj)
{
	return (lookup != nullptr) ? lookup(obj) : ScopedTransformMemAlloc::Dummy();
}

// Ids index the handlers' tables as unsigned values, so a negative id is as
// unknown as one past the end.
const CUnit* UnitByID(int id)
{
	if (static_cast<unsigned>(id) >= static_cast<unsigned>(unitHandler->MaxUnits()))
		return nullptr;
	// The result may be passed on without a test, since the GetElemOffset overloads handle null.
	return unitHandler->GetUnit(id);
}

const CFeature* FeatureByID(int id)
{
	return featureHandler->GetFeature(id);
}

const UnitDef* UnitDefByID(int id)
{
	return unitDefHandler->GetUnitDefByID(id);
}

const FeatureDef* FeatureDefByID(int id)
{
	return featureDefHandler->GetFeatureDefByID(id);
}
} // namespace

ScopedTransformMemAlloc::ScopedTransformMemAlloc(std::size_t n)
    : position(transformsMemStorage.Allocate(n)), numElems(n)
{
	// The store's failure value is translated into this class's own, which the destructor and move
	// assignment test before freeing.
	if (position == TransformsMemStorage::NoBlock)
		position = InvalidPosition;
}

ScopedTransformMemAlloc::~ScopedTransformMemAlloc()
{
	if (position != InvalidPosition)
		transformsMemStorage.Free(position, numElems, Transform::Zero());
}

ScopedTransformMemAlloc& ScopedTransformMemAlloc::operator=(ScopedTransformMemAlloc&& other) noexcept
{
	// Without this test a self-move would free the block and then keep its position.
	if (this == &other)
		return *this;
	if (position != InvalidPosition)
		transformsMemStorage.Free(position, numElems, Transform::Zero());
	// The source is left with InvalidPosition, so the block is freed once, by its new owner.
	position = std::exchange(other.position, InvalidPosition);
	numElems = std::exchange(other.numElems, 0);
	return *this;
}

const ScopedTransformMemAlloc& ScopedTransformMemAlloc::Dummy()
{
	// Made on first use and shared by reference, so callers must not take it for an object's own
	// block.
	static const ScopedTransformMemAlloc dummy(0);
	return dummy;
}

template <typename T>
IStreamBufferConcept::StreamBufferCreationParams
TypedStorageBufferUploader<T>::FallbackParams(std::uint32_t numElems) const
{
	IStreamBufferConcept::StreamBufferCreationParams p;
	p.target = GL_SHADER_STORAGE_BUFFER;
	p.numElems = numElems;
	p.name = config.className;
	// The plainest setup, a single buffer filled by sub-data calls, for when the wanted kind
	// cannot be created or resized.
	p.type = IStreamBufferConcept::SB_BUFFERSUBDATA;
	p.numBuffers = 1;
	p.preferBufferSubData = true;
	p.coherent = false;
	p.streaming = true;
	return p;
}

template <typename T> void TypedStorageBufferUploader<T>::InitCommon(IStreamBufferConcept::Types type)
{
	IStreamBufferConcept::StreamBufferCreationParams p;
	p.target = GL_SHADER_STORAGE_BUFFER;
	p.numElems = config.initialElems;
	p.name = config.className;
	p.type = type;
	p.numBuffers = config.numBuffers;
	p.preferBufferSubData = true;
	p.coherent = true;
	p.streaming = true;
	// A mark counts the buffer copies that still lack the element. With three copies, an element
	// changed once is sent in three successive updates, once to each copy.
	marks.list.SetMarkValue(static_cast<std::uint8_t>(config.numBuffers));

	storageBuffer = IStreamBuffer<T>::CreateInstance(p);
	if (!storageBuffer->IsValid()) {
		LOG_L(L_ERROR,
		      "[%s::%s] Initialization of IStreamBuffer<%s> of type %d, failed. Falling back to SB_BUFFERSUBDATA.",
		      config.className, "InitCommon", config.typeName, static_cast<int>(type));
		storageBuffer.reset();
		// The fallback has a single copy, so one upload per change is enough.
		marks.list.SetMarkValue(1);
		storageBuffer = IStreamBuffer<T>::CreateInstance(FallbackParams(config.initialElems));
	}
	storageBuffer->BindBufferRange(config.bindingIndex);
}

template <typename T> void TypedStorageBufferUploader<T>::Kill()
{
	// A second call finds no buffer and does nothing.
	if (!HaveGL4() || storageBuffer == nullptr)
		return;
	storageBuffer->UnbindBufferRange(config.bindingIndex);
	storageBuffer.reset();
}

template <typename T> void TypedStorageBufferUploader<T>::UpdateCommon(const T* data, std::size_t count)
{
	UpdateList& list = marks.list;
	// Without a usable buffer nothing is sent, and the request for a full update is dropped. This
	// also covers a fallback that failed and an uploader whose Init made no buffer.
	if (storageBuffer == nullptr || !storageBuffer->IsValid()) {
		list.ResetNeedUpdateAll();
		return;
	}
	// The list must cover every element before its runs are read, since the store can have grown
	// in the meantime.
	if (list.Size() < count)
		list.Trim(count);

	if (count > storageBuffer->numElems) {
		const std::uint32_t granule = config.growthElems;
		// Rounds up to a whole number of granules, so that growth by a few elements does not
		// resize each time: with a granule of 16384, 65537 elements become 81920.
		const auto grown = static_cast<std::uint32_t>((count + granule - 1) / granule * granule);
		storageBuffer->UnbindBufferRange(config.bindingIndex);
		storageBuffer->Resize(grown);
		if (!storageBuffer->IsValid()) {
			LOG_L(L_ERROR,
			      "[%s::%s] Resizing of IStreamBuffer<%s> of type %d, failed. Falling back to SB_BUFFERSUBDATA.",
			      config.className, "UpdateCommon", config.typeName,
			      static_cast<int>(storageBuffer->GetBufferImplementation()));
			// Released after the message above, which still asks the failed buffer for its kind.
			storageBuffer.reset();
			list.SetMarkValue(1);
			storageBuffer = IStreamBuffer<T>::CreateInstance(FallbackParams(grown));
		}
		// The contents of a resized or new buffer are not relied on, so all elements go up again.
		// This follows SetMarkValue so that the marks use the fallback's count.
		list.SetNeedUpdateAll();
	}
	// A buffer that has just grown was unbound above, but it is fully marked and so goes on to be
	// bound again below.
	if (!list.NeedUpdate())
		return;

	storageBuffer->UnbindBufferRange(config.bindingIndex);
	UploadRuns(data);
	// Bound before the swap, so shaders read the copy just written while the next update writes to
	// the following one.
	storageBuffer->BindBufferRange(config.bindingIndex);
	storageBuffer->SwapBuffer();
	// Elements may still be owed to other copies, so what remains is worked out from the counters
	// instead of being cleared.
	list.CalcNeedUpdateAll();
}

template <typename T> void TypedStorageBufferUploader<T>::UploadRuns(const T* data)
{
	UpdateList& list = marks.list;
	// Sub-data uploads read straight from the store; the buffer never writes through the pointer.
	T* client = const_cast<T*>(data);
	const bool persistent = storageBuffer->GetBufferImplementation() == IStreamBufferConcept::SB_PERSISTENTMAP;
	// Data gets there in one of three ways: streamed into a persistent mapping, copied into an
	// ordinary mapping, or, when the buffer works from the client pointer, taken from the store by
	// the buffer itself with no copy here.
	const auto upload = [&](std::size_t offset, std::size_t size) {
		T* mapped = storageBuffer->Map(client, static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(size));
		if (persistent)
			StreamCopy(static_cast<void*>(mapped), data + offset, size * sizeof(T));
		else if (!storageBuffer->HasClientPtr())
			std::memcpy(static_cast<void*>(mapped), data + offset, size * sizeof(T));
		// clean counters in a bridged gap stay at zero
		list.DecrementUpdate(offset, size);
		storageBuffer->Unmap();
	};
	// Where each run is a call into the driver (a sub-data upload, a mapping),
	// runs a short clean gap apart go up as one: the call costs more than copying
	// a few kilobytes of elements that are already there, which the bridged gap
	// holds unchanged. Into a persistent mapping a run is a plain copy, and the
	// gap's bytes would only add to it.
	const std::size_t bridgedGap = persistent ? 0 : 4096 / sizeof(T);
	// Equal bounds mean that no run is waiting.
	std::size_t pendingFirst = 0;
	std::size_t pendingEnd = 0;
	for (auto run = list.GetNext(); run.has_value(); run = list.GetNext(run)) {
		const auto [offset, size] = list.GetOffsetAndSize(*run);
		// The subtraction is unsigned and relies on runs arriving in ascending order without
		// overlap. Runs that touch have a gap of 0 and are joined even for a persistent mapping.
		if (pendingEnd > pendingFirst && offset - pendingEnd > bridgedGap) {
			upload(pendingFirst, pendingEnd - pendingFirst);
			pendingFirst = offset;
		} else if (pendingEnd == pendingFirst) {
			pendingFirst = offset;
		}
		pendingEnd = offset + size;
	}
	// The loop sends a run when a distant one follows, so the last is still waiting here.
	if (pendingEnd > pendingFirst)
		upload(pendingFirst, pendingEnd - pendingFirst);
	// the streamed stores reach memory before the frame's fence and the GPU's reads
	if (persistent)
		_mm_sfence();
}

// The member templates are defined in this source file, so a further element type needs its own
// instantiation line here.
template class TypedStorageBufferUploader<Transform>;
template class TypedStorageBufferUploader<ModelUniformData>;

TransformsUploader::TransformsUploader()
    : TypedStorageBufferUploader<Transform>({"TransformsUploader", "Transform", 0, 65536, 16384, 3, NoTransforms})
{
}

void TransformsUploader::Init()
{
	// Without GL4 neither buffer nor marks are set up, and the store keeps working unattached.
	if (!HaveGL4())
		return;
	const bool persistent = globalRendering->supportPersistentMapping;
	InitCommon(persistent ? IStreamBufferConcept::SB_PERSISTENTMAP : IStreamBufferConcept::SB_BUFFERSUBDATA);
	transformsMemStorage.SetUpdateMarks(&marks);
}

void TransformsUploader::Update()
{
	if (!HaveGL4())
		return;
	static const CTimerSlot timer = TimerOf("TransformsUploader::Update");
	const ScopedTimer scoped(timer);
	// Fetched anew for each update, because the store may move its elements when it grows.
	const auto& elements = transformsMemStorage.GetAllocator().GetElements();
	UpdateCommon(elements.data(), elements.size());
}

void TransformsUploader::Kill()
{
	// A buffer means that Init attached the marks. The test has to come before the base Kill,
	// which resets the pointer.
	if (storageBuffer != nullptr)
		transformsMemStorage.SetUpdateMarks(nullptr);
	TypedStorageBufferUploader<Transform>::Kill();
}

std::uint64_t TransformsUploader::GetElemOffset(const S3DModel* model) const
{
	if (model == nullptr) {
		LOG_L(L_ERROR, "[%s::%s] Supplied nullptr S3DModel", config.className, "GetElemOffset");
		return NoTransforms;
	}
	return model->transformsOffset;
}

std::uint64_t TransformsUploader::GetElemOffset(const UnitDef* def) const
{
	if (def == nullptr) {
		LOG_L(L_ERROR, "[%s::%s] Supplied nullptr UnitDef", config.className, "GetElemOffset");
		return NoTransforms;
	}
	// Goes through LoadModel, so the query may cause the model to be loaded; a null model is
	// reported by the overload for models.
	return GetElemOffset(def->LoadModel());
}

std::uint64_t TransformsUploader::GetElemOffset(const FeatureDef* def) const
{
	if (def == nullptr) {
		LOG_L(L_ERROR, "[%s::%s] Supplied nullptr FeatureDef", config.className, "GetElemOffset");
		return NoTransforms;
	}
	return GetElemOffset(def->LoadModel());
}

std::uint64_t TransformsUploader::GetElemOffset(const CUnit* unit) const
{
	if (unit == nullptr) {
		LOG_L(L_ERROR, "[%s::%s] Supplied nullptr CUnit", config.className, "GetElemOffset");
		return NoTransforms;
	}
	// The offset comes from the allocation the registered lookup returns, not from the unit
	// itself.
	const std::uint64_t offset = AllocOf(unitAllocLookup, unit).GetOffset();
	if (offset == NoTransforms)
		LOG_L(L_ERROR, "[%s::%s] Supplied invalid CUnit (id:%d)", config.className, "GetElemOffset", unit->id);
	return offset;
}

std::uint64_t TransformsUploader::GetElemOffset(const CFeature* feature) const
{
	if (feature == nullptr) {
		LOG_L(L_ERROR, "[%s::%s] Supplied nullptr CFeature", config.className, "GetElemOffset");
		return NoTransforms;
	}
	const std::uint64_t offset = AllocOf(featureAllocLookup, feature).GetOffset();
	if (offset == NoTransforms)
		LOG_L(L_ERROR, "[%s::%s] Supplied invalid CFeature (id:%d)", config.className, "GetElemOffset", feature->id);
	return offset;
}

// Projectiles have no transform offset to give here. The branches only choose which reason is
// logged, from null through unsynced to the wrong kind, and the result is NoTransforms in each
// case.
std::uint64_t TransformsUploader::GetElemOffset(const CProjectile* p) const
{
	if (p == nullptr)
		LOG_L(L_ERROR, "[%s::%s] Supplied nullptr CProjectile", config.className, "GetElemOffset");
	else if (!p->synced)
		LOG_L(L_ERROR, "[%s::%s] Supplied non-synced CProjectile (id:%d)", config.className, "GetElemOffset", p->id);
	else if (!p->weapon || !p->piece)
		LOG_L(L_ERROR, "[%s::%s] Supplied non-weapon or non-piece CProjectile (id:%d)", config.className,
		      "GetElemOffset", p->id);
	else
		LOG_L(L_ERROR, "[%s::%s] Supplied invalid CProjectile (id:%d)", config.className, "GetElemOffset", p->id);
	return NoTransforms;
}

std::uint64_t TransformsUploader::GetUnitDefElemOffset(int defID) const
{
	return GetElemOffset(UnitDefByID(defID));
}

std::uint64_t TransformsUploader::GetFeatureDefElemOffset(int defID) const
{
	return GetElemOffset(FeatureDefByID(defID));
}

std::uint64_t TransformsUploader::GetUnitElemOffset(int id) const
{
	// An id outside the unit table becomes null in UnitByID, so it ends as a logged error and
	// NoTransforms.
	return GetElemOffset(UnitByID(id));
}

std::uint64_t TransformsUploader::GetFeatureElemOffset(int id) const
{
	return GetElemOffset(FeatureByID(id));
}

std::uint64_t TransformsUploader::GetProjectileElemOffset(int id) const
{
	return GetElemOffset(projectileHandler.GetProjectile(id, true));
}

ModelUniformsUploader::ModelUniformsUploader()
    : TypedStorageBufferUploader<ModelUniformData>({"ModelUniformsUploader", "ModelUniformData", 1, 4096, 2048, 1, 0})
{
}

void ModelUniformsUploader::Init()
{
	if (!HaveGL4())
		return;
	// Sub-data uploads are used even where persistent mapping is supported, unlike for the
	// transforms.
	InitCommon(IStreamBufferConcept::SB_BUFFERSUBDATA);
	// Attaching marks every record, so it waits until InitCommon has settled the mark value.
	modelUniformsStorage.SetUpdateMarks(&marks);
}

void ModelUniformsUploader::Update()
{
	static const CTimerSlot timer = TimerOf("ModelUniformsUploader::Update");
	const ScopedTimer scoped(timer);
	const auto& elements = modelUniformsStorage.GetData();
	// Needs no GL4 test of its own: without a buffer UpdateCommon returns early.
	UpdateCommon(elements.data(), elements.size());
}

void ModelUniformsUploader::Kill()
{
	if (storageBuffer != nullptr)
		modelUniformsStorage.SetUpdateMarks(nullptr);
	TypedStorageBufferUploader<ModelUniformData>::Kill();
}

namespace {
std::uint64_t UniformsSlot(const CWorldObject* obj, const char* className, const char* kind)
{
	// The store is not const here, so this picks the overload that adds: asking for an object
	// without a slot gives it one, zeroed and marked for upload.
	const std::size_t slot = modelUniformsStorage.GetObjOffset(obj);
	if (slot == ~std::size_t(0) || slot == 0xFFFFFFFFu) {
		LOG_L(L_ERROR, "[%s::%s] Supplied invalid %s (id:%d)", className, "GetElemOffset", kind, obj->id);
		return 0;
	}
	return slot;
}
} // namespace

std::uint64_t ModelUniformsUploader::GetElemOffset(const UnitDef* /*def*/) const
{
	// Records belong to world objects, so definitions and models have none. The 0 returned by
	// these three overloads is the null object's slot.
	LOG_L(L_ERROR, "[%s::%s] Invalid call", config.className, "GetElemOffset");
	return 0;
}

std::uint64_t ModelUniformsUploader::GetElemOffset(const FeatureDef* /*def*/) const
{
	LOG_L(L_ERROR, "[%s::%s] Invalid call", config.className, "GetElemOffset");
	return 0;
}

std::uint64_t ModelUniformsUploader::GetElemOffset(const S3DModel* /*model*/) const
{
	LOG_L(L_ERROR, "[%s::%s] Invalid call", config.className, "GetElemOffset");
	return 0;
}

std::uint64_t ModelUniformsUploader::GetElemOffset(const CUnit* unit) const
{
	// Tested before the store is asked, because the store knows null as the owner of slot 0 and
	// would answer without an error.
	if (unit == nullptr) {
		LOG_L(L_ERROR, "[%s::%s] Supplied nullptr CUnit", config.className, "GetElemOffset");
		return 0;
	}
	return UniformsSlot(unit, config.className, "CUnit");
}

std::uint64_t ModelUniformsUploader::GetElemOffset(const CFeature* feature) const
{
	if (feature == nullptr) {
		LOG_L(L_ERROR, "[%s::%s] Supplied nullptr CFeature", config.className, "GetElemOffset");
		return 0;
	}
	return UniformsSlot(feature, config.className, "CFeature");
}

std::uint64_t ModelUniformsUploader::GetElemOffset(const CProjectile* projectile) const
{
	if (projectile == nullptr) {
		LOG_L(L_ERROR, "[%s::%s] Supplied nullptr CProjectile", config.className, "GetElemOffset");
		return 0;
	}
	return UniformsSlot(projectile, config.className, "CProjectile");
}

std::uint64_t ModelUniformsUploader::GetUnitDefElemOffset(int defID) const
{
	// Whatever the id, this ends in the overload that logs an invalid call and returns 0.
	return GetElemOffset(UnitDefByID(defID));
}

std::uint64_t ModelUniformsUploader::GetFeatureDefElemOffset(int defID) const
{
	return GetElemOffset(FeatureDefByID(defID));
}

std::uint64_t ModelUniformsUploader::GetUnitElemOffset(int id) const
{
	// An unknown id gives 0 after an error, while a known unit may be given its slot by this call.
	return GetElemOffset(UnitByID(id));
}

std::uint64_t ModelUniformsUploader::GetFeatureElemOffset(int id) const
{
	return GetElemOffset(FeatureByID(id));
}

std::uint64_t ModelUniformsUploader::GetProjectileElemOffset(int id) const
{
	// Unlike the transforms uploader, this one returns a real slot for a projectile that is found.
	return GetElemOffset(projectileHandler.GetProjectile(id, true));
}
