#include "System/Log/LogSinkHandler.h"

#include "System/Log/Backend.h"

#include <algorithm>
#include <vector>

namespace {
// The sinks this thread is calling right now, innermost last; a sink that
// removes itself from inside its own call must not wait for that call.
thread_local std::vector<ILogSink*> callingSinks;

class CCallingScope {
public:
	explicit CCallingScope(ILogSink* sink) { callingSinks.push_back(sink); }
	~CCallingScope() { callingSinks.pop_back(); }
	CCallingScope(const CCallingScope&) = delete;
	CCallingScope& operator=(const CCallingScope&) = delete;
};
} // namespace

extern "C" void log_sink_record_logSinkHandler(int level, const char* section, const char* text)
{
	LogSinkHandler::GetInstance().RecordLogMessage(level, (section == nullptr) ? "" : section, text);
}

LogSinkHandler& LogSinkHandler::GetInstance()
{
	// Never destroyed: sinks that live in static storage may still remove
	// themselves during static destruction.
	static LogSinkHandler* const instance = new LogSinkHandler();
	return *instance;
}

void LogSinkHandler::AddSink(ILogSink* sink)
{
	std::scoped_lock lock(mutex);
	if (sinks.empty())
		log_backend_registerSink(&log_sink_record_logSinkHandler);
	sinks.insert(sink);
}

void LogSinkHandler::RemoveSink(ILogSink* sink)
{
	std::unique_lock lock(mutex);
	const bool wasEmpty = sinks.empty();
	sinks.erase(sink);
	if (wasEmpty || sinks.empty())
		log_backend_unregisterSink(&log_sink_record_logSinkHandler);

	const auto ownCalls = std::count(callingSinks.begin(), callingSinks.end(), sink);
	callEnded.wait(lock, [&] {
		const auto it = activeCalls.find(sink);
		return it == activeCalls.end() || it->second <= ownCalls;
	});
}

void LogSinkHandler::RecordLogMessage(int level, const std::string& section, const std::string& text)
{
	if (!forwarding.load())
		return;

	std::vector<ILogSink*> snapshot;
	{
		std::scoped_lock lock(mutex);
		snapshot.assign(sinks.begin(), sinks.end());
	}
	// Ends the counted call even when a sink throws, so RemoveSink never waits forever.
	struct SCallEnd {
		LogSinkHandler* handler;
		ILogSink* sink;
		~SCallEnd() { handler->EndCall(sink); }
	};
	for (ILogSink* sink : snapshot) {
		if (!BeginCall(sink))
			continue;
		const SCallEnd callEnd{this, sink};
		const CCallingScope scope(sink);
		sink->RecordLogMessage(level, section, text);
	}
}

bool LogSinkHandler::BeginCall(ILogSink* sink)
{
	std::scoped_lock lock(mutex);
	if (!sinks.contains(sink))
		return false;
	++activeCalls[sink];
	return true;
}

void LogSinkHandler::EndCall(ILogSink* sink)
{
	{
		std::scoped_lock lock(mutex);
		const auto it = activeCalls.find(sink);
		if (--it->second == 0)
			activeCalls.erase(it);
	}
	callEnded.notify_all();
}
