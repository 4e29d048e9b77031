-- The metal view: metal-rich squares green, the part extractors already claim
-- red; nothing else stays dark (the ground doubles this view's contrast).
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
in vec2 uv;
out vec4 fragData;
void main() {
	float metal = texture(tex0, uv).r;
	float claimed = clamp(texture(tex1, uv).r, 0.0, 1.0);
	fragData = vec4(0.5 + 0.5 * claimed * metal, 0.5 + 0.5 * metal * (1.0 - claimed), 0.5, 1.0);
}
]],
	uniformInt = {tex0 = 0, tex1 = 1},
	textures = {[0] = "$info:metal", [1] = "$info:metalextraction"},
}
