// Test helper: clears the named environment variables for the life of the
// object and puts back what they held (or their absence) afterwards. Main
// test thread only.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>

class CScopedEnvironment {
public:
	CScopedEnvironment(std::initializer_list<const char*> names)
	{
		for (const char* name : names) {
			const char* value = std::getenv(name);
			saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
			unsetenv(name);
		}
	}
	~CScopedEnvironment()
	{
		for (const auto& [name, value] : saved) {
			if (value)
				setenv(name.c_str(), value->c_str(), 1);
			else
				unsetenv(name.c_str());
		}
	}
	CScopedEnvironment(const CScopedEnvironment&) = delete;
	CScopedEnvironment& operator=(const CScopedEnvironment&) = delete;

private:
	std::map<std::string, std::optional<std::string>> saved;
};
