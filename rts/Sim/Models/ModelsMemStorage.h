// The global store of the transforms that model shaders read, laid out as they
// are uploaded: stable-position blocks of Transforms for models (their rest
// poses, written as they load) and for drawn objects. It marks what changed in
// the update marks its uploader attaches and takes the models lock itself. The
// per-object uniform records live with the drawers (Rendering/Common/
// ModelUniformsStorage.h). Not synced.
#pragma once

#include "Sim/Models/StablePosAllocator.h"
#include "Sim/Models/UpdateMarks.h"
#include "System/Transform.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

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

extern TransformsMemStorage transformsMemStorage;
