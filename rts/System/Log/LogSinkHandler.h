// Fans every log record out to the registered ILogSink objects. One process-
// wide instance that is never destroyed; it does not own the sinks. Any thread
// may log, add or remove sinks: the set is guarded by a mutex that is never
// held while a sink runs. Unsynced.
#pragma once

#include "System/Log/ILogSink.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

/// The backend sink through which the handler receives records.
extern "C" void log_sink_record_logSinkHandler(int level, const char* section, const char* text);

class LogSinkHandler {
public:
	static LogSinkHandler& GetInstance();

	/// Adding a sink twice keeps one entry.
	void AddSink(ILogSink* sink);
	/// When it returns, no other thread is or will be inside `sink`, so the sink
	/// may be destroyed. Must not be called while holding a lock that the sink
	/// takes in RecordLogMessage.
	void RemoveSink(ILogSink* sink);
	void RecordLogMessage(int level, const std::string& section, const std::string& text);
	/// Off stops all forwarding; the fatal-exit path turns it off before the process ends.
	void SetForwarding(bool enable) { forwarding.store(enable); }

private:
	LogSinkHandler() = default;

	/// Whether `sink` is still in the set; if so, counts one more call into it.
	bool BeginCall(ILogSink* sink);
	void EndCall(ILogSink* sink);

	std::mutex mutex;
	std::condition_variable callEnded;
	std::unordered_set<ILogSink*> sinks;
	/// Calls in progress per sink, across all threads (guarded by `mutex`).
	std::unordered_map<ILogSink*, int> activeCalls;
	std::atomic<bool> forwarding{true};
};
