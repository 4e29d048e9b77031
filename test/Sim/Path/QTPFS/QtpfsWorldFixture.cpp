/*
 * Puts the finder's global state back to its defaults after each test, so that no test sees
 * another's.
 */
#include "Sim/Path/QTPFS/QtpfsWorldFixture.h"

#include "Sim/Path/QTPFS/NodeLayer.h"
#include "Sim/Path/QTPFS/PathSearch.h"
#include "System/Threading/ThreadPool.h"

void CQtpfsWorldTest::TearDown()
{
	// The manager goes before the world whose map and definitions it was built from.
	qtpfs_test::DropManager(manager);
	world.Kill();
	ResetRegistry();
	// without map information: the defaults again
	QTPFS::INode::InitStatic();
	QTPFS::NodeLayer::InitStatic();
	QTPFS::PathSearch::InitStatic();
	ThreadPool::SetThreadCount(1);
}

void CQtpfsWorldTest::ResetRegistry()
{
	QTPFS::systemUtils.ClearHooks();
	QTPFS::registry.Clear();
	QTPFS::systemGlobals.systemEntity = QTPFS::NullEntity;
}

void CQtpfsWorldTest::Start(const qtpfs_test::SWorldSpec& spec, const std::function<void()>& beforeBuild)
{
	// Lets a test call Start again.
	qtpfs_test::DropManager(manager);
	world.Build(spec);
	manager = qtpfs_test::BuildManager(beforeBuild);
}
