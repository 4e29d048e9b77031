// Who hears of every explosion after it happened (water, ground decals): the
// listeners register themselves and are told in list order. The listeners are
// not owned; one that is destroyed leaves the list. Main thread only.
#pragma once

#include <algorithm>
#include <vector>

struct CExplosionParams;

class IExplosionListener {
public:
	virtual ~IExplosionListener();
	virtual void ExplosionOccurred(const CExplosionParams& params) = 0;
};

class CExplosionCreator {
public:
	/// Appends the listener unless it is in the list already.
	static void AddExplosionListener(IExplosionListener* listener)
	{
		if (std::find(explosionListeners.begin(), explosionListeners.end(), listener) == explosionListeners.end())
			explosionListeners.push_back(listener);
	}
	/// The last listener takes the removed one's place; an unknown one changes nothing.
	static void RemoveExplosionListener(IExplosionListener* listener)
	{
		const auto it = std::find(explosionListeners.begin(), explosionListeners.end(), listener);
		if (it == explosionListeners.end())
			return;
		*it = explosionListeners.back();
		explosionListeners.pop_back();
	}
	/// Tells every listener; one that leaves the list while told is skipped afterwards.
	static void FireExplosionEvent(const CExplosionParams& params)
	{
		if (explosionListeners.empty())
			return;
		const std::vector<IExplosionListener*> snapshot = explosionListeners;
		for (IExplosionListener* l : snapshot) {
			if (std::find(explosionListeners.begin(), explosionListeners.end(), l) != explosionListeners.end())
				l->ExplosionOccurred(params);
		}
	}

	static inline std::vector<IExplosionListener*> explosionListeners;
};

inline IExplosionListener::~IExplosionListener()
{
	CExplosionCreator::RemoveExplosionListener(this);
}
