#include "System/Log/Backend.h"

#include "System/Log/DefaultFilter.h"
#include "System/Log/LogBudget.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <strings.h>

namespace {
constexpr int MaxSlots = 8;
// A sink that logs gets its record delivered too; this bounds a sink that logs
// on every record it receives.
constexpr int MaxNestedDeliveries = 4;

template <typename Func> struct SFuncTable {
	std::array<Func, MaxSlots> slots{};
	int count = 0;

	bool Insert(Func func)
	{
		if (count >= MaxSlots)
			return false;
		slots[count++] = func;
		return true;
	}

	bool Remove(Func func)
	{
		for (int i = 0; i < count; ++i) {
			if (slots[i] != func)
				continue;
			for (int j = i + 1; j < count; ++j)
				slots[j - 1] = slots[j];
			slots[--count] = nullptr;
			return true;
		}
		return false;
	}
};

// Guards both tables. It is held only to copy or change them, never while a
// sink or clean-up function runs, so those may log or (un)register freely.
constinit std::mutex tablesMutex;
constinit SFuncTable<log_sink_ptr> sinkTable{};
constinit SFuncTable<log_cleanup_ptr> cleanupTable{};

thread_local SLogRecord curRecord;
thread_local SLogRecord prvRecord;
thread_local int deliveryDepth = 0;

template <typename Func> SFuncTable<Func> Snapshot(const SFuncTable<Func>& table)
{
	std::scoped_lock lock(tablesMutex);
	return table;
}

class CDeliveryScope {
public:
	CDeliveryScope() { ++deliveryDepth; }
	~CDeliveryScope() { --deliveryDepth; }
	CDeliveryScope(const CDeliveryScope&) = delete;
	CDeliveryScope& operator=(const CDeliveryScope&) = delete;
};

void Deliver(const SFuncTable<log_sink_ptr>& sinks, const SLogRecord& record)
{
	const CDeliveryScope scope;
	for (int i = 0; i < sinks.count; ++i)
		sinks.slots[i](record.level, record.section, record.text);
}

bool IsRepeat(const SLogRecord& cur, const SLogRecord& prv)
{
	return prv.text[0] != '\0' && strcasecmp(cur.text, prv.text) == 0;
}

// The thread's own buffers are still being delivered further up the stack, so
// a record logged from inside a sink gets a buffer of its own and leaves the
// repeat state alone.
void RecordNested(const SFuncTable<log_sink_ptr>& sinks, int level, const char* section, const char* format,
                  va_list args)
{
	if (deliveryDepth > MaxNestedDeliveries) {
		std::vfprintf(stderr, format, args);
		std::fputc('\n', stderr);
		return;
	}
	const auto record = std::make_unique<SLogRecord>();
	record->section = section;
	record->format = format;
	record->level = level;
	record->repeats = 0;
	log_formatter_format(record.get(), args);
	Deliver(sinks, *record);
}
} // namespace

extern "C" {

void log_backend_registerSink(log_sink_ptr sink)
{
	log_formatter::insert_sink(sink);
}

void log_backend_unregisterSink(log_sink_ptr sink)
{
	log_formatter::remove_sink(sink);
}

void log_backend_registerCleanup(log_cleanup_ptr func)
{
	log_formatter::insert_func(func);
}

void log_backend_unregisterCleanup(log_cleanup_ptr func)
{
	log_formatter::remove_func(func);
}

void log_backend_cleanup()
{
	const auto cleanups = Snapshot(cleanupTable);
	for (int i = 0; i < cleanups.count; ++i)
		cleanups.slots[i]();
}

void log_backend_record(int level, const char* section, const char* format, va_list args)
{
	const auto sinks = Snapshot(sinkTable);
	if (sinks.count == 0)
		return;
	if (deliveryDepth > 0) {
		RecordNested(sinks, level, section, format, args);
		return;
	}

	SLogRecord& cur = curRecord;
	cur.section = section;
	cur.format = format;
	cur.level = level;
	log_formatter_format(&cur, args);
	// A line that code from outside causes (its own, or the engine's about it) past its source's budget.
	if (CLogBudget* budget = CLogBudgetScope::Current(); budget != nullptr) {
		// The budget's own lines (dropping starts, dropping ends) take buffers of their own.
		const CDeliveryScope scope;
		if (!budget->Admit(std::strlen(cur.text), CLogBudget::Now()))
			return;
	}

	cur.repeats = IsRepeat(cur, prvRecord) ? cur.repeats + 1 : 0;
	const int limit = log_filter_getRepeatLimit();
	if (limit != 0 && cur.repeats >= limit)
		return;

	Deliver(sinks, cur);
	if (cur.repeats == 0)
		std::memcpy(prvRecord.text, cur.text, std::strlen(cur.text) + 1);
}
}

namespace log_formatter {
bool insert_sink(log_sink_ptr sink)
{
	std::scoped_lock lock(tablesMutex);
	return sinkTable.Insert(sink);
}

bool remove_sink(log_sink_ptr sink)
{
	std::scoped_lock lock(tablesMutex);
	return sinkTable.Remove(sink);
}

bool insert_func(log_cleanup_ptr func)
{
	std::scoped_lock lock(tablesMutex);
	return cleanupTable.Insert(func);
}

bool remove_func(log_cleanup_ptr func)
{
	std::scoped_lock lock(tablesMutex);
	return cleanupTable.Remove(func);
}
} // namespace log_formatter
