// Lua buffer objects and vertex arrays over recording GL stubs: layouts from
// definition tables and numbers, the limits, transfers through the CPU copy with
// their conversions and bounds, range bindings, the draw checks, the calls the
// draws make, and submission lists of models.
#include "LuaUnsynced/LuaBoundTypes.h"
#include "LuaUnsynced/LuaOpenGLStores.h"
#include "LuaHosting/LuaTable.h"
#include "LuaUnsynced/LuaVAOImpl.h"
#include "LuaUnsynced/LuaVBOImpl.h"
#include "LuaOpenGLTestEnv.h"
#include "Rendering/GlobalRendering.h"
#include "Sim/Models/3DModel.h"
#include "Rendering/RenderingTestEnv.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
// Fixture with a fresh Lua state per test. Its helpers reach through Lua globals to the C++
// objects, so a test can run a chunk and then check both the recorded GL calls and the fields
// behind the script objects.
class LuaOpenGLVBOsTest : public CPooledLuaTest {
protected:
	void SetUp() override
	{
		CPooledLuaTest::SetUp();
		gl = std::make_unique<CLuaGLState>();
		// No context stands behind the stubs to fill these flags in, so the test turns on the
		// extensions itself.
		for (bool* flag :
		     {&GL::ext.ARB_map_buffer_range, &GL::ext.ARB_vertex_buffer_object, &GL::ext.ARB_uniform_buffer_object,
		      &GL::ext.ARB_shader_storage_buffer_object, &GL::ext.ARB_vertex_array_object,
		      &GL::ext.ARB_instanced_arrays, &GL::ext.ARB_draw_elements_base_vertex, &GL::ext.ARB_multi_draw_indirect})
			*flag = true;
		// Another test may have left an instance. Only a fixture that made one may destroy it,
		// which ownsGlobalRendering records; the config is made first and released last.
		if (globalRendering == nullptr) {
			config = std::make_unique<ScopedConfig>("");
			CGlobalRendering::InitStatic();
			ownsGlobalRendering = true;
		}
		// The binding limits come from here: the 16 is the upper end of "[6 : 16)" in the messages
		// about range bindings.
		globalRendering->glslMaxUniformBufferBindings = 16;
		globalRendering->glslMaxStorageBufferBindings = 8;
	}
	void TearDown() override
	{
		// The Lua state goes while globalRendering and the config still exist, in the reverse
		// order of their creation.
		gl.reset();
		if (ownsGlobalRendering)
			CGlobalRendering::KillStatic();
		config.reset();
		CPooledLuaTest::TearDown();
	}
	std::string Run(const std::string& code) { return gl->Run(code); }
	/// The buffer object in the global `name`.
	LuaVBOImpl& VBO(const char* name)
	{
		lua_getglobal(gl->L(), name);
		// The handle lives in the Lua userdata. It stays valid after the pop because the global
		// still refers to it, so the reference returned here lasts only until that global is
		// replaced and collected.
		LuaBinding::Handle<LuaVBOImpl>* handle = LuaBinding::To<LuaVBOImpl>(gl->L(), -1, "VBO");
		lua_pop(gl->L(), 1);
		EXPECT_NE(handle, nullptr) << name;
		return **handle;
	}
	// As VBO(), for the vertex array in the global `name`, with the same lifetime.
	LuaVAOImpl& VAO(const char* name)
	{
		lua_getglobal(gl->L(), name);
		LuaBinding::Handle<LuaVAOImpl>* handle = LuaBinding::To<LuaVAOImpl>(gl->L(), -1, "VAO");
		lua_pop(gl->L(), 1);
		EXPECT_NE(handle, nullptr) << name;
		return **handle;
	}
	/// The global `name` as text.
	std::string Global(const char* name)
	{
		lua_getglobal(gl->L(), name);
		std::string text = lua_isstring(gl->L(), -1) != 0 ? lua_tostring(gl->L(), -1) : "<none>";
		lua_pop(gl->L(), 1);
		return text;
	}
	std::vector<std::string> Texts(const std::string& name) const { return gl->recorder.Texts(name); }

	bool ownsGlobalRendering = false;
	std::unique_ptr<ScopedConfig> config;
	std::unique_ptr<CLuaGLState> gl;
};

// Lua helpers: the pcall error text of a method call, and a list joined by commas.
constexpr const char* Helpers = "function err(f, ...) local ok, e = pcall(f, ...) return ok and 'no error' or e end\n"
                                "function join(t) return table.concat(t, ',') end\n";
} // namespace

TEST_F(LuaOpenGLVBOsTest, TablesLayTheElementOut)
{
	// Three floats take 12 bytes, so the second attribute starts at 12; its four bytes make the
	// element 16, and ten elements 160. The second Define is refused whatever it is given.
	ASSERT_EQ(Run(std::string(Helpers) +
	              "v = gl.GetVBO()\n"
	              "v:Define(10, {{id = 0, size = 3}, {id = 1, type = GL.UNSIGNED_BYTE, size = 4, normalized = true}})\n"
	              "e = err(v.Define, v, 10, {{}})"),
	          "");
	const LuaVBOImpl& v = VBO("v");
	ASSERT_EQ(v.attribDefsInOrder.size(), 2u);
	EXPECT_EQ(v.attribDefsInOrder[0].second.pointer, 0);
	EXPECT_EQ(v.attribDefsInOrder[1].second.pointer, 12);
	EXPECT_EQ(v.attribDefsInOrder[1].second.normalized, 1);
	EXPECT_EQ(v.elementSizeInBytes, 16u);
	EXPECT_EQ(v.requestedSizeInBytes, 160u);
	EXPECT_FALSE(v.frequentUpdates);
	EXPECT_EQ(Global("e"),
	          "[LuaVBOImpl::Define] Attempt to call Define() multiple times. VBO definition is immutable.");

	struct SCase {
		const char* defs;
		std::vector<std::int32_t> pointers;
		std::uint32_t elementBytes;
	};
	// Row one: 12 + 4 + 2 = 18, with no padding at the end. Row two: three bytes end at 3, and the
	// float moves up to 4. Row three: size 9 is cut to 4 components and size 0 raised to 1, so 16
	// + 4 = 20. A plain number asks for that many vec4, so 3 gives 48 bytes and 0 gives an empty
	// layout without an error.
	const SCase cases[] = {
	    {"{{size = 3}, {type = GL.UNSIGNED_BYTE, size = 4}, {type = GL.SHORT, size = 1}}", {0, 12, 16}, 18},
	    {"{{type = GL.UNSIGNED_BYTE, size = 3}, {type = GL.FLOAT, size = 1}}", {0, 4}, 8},
	    {"{{size = 9}, {size = 0}}", {0, 16}, 20},
	    {"3", {0, 16, 32}, 48},
	    {"0", {}, 0},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.defs);
		// Each row needs a new object, since a buffer can be defined only once.
		ASSERT_EQ(Run(std::string("w = gl.GetVBO() w:Define(100, ") + c.defs + ")"), "");
		const LuaVBOImpl& w = VBO("w");
		std::vector<std::int32_t> pointers;
		for (const auto& [id, def] : w.attribDefsInOrder)
			pointers.push_back(def.pointer);
		EXPECT_EQ(pointers, c.pointers);
		EXPECT_EQ(w.elementSizeInBytes, c.elementBytes);
	}
}

