// The render bookkeeping the unit and feature drawers read: every object the
// render events announced, binned by model type and texture type, and for each
// listed object a run of transform slots kept current once per simulation frame
// (the object's previous and current transforms, then each piece's) with a
// per-object uniform slot. Drawing writes nothing the simulation owns: whether
// a piece's slots need writing is told by comparing what the slots hold with
// the piece's transforms, not by the pieces' own was-updated flags.
//
// T is the object type (units, features): it has `model`, `localModel`,
// `preFrameTra` and GetTransformMatrix(). Add and remove run on the main
// thread, never during an update; UpdateObjectTrasform may run on workers for
// different objects at once (the maps are only read then; each object's slot
// writes hold the models lock). Unsynced.
#pragma once

#include "Rendering/Common/ModelDrawFlags.h"
#include "Rendering/Common/ModelDrawerLuaStage.h"
#include "Rendering/Common/ModelRenderContainer.h"
#include "Rendering/Common/ModelsDataUploader.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Models/LocalModel.h"
#include "Sim/Models/ModelsLock.h"
#include "Rendering/Common/ModelUniformsStorage.h"
#include "Sim/Models/ModelsMemStorage.h"
#include "Sim/Objects/WorldObject.h"
#include "System/Transform.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

template <typename T> class CModelDrawerDataBase {
public:
	/// The frame entry of an object whose slots were never written.
	static constexpr int NeverWritten = INT_MIN;
	static constexpr std::size_t ReservedObjects = 262144;

	CModelDrawerDataBase() { transformAllocs.reserve(ReservedObjects); }

	/// 2 x (pieces + 1) slots for an object with a model, 2 without.
	static std::size_t NumSlots(const T* o)
	{
		return (o->model != nullptr) ? 2u * (static_cast<std::size_t>(o->model->numPieces) + 1u) : 2u;
	}

	/// Bins o; with the list flag also lists it and gives it slots, a frame entry and a uniform slot.
	void AddObject(const T* o, bool list)
	{
		++generation;
		if (o->model != nullptr)
			ContainerOf(o).AddToBin(o->model->textureType, o);
		if (!list)
			return;
		allObjects.push_back(o);
		// an object listed twice keeps its first slots
		auto it = transformAllocs.find(o);
		if (it == transformAllocs.end())
			it = transformAllocs.emplace(o, SObjectSlots{ScopedTransformMemAlloc(NumSlots(o)), 0, NeverWritten}).first;
		if constexpr (std::is_base_of_v<CWorldObject, T>)
			it->second.uniformSlot = modelUniformsStorage.AddObject(o);
	}

	/// Unbins o; with the unlist flag also unlists it and gives its slots back.
	void DelObject(const T* o, bool unlist)
	{
		++generation;
		if (o->model != nullptr)
			ContainerOf(o).RemoveFromBin(o->model->textureType, o);
		if (!unlist)
			return;
		const auto it = std::find(allObjects.begin(), allObjects.end(), o);
		if (it == allObjects.end())
			return;
		*it = allObjects.back();
		allObjects.pop_back();
		transformAllocs.erase(o);
		if constexpr (std::is_base_of_v<CWorldObject, T>)
			modelUniformsStorage.DelObject(o);
	}

	/// Writes o's slots for the simulation frame, at most once per frame; only for listed objects.
	void UpdateObjectTrasform(const T* o, int frameNum)
	{
		// one look-up per object and frame: the slots and the frame they were written for sit together
		const auto allocIt = transformAllocs.find(o);
		if (allocIt == transformAllocs.end())
			return;
		const ScopedTransformMemAlloc& alloc = allocIt->second.alloc;
		UpdateObjectTrasform(o, frameNum, alloc.GetOffset(), alloc.GetCount(), allocIt->second.frame);
	}

	/// The same for a caller that keeps o's first slot, its slot count and the frame they
	/// were written for in a record of its own, so that no look-up is needed.
	static void UpdateObjectTrasform(const T* o, int frameNum, std::size_t s, std::size_t slotCount, int& writtenFrame)
	{
		if (frameNum <= writtenFrame || s == ScopedTransformMemAlloc::InvalidPosition || slotCount < 2u)
			return;

		// one hold of the models lock for the object's whole run of slots
		const auto lock = CModelsLock::GetScopedLock();
		WriteIfChanged(s + 0, o->preFrameTra);
		WriteIfChanged(s + 1, Transform::FromMatrix(o->GetTransformMatrix()));

		const auto& pieces = o->localModel.pieces;
		const std::size_t numPieces = std::min(pieces.size(), (slotCount - 2u) / 2u);
		for (std::size_t i = 0; i < numPieces; ++i) {
			const LocalModelPiece& piece = pieces[i];
			const Transform& cur = piece.GetModelSpaceTransform();
			if (!piece.scriptSetVisible) {
				WriteIfDifferent(s + 2 + 2 * i, Transform::Zero());
				WriteIfDifferent(s + 3 + 2 * i, Transform::Zero());
				continue;
			}
			WriteIfDifferent(s + 2 + 2 * i, piece.GetEffectivePrevModelSpaceTransform());
			WriteIfDifferent(s + 3 + 2 * i, cur);
		}
		writtenFrame = frameNum;
	}

	const std::vector<const T*>& GetAllObjects() const { return allObjects; }
	/// Moves with every object added or removed: lists made of the bins hold while it stays.
	std::uint64_t GetGeneration() const { return generation; }
	/// By model type: 0 3DO (and the dummy model), 1 Q3O, 2 the rest.
	const ModelRenderContainer<const T>& GetTypeContainer(int modelType) const
	{
		return typeContainers[static_cast<std::size_t>(std::clamp(modelType, 0, 2))];
	}
	/// The shared empty range for an object without slots.
	const ScopedTransformMemAlloc& GetObjectTransformAlloc(const T* o) const
	{
		const auto it = transformAllocs.find(o);
		return (it != transformAllocs.end()) ? it->second.alloc : ScopedTransformMemAlloc::Dummy();
	}
	/// A listed object's first transform slot and uniform record slot in one look-up, as a
	/// drawer hands them to an instance record; the invalid position and slot 0 for others.
	std::pair<std::uint64_t, std::size_t> GetObjectSlots(const T* o) const
	{
		const auto it = transformAllocs.find(o);
		if (it == transformAllocs.end())
			return {ScopedTransformMemAlloc::InvalidPosition, 0};
		return {it->second.alloc.GetOffset(), it->second.uniformSlot};
	}

	/// The Lua material drawer's part in the family's passes, as the family's builder handed it.
	SModelDrawerLuaStage luaStage;
	/// The camera slots' visibility test the passes ask, as the family's builder handed it.
	SModelDrawerViewHooks cameraSlots;

private:
	ModelRenderContainer<const T>& ContainerOf(const T* o)
	{
		return typeContainers[static_cast<std::size_t>(std::clamp(o->model->modelType, 0, 2))];
	}

	/// The object slots: approximately equal transforms are not written again. The caller
	/// holds the models lock.
	static void WriteIfChanged(std::size_t slot, const Transform& tra)
	{
		if (!transformsMemStorage.GetLocked(slot).equals(tra))
			transformsMemStorage.Set(slot, tra);
	}
	/// The piece slots: any difference at all is written, so no small move is lost. The
	/// caller holds the models lock.
	static void WriteIfDifferent(std::size_t slot, const Transform& tra)
	{
		if (std::memcmp(&transformsMemStorage.GetLocked(slot), &tra, sizeof(Transform)) != 0)
			transformsMemStorage.Set(slot, tra);
	}

	std::array<ModelRenderContainer<const T>, 3> typeContainers;
	std::vector<const T*> allObjects;
	struct SObjectSlots {
		ScopedTransformMemAlloc alloc;
		/// Kept from the listing: the uniform store's own look-up is not needed per frame.
		std::size_t uniformSlot = 0;
		/// The simulation frame the slots were last written for.
		int frame = NeverWritten;
	};
	std::unordered_map<const T*, SObjectSlots> transformAllocs;
	std::uint64_t generation = 0;
};
