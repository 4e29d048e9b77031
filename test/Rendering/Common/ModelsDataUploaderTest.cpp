// The model data uploaders on Mesa's software renderer: growth in granules,
// uploads that reach every copy of the buffer, the sub-data fallback, the
// lookups' answers and log lines, and a shader reading what was uploaded.
#include "Rendering/Common/ModelsDataUploader.h"

#include "Rendering/GL/GLTestFixture.h"
#include "Rendering/GLRecorder.h"
#include "Sim/Models/ModelsLock.h"
#include "Sim/Projectiles/Projectile.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <numeric>
#include <vector>

namespace {
// Sums the size argument, the third, of each recorded glBufferSubData call. The recorder keeps
// arguments as text, hence the parse. With no such call the answer is 0.
std::size_t UploadedBytes(const CGLRecorder& rec)
{
	std::size_t bytes = 0;
	for (const SGLCall& call : rec.CallsOf("glBufferSubData"))
		bytes += std::stoull(call.args[2]);
	return bytes;
}

// Writes one transform under the models lock, which is held until the function returns. The write
// also marks the element in the transform uploader's update list, which is what the tests below
// follow.
void SetTransform(std::size_t pos, const Transform& tra)
{
	const auto lock = CModelsLock::GetScopedLock();
	transformsMemStorage.Set(pos, tra);
}
/// The least projectile: the lookups read only its flags and id.
class CTestProjectile : public CProjectile {
public:
	int GetProjectilesCount() const override { return 0; }
};
} // namespace

// Runs both uploaders against a real GL context. The uploaders and the storages are globals, so
// whatever a test leaves in them has to be undone in TearDown.
class ModelsDataUploaderTest : public RealGLTest {
protected:
	void SetUp() override
	{
		RealGLTest::SetUp();
		// The flags are set before a test calls Init, as Init picks the way of uploading from
		// them. Without persistent mapping, uploads are glBufferSubData calls, which a recorder
		// can count. Tests that need another path change the flags first.
		globalRendering->haveGL4 = true;
		globalRendering->supportPersistentMapping = false;
		modelUniformsStorage.Init();
	}
	void TearDown() override
	{
		// Kill has to bear being called without an Init and a second time: the lookup test never
		// calls Init, and other tests have already killed their uploaders when they get here.
		transformsUploader.Kill();
		modelUniformsUploader.Kill();
		modelUniformsStorage.Kill();
	}
};

