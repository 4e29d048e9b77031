// What an AI may ask of the machine that hosts it, beyond the simulation: the
// renderer's debug drawing, the map position under this machine's mouse and
// whether a sphere is in its active camera's view. The windowed program's view
// installs these while it starts; a program without a view (the headless one)
// answers with the defaults: no debug drawing, no mouse, nothing in view.
// Main thread only. Unsynced.
#pragma once

#include "System/InstalledHooks.h"
#include "System/float3.h"

#include <optional>

struct SAIHostViewHooks {
	bool (*debugDrawing)() = [] { return false; };
	/// The ground under the pointer ((-1, -1, -1) over none); none without a pointer.
	std::optional<float3> (*mouseMapPos)() = []() -> std::optional<float3> { return std::nullopt; };
	bool (*sphereInView)(const float3& pos, float radius) = [](const float3&, float) { return false; };
};
