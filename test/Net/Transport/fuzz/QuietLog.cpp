// The network readers log every message and datagram they reject. With no log
// file open, the log keeps those records in memory, which the fuzzer would take
// for a leak per input; only fatal records pass.
#include "System/Log/DefaultFilter.h"
#include "System/Log/Level.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	log_filter_global_setMinLevel(LOG_LEVEL_FATAL);
	return 0;
}
