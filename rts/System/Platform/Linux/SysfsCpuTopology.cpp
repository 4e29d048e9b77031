/*
 * Answers the topology queries by reading one-line text files below sysRoot and parsing them
 * strictly. ReadLine fetches a line, the Parse functions turn it into numbers, and the query
 * methods build SLogicalCpu and SCacheLevel records from those. An unreadable or malformed file
 * travels upward as nullopt: the online list is required, while missing sibling, efficiency-core
 * or sharing lists fall back to defaults. The object holds only the root path, so nothing is
 * cached between calls.
 */
#include "System/Platform/Linux/SysfsCpuTopology.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>

namespace cpu_topology {
namespace {
	// Larger numbers are no core index of any machine; refusing them keeps a
	// corrupt list from expanding into billions of entries.
	constexpr uint32_t MaxCpuIndex = 65535;

	// An unreadable or wholly empty file gives nullopt, but a file holding just a newline gives an
	// empty string, which ParseCpuList accepts as a list without cores.
	std::optional<std::string> ReadLine(const std::string& path)
	{
		std::ifstream in(path);
		std::string line;
		if (!in || !std::getline(in, line))
			return std::nullopt;
		while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
			line.pop_back();
		return line;
	}

	std::optional<uint32_t> ParseIndex(std::string_view text)
	{
		uint32_t value = 0;
		const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
		// The whole text has to be one number: "3x", "" and "65536" are all refused. from_chars
		// alone would accept "3x" and stop at the x.
		if (ec != std::errc() || end != text.data() + text.size() || value > MaxCpuIndex)
			return std::nullopt;
		return value;
	}

	std::optional<std::vector<uint32_t>> ReadCpuList(const std::string& path)
	{
		const std::optional<std::string> line = ReadLine(path);
		if (!line)
			return std::nullopt;
		return ParseCpuList(*line);
	}

