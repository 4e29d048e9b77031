// The lp functions: one Lua parser held by the library, exposed through a flat
// C interface (open a file or text, pass parameter tables, run it, walk the
// table it returned). They need no Init and store no error text. The library's
// clean-up closes the parser through lpClose.
#pragma once

#include "marovine.h"
