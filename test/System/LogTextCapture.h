// Collects the text of every log record while it lives, for tests that check
// log lines. Records may arrive from any thread; the collection is guarded.
#pragma once

#include "System/Log/DefaultFilter.h"
#include "System/Log/ILogSink.h"
#include "System/Log/LogSinkHandler.h"

#include <mutex>
#include <string>

class CLogTextCapture : public ILogSink {
public:
	CLogTextCapture() : savedRepeatLimit(log_filter_getRepeatLimit())
	{
		log_filter_setRepeatLimit(0);
		LogSinkHandler::GetInstance().AddSink(this);
	}
	~CLogTextCapture() override
	{
		LogSinkHandler::GetInstance().RemoveSink(this);
		log_filter_setRepeatLimit(savedRepeatLimit);
	}
	CLogTextCapture(const CLogTextCapture&) = delete;
	CLogTextCapture& operator=(const CLogTextCapture&) = delete;

	void RecordLogMessage(int, const std::string&, const std::string& text) override
	{
		std::scoped_lock lock(mutex);
		texts += text;
		texts += '\n';
	}

	/// Every record so far, one per line.
	std::string Take() const
	{
		std::scoped_lock lock(mutex);
		return texts;
	}

private:
	const int savedRepeatLimit;
	mutable std::mutex mutex;
	std::string texts;
};
