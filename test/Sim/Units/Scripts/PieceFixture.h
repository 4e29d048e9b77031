// A two-piece model for script tests: a root at the origin and an arm whose
// model offset is (0, 2, 0), bound to a recording script as script pieces 0
// and 1, with the unit-script engine running. One test at a time.
#pragma once

#include "Sim/Models/3DModel.h"
#include "Sim/Models/LocalModel.h"
#include "Sim/Units/Scripts/RecordingUnitScript.h"
#include "Sim/Units/Scripts/UnitScriptEngine.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

/// A recording script whose finished-animation call-in can also run a test's action.
class CActingScript : public CRecordingUnitScript {
public:
	using CRecordingUnitScript::CRecordingUnitScript;
	void AnimFinished(AnimType type, int piece, int axis) override
	{
		CRecordingUnitScript::AnimFinished(type, piece, axis);
		if (onFinished)
			onFinished();
	}
	std::function<void()> onFinished;
};

class CPieceFixture : public ::testing::Test {
protected:
	void SetUp() override
	{
		CUnitScriptEngine::InitStatic();
		armModel.offset = float3(0.0f, 2.0f, 0.0f);
		rootModel.children = {&armModel};
		armModel.parent = &rootModel;
		lmps.reserve(2);
		lmps.emplace_back(&rootModel);
		lmps.emplace_back(&armModel);
		lmps[0].EditChildren() = {&lmps[1]};
		lmps[1].parent = &lmps[0];
		script.pieces = {&lmps[0], &lmps[1]};
		script.rootPiece = &lmps[0];
	}
	void TearDown() override
	{
		script.anims.clear();
		CUnitScriptEngine::KillStatic();
	}
	/// One engine frame of 33 ms.
	void Frame() { unitScriptEngine->Tick(33); }
	LocalModelPiece& Arm() { return lmps[1]; }
	std::vector<std::string> CallNames() const
	{
		std::vector<std::string> names;
		for (const CRecordingUnitScript::Call& c : script.calls)
			names.push_back(c.name);
		return names;
	}

	S3DModelPiece rootModel;
	S3DModelPiece armModel;
	std::vector<LocalModelPiece> lmps;
	CActingScript script;
};
