// What the rules' unsynced half and the interface give objects for drawing stays
// out of the simulation's record: Lua drawing, levels of detail with their
// materials and per-object uniforms, and the model uniform records change no sync
// checksum and no byte of a saved object (a loaded one comes back without them),
// and a material's random vector comes from the unsynced generator alone.
#include "LuaUnsynced/LuaMaterial.h"
#include "LuaUnsynced/LuaObjectRendering.h"
#include "LuaUnsynced/LuaShaders.h"
#include "Rendering/GLRecorder.h"
#include "Rendering/Common/ModelUniformsStorage.h"
#include "Rendering/Units/UnitDrawerFixture.h"
#include "Sim/Objects/SolidObject.h"
#include "System/GlobalRNG.h"
#include "System/Sync/SyncChecker.h"
#include "System/creg/CregTestUtil.h"
#include "lib/lua/LuaTestUtil.h"
#include "lib/lua/include/lua.h"
#include "lib/lua/include/lualib.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {
/// The smallest saveable kind of solid object.
class CDrawnSolidObject : public CSolidObject {
	CR_DECLARE_DERIVED(CDrawnSolidObject)

public:
	void ForcedMove(const float3& newPos) override { Move(newPos, false); }
	CMatrix44f GetTransformMatrix() const override { return CMatrix44f(pos, -rightdir, updir, frontdir); }
	/// Two objects saved alike must share the id that counts each one made.
	void TakeSyncID(const CDrawnSolidObject& other) { sync_id = other.sync_id; }
};
} // namespace

CR_BIND_DERIVED(CDrawnSolidObject, CSolidObject)
CR_REG_METADATA(CDrawnSolidObject, )

namespace {
constexpr int GlFloat = 0x1406;

/// What the rules give a unit to draw it, through their own functions.
constexpr const char* RulesDrawing = "UR.SetLODCount(id, 2) UR.SetLODLength(id, 1, 0) UR.SetLODLength(id, 2, 800)\n"
                                     "local near = UR.GetMaterial('opaque', {shader = 'q3o', uuid = 5})\n"
                                     "UR.SetMaterial(id, 1, 'opaque', near)\n"
                                     "UR.SetMaterial(id, 2, 'opaque', {shader = 'q3o', order = 2})\n"
                                     "UR.SetMaterial(id, 1, 'shadow', {shader = 'q3o'})\n"
                                     "UR.SetForwardMaterialUniform(id, 'opaque', 1, 'glow', 0x1406, {2.5})\n"
                                     "UR.SetUnitLuaDraw(id, true)\n"
                                     "return gl.SetUnitBufferUniforms(id, {1, 2, 3}, 4)";

class DrawStateOutsideSyncTest : public UnitDrawerTest {
protected:
	void SetUp() override
	{
		UnitDrawerTest::SetUp();
		modelUniformsStorage.Init();
		lua_pushcfunction(L, luaopen_base);
		lua_call(L, 0, 0);
		lua_newtable(L);
		ASSERT_TRUE(LuaObjectRenderingImpl::PushEntries(L, LUAOBJ_UNIT));
		lua_setglobal(L, "UR");
		lua_newtable(L);
		ASSERT_TRUE(LuaShaders::PushEntries(L));
		lua_setglobal(L, "gl");
		unit = Spawn("tank", 300.0f, 300.0f, 0);
		ASSERT_NE(unit, nullptr);
		// LOD counts go to objects whose models have pieces; the test model has none
		unit->localModel.pieces.emplace_back();
		lua_pushnumber(L, static_cast<lua_Number>(unit->id));
		lua_setglobal(L, "id");
	}
	void TearDown() override
	{
		// the environment's MatRefs go with it, before the world's units
		lua_gc(L, LUA_GCCOLLECT, 0);
		modelUniformsStorage.Kill();
		UnitDrawerTest::TearDown();
	}

	CTestLuaState L;
	CUnit* unit = nullptr;
};
} // namespace