// Growth is counted in elements: 16384 at a time for transforms and 2048 for uniforms. The
// transform buffer starts at 65536, four of its granules.
TEST_F(ModelsDataUploaderTest, BuffersGrowInGranulesUploadEverythingAndNeverShrink)
{
	transformsUploader.Init();
	ASSERT_NE(transformsUploader.GetBuffer(), nullptr);
	EXPECT_EQ(transformsUploader.GetBuffer()->numElems, 65536u);
	transformsUploader.Update();
	{
		// The allocation lasts only for this block, so the Update after it sees a smaller store.
		// 70000 elements need more than four granules, and five make 5 * 16384 = 81920.
		const ScopedTransformMemAlloc alloc(70000);
		CGLRecorder rec;
		GL_RECORD(rec, BufferSubData);
		transformsUploader.Update();
		EXPECT_EQ(transformsUploader.GetBuffer()->numElems, 81920u) << "70000 rounded up to 16384s";
		// A buffer that has grown holds none of the old contents, so the whole storage must go up
		// and not just the marked elements. The storage's own size is compared, as it may exceed
		// the 70000 asked for.
		EXPECT_EQ(UploadedBytes(rec), transformsMemStorage.GetSize() * sizeof(Transform)) << "every element";
	}
	transformsUploader.Update();
	EXPECT_EQ(transformsUploader.GetBuffer()->numElems, 81920u) << "a smaller store keeps the buffer";

	modelUniformsUploader.Init();
	// These bytes are not world objects. Their distinct addresses serve as keys, which works only
	// as long as AddObject does not read through the pointer.
	std::vector<std::byte> objects(4097);
	for (std::byte& b : objects)
		modelUniformsStorage.AddObject(reinterpret_cast<const CWorldObject*>(&b));
	// The storage may hold records besides the 4097 added here. The expected size stands for any
	// count from 4097 to 6144, which is three granules.
	ASSERT_GE(modelUniformsStorage.Size(), 4097u);
	modelUniformsUploader.Update();
	EXPECT_EQ(modelUniformsUploader.GetBuffer()->numElems, 6144u) << "4097 and more rounded up to 2048s";
	EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

// An element stays marked until each copy of the buffer has received it, so the number of updates
// that find it marked is the number of uploads it gets.
TEST_F(ModelsDataUploaderTest, AChangeReachesEveryCopyOnceEach)
{
	struct Case {
		bool persistent;
		bool mapFails;
		int frames;
		const char* why;
	};
	const Case cases[] = {
	    {true, false, 3, "three copies: one upload into each"},
	    {false, false, 3, "sub-data uploads keep the count of three"},
	    {true, true, 1, "a persistent buffer that cannot map falls back to one copy"},
	};
	const ScopedTransformMemAlloc alloc(4);
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		globalRendering->supportPersistentMapping = c.persistent;
		CLogCapture log;
		{
			CGLRecorder rec;
			// The stub keeps the mapping from succeeding, and it is in force only while Init runs.
			// The updates after this block use the real GL functions again.
			if (c.mapFails)
				GL_STUB(rec, MapBufferRange);
			transformsUploader.Init();
		}
		EXPECT_EQ(log.AllText().find("Falling back to SB_BUFFERSUBDATA") != std::string::npos, c.mapFails);
		// The new allocation and the fresh buffer leave marks of their own. Three updates are
		// enough to serve the largest number of copies, so that only the write below is counted.
		for (int i = 0; i < 3; i++)
			transformsUploader.Update();
		ASSERT_FALSE(transformsUploader.GetUpdateList().IsMarked(alloc.GetOffset()));

		SetTransform(alloc.GetOffset() + 1, Transform(CQuaternion(0, 0, 0, 1), float3(1, 2, 3), 2.0f));
		int uploads = 0;
		// Five frames are more than any case needs, so an upload beyond the expected count would
		// show.
		for (int frame = 0; frame < 5; frame++) {
			// Read before Update, because the update that serves the last copy clears the mark.
			const bool marked = transformsUploader.GetUpdateList().IsMarked(alloc.GetOffset() + 1);
			transformsUploader.Update();
			uploads += marked ? 1 : 0;
		}
		EXPECT_EQ(uploads, c.frames);
		transformsUploader.Kill();
		EXPECT_EQ(transformsUploader.GetBuffer(), nullptr);
	}
}

// A run is a row of marked elements. Uploading a few clean elements between two runs costs less
// than a second call, so the runs are merged up to a limit in bytes.
TEST_F(ModelsDataUploaderTest, DirtyRunsAShortCleanGapApartGoUpInOneCall)
{
	// A Transform is eight floats, 32 bytes, so the limit is 128 elements. The longest case ends
	// at element 5 + 2 + 129 = 136 of the 384 allocated.
	constexpr std::size_t Bridged = 4096 / sizeof(Transform);
	struct Case {
		std::size_t gap;
		std::size_t calls;
		const char* why;
	};
	const Case cases[] = {
	    {1, 1, "one clean element between two runs"},
	    {Bridged, 1, "four kilobytes of clean elements are bridged"},
	    {Bridged + 1, 2, "a longer gap is two uploads"},
	};
	const ScopedTransformMemAlloc alloc(3 * Bridged);
	transformsUploader.Init();
	for (int i = 0; i < 3; i++)
		transformsUploader.Update();
	// Each case writes this same value, partly over elements that already hold it. A write must
	// therefore mark its element even when the value does not change.
	const Transform moved(CQuaternion(0, 0, 0, 1), float3(1, 2, 3), 2.0f);
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		const std::size_t first = alloc.GetOffset() + 5;
		SetTransform(first, moved);
		SetTransform(first + 1, moved);
		SetTransform(first + 2 + c.gap, moved);
		CGLRecorder rec;
		GL_RECORD(rec, BufferSubData);
		transformsUploader.Update();
		const auto calls = rec.CallsOf("glBufferSubData");
		EXPECT_EQ(calls.size(), c.calls);
		// Three elements are dirty, 96 bytes. A gap of 1 gives one call of 128 bytes, a gap of 128
		// one call of 4192, and a gap of 129 two calls that together carry just the 96.
		const std::size_t dirtyBytes = 3 * sizeof(Transform);
		EXPECT_EQ(UploadedBytes(rec), (c.calls == 1) ? dirtyBytes + c.gap * sizeof(Transform) : dirtyBytes);
		// the copies still to come need the same uploads, and then nothing is left
		transformsUploader.Update();
		transformsUploader.Update();
		for (std::size_t i = first; i < first + 3 + c.gap; i++)
			ASSERT_FALSE(transformsUploader.GetUpdateList().IsMarked(i)) << i;
	}
	EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

