// The unit drawer family's test fixture: the unit test world with the drawer
// family initialised over a drawer state that records instead of drawing and
// cameras that see what the test says.
#pragma once

#include "Rendering/Units/UnitDrawer.h"

#include "Rendering/GLRecorder.h"
#include "Sim/Units/UnitTestUtil.h"
#include "System/InstalledHooks.h"

#include <gtest/gtest.h>

#include <vector>

/// A state without programs: it always qualifies and records its brackets.
class CFakeState : public CModelDrawerStateLegacy {
public:
	bool CanEnable() const override { return true; }
	void Enable(bool, bool) const override {}
	void Disable(bool) const override {}
	void EnableTextures() const override {}
	void DisableTextures() const override {}
	bool SetTeamColor(int team, float alpha) const override
	{
		teams.push_back(team);
		(void)alpha;
		return true;
	}
	void SetNanoColor(const float4& color) const override { nanoColors.push_back(color); }
	mutable std::vector<int> teams;
	mutable std::vector<float4> nanoColors;
};

struct SCameras {
	/// Which camera slots see every unit.
	static inline bool sees[3] = {true, true, true};
	static bool InView(int slot, const float3&, float) { return sees[slot]; }
};

class UnitDrawerTest : public CUnitWorldTest {
protected:
	void SetUp() override
	{
		CUnitWorldTest::SetUp();
		SCameras::sees[0] = SCameras::sees[1] = SCameras::sees[2] = true;
		// the states are the framework's; a fake one stands in for the legacy path's programs
		IModelDrawerState::modelDrawerStates[0] = &state;
		CModelDrawerConcept::initialized = true;
		SModelDrawerView view;
		view.cameraSlots.sphereInView = &SCameras::InView;
		CUnitDrawer::InitStatic({}, view);
	}
	void TearDown() override
	{
		// the fake state is the fixture's, not the framework's to delete
		IModelDrawerState::modelDrawerStates = {};
		CUnitDrawer::KillStatic(false);
		CModelDrawerConcept::initialized = false;
		CUnitDrawer::directControlUnit = nullptr;
		CUnitWorldTest::TearDown();
	}

	static CUnitDrawerData& Data() { return *CUnitDrawer::GetDrawerData(); }
	static void Update(SViewer viewer, bool shadows = true)
	{
		SUnitDrawFrame frame;
		frame.viewer = viewer;
		frame.frameNum = gs->frameNum;
		frame.drawShadows = shadows;
		Data().Update(frame);
	}
	static void SetLos(CUnit* u, int allyTeam, std::uint8_t bits) { u->StoreLosStatus(allyTeam, bits); }
	/// Stubs the GL calls of the legacy opaque pass but the model transform
	/// (glMultMatrixf), which each test records its own way.
	static void StubOpaquePassGL(CGLRecorder& rec)
	{
		GL_STUB(rec, PushAttrib);
		GL_STUB(rec, PopAttrib);
		GL_STUB(rec, PolygonMode);
		GL_STUB(rec, CullFace);
		GL_STUB(rec, Enable);
		GL_STUB(rec, Disable);
		GL_STUB(rec, AlphaFunc);
		GL_STUB(rec, ActiveTexture);
		GL_STUB(rec, BindTexture);
		GL_STUB(rec, PushMatrix);
		GL_STUB(rec, PopMatrix);
	}
	/// count tanks in rows of ten, each asking the DrawUnit call-in.
	void SpawnLuaDrawnTanks(int count)
	{
		for (int i = 0; i < count; ++i) {
			CUnit* u = Spawn("tank", 200.0f + 40.0f * static_cast<float>(i % 10),
			                 200.0f + 40.0f * static_cast<float>(i / 10));
			ASSERT_NE(u, nullptr);
			Data().SwitchesOf(u->id).luaDraw = true;
		}
	}

	CFakeState state;
};
