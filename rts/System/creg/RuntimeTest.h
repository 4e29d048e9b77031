// Self-test of the class registrations: duplicated members, members that do
// not cover a class's bytes, and declaration forms that do not match the
// class. Run from the command line at start-up, on the main thread, after
// static initialisation; reads the registry only.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace creg {
class Class;

/// Receives each line of the self-test with its log level.
using RuntimeTestReport = std::function<void(int level, const std::string& line)>;

/// Checks every registered class and logs the findings in the default
/// section; true when all four tests found nothing.
bool RuntimeTest();
/// The same checks over `classes`, each line handed to `report`.
bool RuntimeTest(const std::vector<Class*>& classes, const RuntimeTestReport& report);
} // namespace creg
