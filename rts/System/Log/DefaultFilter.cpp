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

// Plain aggregates so that they are ready before any dynamic initialisation:
// sections register from static constructors in any order.
constinit std::array<const char*, MaxSections> registeredSections{};
constinit int numRegisteredSections = 0;
constinit std::array<SSectionLevel, MaxSections> sectionLevels{};
constinit int numSectionLevels = 0;
constinit int globalMinLevel = 0;
constinit int repeatLimit = 1;

// Rejecting a record must cost a few nanoseconds, so each thread remembers the
// levels of the registered section names it looked up last, keyed by pointer.
// Only a section's registered pointer is remembered: its text lives as long as
// the program and never changes, whereas another pointer's memory could later
// hold a different name. Any change to the tables starts a new generation.
constexpr size_t CachedLevelSlots = 16;
struct SCachedLevel {
	const char* section;
	unsigned generation;
	int level;
};
constinit std::atomic<unsigned> levelsGeneration{1};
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

int RegisteredLowerBound(const char* section)
{
	const auto* begin = registeredSections.data();
	const auto* it = std::lower_bound(begin, begin + numRegisteredSections, section,
	                                  [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
	return static_cast<int>(it - begin);
}

int LevelLowerBound(const char* section)
{
	const auto* begin = sectionLevels.data();
	const auto* it = std::lower_bound(begin, begin + numSectionLevels, section,
	                                  [](const SSectionLevel& a, const char* b) { return std::strcmp(a.name, b) < 0; });
	return static_cast<int>(it - begin);
}

void InsertSectionLevel(const char* section, int level)
{
	if (numSectionLevels == 0)
		sectionLevels.fill({LOG_SECTION_DEFAULT, 0});

	int pos = numSectionLevels++;
	sectionLevels[pos] = {section, level};
	for (; pos > 0 && std::strcmp(sectionLevels[pos - 1].name, section) > 0; --pos)
		std::swap(sectionLevels[pos - 1], sectionLevels[pos]);
}

void EraseSectionLevel(int pos)
{
	for (int i = pos + 1; i < numSectionLevels; ++i)
		sectionLevels[i - 1] = sectionLevels[i];
	--numSectionLevels;
}

/// The stored minimum of a named section, else the named sections' default.
int LookUpMinLevel(const char* section)
{
	const int pos = LevelLowerBound(section);
	if (pos < numSectionLevels && std::strcmp(sectionLevels[pos].name, section) == 0)
		return sectionLevels[pos].level;
	return LOG_LEVEL_NOTICE;
}

struct SRuntimeSections {
	std::array<std::array<char, RuntimeSectionChars>, MaxRuntimeSections> slots{};
	std::unordered_map<std::string, int> indices;
	/// Lua code on any thread (parsers of the loading threads too) adds names.
	std::mutex mutex;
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
	globalMinLevel = level;
}

int log_filter_global_getMinLevel()
{
	return globalMinLevel;
}

int log_filter_section_getMinLevel(const char* section)
{
	if (section == nullptr)
		return LOG_LEVEL_NOTICE;
	if (section[0] == '\0')
		return LOG_LEVEL_INFO;

	const unsigned generation = levelsGeneration.load();
	SCachedLevel& cached = CachedLevelSlot(section);
	if (cached.section == section && cached.generation == generation)
		return cached.level;

	const int level = LookUpMinLevel(section);
	const int regPos = RegisteredLowerBound(section);
	if (regPos < numRegisteredSections && registeredSections[regPos] == section)
		cached = {section, generation, level};
	return level;
}

void log_filter_section_setMinLevel(int level, const char* section)
{
	CheckCompileTimeMinLevel(level);

	if (numSectionLevels >= MaxSections) {
		log_frontend_record(LOG_LEVEL_WARNING, LOG_SECTION_DEFAULT, "[%s] too many section-levels",
		                    "log_filter_section_setMinLevel");
		return;
	}
	// A null name cannot be compared; it is never registered.
	const int regPos = (section == nullptr) ? numRegisteredSections : RegisteredLowerBound(section);
	if (regPos >= numRegisteredSections || std::strcmp(registeredSections[regPos], section) != 0) {
		log_frontend_record(LOG_LEVEL_WARNING, LOG_SECTION_DEFAULT, "[%s] section \"%s\" is not registered",
		                    "log_filter_section_setMinLevel", log_util_prepareSection(section));
		return;
	}

	const char* registered = registeredSections[regPos];
	const int defaultLevel = DefaultMinLevel(registered);
	const int pos = LevelLowerBound(registered);

	if (pos < numSectionLevels && std::strcmp(sectionLevels[pos].name, registered) == 0) {
		if (level == defaultLevel)
			EraseSectionLevel(pos);
		else
			sectionLevels[pos].level = level;
	} else if (level != defaultLevel) {
		InsertSectionLevel(registered, level);
	}
	++levelsGeneration;
}

int log_filter_section_getNumRegisteredSections()
{
	return numRegisteredSections;
}

const char* log_filter_section_getRegisteredIndex(int index)
{
	if (index < 0 || index >= numRegisteredSections)
		return nullptr;
	return registeredSections[index];
}

void log_filter_setRepeatLimit(int limit)
{
	repeatLimit = limit;
}

int log_filter_getRepeatLimit()
{
	return repeatLimit;
}

void log_frontend_register_section(const char* section)
{
	if (section == nullptr || IsDefaultSection(section))
		return;

	const int pos = RegisteredLowerBound(section);
	if (numRegisteredSections >= MaxSections)
		return;
	if (pos < numRegisteredSections && std::strcmp(registeredSections[pos], section) == 0)
		return;

	if (numRegisteredSections == 0)
		registeredSections.fill(LOG_SECTION_DEFAULT);

	int cur = numRegisteredSections++;
	registeredSections[cur] = section;
	for (; cur > 0 && std::strcmp(registeredSections[cur - 1], section) > 0; --cur)
		std::swap(registeredSections[cur - 1], registeredSections[cur]);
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
			                    "log_frontend_register_runtime_section", section, RuntimeSectionChars, MaxRuntimeSections);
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
		saved.push_back(globalMinLevel);
		globalMinLevel = LOG_LEVEL_FATAL;
		return;
	}
	// An unpaired restore has nothing to go back to; keep the current level.
	if (saved.empty())
		return;

	globalMinLevel = saved.back();
	saved.pop_back();
	CheckCompileTimeMinLevel(globalMinLevel);
}
}

const char** log_filter_section_getRegisteredSet()
{
	if (numRegisteredSections == 0)
		registeredSections.fill(LOG_SECTION_DEFAULT);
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
