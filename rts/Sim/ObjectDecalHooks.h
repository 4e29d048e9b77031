// What the rules' AddObjectDecal and RemoveObjectDecal reach: the ground-decal drawer,
// which belongs to drawing, above the simulation, and installs these while it exists.
// Until then (and in the headless program) a decal asked for is nothing. Nothing here
// changes synced state. Main thread only.
#pragma once

#include "System/InstalledHooks.h"

class CSolidObject;

struct SObjectDecalHooks {
	/// The object's ground decal is laid (or moved to where the object stands).
	void (*add)(const CSolidObject* object) = [](const CSolidObject*) {};
	/// The object's ground decal is taken away at once.
	void (*remove)(const CSolidObject* object) = [](const CSolidObject*) {};
};
