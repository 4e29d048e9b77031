// The owner of a Lua state as far as the interpreter's allocator is
// concerned: only its name is read, for out-of-memory reports. Created and
// owned by the Lua hosting code; the name is immutable, so any thread may read it.
#pragma once

#include <string>
#include <utility>

class CLuaHandle {
public:
	explicit CLuaHandle(std::string name) : name(std::move(name)) {}

	/// The event-client name shown in allocator reports.
	const std::string& GetName() const { return name; }

private:
	std::string name;
};
