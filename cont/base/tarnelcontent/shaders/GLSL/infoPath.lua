-- The path view: the path texture's colours (green passable, red slow or
-- blocked, magenta impassable; blue where a feature stands in a building's way).
return {
	vertex = [[#version 130
out vec2 uv;
void main() {
	uv = gl_MultiTexCoord0.st;
	gl_Position = vec4(gl_Vertex.xy, 0.0, 1.0);
}
]],
	fragment = [[#version 130
uniform sampler2D tex0;
in vec2 uv;
out vec4 fragData;
void main() {
	fragData = vec4(texture(tex0, uv).rgb, 1.0);
}
]],
	uniformInt = {tex0 = 0},
	textures = {[0] = "$info:path"},
}
