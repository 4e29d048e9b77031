#include "Sim/World/TraceRayLanes.h"

#include "Sim/Features/Feature.h"
#include "Sim/World/CollisionVolume.h"
#include "Sim/World/QuadField.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace {
/// A small deterministic source of floats in [lo, hi).
struct SDraw {
	std::uint32_t seed = 2024u;
	float operator()(float lo, float hi)
	{
		seed = seed * 1664525u + 1013904223u;
		return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
	}
};

/// Objects around a 200-unit box: most plain, some with offset volumes or mid offsets, some
/// on their piece tree, and a few whose fields are not finite or far too large.
std::vector<std::unique_ptr<CFeature>> MakeObjects(SDraw& draw)
{
	std::vector<std::unique_ptr<CFeature>> objects;
	for (int i = 0; i < 40; ++i) {
		auto f = std::make_unique<CFeature>();
		f->pos = float3(draw(0.0f, 200.0f), draw(-20.0f, 40.0f), draw(0.0f, 200.0f));
		f->relMidPos = float3(draw(-8.0f, 8.0f), draw(0.0f, 20.0f), draw(-8.0f, 8.0f));
		const float3 scales(draw(2.0f, 40.0f), draw(2.0f, 40.0f), draw(2.0f, 40.0f));
		const float3 offsets =
		    (i % 3 == 0) ? float3(draw(-15.0f, 15.0f), draw(-5.0f, 15.0f), draw(-15.0f, 15.0f)) : float3();
		f->collisionVolume = CollisionVolume((i % 2 == 0) ? 'e' : 'b', 'z', scales, offsets);
		f->collisionVolume.SetDefaultToPieceTree(i % 9 == 4);
		objects.push_back(std::move(f));
	}
	const float inf = std::numeric_limits<float>::infinity();
	objects[5]->pos.x = std::numeric_limits<float>::quiet_NaN();
	objects[11]->pos.z = inf;
	objects[17]->relMidPos = float3(3.0e38f, -3.0e38f, 0.0f);
	objects[23]->pos = float3(-1.0e30f, 0.0f, 1.0e30f);
	objects[29]->collisionVolume.SetOffsets(float3(-0.0f, inf, 0.0f));
	return objects;
}

struct SLook {
	std::size_t kept = 0;
	std::vector<float> x, y, z, reach, along, distSq;
	std::vector<std::uint32_t> keptIndices;
};

/// The look of one width at `count` objects from `first` on, padded as the trace pads them.
template <typename Keep>
SLook Look(Keep keep, const std::vector<std::unique_ptr<CFeature>>& pool, std::size_t first, std::size_t count,
           const TraceRayLanes::SRay& ray)
{
	// The places by base point: the objects' fields, the ones that are not finite too, reach
	// them all (a feature's own places start from its matrix, which these leave alone).
	std::vector<CQuadField::RayPlace> places;
	for (std::size_t k = 0; k < count; ++k)
		places.push_back(
		    CQuadField::RayPlaceOf(static_cast<const CSolidObject*>(pool[(first + k) % pool.size()].get())));
	while (!places.empty() && places.size() % 8 != 0)
		places.push_back(places.back());
	const std::size_t size = places.size();
	SLook look;
	look.x.assign(size, -1.0f);
	look.y.assign(size, -1.0f);
	look.z.assign(size, -1.0f);
	look.reach.assign(size, -1.0f);
	look.along.assign(size, -1.0f);
	look.distSq.assign(size, -1.0f);
	look.keptIndices.assign(size, 0xffffffffu);
	const TraceRayLanes::SColumns out{look.x.data(),     look.y.data(),      look.z.data(),          look.reach.data(),
	                                  look.along.data(), look.distSq.data(), look.keptIndices.data()};
	look.kept = keep(places.empty() ? nullptr : &places.data()->x, count, ray, out);
	look.keptIndices.resize(look.kept);
	for (std::vector<float>* column : {&look.x, &look.y, &look.z, &look.reach, &look.along, &look.distSq})
		column->resize(count);
	return look;
}

std::vector<std::uint32_t> Bits(const std::vector<float>& v)
{
	std::vector<std::uint32_t> bits;
	for (const float f : v)
		bits.push_back(std::bit_cast<std::uint32_t>(f));
	return bits;
}

