#version 130
// The sky box: the cube map by direction; below the horizon the water plane's
// colour when the map gives one (planeColor.w 1).
uniform samplerCube skybox;
uniform vec4 planeColor;
in vec3 cubeDir;

void main() {
	vec3 d = normalize(cubeDir);
	vec4 sky = texture(skybox, d);
	// uvFlip turns the cube upside down for sampling: the world's "down" is +y here
	float below = clamp(d.y * 8.0, 0.0, 1.0) * planeColor.w;
	gl_FragColor = vec4(mix(sky.rgb, planeColor.rgb, below), 1.0);
}
