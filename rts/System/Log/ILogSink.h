// The interface of objects that receive every formatted log record, such as
// the in-game console. Implementations are called from whichever thread logs
// and must guard their own state; they may log themselves. Unsynced.
#pragma once

#include <string>

class ILogSink {
public:
	virtual ~ILogSink() = default;
	/// `text` carries section brackets and level name, but no time prefix.
	virtual void RecordLogMessage(int level, const std::string& section, const std::string& text) = 0;
};
