// Observer pointers: a non-owning pointer that reads null once its object is
// destroyed. Objects that others may keep in hand across calls (elements,
// listeners, contexts, render managers) derive from EnableObserverPtr, so that
// event dispatch and data views never use them after they are gone.
// Main thread only; unsynced.
#pragma once

#include <memory>

namespace Rml {
namespace Detail {
struct ObserverBlock {
	void* object = nullptr;
};
} // namespace Detail

template <typename T> class ObserverPtr {
public:
	ObserverPtr() = default;
	explicit ObserverPtr(std::shared_ptr<Detail::ObserverBlock> b) : block(std::move(b)) {}
	T* get() const { return block ? static_cast<T*>(block->object) : nullptr; }
	T* operator->() const { return get(); }
	T& operator*() const { return *get(); }
	explicit operator bool() const { return get() != nullptr; }
	void reset() { block.reset(); }
	bool operator==(const ObserverPtr& o) const { return get() == o.get(); }

private:
	std::shared_ptr<Detail::ObserverBlock> block;
};

template <typename T> class EnableObserverPtr {
public:
	ObserverPtr<T> GetObserverPtr() const
	{
		if (expired)
			return {};
		if (!block) {
			block = std::make_shared<Detail::ObserverBlock>();
			block->object = static_cast<T*>(const_cast<EnableObserverPtr*>(this));
		}
		return ObserverPtr<T>(block);
	}

protected:
	EnableObserverPtr() = default;
	EnableObserverPtr(const EnableObserverPtr&) {}
	EnableObserverPtr& operator=(const EnableObserverPtr&) { return *this; }
	~EnableObserverPtr() { ExpireObservers(); }
	/// Makes every observer read null at once; a destructor that runs code which may
	/// look at its own observers calls this first.
	void ExpireObservers()
	{
		if (block)
			block->object = nullptr;
		block.reset();
		expired = true;
	}

private:
	mutable std::shared_ptr<Detail::ObserverBlock> block;
	bool expired = false;
};
} // namespace Rml
