// Debris of a shattered model piece: a few fragments (the piece's shatter
// groups that the piece chance keeps) flying apart from where the piece broke,
// falling under the map's gravity until they are below the ground or their
// time is up. This form keeps what the projectile handler counts and sorts; the
// effects subsystem adds the drawing. Main thread only; kept by value in the
// handler's lists. Unsynced.
#pragma once

#include "System/Matrix44f.h"
#include "System/float3.h"
#include "System/type2.h"

#include <cstdint>
#include <vector>

struct S3DModelPiece;

class FlyingPiece {
public:
	/// Frames a fragment flies at most.
	static constexpr int MaxAge = 300;

	struct Fragment {
		float3 pos;
		float3 speed;
	};

	/// pieceParams: (radius, chance that a shatter group becomes a fragment);
	/// renderParams: (texture type, team).
	FlyingPiece(const S3DModelPiece* piece, const CMatrix44f& matrix, const float3& pos, const float3& speed,
	            const float2& pieceParams, const int2& renderParams);

	/// One frame of flight; false once every fragment is down or the time is up.
	bool Update();
	/// Drawn grouped by texture, then team.
	bool operator<(const FlyingPiece& other) const
	{
		if (texture != other.texture)
			return texture < other.texture;
		return team < other.team;
	}
	std::size_t GetSplitterCount() const { return fragments.size(); }

	const S3DModelPiece* piece = nullptr;
	CMatrix44f matrix;
	int texture = 0;
	int team = 0;
	int age = 0;
	std::vector<Fragment> fragments;
};
