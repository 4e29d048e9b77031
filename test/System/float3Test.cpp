// float3 and float4: formatting, normalisation, comparison tolerance, map
// bounds and the axis helpers.
#include "System/float3.h"
#include "System/SyncedFloat3.h"
#include "System/creg/Class.h"
#include "System/creg/RuntimeTest.h"
#include "System/creg/Serializer.h"
#include "System/creg/Type.h"
#include "System/float4.h"
#include "System/type2.h"

#include "RegisteredLayout.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {
// NaN is unequal to everything, itself included, and any < or > with it is false.
constexpr float QuietNaN = std::numeric_limits<float>::quiet_NaN();

// Sets the map limits for one test and restores the "no map" state afterwards.
class MapLimits {
public:
	MapLimits(float maxX, float maxZ)
	{
		// The limits are static members, shared by every float3 in the process, so a test that
		// left them set would change the results of later ones.
		float3::maxxpos = maxX;
		float3::maxzpos = maxZ;
	}
	// Writes -1 and not the earlier values, so two of these objects must not be nested: the inner
	// one would end the outer one's limits as well. Being a destructor, it also runs when an
	// assertion leaves the test early.
	~MapLimits()
	{
		float3::maxxpos = -1.0f;
		float3::maxzpos = -1.0f;
	}
};

bool SameBits(const float3& a, const float3& b)
{
	// Compares bits, because operator== has a tolerance and takes -0.0 for 0.0.
	return a.binarySame(b);
}

TEST(float3, LayoutIsThreePackedFloats)
{
	static_assert(sizeof(float3) == 12 && alignof(float3) == 4);
	static_assert(sizeof(float4) == 16);
	static_assert(sizeof(int2) == 8 && sizeof(float2) == 8 && sizeof(short2) == 4 && alignof(ushort2) == 2);
	EXPECT_TRUE(SameBits(float3(), ZeroVector));
	const float4 v;
	EXPECT_EQ(12, reinterpret_cast<const char*>(&v.w) - reinterpret_cast<const char*>(&v));
	EXPECT_EQ(0.0f, v.w);
	EXPECT_EQ(int2(), int2(0, 0));
}

TEST(float3, StrUsesThreeDecimalsAndKeepsNegativeZeroSign)
{
	// -0.0004 rounds to zero at three decimals but keeps its sign.
	EXPECT_EQ("float3(1.000, 2.500, -0.000)", float3(1.0f, 2.5f, -0.0004f).str());
	EXPECT_EQ("float4(0.000, -1.250, 3.142, 100.000)", float4(0.0f, -1.25f, 3.14159f, 100.0f).str());
}

TEST(float3, SafeNormalizeLeavesTinyVectorsAlone)
{
	// Dividing by the length would turn zero into NaN, so vectors this short have to come back bit
	// for bit. (3, 0, 4) has length 5 and gives 3 / 5 = 0.6; the margin of 1e-5 allows for
	// rounding.
	float3 tiny(1e-7f, 0.0f, 0.0f);
	tiny.SafeNormalize();
	EXPECT_TRUE(SameBits(float3(1e-7f, 0.0f, 0.0f), tiny));

	float3 zero;
	zero.SafeNormalize();
	EXPECT_TRUE(SameBits(ZeroVector, zero));

	float3 v(3.0f, 0.0f, 4.0f);
	v.SafeNormalize();
	EXPECT_NEAR(1.0f, v.Length(), 1e-5f);
	EXPECT_NEAR(0.6f, v.x, 1e-5f);
	EXPECT_EQ(0.0f, v.y);
}

TEST(float3, UnguardedNormalizeTurnsZeroIntoNaN)
{
	float3 zero;
	zero.Normalize();
	// Only NaN differs from itself, so this holds just when the zero length has turned x into NaN.
	// Code that may hold a zero vector needs SafeNormalize.
	EXPECT_NE(zero.x, zero.x);
}