// A failed lookup must answer a fixed value and log exactly one error line. The transform uploader
// answers the largest 32-bit number, the uniform uploader 0.
TEST_F(ModelsDataUploaderTest, LookupsLogOneLineAndAnswerTheirInvalidOffset)
{
	CTestProjectile unsynced;
	CTestProjectile plain;
	plain.synced = true;
	CTestProjectile piece;
	// With all three flags set this projectile passes the checks on synced, weapon and piece, and
	// fails only at the last step, as it has no transforms allocated.
	piece.synced = piece.weapon = piece.piece = true;
	struct Case {
		// The call is wrapped so that it runs inside the log capture of its own case and not while
		// the table is built.
		std::function<std::uint64_t()> lookup;
		std::uint64_t result;
		const char* line;
	};
	// The pointer cases follow the order of the checks: null, not synced, neither weapon nor
	// piece, no transforms. The ids are negative, far too large or unused, and must end in the
	// null answer instead of indexing past a table.
	const Case cases[] = {
	    {[] { return transformsUploader.GetElemOffset(static_cast<const CProjectile*>(nullptr)); }, 4294967295u,
	     "[TransformsUploader::GetElemOffset] Supplied nullptr CProjectile"},
	    {[&] { return transformsUploader.GetElemOffset(&unsynced); }, 4294967295u,
	     "[TransformsUploader::GetElemOffset] Supplied non-synced CProjectile (id:-1)"},
	    {[&] { return transformsUploader.GetElemOffset(&plain); }, 4294967295u,
	     "[TransformsUploader::GetElemOffset] Supplied non-weapon or non-piece CProjectile (id:-1)"},
	    {[&] { return transformsUploader.GetElemOffset(&piece); }, 4294967295u,
	     "[TransformsUploader::GetElemOffset] Supplied invalid CProjectile (id:-1)"},
	    {[] { return transformsUploader.GetUnitDefElemOffset(0); }, 4294967295u,
	     "[TransformsUploader::GetElemOffset] Supplied nullptr UnitDef"},
	    {[] { return transformsUploader.GetFeatureDefElemOffset(0); }, 4294967295u,
	     "[TransformsUploader::GetElemOffset] Supplied nullptr FeatureDef"},
	    {[] { return transformsUploader.GetElemOffset(static_cast<const S3DModel*>(nullptr)); }, 4294967295u,
	     "[TransformsUploader::GetElemOffset] Supplied nullptr S3DModel"},
	    {[] { return transformsUploader.GetUnitElemOffset(-1); }, 4294967295u,
	     "[TransformsUploader::GetElemOffset] Supplied nullptr CUnit"},
	    {[] { return transformsUploader.GetFeatureElemOffset(1 << 30); }, 4294967295u,
	     "[TransformsUploader::GetElemOffset] Supplied nullptr CFeature"},
	    {[] { return transformsUploader.GetProjectileElemOffset(12345); }, 4294967295u,
	     "[TransformsUploader::GetElemOffset] Supplied nullptr CProjectile"},
	    {[] { return modelUniformsUploader.GetUnitDefElemOffset(1); }, 0u,
	     "[ModelUniformsUploader::GetElemOffset] Invalid call"},
	    {[] { return modelUniformsUploader.GetElemOffset(static_cast<const S3DModel*>(nullptr)); }, 0u,
	     "[ModelUniformsUploader::GetElemOffset] Invalid call"},
	    {[] { return modelUniformsUploader.GetUnitElemOffset(-5); }, 0u,
	     "[ModelUniformsUploader::GetElemOffset] Supplied nullptr CUnit"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.line);
		CLogCapture log;
		EXPECT_EQ(c.lookup(), c.result);
		EXPECT_EQ(log.Texts(), std::vector<std::string>{std::string("Error: ") + c.line});
	}

	// A projectile's uniform record is its own slot, the same on every call.
	CLogCapture log;
	const std::uint64_t slot = modelUniformsUploader.GetElemOffset(&piece);
	// 0 is what the failed uniform lookups above answer, so a real record must never sit there.
	EXPECT_NE(slot, 0u);
	EXPECT_EQ(modelUniformsUploader.GetElemOffset(&piece), slot);
	EXPECT_TRUE(log.Texts().empty());
}

