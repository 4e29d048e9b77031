// Fixture of the selection tests: the unit world with two transports (one a
// fire platform), the local player on team 0, the selection's messages caught
// as they would leave, its sounds recorded, a control-group handler per team
// and the camera's answers recorded. Main test thread only.
#pragma once

#include "Interface/Groups/GroupHandler.h"
#include "Interface/SelectedUnitsHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Records/Keys/KeyInput.h"
#include "Net/Transport/RawPacket.h"
#include "Sim/Units/UnitTestUtil.h"
#include "System/InstalledHooks.h"
#include "Sound/IAudioChannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

/// Counts what a channel is asked to play.
class CRecordingChannel : public IAudioChannel {
public:
	void PlaySample(int soundId, float) override { samples.push_back(soundId); }
	void PlayRandomSample(const GuiSoundSet& set, const CWorldObject* object) override
	{
		sets.push_back(&set);
		at.push_back(object);
	}
	std::vector<int> samples;
	std::vector<const GuiSoundSet*> sets;
	std::vector<const CWorldObject*> at;
};

/// The network sink's messages as they would leave.
class CPacketSink : public CNetCommandSink {
public:
	std::vector<std::vector<uint8_t>> packets;

protected:
	void Send(std::shared_ptr<const netcode::RawPacket> packet) override
	{
		packets.emplace_back(packet->data, packet->data + packet->length);
	}
};

class CSelectionWorldTest : public CUnitWorldTest {
protected:
	void SetUpWorld(const std::string& defs)
	{
		CUnitWorldTest::SetUpWorld(
		    MakeMapSpec(
		        MapSquares, MapSquares, [](int, int) { return uint16_t(0); }, GroundHeight, GroundHeight + 1.0f),
		    defs);
	}
	void SetUp() override
	{
		SetUpWorld(std::string(UnitTestDefs)
		               .insert(std::string(UnitTestDefs).rfind('}'),
		                       "hauler = {name = 'Hauler', movementClass = 'tank2', speed = 20, transportCapacity = 2, "
		                       "transportMass = 500,"
		                       " objectName = 'm.q3o', health = 100, buildCostMetal = 20},"
		                       "deck = {name = 'Deck', movementClass = 'tank2', speed = 20, transportCapacity = 2, "
		                       "transportMass = 500,"
		                       " isFirePlatform = true, objectName = 'm.q3o', health = 100, buildCostMetal = 20},"));
		gu->myPlayerNum = 0;
		gu->myTeam = 0;
		gu->myAllyTeam = 0;
		gu->spectating = gu->spectatingFullView = gu->spectatingFullSelect = false;
		selectedUnitsHandler.ClearSelected();
		selectedUnitsHandler.selectionChanged = false;
		selectedUnitsHandler.SetCommandSink(&sink);
		savedReply = Channels::UnitReply;
		savedUI = Channels::UserInterface;
		Channels::UnitReply = &reply;
		Channels::UserInterface = &ui;
		selectedUnitsHandler.multiSelectSoundID = 77;
		selectedUnitsHandler.selectedGroup = -1;
		uiGroupHandlers.clear();
		for (int t = 0; t < 3; ++t)
			uiGroupHandlers.emplace_back(t);
		savedCamera = selectedUnitsHandler.CameraHooks();
		SSelectionCameraHooks camera;
		camera.focusPos = [](const float3& pos, float transition) { focused.push_back({pos, transition}); };
		camera.focusUnit = [](const float3& pos) { focused.push_back({pos, -1.0f}); };
		selectedUnitsHandler.SetCameraHooks(camera);
		focused.clear();
	}
	void TearDown() override
	{
		for (const int mask : {KeyInput::CtrlMask, KeyInput::ShiftMask, KeyInput::AltMask})
			KeyInput::SetKeyModState(mask, false);
		selectedUnitsHandler.SetCameraHooks(savedCamera);
		uiGroupHandlers.clear();
		Channels::UnitReply = savedReply;
		Channels::UserInterface = savedUI;
		selectedUnitsHandler.ClearSelected();
		selectedUnitsHandler.SetCommandSink(&selectedUnitsHandler.Loopback());
		selectedUnitsHandler.buildIconsFirst = false;
		gu->myTeam = 1;
		gu->myAllyTeam = 1;
		CUnitWorldTest::TearDown();
	}
	/// A box over x and z in [lo, hi).
	void Box(float lo, float hi)
	{
		selectedUnitsHandler.HandleUnitBoxSelection(float4(0, 0, 1, -hi), float4(0, 0, -1, lo), float4(1, 0, 0, -hi),
		                                            float4(-1, 0, 0, lo));
	}
	static std::vector<int> Sorted(std::vector<int> ids)
	{
		std::sort(ids.begin(), ids.end());
		return ids;
	}
	/// The selected ids in rising order, for what the selection holds.
	static std::vector<int> Selected() { return Sorted(InSelectionOrder()); }
	/// The selected ids in the selection's own order: the first is the first selected unit.
	static std::vector<int> InSelectionOrder()
	{
		return {selectedUnitsHandler.selectedUnits.begin(), selectedUnitsHandler.selectedUnits.end()};
	}

	/// The camera moves asked for: the place and the transition (-1 for a unit's focus).
	struct SFocus {
		float3 pos;
		float transition;
	};
	static inline std::vector<SFocus> focused;
	SSelectionCameraHooks savedCamera;
	CPacketSink sink;
	CRecordingChannel reply, ui;
	IAudioChannel* savedReply = nullptr;
	IAudioChannel* savedUI = nullptr;
};
