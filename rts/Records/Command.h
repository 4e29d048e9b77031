// One order as it travels from the user interface, Lua or an AI through the
// network to a unit's command AI: command id, AI command id, time-out, tag,
// option bits and float parameters. A fixed-size value type: the first eight
// parameters live inside the record, more move all of them into a page of the
// shared parameter pool. Synced once it reaches a command AI; commands with
// more than eight parameters take pool pages, which the pool's lock guards.
#pragma once

#include "System/creg/Creg.h"
#include "System/float3.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

/// Command ids shared by the network, Lua, AIs and the command AIs; a negative id is a build order.
enum : int32_t {
	CMD_STOP = 0,
	CMD_INSERT = 1,
	CMD_REMOVE = 2,
	CMD_WAIT = 5,
	CMD_TIMEWAIT = 6,
	CMD_DEATHWAIT = 7,
	CMD_SQUADWAIT = 8,
	CMD_GATHERWAIT = 9,
	CMD_MOVE = 10,
	CMD_PATROL = 15,
	CMD_FIGHT = 16,
	CMD_ATTACK = 20,
	CMD_AREA_ATTACK = 21,
	CMD_GUARD = 25,
	CMD_GROUPSELECT = 35,
	CMD_GROUPADD = 36,
	CMD_GROUPCLEAR = 37,
	CMD_REPAIR = 40,
	CMD_FIRE_STATE = 45,
	CMD_MOVE_STATE = 50,
	CMD_SETBASE = 55,
	CMD_INTERNAL = 60,
	CMD_SELFD = 65,
	CMD_LOAD_UNITS = 75,
	CMD_LOAD_ONTO = 76,
	CMD_UNLOAD_UNITS = 80,
	CMD_UNLOAD_UNIT = 81,
	CMD_ONOFF = 85,
	CMD_RECLAIM = 90,
	CMD_CLOAK = 95,
	CMD_STOCKPILE = 100,
	CMD_MANUALFIRE = 105,
	CMD_RESTORE = 110,
	CMD_REPEAT = 115,
	CMD_TRAJECTORY = 120,
	CMD_RESURRECT = 125,
	CMD_CAPTURE = 130,
	CMD_AUTOREPAIRLEVEL = 135,
	CMD_IDLEMODE = 145,
};

/// Option bits of Command::options.
enum : uint8_t {
	META_KEY = 4,
	INTERNAL_ORDER = 8,
	RIGHT_MOUSE_KEY = 16,
	SHIFT_KEY = 32,
	CONTROL_KEY = 64,
	ALT_KEY = 128,
};

/// Conversions of command parameters, which other players, Lua and AIs choose freely.
namespace CommandParam {
/// What a parameter that is no integer converts to (NaN, infinities, beyond 32 bits).
inline constexpr int32_t InvalidInt = INT32_MIN;

/// Truncates toward zero; NaN, infinities and values outside the 32-bit range give InvalidInt.
inline int32_t ToInt(float v)
{
	// Both bounds are exact floats: -2^31 is representable, 2^31 is the first value past the range.
	if (!(v >= -2147483648.0f && v < 2147483648.0f))
		return InvalidInt;
	return static_cast<int32_t>(v);
}
/// An id or tag: the integer's bits, so -1 gives 0xFFFFFFFF and an invalid value 0x80000000.
inline uint32_t ToUInt(float v)
{
	return static_cast<uint32_t>(ToInt(v));
}
} // namespace CommandParam

