// Who hears of every explosion after it happened (water, ground decals): the
// listeners register themselves and are told in registration order. The
// listeners are not owned. Main thread only.
#pragma once

#include <algorithm>
#include <vector>

struct CExplosionParams;

class IExplosionListener {
public:
	virtual ~IExplosionListener() = default;
	virtual void ExplosionOccurred(const CExplosionParams& params) = 0;
};

class CExplosionCreator {
public:
	static void AddExplosionListener(IExplosionListener* listener)
	{
		if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
			listeners.push_back(listener);
	}
	static void RemoveExplosionListener(IExplosionListener* listener) { std::erase(listeners, listener); }
	/// Tells every listener; one that unregisters while told is skipped afterwards.
	static void FireExplosionEvent(const CExplosionParams& params)
	{
		if (listeners.empty())
			return;
		const std::vector<IExplosionListener*> snapshot = listeners;
		for (IExplosionListener* l : snapshot) {
			if (std::find(listeners.begin(), listeners.end(), l) != listeners.end())
				l->ExplosionOccurred(params);
		}
	}

private:
	static inline std::vector<IExplosionListener*> listeners;
};