/// Random rays through the box; half of them pass an object just inside or just outside its
/// reach, where the slack of the look's bound decides (`all` is a look at every object).
std::vector<TraceRayLanes::SRay> MakeRays(SDraw& draw, const SLook& all)
{
	std::vector<TraceRayLanes::SRay> rays;
	for (std::size_t i = 0; i < 160; ++i) {
		float3 start(draw(-20.0f, 220.0f), draw(-10.0f, 40.0f), draw(-20.0f, 220.0f));
		float3 dir(draw(-1.0f, 1.0f), draw(-0.3f, 0.3f), draw(-1.0f, 1.0f));
		if (i % 4 != 0)
			dir = dir.SafeNormalized();
		float length = draw(0.0f, 300.0f);
		const std::size_t k = i % all.reach.size();
		// The columns hold the base point less the look's start, the origin here.
		const float3 pos(all.x[k], all.y[k], all.z[k]);
		if (i % 2 == 1 && std::isfinite(all.reach[k]) && std::fabs(pos.x) < 1000.0f && std::fabs(pos.z) < 1000.0f) {
			dir = float3(dir.x, 0.0f, dir.z).SafeNormalized();
			const float3 side(-dir.z, 0.0f, dir.x);
			const float along = draw(10.0f, 100.0f);
			start = pos - dir * along + side * (all.reach[k] * (1.0f + draw(-1.0e-4f, 6.0e-4f)));
			length = along + draw(-5.0f, 100.0f);
		}
		if (i % 10 == 3)
			length = -length;
		if (i % 10 == 7)
			length = (i % 20 == 7) ? 0.0f : 1.0e30f;
		rays.push_back({start, dir, dir.SqLength(), length});
	}
	return rays;
}

// The eight-lane look runs in the place of the four-lane one where the processor has it: for
// any number of objects, rays of any length (negative and endless ones too), directions not of
// unit length, rays at the edge of an object's reach and objects whose fields are not finite,
// it keeps the very objects the four-lane one keeps and writes the very bits into the columns.
TEST(TraceRayLanes, EightLanesKeepAndWriteWhatFourLanesDo)
{
	if (!TraceRayLanes::HasEightLanes())
		GTEST_SKIP() << "this processor runs the four-lane look only";
	SDraw draw;
	const auto pool = MakeObjects(draw);
	const SLook all = Look(TraceRayLanes::KeepFour, pool, 0, pool.size(), {float3(), float3(1, 0, 0), 1.0f, 1.0f});
	const std::vector<TraceRayLanes::SRay> rays = MakeRays(draw, all);

	std::size_t kept = 0;
	std::size_t dropped = 0;
	for (std::size_t r = 0; r < rays.size(); ++r) {
		for (std::size_t count = 0; count <= pool.size(); ++count) {
			SCOPED_TRACE(testing::Message() << "ray " << r << ", " << count << " objects");
			// Starting at the ray's own object puts it in every look of the ray.
			const std::size_t first = r % pool.size();
			const SLook four = Look(TraceRayLanes::KeepFour, pool, first, count, rays[r]);
			const SLook eight = Look(TraceRayLanes::KeepEight, pool, first, count, rays[r]);
			ASSERT_EQ(eight.keptIndices, four.keptIndices);
			ASSERT_EQ(Bits(eight.x), Bits(four.x));
			ASSERT_EQ(Bits(eight.y), Bits(four.y));
			ASSERT_EQ(Bits(eight.z), Bits(four.z));
			ASSERT_EQ(Bits(eight.reach), Bits(four.reach));
			ASSERT_EQ(Bits(eight.along), Bits(four.along));
			ASSERT_EQ(Bits(eight.distSq), Bits(four.distSq));
			for (const std::uint32_t k : four.keptIndices)
				ASSERT_LT(k, count) << "a padding lane was kept";
			kept += four.kept;
			dropped += count - four.kept;
		}
	}
	// Both choices must be made often for the comparison to show anything.
	EXPECT_GT(kept, 10000u);
	EXPECT_GT(dropped, 10000u);
}
} // namespace
