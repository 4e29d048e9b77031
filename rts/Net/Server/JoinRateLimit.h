// The game server's budget of connection attempts per remote address: a few at
// once, then one more every few seconds, so that one machine cannot fill the
// slots, the message history or the memory of the server with joins. It
// remembers a bounded number of addresses. Owned by the game server and used on
// its thread under its mutex. Unsynced.
#pragma once

#include "System/Misc/TarnelTime.h"

#include <cstddef>
#include <map>
#include <string>

class CJoinRateLimit {
public:
	/// Attempts an address may make at once.
	static constexpr int Burst = 3;
	/// The time in which an address earns one attempt back.
	static constexpr tarnel_time RefillTime = tarnel_time::FromSecs(5);
	/// Addresses remembered; while that many hold a spent budget, a new address is refused.
	static constexpr size_t MaxAddresses = 4096;

	/// Counts one attempt of the address at `now`; false when its budget is spent.
	bool Take(const std::string& address, tarnel_time now);

private:
	struct SBudget {
		/// The time the next earned attempt counts from.
		tarnel_time since;
		int left = Burst;
	};

	static void Refill(SBudget& budget, tarnel_time now);
	/// Forgets the addresses whose budget is whole again.
	void ForgetRefilled(tarnel_time now);

	std::map<std::string, SBudget> budgets;
};
