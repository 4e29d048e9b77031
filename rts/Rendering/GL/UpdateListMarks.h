// The update list as the model data stores mark it: the uploader keeps one of
// these, attaches it to its store (ModelsMemStorage.h) and walks `list` for what
// to upload. Used under the store's lock; unsynced.
#pragma once

#include "Rendering/GL/UpdateList.h"
#include "Sim/Models/UpdateMarks.h"

class CUpdateListMarks final : public IUpdateMarks {
public:
	std::size_t Size() const override { return list.Size(); }
	void Trim(std::size_t count) override { list.Trim(count); }
	void SetUpdate(std::size_t i) override { list.SetUpdate(i); }
	void SetUpdate(std::size_t first, std::size_t count) override { list.SetUpdate(first, count); }
	void EmplaceBackUpdate() override { list.EmplaceBackUpdate(); }
	void SetNeedUpdateAll() override { list.SetNeedUpdateAll(); }
	void Reset() override
	{
		list.SetMarkValue(1);
		list.Clear();
	}

	UpdateList list;
};