TEST_F(LuaOpenGLVBOsTest, DefinitionsThatFail)
{
	ASSERT_EQ(Run(Helpers), "");
	struct SCase {
		const char* code;
		const char* error;
	};
	// The size rows sit one element over the limit at 16 bytes each: 1025 elements are 16400 bytes
	// against 16384, and 1048577 are 16777232 against 16777216. The bracketed 4 in the type
	// messages is Lua's own number for a string.
	const SCase cases[] = {
	    {"gl.GetVBO():Define(0, 1)", "[LuaVBOImpl::Define] Elements count cannot be <= 0"},
	    {"gl.GetVBO():Define(10)", "[LuaVBOImpl::Define] Function has to contain non-empty second argument"},
	    {"gl.GetVBO():Define(10, 'x')",
	     "[LuaVBOImpl::operator()] Invalid argument object type [4]. Must be a number or table"},
	    {"gl.GetVBO():Define(10, {})", "[LuaVBOImpl::Define] Error in definition. See infolog for possible reasons"},
	    {"gl.GetVBO():Define(10, {{type = GL.FLOAT_VEC4}})",
	     "[LuaVBOImpl::Define] Error in definition. See infolog for possible reasons"},
	    {"gl.GetVBO():Define(10, 17)",
	     "[LuaVBOImpl::FillAttribsNumberImpl] Invalid number of vec4 arguments [17], exceeded maximum of [16]"},
	    {"gl.GetVBO(GL.ELEMENT_ARRAY_BUFFER):Define(10, 'x')",
	     "[LuaVBOImpl::DefineElementArray] Invalid argument object type [4]. Must be a valid GL type constant"},
	    {"gl.GetVBO(GL.ELEMENT_ARRAY_BUFFER):Define(10, GL.FLOAT)",
	     "[LuaVBOImpl::DefineElementArray] Invalid GL type constant [5126]"},
	    {"gl.GetVBO(GL.UNIFORM_BUFFER):Define(1025, 1)",
	     "[LuaVBOImpl::AllocGLBuffer] Exceeded [16400] safe UBO buffer size limit of [16384] bytes"},
	    {"gl.GetVBO(GL.SHADER_STORAGE_BUFFER):Define(1048577, 1)",
	     "[LuaVBOImpl::AllocGLBuffer] Exceeded [16777232] sane buffer size limit of [16777216] bytes"},
	    {"gl.GetVBO():GetID()",
	     "[LuaVBOImpl::GetID] Buffer definition is invalid. Did you succesfully call :Define()?"},
	    {"gl.GetVBO():Clear()",
	     "[LuaVBOImpl::Clear] Buffer definition is invalid. Did you succesfully call :Define()?"},
	    {"gl.GetVBO():ModelsVBO()",
	     "[LuaVBOImpl::ModelsVBO] No ModelsVBO is available. Probably due to no GL4 support"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.code);
		CLogCapture log;
		// err() turns the error into a value, so the chunk itself succeeds and the text can be
		// read from the global e.
		ASSERT_EQ(Run(std::string("e = err(function() ") + c.code + " end)"), "");
		EXPECT_EQ(Global("e"), c.error) << "exactly the text, with no position";
	}
	CLogCapture log;
	// The raised text only points to the log; the reason itself, that a vec4 type does not fit
	// this buffer kind, is written there.
	ASSERT_EQ(Run("e = err(function() gl.GetVBO():Define(10, {{type = GL.FLOAT_VEC4}}) end)"), "");
	EXPECT_NE(log.AllText().find("[LuaVBOImpl::FillAttribsTableImpl] Invalid attribute type [35666] for selected "
	                             "buffer type [34962]"),
	          std::string::npos);
	// An unknown buffer type gives nil and a log line, not a Lua error.
	ASSERT_EQ(Run("assert(gl.GetVBO(35051) == nil)"), "");
	EXPECT_NE(log.AllText().find("[LuaVBOs:CheckAndReportSupported]: Supplied invalid OpenGL buffer type [35051]"),
	          std::string::npos);
}

TEST_F(LuaOpenGLVBOsTest, TableEntriesAndTheirDefaults)
{
	// Ids from 0 to 16 are accepted, so 17 and -1 are dropped and do not count. After {id = 16}
	// one entry is in, so {} becomes 1 and the entry named 'n' becomes 2. The value under x is no
	// array entry and is skipped. An entry without a name is called attr plus its id.
	ASSERT_EQ(Run("a = gl.GetVBO() a:Define(1, {{id = 16}, {id = 17}, {id = -1}, {}, {name = 'n'}, {id = 3}, x = {}})\n"
	              "b = gl.GetVBO()\n"
	              "local t = {} for i = 1, 17 do t[i] = {size = 1} end\n"
	              "ok = tostring(pcall(b.Define, b, 1, t))"),
	          "");
	std::vector<std::string> names;
	// attribDefsInOrder runs by id, so 16 comes last although it was defined first.
	for (const auto& [id, def] : VBO("a").attribDefsInOrder)
		names.push_back(std::to_string(id) + ":" + def.name);
	// Without an id an entry takes the count of entries accepted so far.
	EXPECT_EQ(names, (std::vector<std::string>{"1:attr1", "2:n", "3:attr3", "16:attr16"}));
	// The definition raises an error, yet the entries accepted before it stay in the object.
	EXPECT_EQ(Global("ok"), "false");
	EXPECT_EQ(VBO("b").bufferAttribDefs.size(), 16u) << "the 17th entry ends the definition";
}

