/*
 * Holds the GLSL text of each shader stage and the tables that join stages into programs. A
 * program entry names its vertex and fragment stage by id, and the two must agree on the variables
 * passed between them: stages that read fragColor need the main vertex stage, and the blur pair
 * shares an array of coordinates. Textures and colours are handled as premultiplied, so fading
 * scales all four channels alike.
 */
#include "Interface/UIDocs/ShaderPrograms.h"

namespace Gfx {
namespace {
// Joined to each source as an adjacent literal, which puts #version ahead of any other code, as
// GLSL demands.
#define SHADER_HEADER "#version 330\n#define MAX_NUM_STOPS 16\n"

	// The translation is added before the matrix is applied, so it moves the shape within the
	// transformed space.
	const char* const vertMain = SHADER_HEADER R"(
uniform vec2 _translate;
uniform mat4 _transform;

in vec2 inPosition;
in vec4 inColor0;
in vec2 inTexCoord0;

out vec2 fragTexCoord;
out vec4 fragColor;

void main() {
	fragTexCoord = inTexCoord0;
	fragColor = inColor0;
	gl_Position = _transform * vec4(inPosition + _translate, 0.0, 1.0);
}
)";

	// Positions are taken as clip coordinates, from -1 to 1, with no transform. It passes no
	// colour on, so a fragment stage that reads fragColor cannot be paired with it.
	const char* const vertPassthrough = SHADER_HEADER R"(
in vec2 inPosition;
in vec2 inTexCoord0;

out vec2 fragTexCoord;

void main() {
	fragTexCoord = inTexCoord0;
	gl_Position = vec4(inPosition, 0.0, 1.0);
}
)";

	// Works out the seven sample positions per vertex: i = 0 lies 3 offsets ahead, i = 3 on the
	// pixel and i = 6 3 offsets behind. An offset along one axis blurs that axis only, so a full
	// blur takes two passes.
	const char* const vertBlur = SHADER_HEADER R"(
#define BLUR_SIZE 7
#define BLUR_NUM_WEIGHTS ((7 + 1) / 2)
uniform vec2 _texelOffset;

in vec3 inPosition;
in vec2 inTexCoord0;

out vec2 fragTexCoord[BLUR_SIZE];

void main() {
	for (int i = 0; i < BLUR_SIZE; i++)
		fragTexCoord[i] = inTexCoord0 - float(i - BLUR_NUM_WEIGHTS + 1) * _texelOffset;
	gl_Position = vec4(inPosition, 1.0);
}
)";

	const char* const fragColor = SHADER_HEADER R"(
in vec2 fragTexCoord;
in vec4 fragColor;

out vec4 finalColor;

void main() {
	finalColor = fragColor;
}
)";

	const char* const fragTexture = SHADER_HEADER R"(
uniform sampler2D _tex;

in vec2 fragTexCoord;
in vec4 fragColor;

out vec4 finalColor;

void main() {
	finalColor = fragColor * texture(_tex, fragTexCoord);
}
)";

	// Each gradient kind reduces the position to one number t, then looks up the stops. Linear
	// projects onto _v: with _v = (100, 0) and V = (25, 10), t is 2500 / 10000 = 0.25. Radial
	// treats _v as inverse radii: (0.01, 0.01) and (30, 40) give 0.5. Repeating kinds wrap t
	// between the first and last stop: stops at 0.2 and 0.6 turn 0.7 into 0.3. _num_stops must lie
	// between 1 and MAX_NUM_STOPS.
	const char* const fragGradient = SHADER_HEADER R"(
#define LINEAR 0
#define RADIAL 1
#define CONIC 2
#define REPEATING_LINEAR 3
#define REPEATING_RADIAL 4
#define REPEATING_CONIC 5
#define PI 3.14159265

uniform int _func;
uniform vec2 _p;
uniform vec2 _v;
uniform vec4 _stop_colors[MAX_NUM_STOPS];
uniform float _stop_positions[MAX_NUM_STOPS];
uniform int _num_stops;

in vec2 fragTexCoord;
in vec4 fragColor;

out vec4 finalColor;

vec4 mix_stop_colors(float t) {
	vec4 color = _stop_colors[0];
	for (int i = 1; i < _num_stops; i++)
		color = mix(color, _stop_colors[i], smoothstep(_stop_positions[i - 1], _stop_positions[i], t));
	return color;
}

void main() {
	float t = 0.0;
	vec2 V = fragTexCoord - _p;
	if (_func == LINEAR || _func == REPEATING_LINEAR) {
		t = dot(_v, V) / dot(_v, _v);
	} else if (_func == RADIAL || _func == REPEATING_RADIAL) {
		t = length(_v * V);
	} else if (_func == CONIC || _func == REPEATING_CONIC) {
		mat2 R = mat2(_v.x, -_v.y, _v.y, _v.x);
		V = R * V;
		t = 0.5 + atan(-V.x, V.y) / (2.0 * PI);
	}
	if (_func == REPEATING_LINEAR || _func == REPEATING_RADIAL || _func == REPEATING_CONIC) {
		float t0 = _stop_positions[0];
		float t1 = _stop_positions[_num_stops - 1];
		t = t0 + mod(t - t0, t1 - t0);
	}
	finalColor = fragColor * mix_stop_colors(t);
}
)";

	// Animated by _value: each colour channel runs the same ripple with its phase moved on by
	// 0.07, which parts the colours. Scaling p.x by the aspect ratio, 2 for 800 x 400, keeps the
	// rings round.
	const char* const fragCreation = SHADER_HEADER R"(
