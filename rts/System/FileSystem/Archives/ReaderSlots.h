// Claims one of 32 reader slots for the duration of a read: archives that keep
// one decoder handle per concurrent reader (zip, 7z) pick the lowest free slot
// with an atomic mask. The semaphore in front bounds readers to at most 32, so
// a claim always finds a free bit. Any thread; the guard is the slot's owner.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>

class CReaderSlot {
public:
	static constexpr unsigned MaxSlots = 32;

	explicit CReaderSlot(std::atomic<uint32_t>& mask) : inUse(mask)
	{
		uint32_t cur = inUse.load(std::memory_order_acquire);
		for (;;) {
			// With every bit taken (only possible if the semaphore were bypassed)
			// wait for a bit to clear rather than overrun the slot table.
			if (cur == ~0u) {
				inUse.wait(cur, std::memory_order_acquire);
				cur = inUse.load(std::memory_order_acquire);
				continue;
			}
			slot = static_cast<unsigned>(std::countr_one(cur));
			if (inUse.compare_exchange_weak(cur, cur | (1u << slot), std::memory_order_acq_rel))
				break;
		}
	}
	~CReaderSlot()
	{
		inUse.fetch_and(~(1u << slot), std::memory_order_release);
		inUse.notify_one();
	}
	CReaderSlot(const CReaderSlot&) = delete;
	CReaderSlot& operator=(const CReaderSlot&) = delete;

	unsigned Index() const { return slot; }

private:
	std::atomic<uint32_t>& inUse;
	unsigned slot = 0;
};
