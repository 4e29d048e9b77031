// COB tests: the instruction words as the file format defines them, and a
// fixture with a unit of two pieces ("base" at the origin, "arm" offset by
// (0, 2, 0)), its COB script built from the tests' own writer, and the
// unit-script and COB engines running. Main test thread only.
#pragma once

#include "Sim/Models/3DModel.h"
#include "Sim/Models/LocalModel.h"
#include "Sim/Units/Scripts/CobEngine.h"
#include "Sim/Units/Scripts/CobFile.h"
#include "Sim/Units/Scripts/CobInstance.h"
#include "Sim/Units/Scripts/CobWriter.h"
#include "Sim/Units/Scripts/UnitScriptEngine.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace cob {
enum : int {
	MOVE = 0x10001000, TURN = 0x10002000, SPIN = 0x10003000, STOP_SPIN = 0x10004000, SHOW = 0x10005000,
	HIDE = 0x10006000, MOVE_NOW = 0x1000B000, TURN_NOW = 0x1000C000, EMIT_SFX = 0x1000F000, WAIT_TURN = 0x10011000,
	WAIT_MOVE = 0x10012000, SLEEP = 0x10013000, PUSH_CONST = 0x10021001, PUSH_LOCAL = 0x10021002,
	PUSH_STATIC = 0x10021004, CREATE_LOCAL = 0x10022000, POP_LOCAL = 0x10023002, POP_STATIC = 0x10023004,
	POP_DISCARD = 0x10024000, ADD = 0x10031000, SUB = 0x10032000, MUL = 0x10033000, DIV = 0x10034000,
	MOD = 0x10034001, BIT_AND = 0x10035000, BIT_NOT = 0x10038000, RAND = 0x10041000, GET_UNIT_VALUE = 0x10042000,
	GET_VALUE = 0x10043000, LESS = 0x10051000, LESS_EQUAL = 0x10052000, EQUAL = 0x10055000, NOT = 0x1005A000,
	START_SCRIPT = 0x10061000, CALL_SCRIPT = 0x10062000, CALL_COB = 0x10062001, CALL_LUA = 0x10062002,
	CALL_LUA_DEFERRED = 0x10062004, JUMP = 0x10064000, RETURN = 0x10065000, JUMP_IF_ZERO = 0x10066000,
	SIGNAL = 0x10067000, SET_SIGNAL_MASK = 0x10068000, SET_VALUE = 0x10082000, LUA_STUB = 0x10090000,
	SCALE = 0x100A0000, WAIT_SCALE = 0x100A2000,
};
} // namespace cob

class CCobFixture : public ::testing::Test {
protected:
	void SetUp() override
	{
		CUnitScriptEngine::InitStatic();
		def.name = "tank";
		def.scriptName = "scripts/tank.cob";
		unit.id = 17;
		unit.unitDef = &def;
		unit.maxHealth = 100.0f;
		rootModel.name = "base";
		armModel.name = "Arm";
		armModel.offset = float3(0.0f, 2.0f, 0.0f);
		LocalModel& lm = unit.localModel;
		lm.pieces.reserve(2);
		lm.pieces.emplace_back(&rootModel);
		lm.pieces.emplace_back(&armModel);
		lm.pieces[0].EditChildren() = {&lm.pieces[1]};
		lm.pieces[1].parent = &lm.pieces[0];
		writer.pieces = {"base", "arm"};
		writer.staticVars = 4;
	}
	void TearDown() override
	{
		unit.script = &CNullUnitScript::value;
		script.reset();
		CUnitScriptEngine::KillStatic();
	}

	/// Loads the writer's file and binds a script for the unit to it.
	CCobInstance& Bind()
	{
		file = std::make_unique<CCobFile>(writer.Bytes(), def.scriptName);
		script = std::make_unique<CCobInstance>(&unit, file.get());
		unit.script = script.get();
		script->Init();
		return *script;
	}
	/// Runs a function of no arguments built from the words; its RETURN value.
	int Eval(const std::vector<int>& words)
	{
		std::vector<int> code = words;
		code.push_back(cob::RETURN);
		writer.functions.clear();
		writer.Func("F", code);
		CCobInstance& s = Bind();
		CCobInstance::CallArgs args = {};
		int ret = 0;
		EXPECT_EQ(s.RealCall(0, args, CCobInstance::CallbackNone, 0, &ret), CCobInstance::Finished);
		return ret;
	}
	void Frame() { unitScriptEngine->Tick(33); }
	LocalModelPiece& Arm() { return unit.localModel.pieces[1]; }

	UnitDef def;
	S3DModelPiece rootModel;
	S3DModelPiece armModel;
	CUnit unit;
	SCobWriter writer;
	std::unique_ptr<CCobFile> file;
	std::unique_ptr<CCobInstance> script;
};
