/*
 * Serves engine time through one shared, stateless clock, built on the first SystemClock call.
 */
#include "Net/Transport/Clock.h"

namespace netcode {
namespace {
	class CSystemClock : public IClock {
	public:
		tarnel_time Now() const override { return tarnel_time::GetTime(); }
	};
} // namespace

const IClock& SystemClock()
{
	static const CSystemClock clock;
	return clock;
}
} // namespace netcode