	std::optional<SCacheLevel> ReadCache(const std::string& dir)
	{
		const std::optional<std::string> type = ReadLine(dir + "/type");
		if (!type || (*type != "Data" && *type != "Unified"))
			return std::nullopt;

		const std::optional<std::string> level = ReadLine(dir + "/level");
		const std::optional<std::string> size = ReadLine(dir + "/size");
		const std::optional<uint32_t> levelValue = level ? ParseIndex(*level) : std::nullopt;
		const std::optional<uint64_t> sizeValue = size ? ParseCacheSize(*size) : std::nullopt;
		if (!levelValue || !sizeValue)
			return std::nullopt;

		SCacheLevel cache;
		cache.level = *levelValue;
		cache.sizeBytes = *sizeValue;
		cache.sharedCpus = ReadCpuList(dir + "/shared_cpu_list").value_or(std::vector<uint32_t>());
		return cache;
	}
} // namespace

std::optional<std::vector<uint32_t>> ParseCpuList(const std::string& text)
{
	std::vector<uint32_t> cpus;
	std::string_view rest(text);
	while (!rest.empty()) {
		// For "0-3,8" the first pass takes "0-3" and leaves "8"; the second finds no comma, takes
		// "8" whole and empties rest, which ends the loop.
		const size_t comma = rest.find(',');
		const std::string_view item = rest.substr(0, comma);
		rest = (comma == std::string_view::npos) ? std::string_view() : rest.substr(comma + 1);

		const size_t dash = item.find('-');
		const std::optional<uint32_t> first = ParseIndex(item.substr(0, dash));
		const std::optional<uint32_t> last =
		    (dash == std::string_view::npos) ? first : ParseIndex(item.substr(dash + 1));
		if (!first || !last || *last < *first)
			return std::nullopt;
		// ParseIndex caps last at MaxCpuIndex, so ++cpu cannot wrap round and the loop ends.
		for (uint32_t cpu = *first; cpu <= *last; ++cpu)
			cpus.push_back(cpu);
	}
	return cpus;
}

std::optional<uint64_t> ParseCacheSize(const std::string& text)
{
	uint64_t value = 0;
	const char* end = text.data() + text.size();
	const auto [unit, ec] = std::from_chars(text.data(), end, value);
	if (ec != std::errc())
		return std::nullopt;

	const std::string_view suffix(unit, static_cast<size_t>(end - unit));
	// Checked before any shift: UINT64_MAX >> 30 is the largest count that still fits after the G
	// shift. The same limit holds for every unit, plain bytes included. "48K" passes and gives 48
	// << 10 = 49152.
	if (value > (UINT64_MAX >> 30))
		return std::nullopt;
	if (suffix.empty())
		return value;
	if (suffix == "K")
		return value << 10;
	if (suffix == "M")
		return value << 20;
	if (suffix == "G")
		return value << 30;
	return std::nullopt;
}

CSysfsCpuTopology::CSysfsCpuTopology(std::string sysRoot) : sysRoot(std::move(sysRoot)) {}

std::string CSysfsCpuTopology::CpuDir(uint32_t cpu) const
{
	return sysRoot + "/devices/system/cpu/cpu" + std::to_string(cpu);
}

std::optional<std::vector<SLogicalCpu>> CSysfsCpuTopology::GetLogicalCpus() const
{
	const std::optional<std::vector<uint32_t>> online = ReadCpuList(sysRoot + "/devices/system/cpu/online");
	if (!online || online->empty())
		return std::nullopt;

	// Only hybrid processors list their efficiency cores; elsewhere every core counts as a performance core.
	const std::vector<uint32_t> atoms =
	    ReadCpuList(sysRoot + "/devices/cpu_atom/cpus").value_or(std::vector<uint32_t>());

	std::vector<SLogicalCpu> cpus;
	cpus.reserve(online->size());
	for (const uint32_t index : *online) {
		SLogicalCpu cpu;
		cpu.index = index;
		cpu.efficiency = std::find(atoms.begin(), atoms.end(), index) != atoms.end();

		const std::optional<std::vector<uint32_t>> siblings =
		    ReadCpuList(CpuDir(index) + "/topology/thread_siblings_list");
		// With siblings "0,8", cores 0 and 8 both get firstSibling 0, which ties them together;
		// without a list a core stands alone under its own index.
		cpu.firstSibling = (siblings && !siblings->empty()) ? std::min(index, siblings->front()) : index;
		cpus.push_back(cpu);
	}
	return cpus;
}

uint32_t CSysfsCpuTopology::GetUsableCpuCount() const
{
	cpu_set_t set;
	CPU_ZERO(&set);
	// The 0 stands for the calling thread, so a restricted affinity lowers the count. If the call
	// fails, the online count stands in; a result of 0 means neither source answered.
	if (sched_getaffinity(0, sizeof(set), &set) == 0)
		return static_cast<uint32_t>(CPU_COUNT(&set));

	const long online = sysconf(_SC_NPROCESSORS_ONLN);
	return (online > 0) ? static_cast<uint32_t>(online) : 0;
}

std::vector<SCacheLevel> CSysfsCpuTopology::GetCaches(uint32_t cpu) const
{
	std::vector<SCacheLevel> caches;
	for (int index = 0;; ++index) {
		const std::string dir = CpuDir(cpu) + "/cache/index" + std::to_string(index);
		// The missing level file, not a failed ReadCache, ends the walk: an instruction cache at
		// index1 must not hide a unified cache at index2.
		if (!ReadLine(dir + "/level"))
			break;
		if (std::optional<SCacheLevel> cache = ReadCache(dir))
			caches.push_back(std::move(*cache));
	}
	return caches;
}

ProcessorMasks GetProcessorMasks()
{
	return GetProcessorMasks(CSysfsCpuTopology());
}

std::vector<ProcessorGroupCaches> GetProcessorCache()
{
	return GetProcessorCache(CSysfsCpuTopology());
}

} // namespace cpu_topology
