// Fixture of the unit-tuning and unit-reading tests of the synced Lua API: the
// API fixture whose test model has a root piece with two children (so piece
// numbers mean something), and a helper naming units in the snippets' globals. Main
// test thread only.
#pragma once

#include "Lua/LuaSyncedApiTestUtil.h"
#include "Sim/Models/3DModel.h"

#include <array>
#include <string>

class CLuaUnitApiTest : public CLuaApiTest {
protected:
	static constexpr int NumPieces = 3;

	void SetUp() override
	{
		CLuaApiTest::SetUp();
		pieces[0].name = "base";
		pieces[1].name = "turret";
		pieces[2].name = "barrel";
		pieces[0].children = {&pieces[1]};
		pieces[1].children = {&pieces[2]};
		pieces[1].parent = &pieces[0];
		pieces[2].parent = &pieces[1];
		for (S3DModelPiece& p : pieces)
			p.model = &model;
		model.numPieces = NumPieces;
		model.FlattenPieceTree(&pieces[0]);
		model.SetPieceMatrices();
	}

	void TearDown() override
	{
		CLuaApiTest::TearDown();
		model.pieceObjects.clear();
	}

	/// Names the unit in the handle's globals, so that snippets can say U for it.
	void Name(const char* global, const CUnit* unit)
	{
		Run(std::string(global) + " = " + std::to_string(unit->id));
	}

	std::array<S3DModelPiece, NumPieces> pieces;
};
