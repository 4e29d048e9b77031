// A unit script compiled for the COB engine. This form holds the call
// interface the synced Lua API uses: function ids by name and calls with the
// 17-int argument array; until the engine that runs COB code is bound, a COB
// script has no functions and answers call-ins as the null script does.
// Synced; main thread only.
#pragma once

#include "Sim/Units/Scripts/UnitScript.h"

class CCobFile;

#include <array>
#include <string>

class CCobInstance : public CNullUnitScript {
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

	explicit CCobInstance(CUnit* unit = nullptr) : CNullUnitScript(unit) {}
	using CNullUnitScript::RawCall;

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
	/// The COB file the script runs; null while none is bound.
	const CCobFile* GetFile() const { return cobFile; }
	int Call(const std::string& name, CallArgs& args)
	{
		const int id = GetFunctionId(name);
		return (id < 0) ? NoFunction : RawCall(id, args);
	}

	const CCobFile* cobFile = nullptr;
};