TEST_F(LuaOpenGLVBOsTest, ElementArraysAndBlockLayouts)
{
	// Without a type an index buffer holds unsigned shorts. Vector and matrix types, refused for a
	// vertex buffer, are valid for a uniform buffer.
	ASSERT_EQ(
	    Run("i = gl.GetVBO(GL.ELEMENT_ARRAY_BUFFER) i:Define(6)\n"
	        "j = gl.GetVBO(GL.ELEMENT_ARRAY_BUFFER) j:Define(6, GL.UNSIGNED_INT)\n"
	        "u = gl.GetVBO(GL.UNIFORM_BUFFER) u:Define(1024, {{type = GL.FLOAT_VEC4}})\n"
	        "m = gl.GetVBO(GL.UNIFORM_BUFFER) m:Define(2, {{type = GL.FLOAT_VEC4}, {type = GL.FLOAT_MAT4, size = 2}})"),
	    "");
	EXPECT_EQ(VBO("i").elementSizeInBytes, 2u);
	// The restart index follows the index type: for shorts it is the largest value they can hold.
	EXPECT_EQ(VBO("i").restartIndex, 65535u);
	// For unsigned ints it is 0xffffff and not the largest 32-bit value, so index data must not
	// use that number for a real vertex.
	EXPECT_EQ(VBO("j").restartIndex, 16777215u);
	// 1024 elements of one vec4 at 16 bytes: the limit itself is allowed.
	EXPECT_EQ(VBO("u").requestedSizeInBytes, 16384u) << "exactly the limit";
	const LuaVBOImpl& m = VBO("m");
	const LuaVBOImpl::BufferAttribDef& mat = m.attribDefsInOrder[1].second;
	// The vec4 fills bytes 0 to 15 and the matrices follow at 16. One matrix is 64 bytes, two are
	// 128, and the whole element is 16 + 128 = 144.
	EXPECT_EQ(mat.pointer, 16);
	// Two matrices are two whole matrices, as the shader reads them.
	EXPECT_EQ(mat.strideSizeInBytes, 128);
	EXPECT_EQ(mat.typeSizeInBytes, 64);
	EXPECT_EQ(m.elementSizeInBytes, 144u);
}

TEST_F(LuaOpenGLVBOsTest, UploadsStopAtTheRoomAndTheValues)
{
	// An element is three floats and two floats, 20 bytes, so the four elements hold 20 numbers or
	// 80 bytes.
	ASSERT_EQ(Run(std::string(Helpers) + "v = gl.GetVBO() v:Define(4, {{size = 3}, {size = 2}})\n"
	                                     "function numbers(n) local t = {} for i = 1, n do t[i] = i end return t end"),
	          "");
	struct SCase {
		const char* call;
		const char* result;
		const char* logged;
	};
	// The arguments are the values, the attribute, the element offset and the first and last Lua
	// index. Eight numbers fill one element and the first attribute of the next, 32 bytes. For
	// attribute 1 from element 1, three elements take two numbers each, so two of the eight are
	// left over; the result is 60, three whole elements. Starting at index 6 of 10 leaves five
	// numbers, 20 bytes. An attribute of -1 or nil means all of them.
	const SCase cases[] = {
	    {"v:Upload(numbers(20))", "80", nullptr},
	    {"v:Upload(numbers(21))", "80", "Upload array contains too much data"},
	    {"v:Upload(numbers(8))", "32", "Upload array contains too few data to fill the attribute"},
	    {"v:Upload(numbers(8), 1, 1)", "60", "Upload array contains too much data"},
	    {"v:Upload(numbers(10), -1, nil, 6)", "20", nullptr},
	    {"err(v.Upload, v, {})", "[LuaVBOImpl::Upload] Invalid luaStartIndex [1] exceeds table size [0]", nullptr},
	    {"err(v.Upload, v, numbers(4), nil, 4)", "[LuaVBOImpl::Upload] Invalid elemOffset [4] >= elementsCount [4]",
	     nullptr},
	    {"err(v.Upload, v, numbers(4), 2)", "[LuaVBOImpl::Upload] attribIdx is not found in bufferAttribDefs", nullptr},
	    {"err(v.Upload, v, numbers(4), nil, nil, 3, 2)",
	     "[LuaVBOImpl::Upload] Invalid luaStartIndex [3] is greater than luaFinishIndex [2]", nullptr},
	    {"err(v.Upload, v, numbers(4), nil, nil, 1, 5)",
	     "[LuaVBOImpl::Upload] Invalid luaFinishIndex [5] exceeds table size [4]", nullptr},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.call);
		CLogCapture log;
		ASSERT_EQ(Run(std::string("r = ") + c.call), "");
		EXPECT_EQ(Global("r"), c.result);
		// Rows without a logged text must stay silent, so a warning on a plain upload fails the
		// test.
		if (c.logged != nullptr)
			EXPECT_NE(log.AllText().find(std::string("[LuaVBOImpl::TransformAndWrite] ") + c.logged),
			          std::string::npos);
		else
			EXPECT_EQ(log.AllText().find("TransformAndWrite"), std::string::npos);
	}
	gl->recorder.Clear();
	ASSERT_EQ(Run("v:Upload(numbers(8), 1, 1)"), "");
	// Element 1 starts at byte 20 and three elements reach to the end at 80, so 60 bytes are sent
	// in one call.
	EXPECT_EQ(Texts("glBufferSubData"), (std::vector<std::string>{"glBufferSubData(0x8892, 20, 60, ptr)"}))
	    << "one range from the first element, skipped attributes included";
	// Element 0 still holds the numbers 6 to 10 from the upload that started at index 6, so its
	// second attribute is 9, 10. In element 1 that attribute was overwritten with 1, 2.
	ASSERT_EQ(Run("r = join(v:Download(1, 0, 2))"), "");
	EXPECT_EQ(Global("r"), "9,10,1,2") << "attribute 1 of element 0 (the upload from index 6) and of element 1";
}

