// The share dialog giving the selected units: the selection is stopped, the share
// message follows, and the selection is emptied, in that order on the wire.
#include "Interface/SelectedUnitsHandler.h"
#include "Game/SelectionTestUtil.h"
#include "Interface/UI/ShareBox.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/NetProtocol.h"
#include "Net/Transport/LocalConnection.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/RenderingTestEnv.h"
#include "Sim/Teams/TeamHandler.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// Connects the selection and the share dialog to a local link. Share messages go out through
// clientNet and unit commands through netSink, and both are read in sending order at the server
// end.
class ShareUnitsTest : public CSelectionWorldTest {
protected:
	void SetUp() override
	{
		CSelectionWorldTest::SetUp();
		CGlobalRendering::InitStatic();
		// A view of 1000 by 1000 pixels at the origin; At relies on these numbers.
		globalRendering->viewSizeX = globalRendering->viewSizeY = 1000;
		globalRendering->viewPosX = globalRendering->viewPosY = 0;
		globalRendering->pixelX = globalRendering->pixelY = 0.001f;
		link.InitLocalClient();
		clientNet = &link;
		selectedUnitsHandler.SetCommandSink(&netSink);
	}
	void TearDown() override
	{
		// The link is a member of the fixture, so the global pointer must not outlive it.
		clientNet = nullptr;
		CGlobalRendering::KillStatic();
		CInputReceiver::CollectGarbage();
		// The last target is static and would carry over into the next test.
		CShareBox::lastShareTeam = 0;
		CSelectionWorldTest::TearDown();
	}
	static std::pair<int, int> At(const CShareBox& box, const TRectangle<float>& area)
	{
		// Areas are relative to the dialog. Pixels count down from the top, so a y range of 0.2 to
		// 0.4 has its centre at (1 - 0.3) * 1000 = 700.
		const TRectangle<float> r = box.GetDialogBox() + area;
		return {int((r.x1 + r.x2) * 500.0f), int((1.0f - (r.y1 + r.y2) * 0.5f) * 1000.0f)};
	}

	ScopedConfig config;
	CNetProtocol link;
	netcode::CLocalConnection server;
	CNetCommandSink netSink;
};
} // namespace

TEST_F(ShareUnitsTest, UnitsAreStoppedThenSharedThenDeselected)
{
	CUnit* unit = Spawn("tank", 100.0f, 100.0f, 0);
	ASSERT_NE(unit, nullptr);
	selectedUnitsHandler.AddUnit(unit);
	auto* share = new CShareBox();
	ASSERT_NE(share->GetShareTargetTeam(), -1);
	// Read before the OK release, after which the dialog is no longer used.
	const int target = share->GetShareTargetTeam();
	const auto [bx, by] = At(*share, share->GetShareUnitsBox());
	share->MouseRelease(bx, by, 1);
	ASSERT_TRUE(share->SharesUnits());
	const auto [ox, oy] = At(*share, share->GetOkButton());
	share->MouseRelease(ox, oy, 1);

	std::vector<std::vector<std::uint8_t>> sent;
	while (auto p = server.GetData())
		sent.emplace_back(p->data, p->data + p->length);
	ASSERT_EQ(sent.size(), 3u);
	EXPECT_EQ(sent[0][0], NETMSG_SELECT);
	EXPECT_EQ(sent[1][0], NETMSG_COMMAND);
	// Expected bytes for a share of units alone: the flag is 1 and both resource amounts are zero.
	const auto share0 = CBaseNetProtocol::Get().SendShare(0, static_cast<std::uint8_t>(target), 1, 0.0f, 0.0f);
	EXPECT_EQ(sent[2], std::vector<std::uint8_t>(share0->data, share0->data + share0->length)) << "the share last";
	EXPECT_TRUE(selectedUnitsHandler.selectedUnits.empty()) << "the given units leave the selection";
}