// The uploaders must stay usable without GL4: the same calls in the same order as in a normal run,
// with no buffer made, bound or filled.
TEST_F(ModelsDataUploaderTest, WithoutGL4NothingReachesGL)
{
	globalRendering->haveGL4 = false;
	CGLRecorder rec;
	GL_RECORD(rec, BufferSubData);
	GL_RECORD(rec, BindBufferRange);
	GL_RECORD(rec, GenBuffers);
	transformsUploader.Init();
	modelUniformsUploader.Init();
	modelUniformsStorage.AddObject(reinterpret_cast<const CWorldObject*>(&rec));
	transformsUploader.Update();
	modelUniformsUploader.Update();
	// The object added above must not leave a pending upload behind, even though Update had no
	// buffer to send it to.
	EXPECT_FALSE(modelUniformsUploader.GetUpdateList().NeedUpdate());
	transformsUploader.Kill();
	modelUniformsUploader.Kill();
	EXPECT_EQ(transformsUploader.GetBuffer(), nullptr);
	EXPECT_TRUE(rec.Calls().empty());
}

// Checks the layout and the binding from the shader's side. The test never binds the transform
// buffer itself, so binding 0 must be set by the uploader.
TEST_F(ModelsDataUploaderTest, AShaderReadsAPieceTransformAtBindingZero)
{
	// Under std430 the two vec4 take 32 bytes, the same as a Transform: the quaternion first, then
	// the translation with the scale in w.
	const char* source = R"(#version 430
layout(local_size_x = 1) in;
struct Transform { vec4 quat; vec4 trSc; };
layout(std430, binding = 0) readonly buffer Transforms { Transform transforms[]; };
layout(std430, binding = 2) writeonly buffer Result { vec4 result[2]; };
uniform uint index;
void main() { result[0] = transforms[index].quat; result[1] = transforms[index].trSc; }
)";
	const GLuint shader = glCreateShader(GL_COMPUTE_SHADER);
	glShaderSource(shader, 1, &source, nullptr);
	glCompileShader(shader);
	const GLuint program = glCreateProgram();
	glAttachShader(program, shader);
	glLinkProgram(program);
	GLint linked = 0;
	glGetProgramiv(program, GL_LINK_STATUS, &linked);
	// The compile status is not asked for separately: a shader that fails to compile makes the
	// link fail too.
	ASSERT_EQ(linked, GL_TRUE);

	globalRendering->supportPersistentMapping = true;
	const ScopedTransformMemAlloc alloc(6);
	transformsUploader.Init();
	// The index counts from the start of the whole storage, not of this allocation, because the
	// shader sees the buffer as one array.
	const std::uint64_t piece = alloc.GetOffset() + 3;
	SetTransform(piece, Transform(CQuaternion(0.5f, 0.25f, 0.125f, 1.0f), float3(10, 20, 30), 4.0f));
	transformsUploader.Update();

	GLuint result = 0;
	glGenBuffers(1, &result);
	glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, result);
	glBufferData(GL_SHADER_STORAGE_BUFFER, 32, nullptr, GL_DYNAMIC_READ);
	glUseProgram(program);
	glUniform1ui(glGetUniformLocation(program, "index"), static_cast<GLuint>(piece));
	glDispatchCompute(1, 1, 1);
	// Shader writes are not ordered against later buffer reads by themselves. This barrier makes
	// them visible to glGetBufferSubData.
	glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
	std::array<float, 8> back{};
	glBindBuffer(GL_SHADER_STORAGE_BUFFER, result);
	glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, 32, back.data());
	// Exact comparison works because each value is exact in binary and the shader only copies.
	EXPECT_EQ(back, (std::array<float, 8>{0.5f, 0.25f, 0.125f, 1.0f, 10, 20, 30, 4.0f}));
	glUseProgram(0);
	glDeleteBuffers(1, &result);
	glDeleteProgram(program);
	glDeleteShader(shader);
}