TEST(float3, ToleranceIsRelativeAboveOneAndAbsoluteBelow)
{
	// The limit is 1e-4 times the magnitude, but no less than 1e-4. At 1000 it is 0.1, so a
	// difference of 0.09 passes and 0.2 does not; at 0.5 it stays at 1e-4, between 0.00009 and
	// 0.00011.
	struct Case {
		float a;
		float b;
		bool equal;
		const char* why;
	} cases[] = {
	    {1000.0f, 1000.09f, true, "limit 0.1 at magnitude 1000"},
	    {1000.0f, 1000.2f, false, "beyond the relative limit"},
	    {0.5f, 0.50011f, false, "limit 1e-4 below magnitude 1"},
	    {0.5f, 0.50009f, true, "within the absolute limit"},
	    {QuietNaN, QuietNaN, false, "a QuietNaN never passes"},
	    {-0.0f, 0.0f, true, "signed zeros are equal"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// The pair is placed in x, z and w in turn, since one component out of range must be
		// enough to make two vectors unequal.
		EXPECT_EQ(c.equal, float3(c.a, 0.0f, 0.0f) == float3(c.b, 0.0f, 0.0f));
		EXPECT_EQ(c.equal, float3(0.0f, 0.0f, c.a) == float3(0.0f, 0.0f, c.b));
		EXPECT_EQ(c.equal, float4(0.0f, 0.0f, 0.0f, c.a) == float4(0.0f, 0.0f, 0.0f, c.b));
	}
	// equals takes one tolerance per axis, and a difference of exactly that size still passes.
	EXPECT_TRUE(float3(1.0f, 2.0f, 3.0f).equals(float3(1.5f, 2.0f, 3.0f), float3(0.5f, 0.0f, 0.0f)));
	EXPECT_FALSE(float3(-0.0f, 0.0f, 0.0f).binarySame(ZeroVector));
}

TEST(float3, NoPointIsInsideBeforeAMapIsLoaded)
{
	// With both limits at -1 only the origin corner (0, 0) passes the map test.
	const float3 p(1.0f, 5.0f, 1.0f);
	EXPECT_FALSE(p.IsInBounds());
	EXPECT_FALSE(float3(0.0f, 5.0f, 0.0f).IsInBounds());
	EXPECT_FALSE(p.IsInMap());
	// The upper limit has the last word, which matters while it lies below 0: z = -3 is raised to
	// 0 and then lowered to -1. y stays as it is.
	float3 q(100.0f, 5.0f, -3.0f);
	q.ClampInBounds();
	EXPECT_TRUE(SameBits(float3(-1.0f, 5.0f, -1.0f), q));
}

TEST(float3, MapEdgeBelongsToMapButNotToBounds)
{
	// The map reaches one unit past the limits, to 512 and 256, while the bounds end at the limits
	// themselves. Clamping z = 1000 shows the same step, 256 against 255. Height takes no part, so
	// y = -100 is in bounds.
	MapLimits limits(511.0f, 255.0f);
	const float3 edge(512.0f, 0.0f, 256.0f);
	EXPECT_TRUE(edge.IsInMap());
	EXPECT_FALSE(edge.IsInBounds());
	EXPECT_TRUE(float3(511.0f, -100.0f, 255.0f).IsInBounds());

	float3 out(-5.0f, 7.0f, 1000.0f);
	out.ClampInMap();
	EXPECT_TRUE(SameBits(float3(0.0f, 7.0f, 256.0f), out));
	out = float3(-5.0f, 7.0f, 1000.0f);
	out.ClampInBounds();
	EXPECT_TRUE(SameBits(float3(0.0f, 7.0f, 255.0f), out));
}

TEST(float3, SignTreatsZerosAndNaNAsNegative)
{
	// Only values greater than 0 give 1. NaN fails that comparison and falls to -1 together with
	// both zeros, while even 1e-30 counts as positive.
	EXPECT_TRUE(SameBits(float3(-1.0f, -1.0f, -1.0f), float3::sign(float3(0.0f, -0.0f, QuietNaN))));
	EXPECT_TRUE(SameBits(float3(1.0f, -1.0f, 1.0f), float3::sign(float3(2.0f, -3.0f, 1e-30f))));
	EXPECT_TRUE(SameBits(float3(1.0f, 2.0f, 0.0f), float3::fabs(float3(-1.0f, 2.0f, -0.0f))));
	EXPECT_TRUE(SameBits(float3(1.0f, -2.0f, 3.0f), float3::min(float3(1.0f, 5.0f, 3.0f), float3(4.0f, -2.0f, 3.0f))));
	EXPECT_TRUE(SameBits(float3(4.0f, 5.0f, 3.0f), float3::max(float3(1.0f, 5.0f, 3.0f), float3(4.0f, -2.0f, 3.0f))));
}

TEST(float3, SnapToAxisPicksTheDominantComponentAndTiesFallToZ)
{
	// x or y wins only with a magnitude strictly larger than both others; otherwise the result is
	// z. The result takes the sign of the chosen component, and 0 counts as negative, so (1, 1, 0)
	// gives (0, 0, -1).
	struct Case {
		float3 v;
		float3 expected;
		const char* why;
	} cases[] = {
	    {{1.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, "x-y tie falls to z, and z = 0 is not positive"},
	    {{2.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f}, "x dominates"},
	    {{-0.5f, 0.2f, 0.1f}, {-1.0f, 0.0f, 0.0f}, "negative x dominates"},
	    {{0.1f, -3.0f, 0.2f}, {0.0f, -1.0f, 0.0f}, "y dominates"},
	    {{1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}, "x-z tie falls to z"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_TRUE(SameBits(c.expected, c.v.snapToAxis())) << c.v.snapToAxis().str();
	}
}

TEST(float3, PickNonParallelIsNeverParallel)
{
	// The component of smallest magnitude receives the value of largest magnitude, and the other
	// two become 0. For (2, -3, 1) these are z and -3, hence (0, 0, -3). In (1, 0, 0) y and z tie
	// for the smallest and y is taken. Zero yields zero, which cannot serve as an axis.
	struct Case {
		float3 v;
		float3 expected;
		const char* why;
	} cases[] = {
	    {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, "x wins the smallest-magnitude tie with y"},
	    {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, "zero vector gives zero"},
	    {{2.0f, -3.0f, 1.0f}, {0.0f, 0.0f, -3.0f}, "largest value goes to the smallest component"},
	    {{2.0f, 2.0f, 2.0f}, {2.0f, 0.0f, 0.0f}, "all equal: index x, value from z"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		const float3 r = c.v.PickNonParallel();
		EXPECT_TRUE(SameBits(c.expected, r)) << r.str();
	}
}

TEST(float3, DotAndCrossFollowTheirDefinitions)
{
	const float3 a(1.0f, 2.0f, 3.0f);
	const float3 b(4.0f, 5.0f, 6.0f);
	// 4 + 10 + 18 = 32, and the cross product is (12 - 15, 12 - 6, 5 - 8). Small whole numbers are
	// exact in a float, so no tolerance is needed.
	EXPECT_EQ(32.0f, a.dot(b));
	EXPECT_TRUE(SameBits(float3(-3.0f, 6.0f, -3.0f), a.cross(b)));
	EXPECT_EQ(14.0f, a.SqLength());
}
} // namespace

namespace {
// The value types are registered as plain structs, so that saved classes can embed them.
TEST(float3, ValueTypesAreRegisteredWithTheirLayout)
{
	// Members are listed with name, type name, size and offset. short2 and ushort2 both register
	// int with size 2, so the type name tells neither width nor sign.
	const ExpectedClass cases[] = {
	    {&float3::creg_class, "float3", 12, 4, {{"x", "float", 4, 0}, {"y", "float", 4, 4}, {"z", "float", 4, 8}}},
	    {&float4::creg_class,
	     "float4",
	     16,
	     4,
	     {{"x", "float", 4, 0}, {"y", "float", 4, 4}, {"z", "float", 4, 8}, {"w", "float", 4, 12}}},
	    {&int2::creg_class, "int2", 8, 4, {{"x", "int", 4, 0}, {"y", "int", 4, 4}}},
	    {&float2::creg_class, "float2", 8, 4, {{"x", "float", 4, 0}, {"y", "float", 4, 4}}},
	    {&short2::creg_class, "short2", 4, 2, {{"x", "int", 2, 0}, {"y", "int", 2, 2}}},
	    {&ushort2::creg_class, "ushort2", 4, 2, {{"x", "int", 2, 0}, {"y", "int", 2, 2}}},
	    {&SyncedFloat3::creg_class,
	     "SyncedFloat3",
	     12,
	     4,
	     {{"x", "float", 4, 0}, {"y", "float", 4, 4}, {"z", "float", 4, 8}}},
	};
	for (const ExpectedClass& c : cases)
		ExpectRegisteredLayout(c);
}

TEST(float3, RegistrationsPassTheRegistrySelfTest)
{
	std::vector<creg::Class*> classes = {&float3::creg_class,      &float4::creg_class, &int2::creg_class,
	                                     &float2::creg_class,      &short2::creg_class, &ushort2::creg_class,
	                                     &SyncedFloat3::creg_class};
	std::string findings;
	// The lines passed to the callback are collected so that a failure can print them.
	EXPECT_TRUE(creg::RuntimeTest(classes, [&](int, const std::string& line) { findings += line + "\n"; })) << findings;
}

TEST(float3, RegistryConstructsTheDefaultValues)
{
	alignas(16) unsigned char memory[16];
	// With each byte set to 0xff, the zeros found below must come from the constructor that creg
	// runs.
	std::memset(memory, 0xff, sizeof(memory));
	// Given memory, CreateInstance builds the object in place, so the block stays with the test
	// and no DeleteInstance follows.
	creg::System::GetClass("float4")->CreateInstance(sizeof(float4), memory);
	const float4* v = reinterpret_cast<const float4*>(memory);
	// The comparison with ZeroVector covers x, y and z, so w needs a check of its own.
	EXPECT_TRUE(v->binarySame(ZeroVector));
	EXPECT_EQ(0.0f, v->w);
}
// The package stores 2-byte integers as unsigned LEB128 numbers; the unsigned
// kind must come back with its full 16-bit pattern.
TEST(float3, Ushort2SurvivesAPackageRoundTrip)
{
	// 65535 is stored as FF FF 03. Taken as a signed 16-bit number it would be -1, so this value
	// exposes a wrong treatment of the sign.
	const ushort2 saved(65535, 1);
	std::stringstream package;
	creg::COutputStreamSerializer().SavePackage(&package, const_cast<ushort2*>(&saved), &ushort2::creg_class);
	package.seekg(0);
	void* root = nullptr;
	creg::Class* rootClass = nullptr;
	creg::CInputStreamSerializer().LoadPackage(&package, root, rootClass);
	ASSERT_EQ(&ushort2::creg_class, rootClass);
	const ushort2* loaded = static_cast<const ushort2*>(root);
	EXPECT_EQ(saved, *loaded);
	// loaded points to the same object as root, so the comparison has to come before this.
	rootClass->DeleteInstance(root);
}
} // namespace
