// Which elements of a model data store changed since they were last uploaded:
// the stores (ModelsMemStorage.h and the uniform store of the drawers) mark them
// here for their uploader. The list that keeps the marks belongs to drawing,
// whose copies of each buffer decide how long a mark lasts; it attaches to a
// store when it starts. A store without one (the headless program, before
// drawing starts) marks into the null marks.
// Called under the store's own lock; not synced.
#pragma once

#include <cstddef>

class IUpdateMarks {
public:
	virtual ~IUpdateMarks() = default;

	virtual std::size_t Size() const = 0;
	/// Resizes to count elements; new ones are unmarked.
	virtual void Trim(std::size_t count) = 0;
	virtual void SetUpdate(std::size_t i) = 0;
	/// Marks count elements from first; the range lies inside the list.
	virtual void SetUpdate(std::size_t first, std::size_t count) = 0;
	/// Appends one marked element.
	virtual void EmplaceBackUpdate() = 0;
	/// Marks every element at once, however many there are.
	virtual void SetNeedUpdateAll() = 0;
	/// Drops every element and mark; later marks last one upload again.
	virtual void Reset() = 0;

	/// The marks that keep nothing, for stores without an uploader.
	static IUpdateMarks& Null();
};
