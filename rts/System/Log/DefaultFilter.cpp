#include "System/Log/DefaultFilter.h"

#include "System/Log/ILog.h"
#include "System/Log/LogUtil.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {
constexpr int MaxSections = 64;
constexpr int CompileTimeMinLevel = LOG_LEVEL_STATIC_MIN;
constexpr int MaxRuntimeSections = 64;
constexpr size_t RuntimeSectionChars = 1024;

struct SSectionLevel {
	const char* name;
	int level;
};

// The tables are read on every thread that logs and changed rarely (section
// registration, level settings). Writers take filterTablesMutex and make tablesVersion
// odd while they change the tables; readers never lock: they read the entries
// through atomic loads and take the result only when the version was even and
// unchanged around the read. Every entry read midway is still a valid name (a
// registered name or the default section), so a discarded read is harmless.
//
// Plain aggregates so that they are ready before any dynamic initialisation:
// sections register from static constructors in any order.
constinit std::array<const char*, MaxSections> registeredSections{};
constinit std::atomic<int> numRegisteredSections{0};
constinit std::array<SSectionLevel, MaxSections> sectionLevels{};
constinit std::atomic<int> numSectionLevels{0};
constinit std::mutex filterTablesMutex;
constinit std::atomic<unsigned> tablesVersion{0};
constinit std::atomic<int> globalMinLevel{0};
constinit std::atomic<int> repeatLimit{1};

template <typename T> T Load(T& entry)
{
	return std::atomic_ref<T>(entry).load();
}
template <typename T> void Store(T& entry, T value)
{
	std::atomic_ref<T>(entry).store(value);
}

/// Marks the tables as being written for as long as it lives; needs filterTablesMutex.
class CTablesWrite {
public:
	CTablesWrite() { tablesVersion.fetch_add(1); }
	~CTablesWrite() { tablesVersion.fetch_add(1); }
	CTablesWrite(const CTablesWrite&) = delete;
	CTablesWrite& operator=(const CTablesWrite&) = delete;
};

// Rejecting a record must cost a few nanoseconds, so each thread remembers the
// levels of the registered section names it looked up last, keyed by pointer.
// Only a section's registered pointer is remembered: its text lives as long as
// the program and never changes, whereas another pointer's memory could later
// hold a different name. A remembered level belongs to the tables' version it
// was read in; any change to the tables makes a new version.
constexpr size_t CachedLevelSlots = 16;
struct SCachedLevel {
	const char* section;
	unsigned version;
	int level;
};
thread_local constinit std::array<SCachedLevel, CachedLevelSlots> cachedLevels{};

SCachedLevel& CachedLevelSlot(const char* section)
{
	const auto key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(section));
	return cachedLevels[(key * 0x9E3779B97F4A7C15ull) >> 60];
}

bool IsDefaultSection(const char* section)
{
	return section != nullptr && section[0] == '\0';
}

int DefaultMinLevel(const char* section)
{
	return IsDefaultSection(section) ? LOG_LEVEL_INFO : LOG_LEVEL_NOTICE;
}

void CheckCompileTimeMinLevel(int level)
{
	if (level >= CompileTimeMinLevel)
		return;
	log_frontend_record(LOG_LEVEL_WARNING, LOG_SECTION_DEFAULT,
	                    "[%s] tried to set minimum log level %i, but it was set to %i at compile-time -> effective "
	                    "min-level is %i.",
	                    "log_filter_checkCompileTimeMinLevel", level, CompileTimeMinLevel, CompileTimeMinLevel);
}

/// The first position whose entry does not sort before `section`, among `count` entries.
template <typename NameAt> int LowerBound(int count, const char* section, NameAt nameAt)
{
	int first = 0;
	while (count > 0) {
		const int half = count / 2;
		if (std::strcmp(nameAt(first + half), section) < 0) {
			first += half + 1;
			count -= half + 1;
		} else {
			count = half;
		}
	}
	return first;
}

int RegisteredLowerBound(const char* section)
{
	return LowerBound(numRegisteredSections.load(), section, [](int i) { return Load(registeredSections[i]); });
}

int LevelLowerBound(const char* section)
{
	return LowerBound(numSectionLevels.load(), section, [](int i) { return Load(sectionLevels[i].name); });
}

