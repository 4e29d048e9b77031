// The named filters of the select language ("Builder", "Idle", "WeaponRange",
// ...), each one shared object whose parameters keep the value the last
// command gave them. Looked up by exact name. Built on first use. Main thread
// only. Unsynced.
#pragma once

#include <string>

class CUnit;

namespace SelectionFilters {
class Filter {
public:
	explicit Filter(int numArgs) : numArgs(numArgs) {}
	virtual ~Filter() = default;
	/// Before the parameters are read, at every use.
	virtual void Prepare() {}
	virtual void SetParam(int index, const std::string& value) { (void)index, (void)value; }
	virtual bool ShouldIncludeUnit(const CUnit* unit) const = 0;

	/// How many parameters follow the name.
	const int numArgs;
};

/// The filter of that exact name, or null.
Filter* Find(const std::string& name);
} // namespace SelectionFilters
