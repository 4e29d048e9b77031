// A unit script compiled for the COB engine. This form holds the call
// interface the synced Lua API uses: function ids by name and calls with the
// 17-int argument array; the engine that runs COB code arrives with the COB
// scripts, and until then a COB script has no functions. Synced; main thread
// only.
#pragma once

#include "Sim/Units/Scripts/UnitScript.h"

#include <array>
#include <string>

class CCobInstance : public CUnitScript {
public:
	/// Most arguments one call takes.
	static constexpr int MaxArgs = 16;
	/// Entry 0 is the number of arguments, entries 1 to 16 the arguments. After a call that
	/// ended within its tick the array holds the function's final parameters from entry 0.
	using CallArgs = std::array<int, MaxArgs + 1>;

	/// Call statuses: no such function, ended within the tick, still running.
	static constexpr int NoFunction = -1;
	static constexpr int Finished = 0;
	static constexpr int Running = 1;

	explicit CCobInstance(CUnit* unit = nullptr) : CUnitScript(unit) {}

	/// The function's id, or a negative value when the script has none of that name.
	virtual int GetFunctionId(const std::string& name) const
	{
		(void)name;
		return -1;
	}
	/// Starts the function as a thread and runs it for one tick.
	virtual int RawCall(int functionId, CallArgs& args)
	{
		(void)functionId, (void)args;
		return NoFunction;
	}
	int Call(const std::string& name, CallArgs& args)
	{
		const int id = GetFunctionId(name);
		return (id < 0) ? NoFunction : RawCall(id, args);
	}
};
