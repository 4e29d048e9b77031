/*
 * Checks the shared receiver list through input, drawing and destruction. Named receivers write
 * their calls into one log, so the order across receivers can be compared at once. The inner scope
 * destroys them while the list still has their slots.
 */
#include "Game/UI/InputReceiver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {
class CNamedReceiver : public CInputReceiver {
public:
	CNamedReceiver(std::string name, Where where, std::vector<std::string>& log)
	    : CInputReceiver(where), name(std::move(name)), log(log)
	{
	}
	bool KeyPressed(int, int, bool) override
	{
		log.push_back("key " + name);
		return false;
	}
	void Draw() override { log.push_back("draw " + name); }

	std::string name;
	// Held by reference, so the log must outlive the receivers.
	std::vector<std::string>& log;
};
} // namespace

TEST(InputReceiver, FrontIsAskedFirstAndDrawnLast)
{
	std::vector<std::string> log;
	{
		CNamedReceiver a("A", CInputReceiver::FRONT, log);
		// A later FRONT receiver goes ahead of earlier ones, giving B, A, C.
		CNamedReceiver b("B", CInputReceiver::FRONT, log);
		CNamedReceiver c("C", CInputReceiver::BACK, log);
		CNamedReceiver hidden("U", CInputReceiver::UNLISTED, log);
		for (CInputReceiver* receiver : CInputReceiver::GetReceivers()) {
			if (receiver != nullptr)
				receiver->KeyPressed(0, 0, false);
		}
		CInputReceiver::DrawReceivers();
		EXPECT_EQ(log, (std::vector<std::string>{"key B", "key A", "key C", "draw C", "draw A", "draw B"}));
		EXPECT_EQ(CInputReceiver::GetReceivers().size(), 3u);

		// Leaving the scope destroys b, which must also clear this pointer.
		CInputReceiver::activeReceiver = &b;
	}
	// Gone receivers leave empty slots until the list is compacted.
	EXPECT_EQ(CInputReceiver::activeReceiver, nullptr);
	EXPECT_EQ(CInputReceiver::GetReceivers().size(), 3u);
	// Drawing has to skip the three empty slots.
	CInputReceiver::DrawReceivers();
	CInputReceiver::CollectGarbage();
	EXPECT_TRUE(CInputReceiver::GetReceivers().empty());

	CInputReceiver base(CInputReceiver::UNLISTED);
	EXPECT_FALSE(base.KeyPressed(1, 1, false));
	EXPECT_FALSE(base.MousePress(1, 1, 1));
	EXPECT_FALSE(base.IsAbove(1, 1));
	EXPECT_EQ(base.GetTooltip(1, 1), "No tooltip defined");
}
