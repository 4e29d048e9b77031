#version 130
// The minimap's map picture: the map's minimap image lit by its shading, with
// the info overlay blended in while one is shown.
uniform sampler2D shadingTex;
uniform sampler2D minimapTex;
uniform sampler2D infomapTex;
uniform float infotexMul;

in vec2 uvShading;
in vec2 uvMap;

out vec4 fragColor;

void main() {
	vec4 picture = texture(minimapTex, uvShading);
	vec4 shading = texture(shadingTex, uvMap);
	vec4 info = texture(infomapTex, uvMap);
	vec3 lit = picture.rgb * (0.5 + 0.5 * shading.rgb);
	fragColor = vec4(mix(lit, lit + info.rgb - 0.5, infotexMul), 1.0);
}
