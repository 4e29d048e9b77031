// The projectile classes explosion generators can spawn, as the command-line
// listing prints them (a JSON object by class name). No such class exists
// yet, so the listing is empty. Main thread only. Unsynced.
#pragma once

#include <cstdio>

class CCustomExplosionGenerator {
public:
	/// True when the listing was written.
	static bool OutputProjectileClassInfo() { return std::puts("{}") >= 0; }
};
