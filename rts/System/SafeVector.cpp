#include "System/SafeVector.h"

#include "System/Log/ILog.h"
#include "System/Platform/CrashHandler.h"

namespace safe_vector_detail {
void ReportOutOfBounds(bool constForm, std::size_t index, std::size_t size)
{
	const auto i = static_cast<unsigned long long>(index);
	const auto n = static_cast<unsigned long long>(size);
	if (constForm)
		LOG_L(L_ERROR, "[%s const] index %llu out of bounds! (size %llu)", "safe_element", i, n);
	else
		LOG_L(L_ERROR, "[%s] index %llu out of bounds! (size %llu)", "safe_element", i, n);
	// the index came from somewhere the message cannot name: the trace shows the caller
	CrashHandler::OutputStacktrace();
}
} // namespace safe_vector_detail
