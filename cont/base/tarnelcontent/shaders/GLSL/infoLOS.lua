-- The line-of-sight view: out of sight darker, air sight a little lighter,
-- radar cover outside sight green, jammed squares in sight red. 0.5 grey leaves
-- the ground as it is.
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
uniform sampler2D tex1;
uniform sampler2D tex2;
in vec2 uv;
out vec4 fragData;
void main() {
	float los = texture(tex0, uv).r;
	float airLos = texture(tex1, uv).r;
	vec2 radar = texture(tex2, uv).rg;
	float grey = mix(0.25, 0.5, los) + 0.05 * airLos * (1.0 - los);
	vec3 c = vec3(grey);
	c.g += 0.15 * radar.r * (1.0 - los);
	c.r += 0.2 * radar.g;
	fragData = vec4(c, 1.0);
}
]],
	uniformInt = {tex0 = 0, tex1 = 1, tex2 = 2},
	textures = {[0] = "$info:los", [1] = "$info:airlos", [2] = "$info:radar"},
}