TEST_F(LuaOpenGLVBOsTest, ComponentsAreConvertedByTheirType)
{
	// Each value is fitted to its component type: 300 becomes 255, -5 becomes 0, 2.9 becomes 2,
	// and the shorts stop at -32768 and 32767. 5e9 stops at the largest unsigned int, 4294967295,
	// which single precision rounds to the 4294967296 read back. The comparison is exact, with no
	// tolerance.
	ASSERT_EQ(
	    Run(std::string(Helpers) +
	        "v = gl.GetVBO() v:Define(2, {{type = GL.UNSIGNED_BYTE, size = 3, normalized = true},\n"
	        "  {type = GL.SHORT, size = 1}, {type = GL.UNSIGNED_INT, size = 1}, {type = GL.FLOAT, size = 1}})\n"
	        "v:Upload({300, -5, 2.9, -40000, -7, -1e300, 7, 8, 9, 70000, 5e9, 1e300})\n"
	        "function same(a, b)\n"
	        "  if #a ~= #b then return false end\n"
	        "  for i = 1, #a do if a[i] ~= b[i] then return false end end\n"
	        "  return true\n"
	        "end\n"
	        "local lowest, inf = -3.4028234663852886e38, 1 / 0\n"
	        "all = tostring(same(v:Download(), {255, 0, 2, -32768, 0, lowest, 7, 8, 9, 32767, 4294967296, inf}))\n"
	        "one = tostring(same(v:Download(nil, 1, 0), {7, 8, 9, 32767, 4294967296, inf}))\n"
	        "e = err(v.Download, v, nil, 1, 2)"),
	    "");
	EXPECT_EQ(Global("all"), "true") << "clamped and truncated; the lowest float for -inf; normalized bytes unscaled";
	EXPECT_EQ(Global("one"), "true") << "a count of 0 still reads one element";
	// Offset 1 and count 2 would end at element 3, past the two that exist.
	EXPECT_EQ(Global("e"), "[LuaVBOImpl::Download] Invalid elemOffset [1] + elemCount [2] >= elementsCount [2]");
	// The float after three bytes sits where the definition put it, at byte 8 of the element.
	const LuaVBOImpl& v = VBO("v");
	ASSERT_EQ(v.elementSizeInBytes, 16u);
	float stored = 0;
	// 16 skips element 0 and 12 is the float's place in its element: the three bytes end at 3, the
	// short sits at 4 and the unsigned int at 8. The bytes are copied out because the CPU copy is
	// raw storage.
	std::memcpy(&stored, v.cpuCopy.get() + 16 + 12, sizeof(float));
	EXPECT_EQ(stored, std::numeric_limits<float>::infinity());
}

TEST_F(LuaOpenGLVBOsTest, ARangeDownloadNamesItsBounds)
{
	// Ending at 3 + 2 = 5 is beyond the four elements and fails; ending at 3 + 1 = 4 passes and
	// gives the five floats of the last element.
	ASSERT_EQ(Run(std::string(Helpers) + "v = gl.GetVBO() v:Define(4, {{size = 3}, {size = 2}})\n"
	                                     "e = err(v.Download, v, nil, 3, 2)\n"
	                                     "n = #v:Download(nil, 3, 1)"),
	          "");
	EXPECT_EQ(Global("e"), "[LuaVBOImpl::Download] Invalid elemOffset [3] + elemCount [2] >= elementsCount [4]");
	EXPECT_EQ(Global("n"), "5") << "a range ending at the last element is allowed";
	// Nothing was uploaded: two elements of one vec4 read as eight zeros.
	ASSERT_EQ(Run("w = gl.GetVBO() w:Define(2, 1) r = join(w:Download())"), "");
	EXPECT_EQ(Global("r"), "0,0,0,0,0,0,0,0") << "the CPU copy starts zeroed";
}

TEST_F(LuaOpenGLVBOsTest, RangeBindingsCheckTargetAndIndex)
{
	// A vertex buffer has no range target of its own, so it must name one. Uniform indices below 6
	// are refused, while the storage buffer takes 4, so the lower bound depends on the target. A
	// range of offset 3 and count 2 would end at 5, beyond the four elements.
	ASSERT_EQ(Run(std::string(Helpers) + "v = gl.GetVBO() v:Define(4, 1)\n"
	                                     "e1 = err(v.BindBufferRange, v, 4)\n"
	                                     "r = v:BindBufferRange(4, nil, nil, GL.SHADER_STORAGE_BUFFER)\n"
	                                     "u = gl.GetVBO(GL.UNIFORM_BUFFER) u:Define(4, 1)\n"
	                                     "e2 = err(u.BindBufferRange, u, 5)\n"
	                                     "e3 = err(u.BindBufferRange, u, -1)\n"
	                                     "e4 = err(u.BindBufferRange, u, 6, 3, 2)\n"
	                                     "e5 = err(gl.GetVBO().UnbindBufferRange, gl.GetVBO(), 6)"),
	          "");
	EXPECT_EQ(Global("e1"),
	          "[LuaVBOImpl::BindBufferRangeImpl] (Un)binding target can only be equal to [35345] or [37074]");
	// The call returns the index it bound to.
	EXPECT_EQ(Global("r"), "4");
	// The target given for the binding becomes the buffer's own and stays after the call.
	EXPECT_EQ(VBO("v").bufferTarget, static_cast<std::uint32_t>(GL_SHADER_STORAGE_BUFFER));
	EXPECT_EQ(Global("e2"),
	          "[LuaVBOImpl::BindBufferRangeImpl] Invalid (Un)binding index [5]. Index must be within [6 : 16)");
	// The index is handled as unsigned, so -1 appears as 4294967295 and fails the same range
	// check.
	EXPECT_EQ(
	    Global("e3"),
	    "[LuaVBOImpl::BindBufferRangeImpl] Invalid (Un)binding index [4294967295]. Index must be within [6 : 16)");
	EXPECT_EQ(Global("e4"),
	          "[LuaVBOImpl::BindBufferRangeImpl] Invalid elemOffset [3] + elemCount [2] > elementsCount [4]");
	// Unbinding goes through the same checks as binding, starting with whether the buffer is
	// defined.
	EXPECT_EQ(Global("e5"),
	          "[LuaVBOImpl::BindBufferRangeImpl] Buffer definition is invalid. Did you succesfully call :Define()?");
}

