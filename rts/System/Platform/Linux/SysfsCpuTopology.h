// The topology source of a Linux system: online cores, hyper-thread siblings,
// the hybrid efficiency-core list and cache sizes read from sysfs, and the
// usable core count from the process's affinity. Each query reads the files
// anew; any thread may call it. Unsynced.
#pragma once

#include "System/Platform/CpuTopology.h"

#include <string>

namespace cpu_topology {

class CSysfsCpuTopology : public ICpuTopologySource {
public:
	/// `sysRoot` is the sysfs mount point; tests pass a directory tree of their own.
	explicit CSysfsCpuTopology(std::string sysRoot = "/sys");

	std::optional<std::vector<SLogicalCpu>> GetLogicalCpus() const override;
	uint32_t GetUsableCpuCount() const override;
	std::vector<SCacheLevel> GetCaches(uint32_t cpu) const override;

private:
	std::string CpuDir(uint32_t cpu) const;

	std::string sysRoot;
};

/// Parses a sysfs core list such as "0-3,8,10-11"; nullopt for malformed text.
std::optional<std::vector<uint32_t>> ParseCpuList(const std::string& text);
/// Parses a sysfs cache size such as "48K" or "32M" into bytes; nullopt for malformed text.
std::optional<uint64_t> ParseCacheSize(const std::string& text);

} // namespace cpu_topology