uniform float _value;
uniform vec2 _dimensions;

in vec2 fragTexCoord;
in vec4 fragColor;

out vec4 finalColor;

void main() {
	vec3 c;
	float l = 1.0;
	for (int i = 0; i < 3; i++) {
		vec2 p = fragTexCoord - 0.5;
		p.x *= _dimensions.x / _dimensions.y;
		float z = _value + 0.07 * float(i);
		l = length(p);
		vec2 uv = fragTexCoord + p / l * (sin(z) + 1.0) * abs(sin(l * 9.0 - z - z));
		c[i] = 0.01 / length(mod(uv, 1.0) - 0.5);
	}
	finalColor = vec4(c / l, fragColor.a);
}
)";

	const char* const fragPassthrough = SHADER_HEADER R"(
uniform sampler2D _tex;

in vec2 fragTexCoord;

out vec4 finalColor;

void main() {
	finalColor = texture(_tex, fragTexCoord);
}
)";

	// The matrix changes colour only; the texture's own alpha is written back, whatever the
	// matrix's last row holds.
	const char* const fragColorMatrix = SHADER_HEADER R"(
uniform sampler2D _tex;
uniform mat4 _color_matrix;

in vec2 fragTexCoord;

out vec4 finalColor;

void main() {
	// Premultiplied colour: the matrix's fourth column scales with alpha.
	vec4 texColor = texture(_tex, fragTexCoord);
	vec3 transformedColor = vec3(_color_matrix * texColor);
	finalColor = vec4(transformedColor, texColor.a);
}
)";

	// Only the mask's alpha counts. A mask alpha of 0.5 halves colour and alpha together, which
	// keeps the result premultiplied.
	const char* const fragBlendMask = SHADER_HEADER R"(
uniform sampler2D _tex;
uniform sampler2D _texMask;

in vec2 fragTexCoord;

out vec4 finalColor;

void main() {
	vec4 texColor = texture(_tex, fragTexCoord);
	float maskAlpha = texture(_texMask, fragTexCoord).a;
	finalColor = texColor * maskAlpha;
}
)";

	// Four weights serve seven samples by symmetry: abs(i - 3) gives 3, 2, 1, 0, 1, 2, 3.
	// Brightness holds when weight 0 plus twice the other three makes 1. Samples outside the min
	// and max corners add nothing and the rest are not scaled up, so edges fade out.
	const char* const fragBlur = SHADER_HEADER R"(
#define BLUR_SIZE 7
#define BLUR_NUM_WEIGHTS ((7 + 1) / 2)

uniform sampler2D _tex;
uniform float _weights[BLUR_NUM_WEIGHTS];
uniform vec2 _texCoordMin;
uniform vec2 _texCoordMax;

in vec2 fragTexCoord[BLUR_SIZE];

out vec4 finalColor;

void main() {
	vec4 color = vec4(0.0);
	for (int i = 0; i < BLUR_SIZE; i++) {
		vec2 in_region = step(_texCoordMin, fragTexCoord[i]) * step(fragTexCoord[i], _texCoordMax);
		color += texture(_tex, fragTexCoord[i]) * in_region.x * in_region.y * _weights[abs(i - BLUR_NUM_WEIGHTS + 1)];
	}
	finalColor = color;
}
)";

	// Uses the texture's alpha as a silhouette and paints it in _color; the texture's own colours
	// are ignored, and outside the region the result is transparent.
	const char* const fragDropShadow = SHADER_HEADER R"(
uniform sampler2D _tex;
uniform vec2 _texCoordMin;
uniform vec2 _texCoordMax;
uniform vec4 _color;

in vec2 fragTexCoord;

out vec4 finalColor;

void main() {
	vec2 in_region = step(_texCoordMin, fragTexCoord) * step(fragTexCoord, _texCoordMax);
	finalColor = texture(_tex, fragTexCoord).a * in_region.x * in_region.y * _color;
}
)";
#undef SHADER_HEADER
} // namespace

// Ids equal the position in the array, here and in the fragment table, so keep the two in step
// when adding an entry.
const std::array<ShaderDefinition, 3> vert_shader_definitions = {{
    {0, "main", vertMain},
    {1, "passthrough", vertPassthrough},
    {2, "blur", vertBlur},
}};

const std::array<ShaderDefinition, 9> frag_shader_definitions = {{
    {0, "color", fragColor},
    {1, "texture", fragTexture},
    {2, "gradient", fragGradient},
    {3, "creation", fragCreation},
    {4, "passthrough", fragPassthrough},
    {5, "color_matrix", fragColorMatrix},
    {6, "blend_mask", fragBlendMask},
    {7, "blur", fragBlur},
    {8, "drop_shadow", fragDropShadow},
}};

// The last two numbers are a vertex and a fragment id: {6, "color_matrix", 1, 5} pairs passthrough
// with color_matrix. Ids start at 1, so each is one more than its index, and a new entry also
// means raising PROGRAM_COUNT.
const std::array<ProgramDefinition, 9> program_definitions = {{
    {1, "color", 0, 0},
    {2, "texture", 0, 1},
    {3, "gradient", 0, 2},
    {4, "creation", 0, 3},
    {5, "passthrough", 1, 4},
    {6, "color_matrix", 1, 5},
    {7, "blend_mask", 1, 6},
    {8, "blur", 2, 7},
    {9, "drop_shadow", 1, 8},
}};
} // namespace Gfx