TEST_F(LuaOpenGLVBOsTest, DeleteLeavesAnUndefinedObject)
{
	// A defined buffer refuses a second Define, but Delete returns it to the undefined state, from
	// which it can be defined anew.
	ASSERT_EQ(Run(std::string(Helpers) + "v = gl.GetVBO() s = join({v:GetBufferSize()})\n"
	                                     "v:Define(4, 1) v:Delete()\n"
	                                     "e = err(v.GetID, v)\n"
	                                     "v:Define(2, 2) s2 = join({v:GetBufferSize()})"),
	          "");
	EXPECT_EQ(Global("s"), "0,0,0");
	EXPECT_EQ(Global("e"), "[LuaVBOImpl::GetID] Buffer definition is invalid. Did you succesfully call :Define()?");
	// Two elements of two vec4 are 2 * 32 = 64 bytes.
	EXPECT_EQ(Global("s2"), "2,64,64");
	// Only the explicit Delete counts here: the second buffer is still alive when this line runs.
	EXPECT_EQ(Texts("glDeleteBuffers").size(), 1u);
}

TEST_F(LuaOpenGLVBOsTest, AttachingChecksSlotTargetAndAttributes)
{
	// The slots are checked in turn: the buffer's target, whether it is defined, and whether the
	// slot is taken. verts holds attributes 0 to 3, so the instance buffer's id 5 is free but its
	// id 2 clashes.
	ASSERT_EQ(Run(std::string(Helpers) + "vao = gl.GetVAO()\n"
	                                     "idx = gl.GetVBO(GL.ELEMENT_ARRAY_BUFFER) idx:Define(3)\n"
	                                     "e1 = err(vao.AttachVertexBuffer, vao, idx)\n"
	                                     "e2 = err(vao.AttachVertexBuffer, vao, gl.GetVBO())\n"
	                                     "verts = gl.GetVBO() verts:Define(4, 4)\n"
	                                     "vao:AttachVertexBuffer(verts)\n"
	                                     "e3 = err(vao.AttachVertexBuffer, vao, verts)\n"
	                                     "inst = gl.GetVBO() inst:Define(4, {{id = 5}, {id = 2}})\n"
	                                     "e4 = err(vao.AttachInstanceBuffer, vao, inst)\n"
	                                     "e5 = err(vao.AttachInstanceBuffer, vao, inst)\n"
	                                     "e6 = err(vao.AttachIndexBuffer, vao, 5)"),
	          "");
	EXPECT_EQ(Global("e1"), "[LuaVAOImpl::AttachBufferImpl] LuaVBO should have been created with [34962] target, got "
	                        "[34963] target instead");
	EXPECT_EQ(Global("e2"), "[LuaVAOImpl::AttachBufferImpl] LuaVBO is invalid. Did you sucessfully call vbo:Define()?");
	EXPECT_EQ(Global("e3"), "[LuaVAOImpl::AttachBufferImpl] LuaVBO already attached");
	EXPECT_EQ(Global("e4"),
	          "[LuaVAOImpl::AttachBufferImpl] Vertex and Instance LuaVBO have defined a duplicate attribute [2]");
	// The slot is filled before the duplicate check, so the failed attach still occupies it, and a
	// second try reports that instead of the clash.
	EXPECT_EQ(Global("e5"), "[LuaVAOImpl::AttachBufferImpl] LuaVBO already attached") << "it stayed attached";
	// This text comes from the argument type check and has more around it, so it is searched and
	// not compared whole.
	EXPECT_NE(Global("e6").find("VBO expected"), std::string::npos) << Global("e6");
}