/// The shared pages of parameters of commands with more than eight of them. Pages are
/// recycled last in, first out, never freed until exit. Every table operation locks, so
/// commands with many parameters may be built and dropped on several threads.
template <typename T, std::size_t MinPages, std::size_t PageReserve> class TCommandParamsPool {
public:
	/// A fresh, empty page's index (see AcquirePage in the source for the order).
	unsigned AcquirePage()
	{
		const std::lock_guard<std::mutex> lock(mutex);
		if (freeIndices.empty()) {
			const std::size_t oldSize = pages.size();
			const std::size_t newSize = std::max(MinPages, oldSize * 2);
			pages.resize(newSize);
			for (std::size_t i = oldSize; i < newSize; ++i)
				freeIndices.push_back(static_cast<unsigned>(i));
		}
		const unsigned idx = freeIndices.back();
		std::vector<T>& page = pages[idx];
		page.clear();
		if (page.capacity() < PageReserve)
			page.reserve(PageReserve);
		freeIndices.pop_back();
		return idx;
	}
	void ReleasePage(unsigned idx)
	{
		const std::lock_guard<std::mutex> lock(mutex);
		freeIndices.push_back(idx);
	}
	/// The page of a held index; only its holder touches the page. Looked up under the lock:
	/// another thread may be growing the table meanwhile (the page itself never moves).
	std::vector<T>& GetPage(unsigned idx)
	{
		const std::lock_guard<std::mutex> lock(mutex);
		return pages[idx];
	}
	const std::vector<T>& GetPage(unsigned idx) const
	{
		const std::lock_guard<std::mutex> lock(mutex);
		return pages[idx];
	}
	std::size_t NumPages() const
	{
		const std::lock_guard<std::mutex> lock(mutex);
		return pages.size();
	}
	std::size_t NumFreePages() const
	{
		const std::lock_guard<std::mutex> lock(mutex);
		return freeIndices.size();
	}

private:
	mutable std::mutex mutex;
	/// A deque keeps page addresses stable while the table grows under another holder.
	std::deque<std::vector<T>> pages;
	std::vector<unsigned> freeIndices;
};

using CommandParamsPool = TCommandParamsPool<float, 256, 32>;
extern CommandParamsPool cmdParamsPool;

class Command {
	CR_DECLARE_STRUCT(Command)
public:
	static constexpr unsigned NumInlineParams = 8;
	static constexpr uint32_t NoPage = 0xFFFFFFFFu;

	Command() = default;
	explicit Command(int32_t cmdID, uint8_t cmdOptions = 0) { id[0] = cmdID, options = cmdOptions; }
	Command(int32_t cmdID, uint8_t cmdOptions, float p0) : Command(cmdID, cmdOptions) { PushParam(p0); }
	Command(int32_t cmdID, uint8_t cmdOptions, const float3& pos) : Command(cmdID, cmdOptions) { PushPos(pos); }
	Command(int32_t cmdID, uint8_t cmdOptions, const std::vector<float>& cmdParams) : Command(cmdID, cmdOptions)
	{
		for (const float p : cmdParams)
			PushParam(p);
	}
	Command(const Command& c) { *this = c; }
	Command(Command&& c) noexcept { *this = c; }
	Command& operator=(const Command& c);
	Command& operator=(Command&& c) noexcept { return (*this = static_cast<const Command&>(c)); }
	~Command();

	int32_t GetID() const { return id[0]; }
	int32_t GetAiCommandID() const { return id[1]; }
	void SetAiCommandID(int32_t aiID) { id[1] = aiID; }
	uint8_t GetOpts() const { return options; }
	void SetOpts(uint8_t opts) { options = opts; }
	uint32_t GetTag() const { return tag; }
	void SetTag(uint32_t t) { tag = t; }
	uint32_t GetNumParams() const { return numParams; }
	uint32_t GetPageIndex() const { return pageIndex; }
	bool IsBuildCommand() const { return id[0] < 0; }
	/// Game frame after which the command expires.
	int32_t GetTimeOut() const { return timeOut; }
	void SetTimeOut(int32_t frame) { timeOut = frame; }

	/// Null when i is not below the parameter count.
	const float* GetParams(unsigned i = 0) const;
	/// 0 when i is not below the parameter count.
	float GetParam(unsigned i) const
	{
		const float* p = GetParams(i);
		return (p != nullptr) ? *p : 0.0f;
	}
	/// False, and nothing changed, when i is not below the parameter count.
	bool SetParam(unsigned i, float v);
	bool PushParam(float v);
	void PushPos(const float3& p)
	{
		PushParam(p.x);
		PushParam(p.y);
		PushParam(p.z);
	}
	float3 GetPos(unsigned i) const { return {GetParam(i), GetParam(i + 1), GetParam(i + 2)}; }
	void CopyParams(const Command& src);
	/// Whether the command names a unit or feature, and at which parameter (outCpos).
	bool IsObjectCommand(int& outCpos) const;

	void Serialize(creg::ISerializer* s);

	/// Both ids: the command id and the AI's own id for it (-1 unless an AI gave the order).
	std::array<int32_t, 2> id = {0, -1};
	int32_t timeOut = INT32_MAX;
	uint32_t pageIndex = NoPage;
	uint32_t numParams = 0;
	uint32_t tag = 0;
	uint8_t options = 0;
	std::array<float, NumInlineParams> params = {};

private:
	void ReleasePage();
};
