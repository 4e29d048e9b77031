// The console sink: every record, with its time prefix, on standard output,
// coloured by level when colours are on. Any thread may log through it; the
// application object owns the one registrator. Unsynced.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/// Prints prefix and text to standard output and flushes it.
void log_sink_record_console(int level, const char* section, const char* text);

#ifdef __cplusplus
}

/// Registers the console sink for as long as it lives.
class ConsoleSinkRegistrator {
public:
	ConsoleSinkRegistrator();
	~ConsoleSinkRegistrator();
	ConsoleSinkRegistrator(const ConsoleSinkRegistrator&) = delete;
	ConsoleSinkRegistrator& operator=(const ConsoleSinkRegistrator&) = delete;
};
#endif
