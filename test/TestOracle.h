// Tests that compare with an outside program (zip, 7zz, python3, lua5.1...)
// name it here first. CI installs every such oracle (scripts/packages.txt),
// so a missing one fails the test: a skip there would pass a test that
// checked nothing. On a developer's machine TARNEL_ALLOW_MISSING_ORACLES=1
// turns the failure into a skip.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

/// The named programs that are not on PATH, blank-separated; empty when all are there.
std::string MissingOracles(std::initializer_list<const char*> programs);
/// Whether TARNEL_ALLOW_MISSING_ORACLES=1 is set.
bool MissingOraclesAllowed();

/// Ends the current test (or fixture set-up) when an oracle program is missing:
/// failed, or skipped where missing oracles are allowed.
#define TARNEL_REQUIRE_ORACLES(...)                                                                                    \
	do {                                                                                                               \
		const std::string tarnelMissingOracles = MissingOracles({__VA_ARGS__});                                        \
		if (!tarnelMissingOracles.empty()) {                                                                           \
			if (MissingOraclesAllowed())                                                                               \
				GTEST_SKIP() << "missing oracle programs: " << tarnelMissingOracles;                                   \
			FAIL() << "missing oracle programs: " << tarnelMissingOracles                                              \
			       << " (install scripts/packages.txt, or set TARNEL_ALLOW_MISSING_ORACLES=1 to skip)";                \
		}                                                                                                              \
	} while (0)
