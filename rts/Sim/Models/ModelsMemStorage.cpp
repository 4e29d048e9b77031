#include "Sim/Models/ModelsMemStorage.h"

#include "Sim/Models/IModelParser.h"
#include "Sim/Models/ModelsLock.h"

#include <algorithm>

TransformsMemStorage transformsMemStorage;
// Defined after the transform store in the same file, so that it is destroyed
// first: models still held at exit release their blocks into a live store.
CModelLoader modelLoader;

namespace {
class CNullUpdateMarks final : public IUpdateMarks {
public:
	std::size_t Size() const override { return 0; }
	void Trim(std::size_t) override {}
	void SetUpdate(std::size_t) override {}
	void SetUpdate(std::size_t, std::size_t) override {}
	void EmplaceBackUpdate() override {}
	void SetNeedUpdateAll() override {}
	void Reset() override {}
};
} // namespace

IUpdateMarks& IUpdateMarks::Null()
{
	static CNullUpdateMarks marks;
	return marks;
}

TransformsMemStorage::TransformsMemStorage() : allocator(InitialElements) {}

void TransformsMemStorage::SetUpdateMarks(IUpdateMarks* marks)
{
	const auto lock = CModelsLock::GetScopedLock();
	updateMarks = (marks != nullptr) ? marks : &IUpdateMarks::Null();
	updateMarks->Trim(allocator.GetSize());
	updateMarks->SetNeedUpdateAll();
}

std::size_t TransformsMemStorage::Allocate(std::size_t count)
{
	// an empty block changes nothing, and models that take one may be built
	// during static initialisation, before the lock exists
	if (count == 0)
		return NoBlock;
	const auto lock = CModelsLock::GetScopedLock();
	const std::size_t pos = allocator.Allocate(count);
	updateMarks->Trim(allocator.GetSize());
	updateMarks->SetNeedUpdateAll();
	return pos;
}

void TransformsMemStorage::Free(std::size_t pos, std::size_t count, const std::optional<Transform>& fill)
{
	if (count == 0 || pos == NoBlock)
		return;
	const auto lock = CModelsLock::GetScopedLock();
	if (!allocator.Free(pos, count, fill))
		return;
	// a freed tail is already trimmed off the allocator: mark only what is left
	updateMarks->Trim(allocator.GetSize());
	if (pos < allocator.GetSize())
		updateMarks->SetUpdate(pos, std::min(count, allocator.GetSize() - pos));
}

const Transform& TransformsMemStorage::operator[](std::size_t pos) const
{
	const Transform* element = nullptr;
	{
		const auto lock = CModelsLock::GetScopedLock();
		element = &allocator[pos];
	}
	return *element;
}

void TransformsMemStorage::Reset()
{
	{
		const auto lock = CModelsLock::GetScopedLock();
		allocator.Reset();
	}
	updateMarks->Reset();
}
