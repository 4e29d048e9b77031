// Instruction listing of a compiled function and its nested functions, in
// the layout of the stock compiler's listing, for comparing code generation.
// Test tool; single-threaded.
#pragma once

#include <string>

struct Proto;

std::string ListFunction(const Proto* f);
