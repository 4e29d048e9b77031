// Samples along random segments against the reported entry and exit points of
// every volume shape: the points inside the volume (by the discrete test) must
// lie between the reported entry and exit.
#include "Sim/World/CollisionHandler.h"
#include "Sim/World/CollisionVolume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace {
constexpr int NumSegments = 10000;
constexpr int NumSamples = 10000;

struct ShapeCase {
	int type;
	int axis;
	const char* name;
};

class CollisionSampleTest : public ::testing::TestWithParam<ShapeCase> {};

// Fraction of the segment p0 -> p1 at which point p lies.
float Fraction(const float3& p0, const float3& p1, const float3& p)
{
	const float3 d = p1 - p0;
	return (p - p0).dot(d) / d.dot(d);
}

TEST_P(CollisionSampleTest, SamplesBracketEntryAndExit)
{
	const ShapeCase shape = GetParam();
	std::mt19937 rng(shape.type * 7 + shape.axis);
	std::uniform_real_distribution<float> scale(2.0f, 60.0f);
	std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
	std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
	// Half a sample step plus float slack, as a fraction of the segment.
	constexpr float Tolerance = 1.0f / NumSamples + 2e-4f;

	for (int s = 0; s < NumSegments; ++s) {
		CollisionVolume v;
		v.InitShape({scale(rng), scale(rng), scale(rng)}, float3(), shape.type, CollisionVolume::COLVOL_HITTEST_CONT,
		            shape.axis);
		const float3 angles{angle(rng), angle(rng), angle(rng)};
		CMatrix44f m(angles.x, angles.y, angles.z);
		m.SetPos({unit(rng) * 500.0f, unit(rng) * 100.0f, unit(rng) * 500.0f});
		const float reach = v.GetBoundingRadius() * 1.6f;
		// braced lists draw in order
		const float3 p0 = m * float3{unit(rng) * reach, unit(rng) * reach, unit(rng) * reach};
		const float3 p1 = m * float3{unit(rng) * reach, unit(rng) * reach, unit(rng) * reach};

		CollisionQuery q;
		const bool hit = CCollisionHandler::Intersect(&v, m, p0, p1, &q);
		int first = -1, last = -1;
		for (int i = 0; i < NumSamples; ++i) {
			const float u = (i + 0.5f) / NumSamples;
			if (CCollisionHandler::Collision(&v, m, p0 + (p1 - p0) * u)) {
				first = (first < 0) ? i : first;
				last = i;
			}
		}
		SCOPED_TRACE(::testing::Message() << shape.name << " segment " << s);
		if (first < 0) {
			// Nothing sampled inside: a hit is only possible over less than two sample steps.
			if (hit && q.entryCode == 1 && q.exitCode == 1) {
				ASSERT_LT(Fraction(p0, p1, q.exitPos) - Fraction(p0, p1, q.entryPos), 2.0f / NumSamples + Tolerance);
			}
			continue;
		}
		ASSERT_TRUE(hit) << "points inside, no hit reported";
		const float uFirst = (first + 0.5f) / NumSamples, uLast = (last + 0.5f) / NumSamples;
		if (q.entryCode == 1) {
			const float e = Fraction(p0, p1, q.entryPos);
			ASSERT_LE(e, uFirst + Tolerance);
			ASSERT_GE(e, uFirst - 1.0f / NumSamples - Tolerance);
		} else {
			ASSERT_EQ(q.entryCode, 2) << "inside points need an entry or an inside start";
			ASSERT_EQ(first, 0);
		}
		if (q.exitCode == 1) {
			const float x = Fraction(p0, p1, q.exitPos);
			ASSERT_GE(x, uLast - Tolerance);
			ASSERT_LE(x, uLast + 1.0f / NumSamples + Tolerance);
		} else if (q.exitCode == 0) {
			ASSERT_EQ(last, NumSamples - 1) << "no exit reported, but the segment leaves the volume";
		}
	}
}

INSTANTIATE_TEST_SUITE_P(Shapes, CollisionSampleTest,
                         ::testing::Values(ShapeCase{CollisionVolume::COLVOL_TYPE_BOX, 2, "box"},
                                           ShapeCase{CollisionVolume::COLVOL_TYPE_ELLIPSOID, 2, "ellipsoid"},
                                           ShapeCase{CollisionVolume::COLVOL_TYPE_SPHERE, 2, "sphere"},
                                           ShapeCase{CollisionVolume::COLVOL_TYPE_CYLINDER, 0, "cylinder x"},
                                           ShapeCase{CollisionVolume::COLVOL_TYPE_CYLINDER, 1, "cylinder y"},
                                           ShapeCase{CollisionVolume::COLVOL_TYPE_CYLINDER, 2, "cylinder z"}),
                         [](const auto& info) {
	                         std::string n = info.param.name;
	                         std::replace(n.begin(), n.end(), ' ', '_');
	                         return n;
                         });
} // namespace
