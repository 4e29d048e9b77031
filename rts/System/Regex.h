// <regex> for the file-system code and its tests. g++ 12 reports a false
// "maybe uninitialized" inside libstdc++'s regex automaton when it is inlined
// under the sanitizers; the warning is silenced for that header alone.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#else
#include <regex>
#endif
