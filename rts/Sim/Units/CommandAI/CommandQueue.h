// The ordered orders of one command AI, front first. Every command that enters
// gets the queue's next tag (1 to 16777215, wrapping to 1), by which Lua, AIs,
// INSERT and REMOVE address it; tags survive saving. Owned by its command AI.
// Synced; main thread only.
#pragma once

#include "Records/Command.h"

#include <deque>

class CCommandQueue {
	CR_DECLARE_STRUCT(CCommandQueue)
public:
	/// The largest tag: every tag converts to a float parameter and back unchanged.
	static constexpr int32_t MaxTag = 0xFFFFFF;

	enum QueueType { CommandQueueType = 0, NewUnitQueueType = 1, BuildQueueType = 2 };

	using iterator = std::deque<Command>::iterator;
	using const_iterator = std::deque<Command>::const_iterator;
	using reverse_iterator = std::deque<Command>::reverse_iterator;
	using const_reverse_iterator = std::deque<Command>::const_reverse_iterator;

	void push_back(const Command& c)
	{
		queue.push_back(c);
		queue.back().SetTag(GetNextTag());
	}
	void push_front(const Command& c)
	{
		queue.push_front(c);
		queue.front().SetTag(GetNextTag());
	}
	iterator insert(iterator pos, const Command& c)
	{
		Command tagged(c);
		tagged.SetTag(GetNextTag());
		return queue.insert(pos, std::move(tagged));
	}
	void pop_back() { queue.pop_back(); }
	void pop_front() { queue.pop_front(); }
	iterator erase(iterator pos) { return queue.erase(pos); }
	iterator erase(iterator first, iterator last) { return queue.erase(first, last); }
	void clear() { queue.clear(); }

	std::size_t size() const { return queue.size(); }
	bool empty() const { return queue.empty(); }
	Command& front() { return queue.front(); }
	Command& back() { return queue.back(); }
	const Command& front() const { return queue.front(); }
	const Command& back() const { return queue.back(); }
	const Command& operator[](std::size_t i) const { return queue[i]; }

	iterator begin() { return queue.begin(); }
	iterator end() { return queue.end(); }
	const_iterator begin() const { return queue.begin(); }
	const_iterator end() const { return queue.end(); }
	reverse_iterator rbegin() { return queue.rbegin(); }
	reverse_iterator rend() { return queue.rend(); }
	const_reverse_iterator rbegin() const { return queue.rbegin(); }
	const_reverse_iterator rend() const { return queue.rend(); }

	int32_t GetType() const { return queueType; }
	void SetType(int32_t type) { queueType = type; }
	int32_t GetTagCounter() const { return tagCounter; }
	/// Only for tests and loaders: the last tag handed out.
	void SetTagCounter(int32_t counter) { tagCounter = counter; }

private:
	uint32_t GetNextTag()
	{
		tagCounter = (tagCounter >= MaxTag || tagCounter < 0) ? 1 : (tagCounter + 1);
		return static_cast<uint32_t>(tagCounter);
	}

	std::deque<Command> queue;
	int32_t queueType = CommandQueueType;
	int32_t tagCounter = 0;
};
