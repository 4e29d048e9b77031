// The log filter: global minimum level, the registry of named sections with
// their minimum levels, the repeat limit and the store of run-time section
// names. Process-wide tables in static storage, never freed. Any thread may
// read the levels while another registers a section or sets a level; reads
// never lock. Unsynced.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/// Sets the level below which every record is dropped; warns when below Info.
void log_filter_global_setMinLevel(int level);
int log_filter_global_getMinLevel();

/// Sets the minimum level of a registered section; warns (and changes nothing)
/// for an unregistered section or a full level table.
void log_filter_section_setMinLevel(int level, const char* section);
/// The section's stored minimum, else Info for the default section and Notice
/// for named sections and a null name.
int log_filter_section_getMinLevel(const char* section);
int log_filter_section_getNumRegisteredSections();
/// The index-th registered name in sorted order; null when out of range.
const char* log_filter_section_getRegisteredIndex(int index);

/// How many identical records in a row a thread may log; 0 means no limit.
void log_filter_setRepeatLimit(int limit);
int log_filter_getRepeatLimit();

#ifdef __cplusplus
}

/// The sorted table of all 64 registered-name slots (unused slots hold the
/// default section's name). Read it while no other thread registers a section.
const char** log_filter_section_getRegisteredSet();
/// A copy of `name` that lives until the program ends; the default section
/// when the name is too long (1024 characters or more) or the store is full.
const char* log_filter_section_getSectionCString(const char* name);
#endif
