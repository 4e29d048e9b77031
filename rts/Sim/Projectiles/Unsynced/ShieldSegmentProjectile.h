// The bubble of one shield: which shield it shows, its radius and the colour of
// the current frame, which runs from the definition's bad colour to its good one
// with the shield's power and flares up for a while after a hit. This form keeps
// the colour only; the drawn segments come with the shield visuals. Entries live
// in the shields' shared pool and are moved by it; main thread only.
#pragma once

#include "System/Color.h"
#include "System/creg/Creg.h"

class CPlasmaRepulser;

class ShieldSegmentCollection {
	CR_DECLARE_STRUCT(ShieldSegmentCollection)
public:
	/// Starts showing the shield: its radius, white at alpha 0.
	void Init(CPlasmaRepulser* shield);
	/// The shield's colour of this frame: bad + (good - bad) by the power ratio, times the alpha
	/// of a visible shield, raised while a hit flare lasts.
	void UpdateColor();
	/// Stops showing the shield; a second call changes nothing.
	void Kill();

	const CPlasmaRepulser* shield = nullptr;
	float size = 0.0f;
	SColor color = White();

private:
	static SColor White()
	{
		SColor c;
		c.i = 0xFFFFFFFFu;
		return c;
	}
};
