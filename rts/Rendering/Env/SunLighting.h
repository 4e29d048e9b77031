// The sun's colours, shadow densities and specular exponent for every drawing
// path: one global instance, `sunLightingInst`, loaded from the map info and set
// by Lua through temporary copies. Presentation state, never saved. One thread
// at a time (the game-load thread while loading, the main thread after);
// unsynced.
#pragma once

#include "System/float4.h"

#include <array>

class CSunLighting {
public:
	CSunLighting();
	/// Points the copy's `colors` at its own members, then copies the values.
	CSunLighting(const CSunLighting& sl);
	CSunLighting& operator=(const CSunLighting& sl);

	/// Loads the lighting of the map info and sets `updated`; fires no event.
	void Init();
	/// Takes the values of sl unless they are equal already; the global instance
	/// then tells the event bus that the sun changed. Leaves `updated` alone.
	void Copy(const CSunLighting& sl);
	/// Sets the member of that name: colours take all four components, scalars x.
	/// False, with nothing changed, for a name it does not accept.
	[[nodiscard]] bool SetValue(const char* name, const float4& value);

	bool operator==(const CSunLighting& sl) const;
	bool operator!=(const CSunLighting& sl) const { return !(*this == sl); }

	bool IsGlobalInstance() const;

	/// Back to the state of program start (zero values, `updated` set), firing nothing.
	void Reset();
	/// Delivers a sun change that the global instance took while the game loaded,
	/// off the main thread; called on the main thread before drawing.
	static void FlushSunChanged();

	/// The six colours in the order of the members below, always this object's own.
	std::array<float4*, 6> colors;

	float4 groundAmbientColor;
	float4 groundDiffuseColor;
	float4 groundSpecularColor;

	float4 modelAmbientColor;
	float4 modelDiffuseColor;
	float4 modelSpecularColor;

	float specularExponent = 0.0f;
	float groundShadowDensity = 0.0f;
	float modelShadowDensity = 0.0f;

	/// Set on every (re)load or change through Lua; the world drawer takes it each frame.
	bool updated = true;
};

extern CSunLighting* const sunLightingInst;
