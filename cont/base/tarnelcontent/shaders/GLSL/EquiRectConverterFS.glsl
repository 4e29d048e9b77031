#version 130
// Turns an equirectangular panorama (top row the zenith) into cube-map faces that
// the sky box samples with its y flip: longitude along s, latitude along t.
uniform sampler2D tex;
in vec3 cubeDir;

const float Pi = 3.14159265;

void main() {
	vec3 d = normalize(cubeDir);
	float s = atan(d.z, d.x) / (2.0 * Pi) + 0.5;
	float t = acos(clamp(-d.y, -1.0, 1.0)) / Pi;
	gl_FragColor = vec4(textureLod(tex, vec2(s, t), 0.0).rgb, 1.0);
}
