/*
 * Checks how a stage's text is found, assembled, hashed and compiled. AssembleSource returns seven
 * parts, of which the version line is at index 1, definitions and flags at index 3 and the
 * remaining source at index 6. The first group of cases works on plain strings without a GL
 * context. The second uses the fixture, because it reads files from a mounted archive, looks into
 * the log or compiles.
 */
#include "Rendering/Shaders/Shader.h"
#include "ShaderTestEnv.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

using Shader::GLSLShaderObject;

namespace {
// Joins the parts in order without separators, so the expected text shows each line break that the
// parts themselves contain.
std::string Joined(const std::vector<std::string>& parts)
{
	return std::accumulate(parts.begin(), parts.end(), std::string());
}
} // namespace

TEST(GLSLShaderObject, AssemblesVersionFlagsAndSourceInOrder)
{
	EXPECT_EQ(Joined(GLSLShaderObject::AssembleSource("#version 150\nvoid main(){}\n", "#define X\n", "")),
	          "// SHADER VERSION\n#version 150\n// SHADER FLAGS\n#define X\n\n// SHADER SOURCE\n#line 1\n"
	          "void main(){}\n");
}

// The version line is cut out of the source and moved to the front, and its absence leaves part 1
// empty. In the comment case only "#version 410\n" is cut, so the "// " before it joins the next
// line and gives "// void main(){}".
TEST(GLSLShaderObject, VersionLineRules)
{
	struct {
		std::string source;
		std::string definitions;
		std::string version;
		std::string sourcePart;
		const char* why;
	} const cases[] = {
	    {"#version\t150\nvoid main(){}\n", "", "", "#version\t150\nvoid main(){}\n", "a tab is no version line"},
	    {"#version 150\nx\n", "#version 330\n", "#version 330\n", "x\n", "the definitions' version wins"},
	    {"void main(){}\n#version 150", "", "#version 150\n", "void main(){}\n", "a last line gets its newline"},
	    {"// #version 410\nvoid main(){}", "", "#version 410\n", "// void main(){}", "also inside a comment"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		const std::vector<std::string> parts = GLSLShaderObject::AssembleSource(c.source, c.definitions, "");
		// A fatal check, because the indexing below would read past the end of a shorter vector.
		ASSERT_EQ(parts.size(), 7u);
		EXPECT_EQ(parts[1], c.version);
		EXPECT_EQ(parts[6], c.sourcePart);
	}
}

TEST(GLSLShaderObject, EmptyDefinitionsLeaveOneEmptyLine)
{
	const std::vector<std::string> parts = GLSLShaderObject::AssembleSource("x", "", "#define F\n");
	// Part 3 is the definitions, a line break, then the flags. With empty definitions the break
	// remains in front: "" + "\n" + "#define F\n".
	EXPECT_EQ(parts[3], "\n#define F\n");
	EXPECT_EQ(GLSLShaderObject::AssembleSource("x", "", "")[3], "\n");
}

// Order matters in the test for inline text: "main()" has to come after "void", so "main()void" is
// taken for a file name.
TEST(GLSLShaderObject, InlineSourceDetection)
{
	struct {
		std::string name;
		bool isInline;
	} const cases[] = {
	    {"void main()", true}, {"x void main() {}", true}, {"main()void", false}, {"GLSL/a.glsl", false}, {"", false},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(Shader::IShaderObject::IsInlineSource(c.name), c.isInline);
	}
}

// a and b differ only in stage type, a and c only in their definitions. Changing the flags text
// alters the hash at once, without another ReloadFromDisk.
TEST(GLSLShaderObject, HashIgnoresNameAndType)
{
	GLSLShaderObject a(GL_VERTEX_SHADER, "void main() {}", "#define A\n");
	GLSLShaderObject b(GL_FRAGMENT_SHADER, "void main() {}", "#define A\n");
	GLSLShaderObject c(GL_VERTEX_SHADER, "void main() {}", "#define B\n");
	a.ReloadFromDisk();
	b.ReloadFromDisk();
	c.ReloadFromDisk();
	EXPECT_EQ(a.GetHash(), b.GetHash());
	EXPECT_NE(a.GetHash(), c.GetHash());
	a.SetFlagsText("#define F\n");
	EXPECT_NE(a.GetHash(), b.GetHash());
}

using ShaderSourceFiles = CShaderGLTest;

TEST_F(ShaderSourceFiles, FilesInlineTextAndMissingFiles)
{
	Mount({{"shaders/GLSL/a.glsl", "void f() {}\n"}, {"shaders/GLSL/empty.glsl", ""}});

	GLSLShaderObject file(GL_VERTEX_SHADER, "GLSL/a.glsl");
	EXPECT_TRUE(file.ReloadFromDisk());
	EXPECT_EQ(file.GetSourceText(), "void f() {}\n");
	EXPECT_FALSE(file.IsReloadRequested()) << "a file that was read clears the mark";
	// The return value tells whether the text changed, not whether the file could be read.
	EXPECT_FALSE(file.ReloadFromDisk()) << "an unchanged file is no change";

	GLSLShaderObject empty(GL_VERTEX_SHADER, "GLSL/empty.glsl");
	empty.ReloadFromDisk();
	EXPECT_EQ(empty.GetSourceText(), "");

	GLSLShaderObject inlined(GL_VERTEX_SHADER, "void main() {}");
	inlined.ReloadFromDisk();
	EXPECT_EQ(inlined.GetSourceText(), "void main() {}");
	EXPECT_TRUE(inlined.IsReloadRequested()) << "inline text keeps the mark";
	EXPECT_FALSE(Logged("file not found"));

	// "x" is not recognised as inline text, so it is looked up as "shaders/x". The failed lookup
	// leaves an empty source and keeps the reload mark set.
	GLSLShaderObject missing(GL_VERTEX_SHADER, "x");
	missing.ReloadFromDisk();
	EXPECT_TRUE(Logged("[GetShaderSource] file not found \"shaders/x\""));
	EXPECT_TRUE(missing.IsReloadRequested());
	EXPECT_EQ(missing.GetSourceText(), "");
}

TEST_F(ShaderSourceFiles, CompileFailureLogsTheAssembledSource)
{
	GLSLShaderObject broken(GL_FRAGMENT_SHADER, "#version 150\nvoid main() { nonsense; }\n", "#define D\n");
	broken.ReloadFromDisk();
	const auto compiled = broken.CompileShaderObject();
	EXPECT_FALSE(compiled->valid);
	EXPECT_FALSE(compiled->log.empty());
	EXPECT_TRUE(Logged("[GLSL-SO::CompileShaderObject] shader-object name: unknown, compile-log:\n"));
	EXPECT_TRUE(Logged("// SHADER VERSION\n#version 150\n// SHADER FLAGS\n#define D\n\n// SHADER SOURCE\n#line 1\n"));

	GLSLShaderObject good(GL_FRAGMENT_SHADER, "#version 150\nout vec4 c; void main() { c = vec4(1.0); }\n");
	good.ReloadFromDisk();
	const auto ok = good.CompileShaderObject();
	EXPECT_TRUE(ok->valid) << ok->log;
	EXPECT_NE(ok->id, 0u);
}