TEST_F(LuaOpenGLVBOsTest, DrawChecksAndTheCallsTheyLeadTo)
{
	ASSERT_EQ(Run(std::string(Helpers) +
	              "vao = gl.GetVAO()\n"
	              "verts = gl.GetVBO() verts:Define(100, {{size = 3}, {type = GL.UNSIGNED_BYTE, size = 4}})\n"
	              "bare = gl.GetVAO()"),
	          "");
	struct SCase {
		const char* call;
		const char* error;
		const char* drawn;
	};
	// The rows share their Lua globals, so the order counts: vao gets its vertex buffer in the row
	// that asks for 60 vertices from 50, and the rows after it rely on that. With a buffer a nil
	// count means the rest, 100 - 50 = 50; without one the count must be given and has no upper
	// check.
	const SCase cases[] = {
	    {"bare:DrawArrays(GL.TRIANGLES)",
	     "[LuaVAOImpl::DrawCheck]: In case vertex buffer is not attached, the drawCount param should be set explicitly",
	     nullptr},
	    {"bare:DrawArrays(GL.TRIANGLES, 3)", nullptr, "glDrawArrays(0x4, 0, 3)"},
	    {"bare:DrawArrays(GL.QUADS, 3)",
	     "[LuaVAOImpl::CheckDrawPrimitiveType]: Using deprecated or incorrect primitive type (7)", nullptr},
	    {"bare:DrawArrays(14, 3)", nullptr, "glDrawArrays(0xe, 0, 3)"},
	    {"bare:DrawArrays(GL.TRIANGLES, 3, 0, nil, 2)",
	     "[LuaVAOImpl::DrawCheck]: Requested baseInstance [2] and but zero instance count", nullptr},
	    {"bare:DrawArrays(GL.TRIANGLES, 3, 0, 4, 2)", nullptr, "glDrawArraysInstancedBaseInstance(0x4, 0, 3, 4, 0x2)"},
	    {"bare:DrawElements(GL.TRIANGLES)",
	     "[LuaVAOImpl::DrawCheck]: No index buffer is attached. Did you succesfully call vao:AttachIndexBuffer()?",
	     nullptr},
	    {"vao:AttachVertexBuffer(verts) vao:DrawArrays(GL.TRIANGLES, 60, 50)",
	     "[LuaVAOImpl::DrawCheck]: Requested number of vertices 60 with offset 50 exceeds buffer size 100", nullptr},
	    {"vao:DrawArrays(GL.TRIANGLES, nil, 50)", nullptr, "glDrawArrays(0x4, 50, 50)"},
	    {"vao:DrawArrays(GL.TRIANGLES, 10, 120)",
	     "[LuaVAOImpl::DrawCheck]: Requested number of vertices 10 with offset 120 exceeds buffer size 100", nullptr},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.call);
		gl->recorder.Clear();
		ASSERT_EQ(Run(std::string("e = err(function() ") + c.call + " end)"), "");
		EXPECT_EQ(Global("e"), c.error != nullptr ? c.error : "no error");
		const std::vector<SGLCall>& calls = gl->recorder.Calls();
		// A draw also makes binding calls, so the expected text is looked for among all recorded
		// calls.
		const bool drew = std::any_of(calls.begin(), calls.end(), [&](const SGLCall& call) {
			return c.drawn != nullptr && call.Text() == c.drawn;
		});
		EXPECT_EQ(drew, c.drawn != nullptr);
	}
	// The vertex array follows the layout: floats by pointer, bytes as integers.
	gl->recorder.Clear();
	// With no count, all the vertices are drawn; only the attribute set-up matters here.
	ASSERT_EQ(Run("vao:DrawArrays(GL.POINTS)"), "");
	const std::vector<std::string> pointers = Texts("glVertexAttribPointer");
	// back() needs at least one element, so an empty list has to stop the test here.
	ASSERT_FALSE(pointers.empty());
	EXPECT_EQ(pointers.back(), "glVertexAttribPointer(0x0, 3, 0x1406, 0, 16, null)");
	// The four bytes were not marked normalized, so they go through the integer call and reach the
	// shader unscaled. Their offset 12 follows the three floats, within the stride of 16.
	EXPECT_EQ(Texts("glVertexAttribIPointer").back(), "glVertexAttribIPointer(0x1, 4, 0x1401, 16, 12)");
}

TEST_F(LuaOpenGLVBOsTest, IndexedDrawsAndADeletedBuffer)
{
	// The buffer holds six indices. A count of 0 is refused, and 4 from offset 3 would end at 7. A
	// nil count from offset 3 draws the remaining three, with two instances and base vertex 1.
	ASSERT_EQ(Run(std::string(Helpers) + "vao = gl.GetVAO()\n"
	                                     "idx = gl.GetVBO(GL.ELEMENT_ARRAY_BUFFER) idx:Define(6, GL.UNSIGNED_INT)\n"
	                                     "vao:AttachIndexBuffer(idx)\n"
	                                     "e1 = err(vao.DrawElements, vao, GL.TRIANGLES, 0)\n"
	                                     "e2 = err(vao.DrawElements, vao, GL.TRIANGLES, 4, 3)\n"
	                                     "vao:DrawElements(GL.TRIANGLES, nil, 3, 2, 1)\n"
	                                     "idx:Delete()\n"
	                                     "e3 = err(vao.DrawElements, vao, GL.TRIANGLES)\n"
	                                     "e4 = err(vao.Submit, vao)"),
	          "");
	EXPECT_EQ(Global("e1"), "[LuaVAOImpl::DrawCheck]: Non-positive number of draw elements 0 is requested");
	EXPECT_EQ(Global("e2"),
	          "[LuaVAOImpl::DrawCheck]: Requested number of elements 4 with offset 3 exceeds buffer size 6");
	// GL takes the offset in bytes: index 3 of 4-byte indices gives 12.
	EXPECT_EQ(Texts("glDrawElementsInstancedBaseVertex"),
	          (std::vector<std::string>{"glDrawElementsInstancedBaseVertex(0x4, 3, 0x1405, 12, 2, 1)"}));
	// One successful draw sets the restart index once; the refused ones fail before that step.
	EXPECT_EQ(Texts("glPrimitiveRestartIndex"), (std::vector<std::string>{"glPrimitiveRestartIndex(0xffffff)"}));
	const char* invalid = "[LuaVAOImpl::DrawCheck] LuaVBO is invalid. Did you sucessfully call vbo:Define()?";
	// Deleting the buffer does not detach it. The vertex array still holds the object and finds at
	// the next draw or submit that it is no longer defined.
	EXPECT_EQ(Global("e3"), invalid);
	EXPECT_EQ(Global("e4"), invalid);
}