TEST_F(DrawStateOutsideSyncTest, TheRulesDrawingOfAUnitChangesNoSyncChecksum)
{
	const std::uint32_t before = CSyncChecker::g_checksum;
	ASSERT_EQ(EvalLua(L, RulesDrawing), "3");
	// the drawing state is there...
	EXPECT_TRUE(CUnitDrawer::GetDrawerData()->GetSwitches(unit).luaDraw);
	const LuaObjectMaterialData& data = unit->localModel.luaMaterialData;
	ASSERT_EQ(data.GetLODCount(), 2u);
	EXPECT_TRUE(data.GetMaterial(LUAMAT_OPAQUE).GetMaterial(0)->materialRef.IsActive());
	EXPECT_TRUE(data.GetMaterial(LUAMAT_OPAQUE).GetMaterial(1)->materialRef.IsActive());
	EXPECT_EQ(modelUniformsStorage.GetObjUniformsArray(unit).userDefined[5], 2.0f);
	// ...and the simulation's record never saw it
	EXPECT_EQ(CSyncChecker::g_checksum, before);
	EXPECT_EQ(EvalLua(L, "UR.SetLODCount(id, 0) UR.SetUnitLuaDraw(id, false) return 0"), "0");
	EXPECT_EQ(CSyncChecker::g_checksum, before) << "nor its removal";
}

TEST(SolidObjectDrawState, ASavedObjectHoldsNoneOfItsDrawingAndLoadsWithoutIt)
{
	modelUniformsStorage.Init();
	const auto make = [](CDrawnSolidObject& o) {
		o.id = 12;
		o.pos = {100, 20, 300};
		o.health = 250.0f;
		o.team = 1;
	};
	CDrawnSolidObject plain;
	make(plain);
	CDrawnSolidObject drawn;
	make(drawn);
	drawn.TakeSyncID(plain);
	LuaObjectMaterialData& data = drawn.localModel.luaMaterialData;
	data.SetLODCount(3);
	data.SetLODLength(2, 900.0f);
	LuaMaterial mat(LUAMAT_OPAQUE);
	mat.shaders[0].type = LuaMatShader::LUASHADER_Q3O;
	mat.Finalize();
	data.GetMaterial(LUAMAT_OPAQUE).GetMaterial(1)->materialRef = LuaMatHandler::handler.GetRef(mat);
	modelUniformsStorage.GetObjUniformsArray(&drawn).userDefined[0] = 7.0f;

	const creg_test::Bytes plainBytes = creg_test::SavePackage(plain);
	const creg_test::Bytes drawnBytes = creg_test::SavePackage(drawn);
	EXPECT_EQ(drawnBytes, plainBytes) << "the drawing state adds or changes no byte";

	CDrawnSolidObject* loaded = creg_test::LoadPackage<CDrawnSolidObject>(drawnBytes);
	ASSERT_NE(loaded, nullptr);
	EXPECT_EQ(loaded->localModel.luaMaterialData.GetLODCount(), 0u);
	EXPECT_EQ(std::as_const(modelUniformsStorage).GetObjOffset(loaded), ModelUniformsStorage::NoSlot)
	    << "no uniform record comes with it";
	CDrawnSolidObject::creg_class.DeleteInstance(loaded);
	data.SetLODCount(0);
	modelUniformsStorage.Kill();
}

TEST(LuaMatUniformsRandom, TheRandomVectorComesFromTheUnsyncedGeneratorAlone)
{
	CGLRecorder rec;
	GL_STUB(rec, Uniform3fv);
	gsRNG.SetSeed(11, false);
	guRNG.SetSeed(23, false);
	const auto synced = gsRNG.pcg.state;
	CGlobalUnsyncedRNG expected = guRNG;

	LuaMatUniforms uniforms;
	uniforms.rndVec.loc = 7;
	for (int i = 0; i < 3; ++i) {
		SCOPED_TRACE(i);
		uniforms.Execute();
		// the draws of one vector in the unit ball, three a try, as the uniform takes them
		for (bool inside = false; !inside;) {
			const auto coord = [&expected] {
				return static_cast<float>(expected.NextInt(1u << 24)) * (1.0f / (1u << 24)) * 2.0f - 1.0f;
			};
			const float x = coord();
			const float y = coord();
			const float z = coord();
			inside = x * x + y * y + z * z <= 1.0f;
		}
		EXPECT_EQ(guRNG.pcg.state, expected.pcg.state);
		EXPECT_EQ(gsRNG.pcg.state, synced) << "the synced generator is never drawn from";
	}
	EXPECT_EQ(rec.Count("glUniform3fv"), 3u);
	uniforms.rndVec.loc = -1;
	uniforms.Execute();
	EXPECT_NE(guRNG.pcg.state, expected.pcg.state) << "drawn even without a location: the generator advances alike";
	EXPECT_EQ(rec.Count("glUniform3fv"), 3u);
}
