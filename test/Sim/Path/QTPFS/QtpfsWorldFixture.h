// The fixture of the quad-tree finder's tests on generated in-memory maps:
// the world, the manager over it, and the finder's registry and constants
// reset after each test. Main test thread only.
#pragma once

#include "Sim/Path/QTPFS/PathManager.h"
#include "Sim/Path/QTPFS/QtpfsTestWorld.h"
#include "Sim/Path/QTPFS/Registry.h"

#include <gtest/gtest.h>

#include <memory>

class CQtpfsWorldTest : public ::testing::Test {
protected:
	void TearDown() override;

	/// Builds the world and the manager with its layers; `beforeBuild` may change the constants.
	void Start(const qtpfs_test::SWorldSpec& spec, const std::function<void()>& beforeBuild = {});

	QTPFS::NodeLayer& Layer(unsigned i = 0) { return manager->GetNodeLayer(i); }
	/// Empties the finder's registry and the systems' callbacks.
	static void ResetRegistry();

	qtpfs_test::CWorld world;
	std::unique_ptr<QTPFS::PathManager> manager;
};