TEST_F(LuaOpenGLVBOsTest, SubmissionsKeepBaseInstancesInStep)
{
	// Definitions whose models sit at known places of the shared index buffer.
	static S3DModel models[4];
	int defIds[4] = {};
	for (int i = 0; i < 4; ++i) {
		// Start and count differ per model, so a command shows by its numbers which model it came
		// from: 200 and 32 can only be the third.
		models[i].indxStart = 100 * i;
		models[i].indxCount = 30 + i;
		defIds[i] = gUnitDefHandler.PushNewUnitDef("submitted" + std::to_string(i), LuaTable());
	}
	// A separate loop, so no definition is looked up until all of them have been added.
	for (int i = 0; i < 4; ++i)
		gUnitDefHandler.GetUnitDefByID(defIds[i])->model = &models[i];
	const int firstDef = defIds[0];
	const std::string ids =
	    std::to_string(defIds[0]) + ", " + std::to_string(defIds[1]) + ", " + std::to_string(defIds[2]);
	const std::string a = std::to_string(firstDef);
	// Three commands go in at 0, 1 and 2, and the call returns the index of the first. Removing 0
	// leaves two, so 2 is no longer a valid index. The unknown ids fail without adding anything.
	ASSERT_EQ(
	    Run(std::string(Helpers) +
	        "vao = gl.GetVAO()\n"
	        "idx = gl.GetVBO(GL.ELEMENT_ARRAY_BUFFER) idx:Define(6, GL.UNSIGNED_INT) vao:AttachIndexBuffer(idx)\n"
	        "inst = gl.GetVBO() inst:Define(10, {{id = 6, type = GL.UNSIGNED_INT}}) vao:AttachInstanceBuffer(inst)\n"
	        "first = vao:AddUnitDefsToSubmission({" +
	        ids +
	        "})\n"
	        "e2 = err(vao.AddUnitsToSubmission, vao, -1)\n"
	        "e3 = err(vao.AddUnitDefsToSubmission, vao, 0)\n"
	        "vao:RemoveFromSubmission(0)\n"
	        "e4 = err(vao.RemoveFromSubmission, vao, 2)\n"
	        "vao:Submit()"),
	    "");
	EXPECT_EQ(Global("first"), "0");
	EXPECT_EQ(Global("e2"), "[LuaUtils::GetDrawIndicesImpl] Non-existing UnitID (-1) is supplied");
	EXPECT_EQ(Global("e3"), "[LuaUtils::GetDrawIndicesImpl] Non-existing UnitDefID (0) is supplied");
	EXPECT_EQ(Global("e4"), "[LuaVAOImpl::RemoveFromSubmission] wrong submitCmds index [2]");
	const std::vector<SDrawElementsIndirectCommand>& cmds = VAO("vao").GetSubmitCommands();
	ASSERT_EQ(cmds.size(), 2u);
	// Removal moves the last command into the gap, so the order of a submission is not kept.
	EXPECT_EQ(cmds[0].firstIndex, 200u) << "the last command took the removed place";
	EXPECT_EQ(cmds[0].count, 32u);
	// The moved command takes the base instance of its new place. Left at 2 it would read instance
	// data that belongs to another slot.
	EXPECT_EQ(cmds[0].baseInstance, 0u);
	EXPECT_EQ(cmds[1].firstIndex, 100u);
	EXPECT_EQ(cmds[1].baseInstance, 1u);
	// Two commands of 20 bytes each, the size of five 32-bit fields, with unsigned int indices.
	EXPECT_EQ(Texts("glMultiDrawElementsIndirect"),
	          (std::vector<std::string>{"glMultiDrawElementsIndirect(0x4, 0x1405, ptr, 2, 20)"}));

	// Eight more commands fill slots 2 to 9. Repeating a definition is allowed, and each entry
	// uses one instance of its own, so the ten-element instance buffer is then full.
	ASSERT_EQ(Run("r = vao:AddUnitDefsToSubmission({" + a + ", " + a + ", " + a + ", " + a + ", " + a + ", " + a +
	              ", " + a + ", " + a +
	              "})\n"
	              "e1 = err(vao.AddUnitDefsToSubmission, vao, " +
	              a + ")"),
	          "");
	EXPECT_EQ(Global("r"), "2");
	// The eleventh command would need an instance past the end, so it is refused and the list
	// keeps its ten.
	EXPECT_EQ(Global("e1"),
	          "[LuaVAOImpl::DrawCheck]: Requested number of instances 11 with offset 0 exceeds buffer size 10");
	EXPECT_EQ(VAO("vao").GetSubmitCommands().size(), 10u);
	// The handler's definitions must not go on pointing at this test's models.
	for (const int id : defIds)
		gUnitDefHandler.GetUnitDefByID(id)->model = nullptr;
}

