// Applies the start-up section configuration: the built-in defaults, the
// LogSections setting and the TARNEL_LOG_SECTIONS environment variable, later
// entries winning. Called once on the main thread after the log file opens;
// changes the filter's section levels. Unsynced.
#pragma once

#include <string_view>
#include <vector>

struct SLogSectionLevel {
	/// The registered name (static storage).
	const char* section;
	int level;
};

/// Sets the level of every registered section that the configuration names
/// (levels of 255 and above are ignored) and returns those sections with the
/// applied level, in the registered (sorted) order.
std::vector<SLogSectionLevel> ApplyLogSectionConfig(std::string_view logSectionsSetting);