void InsertSectionLevel(const char* section, int level)
{
	const int count = numSectionLevels.load();
	if (count == 0) {
		for (SSectionLevel& entry : sectionLevels) {
			Store(entry.name, LOG_SECTION_DEFAULT);
			Store(entry.level, 0);
		}
	}
	int pos = count;
	for (; pos > 0 && std::strcmp(sectionLevels[pos - 1].name, section) > 0; --pos) {
		Store(sectionLevels[pos].name, sectionLevels[pos - 1].name);
		Store(sectionLevels[pos].level, sectionLevels[pos - 1].level);
	}
	Store(sectionLevels[pos].name, section);
	Store(sectionLevels[pos].level, level);
	numSectionLevels.store(count + 1);
}

void EraseSectionLevel(int pos)
{
	const int count = numSectionLevels.load();
	for (int i = pos + 1; i < count; ++i) {
		Store(sectionLevels[i - 1].name, sectionLevels[i].name);
		Store(sectionLevels[i - 1].level, sectionLevels[i].level);
	}
	numSectionLevels.store(count - 1);
}

/// The stored minimum of a named section, else the named sections' default.
int LookUpMinLevel(const char* section)
{
	const int pos = LevelLowerBound(section);
	if (pos < numSectionLevels.load() && std::strcmp(Load(sectionLevels[pos].name), section) == 0)
		return Load(sectionLevels[pos].level);
	return LOG_LEVEL_NOTICE;
}

struct SConsistentLevel {
	int level;
	bool registeredPointer;
	unsigned version;
};

/// The section's level and whether `section` is the registered pointer itself,
/// both read from one version of the tables.
SConsistentLevel ReadConsistentLevel(const char* section)
{
	for (;;) {
		const unsigned version = tablesVersion.load();
		if ((version & 1) != 0) {
			std::this_thread::yield();
			continue;
		}
		const int level = LookUpMinLevel(section);
		const int regPos = RegisteredLowerBound(section);
		const bool registered = regPos < numRegisteredSections.load() && Load(registeredSections[regPos]) == section;
		if (tablesVersion.load() == version)
			return {level, registered, version};
	}
}

struct SRuntimeSections {
	std::mutex mutex;
	std::array<std::array<char, RuntimeSectionChars>, MaxRuntimeSections> slots{};
	std::unordered_map<std::string, int> indices;
	/// Whether the fall-back to the default section was reported.
	bool fallbackReported = false;
};

// Never destroyed: registered runtime names point into it, and records logged
// during static destruction still compare against them.
SRuntimeSections& RuntimeSections()
{
	static SRuntimeSections* const store = new SRuntimeSections();
	return *store;
}

std::vector<int>& SavedMinLevels()
{
	static std::vector<int>* const saved = new std::vector<int>();
	return *saved;
}
} // namespace

