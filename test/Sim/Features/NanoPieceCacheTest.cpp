#include "Sim/Units/NanoPieceCache.h"

#include "Sim/Models/LocalModel.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "System/GlobalRNG.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

namespace {
/// A script with four pieces (entry 2 missing) that answers what `answer` says and
/// counts how often it was asked.
class CNanoScript : public CNullUnitScript {
public:
	explicit CNanoScript(std::function<int(int)> answer) : answer(std::move(answer))
	{
		// Script piece n stands for model piece n.
		static std::array<LocalModelPiece, 4> pieceStorage;
		for (std::size_t i = 0; i < pieceStorage.size(); ++i) {
			pieceStorage[i].lmodelPieceIndex = static_cast<int>(i);
			pieces.push_back(&pieceStorage[i]);
		}
		pieces[2] = nullptr;
	}
	int QueryNanoPiece() override { return answer(asked++); }

	std::function<int(int)> answer;
	int asked = 0;
};

class NanoPieceCacheTest : public ::testing::Test {
protected:
	void SetUp() override { gsRNG.SetSeed(4242, false); }

	/// The synced generator's next draw, taken from a copy of its state: the live generator
	/// is left as it was.
	static uint32_t PeekNext()
	{
		CGlobalSyncedRNG copy = gsRNG;
		return copy.NextInt();
	}
};
} // namespace

TEST_F(NanoPieceCacheTest, TheSameAnswerIsAskedThirtyTwoTimesThenCached)
{
	NanoPieceCache cache;
	CNanoScript script([](int) { return 3; });
	for (int call = 1; call <= 40; ++call) {
		EXPECT_EQ(cache.GetNanoPiece(&script), 3);
		EXPECT_EQ(script.asked, std::min(call, 32)) << "call " << call;
	}
	EXPECT_EQ(cache.GetNanoPieces(), std::vector<int>{3});
	EXPECT_EQ(cache.GetCurBuildPowerMask(), NanoPieceCache::BuildPowerBit);
	cache.StepBuildPowerMask();
	EXPECT_EQ(cache.GetCurBuildPowerMask(), NanoPieceCache::BuildPowerBit >> 1);
}

TEST_F(NanoPieceCacheTest, InvalidAnswersGiveMinusOneAndStopTheQuestionsAfterThirtyOne)
{
	struct Case {
		int answer;
		const char* why;
	};
	const Case cases[] = {{-1, "negative"}, {4, "past the table"}, {2, "an empty entry"}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		NanoPieceCache cache;
		CNanoScript script([&](int) { return c.answer; });
		for (int call = 1; call <= 50; ++call)
			EXPECT_EQ(cache.GetNanoPiece(&script), -1);
		EXPECT_EQ(script.asked, 31);
		EXPECT_TRUE(cache.GetNanoPieces().empty());
	}
}

TEST_F(NanoPieceCacheTest, RandomDrawsHappenExactlyWhenPiecesAreKnown)
{
	NanoPieceCache cache;
	CNanoScript invalid([](int) { return -1; });
	const uint32_t before = PeekNext();
	for (int i = 0; i < 5; ++i)
		cache.GetNanoPiece(&invalid);
	EXPECT_EQ(PeekNext(), before) << "an empty cache draws no random number";

	// Alternating pieces: learned in two calls; every later call draws once, also while
	// the script is still asked, and from the 34th call on the draw is the answer.
	NanoPieceCache alternating;
	CNanoScript ab([](int n) { return (n % 2 == 0) ? 0 : 1; });
	gsRNG.SetSeed(777, false);
	CGlobalSyncedRNG reference = gsRNG;
	for (int call = 1; call <= 60; ++call) {
		const int answer = alternating.GetNanoPiece(&ab);
		const int drawn = (call >= 2) ? static_cast<int>(reference.NextInt(call == 2 ? 1 : 2)) : -1;
		if (call >= 34) {
			EXPECT_EQ(answer, drawn) << "call " << call;
		} else {
			EXPECT_EQ(answer, (call - 1) % 2) << "call " << call;
		}
	}
	EXPECT_EQ(ab.asked, 33) << "two new pieces, then 31 answers without one";
	EXPECT_EQ(PeekNext(), reference.NextInt()) << "the live generator advanced the same";
}
