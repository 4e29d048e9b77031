/*
 * Keeps the budgets without a timer: Take credits the time that has passed when an address
 * returns, and sweeps the map only when it is full.
 */
#include "Net/Server/JoinRateLimit.h"

#include <algorithm>

bool CJoinRateLimit::Take(const std::string& address, tarnel_time now)
{
	auto it = budgets.find(address);
	if (it == budgets.end()) {
		if (budgets.size() >= MaxAddresses)
			ForgetRefilled(now);
		if (budgets.size() >= MaxAddresses)
			return false;
		it = budgets.emplace(address, SBudget{now, Burst}).first;
	}
	SBudget& budget = it->second;
	Refill(budget, now);
	if (budget.left == 0)
		return false;
	// A whole budget earns nothing, so its clock starts with the first attempt taken from it.
	if (budget.left == Burst)
		budget.since = now;
	--budget.left;
	return true;
}

void CJoinRateLimit::Refill(SBudget& budget, tarnel_time now)
{
	const int64_t refillNs = RefillTime.ToNanoSecsi();
	const int64_t earned = std::max<int64_t>(0, (now - budget.since).ToNanoSecsi()) / refillNs;
	if (earned == 0 || budget.left == Burst)
		return;
	budget.left = static_cast<int>(std::min<int64_t>(Burst, budget.left + earned));
	// Moves on by whole refills only: 12 s earn 2 attempts and 2 s stay counted.
	budget.since += tarnel_time::FromNanoSecs(earned * refillNs);
}

void CJoinRateLimit::ForgetRefilled(tarnel_time now)
{
	for (auto it = budgets.begin(); it != budgets.end();) {
		Refill(it->second, now);
		it = (it->second.left == Burst) ? budgets.erase(it) : std::next(it);
	}
}