extern "C" {

void log_filter_global_setMinLevel(int level)
{
	CheckCompileTimeMinLevel(level);
	globalMinLevel.store(level);
}

int log_filter_global_getMinLevel()
{
	return globalMinLevel.load();
}

int log_filter_section_getMinLevel(const char* section)
{
	if (section == nullptr)
		return LOG_LEVEL_NOTICE;
	if (section[0] == '\0')
		return LOG_LEVEL_INFO;

	SCachedLevel& cached = CachedLevelSlot(section);
	if (cached.section == section && cached.version == tablesVersion.load())
		return cached.level;

	const SConsistentLevel found = ReadConsistentLevel(section);
	if (found.registeredPointer)
		cached = {section, found.version, found.level};
	return found.level;
}

void log_filter_section_setMinLevel(int level, const char* section)
{
	CheckCompileTimeMinLevel(level);

	std::unique_lock lock(filterTablesMutex);
	if (numSectionLevels.load() >= MaxSections) {
		lock.unlock();
		log_frontend_record(LOG_LEVEL_WARNING, LOG_SECTION_DEFAULT, "[%s] too many section-levels",
		                    "log_filter_section_setMinLevel");
		return;
	}
	// A null name cannot be compared; it is never registered.
	const int numRegistered = numRegisteredSections.load();
	const int regPos = (section == nullptr) ? numRegistered : RegisteredLowerBound(section);
	if (regPos >= numRegistered || std::strcmp(registeredSections[regPos], section) != 0) {
		lock.unlock();
		log_frontend_record(LOG_LEVEL_WARNING, LOG_SECTION_DEFAULT, "[%s] section \"%s\" is not registered",
		                    "log_filter_section_setMinLevel", log_util_prepareSection(section));
		return;
	}

	const char* registered = registeredSections[regPos];
	const int defaultLevel = DefaultMinLevel(registered);
	const int pos = LevelLowerBound(registered);
	const bool stored = pos < numSectionLevels.load() && std::strcmp(sectionLevels[pos].name, registered) == 0;

	const CTablesWrite write;
	if (stored && level == defaultLevel)
		EraseSectionLevel(pos);
	else if (stored)
		Store(sectionLevels[pos].level, level);
	else if (level != defaultLevel)
		InsertSectionLevel(registered, level);
}

int log_filter_section_getNumRegisteredSections()
{
	return numRegisteredSections.load();
}

const char* log_filter_section_getRegisteredIndex(int index)
{
	if (index < 0 || index >= numRegisteredSections.load())
		return nullptr;
	return Load(registeredSections[index]);
}

void log_filter_setRepeatLimit(int limit)
{
	repeatLimit.store(limit);
}

int log_filter_getRepeatLimit()
{
	return repeatLimit.load();
}

void log_frontend_register_section(const char* section)
{
	if (section == nullptr || IsDefaultSection(section))
		return;

	std::scoped_lock lock(filterTablesMutex);
	const int count = numRegisteredSections.load();
	if (count >= MaxSections)
		return;
	const int pos = RegisteredLowerBound(section);
	if (pos < count && std::strcmp(registeredSections[pos], section) == 0)
		return;

	const CTablesWrite write;
	if (count == 0) {
		for (const char*& entry : registeredSections)
			Store(entry, LOG_SECTION_DEFAULT);
	}
	for (int cur = count; cur > pos; --cur)
		Store(registeredSections[cur], registeredSections[cur - 1]);
	Store(registeredSections[pos], section);
	numRegisteredSections.store(count + 1);
}

void log_frontend_register_runtime_section(int level, const char* section)
{
	const char* stable = log_filter_section_getSectionCString(section);
	if (IsDefaultSection(stable) && section != nullptr && section[0] != '\0') {
		// The name fell back to the default section. Setting a level now would change the
		// default section's, and game code could silence the engine's own log that way.
		SRuntimeSections& store = RuntimeSections();
		bool report = false;
		{
			const std::scoped_lock lock(store.mutex);
			report = !std::exchange(store.fallbackReported, true);
		}
		if (report) {
			log_frontend_record(LOG_LEVEL_WARNING, LOG_SECTION_DEFAULT,
			                    "[%s] log section \"%.32s\" is past the run-time section limits (names below %zu "
			                    "bytes, %i names): its lines and those of later such names go to the default section, "
			                    "whose level stays unchanged; use a shorter or an existing section name",
			                    "log_frontend_register_runtime_section", section, RuntimeSectionChars,
			                    MaxRuntimeSections);
		}
		return;
	}
	log_frontend_register_section(stable);
	log_filter_section_setMinLevel(level, stable);
}

void log_enable_and_disable(bool enable)
{
	std::vector<int>& saved = SavedMinLevels();
	if (!enable) {
		saved.push_back(globalMinLevel.load());
		globalMinLevel.store(LOG_LEVEL_FATAL);
		return;
	}
	// An unpaired restore has nothing to go back to; keep the current level.
	if (saved.empty())
		return;

	globalMinLevel.store(saved.back());
	saved.pop_back();
	CheckCompileTimeMinLevel(globalMinLevel.load());
}
}

const char** log_filter_section_getRegisteredSet()
{
	std::scoped_lock lock(filterTablesMutex);
	if (numRegisteredSections.load() == 0) {
		const CTablesWrite write;
		for (const char*& entry : registeredSections)
			Store(entry, LOG_SECTION_DEFAULT);
	}
	return registeredSections.data();
}

const char* log_filter_section_getSectionCString(const char* name)
{
	if (name == nullptr)
		return LOG_SECTION_DEFAULT;

	SRuntimeSections& store = RuntimeSections();
	const std::scoped_lock lock(store.mutex);
	if (const auto it = store.indices.find(name); it != store.indices.end())
		return store.slots[it->second].data();

	const size_t length = std::strlen(name);
	const int used = static_cast<int>(store.indices.size());
	if (length >= RuntimeSectionChars || used >= MaxRuntimeSections)
		return LOG_SECTION_DEFAULT;

	std::memcpy(store.slots[used].data(), name, length + 1);
	store.indices.emplace(name, used);
	return store.slots[used].data();
}