TEST_F(LuaOpenGLVBOsTest, InstanceRecordsOfDefinitions)
{
	static S3DModel models[2];
	int defIds[2] = {};
	for (int i = 0; i < 2; ++i) {
		// Offsets of 1000 and 1100 and piece counts of 7 and 8 tell the two records apart in the
		// buffer.
		models[i].transformsOffset = 1000 + 100 * i;
		models[i].numPieces = 7 + i;
		defIds[i] = gUnitDefHandler.PushNewUnitDef("instanced" + std::to_string(i), LuaTable());
	}
	for (int i = 0; i < 2; ++i)
		gUnitDefHandler.GetUnitDefByID(defIds[i])->model = &models[i];
	const std::string a = std::to_string(defIds[0]);
	const std::string b = std::to_string(defIds[1]);
	// The arguments are the ids, the attribute, the team and the element offset. Without an offset
	// the record for b goes to element 0. The list of five from 5 fills elements 5 to 9 exactly,
	// while five from 8 would need 13. The buffer "bad" has one attribute of the wrong size and
	// one left at the default float type.
	ASSERT_EQ(Run(std::string(Helpers) +
	              "inst = gl.GetVBO() inst:Define(10, {{id = 6, type = GL.UNSIGNED_INT, size = 4}})\n"
	              "one = inst:InstanceDataFromUnitDefIDs(" +
	              b +
	              ", 6, 3)\n"
	              "five = inst:InstanceDataFromUnitDefIDs({" +
	              a + ", " + a + ", " + a + ", " + a + ", " + b +
	              "}, 6, 3, 5)\n"
	              "none = inst:InstanceDataFromUnitDefIDs({}, 6)\n"
	              "e1 = err(inst.InstanceDataFromUnitDefIDs, inst, {" +
	              a + ", " + a + ", " + a + ", " + a + ", " + a +
	              "}, 6, 3, 8)\n"
	              "e2 = err(inst.InstanceDataFromUnitDefIDs, inst, " +
	              a +
	              ", 7)\n"
	              "e3 = err(inst.InstanceDataFromUnitDefIDs, inst, " +
	              a +
	              ", 6, 3, 10)\n"
	              "e4 = err(inst.InstanceDataFromUnitIDs, inst, -1, 6)\n"
	              "e5 = err(inst.InstanceDataFromUnitDefIDs, inst, {" +
	              a +
	              ", 0}, 6, 3, 1)\n"
	              "bad = gl.GetVBO() bad:Define(2, {{id = 6, type = GL.UNSIGNED_INT, size = 3}, {id = 7, size = 4}})\n"
	              "e6 = err(bad.InstanceDataFromUnitDefIDs, bad, " +
	              a +
	              ", 6)\n"
	              "e7 = err(bad.InstanceDataFromUnitDefIDs, bad, " +
	              a + ", 7)"),
	          "");
	// The result is the number of bytes written, 16 for one record and 80 for five.
	EXPECT_EQ(Global("one"), "16");
	EXPECT_EQ(Global("five"), "80");
	EXPECT_EQ(Global("none"), "0");
	EXPECT_EQ(Global("e1"), "[LuaVBOImpl::InstanceDataFromImpl] Too many elements in Lua table");
	EXPECT_EQ(Global("e2"), "[LuaVBOImpl::InstanceDataFromImpl] No instance attribute definition 7 found");
	// With ten elements the last valid offset is 9.
	EXPECT_EQ(Global("e3"), "[LuaVBOImpl::InstanceDataFromImpl] Element offset (10) is too big or negative");
	EXPECT_EQ(Global("e4"), "[LuaUtils::InstanceDataFromGetData] Non-existing UnitID (-1) is supplied");
	EXPECT_EQ(Global("e5"), "[LuaUtils::InstanceDataFromGetData] Non-existing UnitDefID (0) is supplied");
	EXPECT_EQ(Global("e6"), "[LuaVBOImpl::InstanceDataFromImpl] Instance VBO attribute 6 must have a size of 4");
	EXPECT_EQ(Global("e7"),
	          "[LuaVBOImpl::InstanceDataFromImpl] Instance VBO attribute 7 must have a type of GL_UNSIGNED_INT");

	// The record as a shader reads it: offsets, then team and piece count as two 16-bit halves.
	const LuaVBOImpl& inst = VBO("inst");
	SInstanceData record;
	std::memcpy(&record, inst.cpuCopy.get(), sizeof(record));
	// Element 0 holds the definition b: offset 1100, team 3 and eight pieces. Without an animated
	// unit behind it, the bind pose is the same as the transform offset.
	EXPECT_EQ(record.transformOffset, 1100u);
	EXPECT_EQ(record.uniformOffset, 0u);
	EXPECT_EQ(record.teamIndex, 3u);
	EXPECT_EQ(record.pieceCount, 8u);
	EXPECT_EQ(record.bindPoseOffset, 1100u);
	std::uint8_t bytes[16];
	std::memcpy(bytes, inst.cpuCopy.get(), sizeof(bytes));
	// The 16-bit halves are checked as bytes too: the team's low byte is at 8 and the piece
	// count's at 10, the order a shader has to unpack.
	EXPECT_EQ(bytes[8], 3);
	EXPECT_EQ(bytes[10], 8);
	// Records are 16 bytes, so element 9 begins at byte 144.
	std::memcpy(&record, inst.cpuCopy.get() + 9 * 16, sizeof(record));
	EXPECT_EQ(record.transformOffset, 1100u) << "the list's last record at element 9";
	// The failing list began with a valid id for element 1, followed by 0. The element is still
	// zero, so all ids are looked up before anything is written to the buffer.
	std::memcpy(&record, inst.cpuCopy.get() + 1 * 16, sizeof(record));
	EXPECT_EQ(record.transformOffset, 0u) << "the failing list wrote nothing at element 1";
	for (const int id : defIds)
		gUnitDefHandler.GetUnitDefByID(id)->model = nullptr;
}

TEST_F(LuaOpenGLVBOsTest, ProjectileMatricesCheckTheirAttributes)
{
	// A matrix needs 64 bytes of float data from the given attribute on. Four vec3 give only 48, a
	// vec4 followed by bytes is of mixed type, and unsigned ints are refused at the first
	// attribute. A single mat4 attribute is enough by itself.
	ASSERT_EQ(
	    Run(std::string(Helpers) +
	        "small = gl.GetVBO() small:Define(4, {{id = 0, size = 3}, {id = 1, size = 3}, {id = 2, size = 3},\n"
	        "  {id = 3, size = 3}})\n"
	        "mixed = gl.GetVBO() mixed:Define(4, {{id = 0, size = 4}, {id = 1, type = GL.UNSIGNED_BYTE, size = 4}})\n"
	        "uint = gl.GetVBO() uint:Define(4, {{id = 0, type = GL.UNSIGNED_INT, size = 4}})\n"
	        "mat = gl.GetVBO(GL.SHADER_STORAGE_BUFFER) mat:Define(4, {{id = 0, type = GL.FLOAT_MAT4}})\n"
	        "e1 = err(small.MatrixDataFromProjectileIDs, small, 1, 0)\n"
	        "e2 = err(mixed.MatrixDataFromProjectileIDs, mixed, 1, 0)\n"
	        "e3 = err(uint.MatrixDataFromProjectileIDs, uint, 1, 0)\n"
	        "e4 = err(mat.MatrixDataFromProjectileIDs, mat, 5, 0)\n"
	        "e5 = err(mat.MatrixDataFromProjectileIDs, mat, 5, 0, 4)\n"
	        "none = mat:MatrixDataFromProjectileIDs({}, 9)"),
	    "");
	EXPECT_EQ(Global("e1"),
	          "[LuaVBOImpl::MatrixDataFromProjectileIDs] Attributes starting from (0), don't define matrix. "
	          "Size mismatch (48 != 64).");
	EXPECT_EQ(Global("e2"), "[LuaVBOImpl::MatrixDataFromProjectileIDs] Buffer attribute 0 is of GL_FLOAT type, but "
	                        "attribute 1 is not, got 5121 type instead");
	EXPECT_EQ(Global("e3"), "[LuaVBOImpl::MatrixDataFromProjectileIDs] Buffer attribute 0 must have floating type, got "
	                        "(5125) type instead");
	// No projectile 5 exists here, so this call gets through the attribute checks and fails at the
	// lookup.
	EXPECT_EQ(Global("e4"), "[LuaUtils::MatrixDataFromProjectileIDsImpl] Non-existing ProjectileID (5) is supplied");
	// The same missing projectile, but offset 4 is past the four elements: the room is checked
	// before the ids are looked up.
	EXPECT_EQ(Global("e5"), "[LuaVBOImpl::MatrixDataFromProjectileIDs] Too many elements in Lua table");
	// Attribute 9 does not exist in this buffer, yet the empty list returns 0 before that is
	// noticed.
	EXPECT_EQ(Global("none"), "0") << "an empty list checks nothing";
}
