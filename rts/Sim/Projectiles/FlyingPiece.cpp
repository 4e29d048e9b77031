#include "Sim/Projectiles/FlyingPiece.h"

#include "Map/Ground.h"
#include "Map/MapInfo.h"
#include "Rendering/Models/3DModel.h"
#include "System/GlobalRNG.h"

FlyingPiece::FlyingPiece(const S3DModelPiece* p, const CMatrix44f& m, const float3& pos, const float3& speed,
                         const float2& pieceParams, const int2& renderParams)
    : piece(p), matrix(m), texture(renderParams.x), team(renderParams.y)
{
	const int variation = static_cast<int>(guRNG.NextInt(S3DModelPiece::ShatterVariations));
	for (const ShatterGroup& group : piece->shatterGroups[variation]) {
		if (guRNG.NextFloat() > pieceParams.y)
			continue;
		const float3 d = m.GetX() * group.dir.x + m.GetY() * group.dir.y + m.GetZ() * group.dir.z;
		fragments.push_back({pos, speed + d * (pieceParams.x * 0.05f)});
	}
}

bool FlyingPiece::Update()
{
	const float gravity = (mapInfo != nullptr) ? mapInfo->map.gravity : 0.0f;
	std::size_t flying = 0;
	for (Fragment& f : fragments) {
		f.speed.y += gravity;
		f.pos += f.speed;
		flying += (f.pos.y >= CGround::GetApproximateHeight(f.pos.x, f.pos.z, false)) ? 1 : 0;
	}
	return ++age < MaxAge && flying > 0;
}
