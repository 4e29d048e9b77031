// A scoped log sink for tests: while it lives it receives every record that
// passes the filter, and the repeat limit is lifted so that a test may log the
// same line twice. Records may arrive from any thread; the capture is guarded.
#pragma once

#include "System/Log/DefaultFilter.h"
#include "System/Log/ILogSink.h"
#include "System/Log/LogSinkHandler.h"

#include <mutex>
#include <string>
#include <vector>

struct SCapturedRecord {
	int level;
	std::string section;
	std::string text;
};

class CLogCapture : public ILogSink {
public:
	CLogCapture() : savedRepeatLimit(log_filter_getRepeatLimit())
	{
		log_filter_setRepeatLimit(0);
		LogSinkHandler::GetInstance().AddSink(this);
	}
	~CLogCapture() override
	{
		LogSinkHandler::GetInstance().RemoveSink(this);
		log_filter_setRepeatLimit(savedRepeatLimit);
	}
	CLogCapture(const CLogCapture&) = delete;
	CLogCapture& operator=(const CLogCapture&) = delete;

	void RecordLogMessage(int level, const std::string& section, const std::string& text) override
	{
		std::scoped_lock lock(mutex);
		records.push_back({level, section, text});
	}

	std::vector<SCapturedRecord> Records() const
	{
		std::scoped_lock lock(mutex);
		return records;
	}

	/// Every captured text, one per line.
	std::vector<std::string> Texts() const
	{
		std::scoped_lock lock(mutex);
		std::vector<std::string> texts;
		for (const SCapturedRecord& record : records)
			texts.push_back(record.text);
		return texts;
	}

	/// Every captured text joined, each followed by a line feed: for tests that
	/// look for a line anywhere in the log.
	std::string AllText() const
	{
		std::scoped_lock lock(mutex);
		std::string all;
		for (const SCapturedRecord& record : records)
			all += record.text + '\n';
		return all;
	}

	void Clear()
	{
		std::scoped_lock lock(mutex);
		records.clear();
	}

private:
	const int savedRepeatLimit;
	mutable std::mutex mutex;
	std::vector<SCapturedRecord> records;
};
