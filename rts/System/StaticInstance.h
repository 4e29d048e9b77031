// The one form of the process-wide services that are created and freed by
// name (CreateInstance, FreeInstance): the object lives in static storage for
// the whole program, CreateInstance readies it for a game through its Init,
// FreeInstance empties it through its Kill, and nothing is allocated or
// destroyed in between. Called where the game loads and tears down.
#pragma once

/// Base of `T`, which provides Init() and Kill(); Kill must be safe on a fresh or killed object.
template <typename T> class TStaticInstance {
public:
	static T* GetInstance() { return &instance; }
	/// Also empties what an earlier game left, should its teardown have been skipped.
	static void CreateInstance()
	{
		instance.Kill();
		instance.Init();
	}
	static void FreeInstance() { instance.Kill(); }

private:
	static inline T instance{};
};
