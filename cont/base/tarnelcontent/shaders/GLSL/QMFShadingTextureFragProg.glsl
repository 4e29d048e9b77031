#version 130
// The baked light of one height-map sample: ambient plus diffuse sun on the
// sample's normal, and under the water level the water's colour, darker with
// depth but never below its minimum. The normal's x and z go out as well.
uniform sampler2D heightMapTex;
uniform vec4 mapSizeP1;
uniform vec4 groundAmbientColor;
uniform vec4 groundDiffuseColor;
uniform vec4 lightDir;
uniform vec3 waterBaseColor;
uniform vec3 waterAbsorb;
uniform vec3 waterMinColor;
uniform float waterLevel;

out vec4 shadingVal;
out vec2 normalXZ;

float HeightAt(vec2 sample) {
	vec2 s = clamp(sample, vec2(0.0), mapSizeP1.xy - 1.0);
	return texture(heightMapTex, (s + 0.5) * mapSizeP1.zw).r;
}

void main() {
	vec2 sample = floor(gl_FragCoord.xy);
	float h = HeightAt(sample);
	float hl = HeightAt(sample - vec2(1.0, 0.0));
	float hr = HeightAt(sample + vec2(1.0, 0.0));
	float hu = HeightAt(sample - vec2(0.0, 1.0));
	float hd = HeightAt(sample + vec2(0.0, 1.0));
	// 8 world units between samples, 16 across the central difference
	vec3 normal = normalize(vec3(hl - hr, 16.0, hu - hd));

	float lambert = max(dot(normal, normalize(lightDir.xyz + vec3(0.0, 1e-6, 0.0))), 0.0);
	vec3 light = min(groundAmbientColor.rgb + groundDiffuseColor.rgb * lambert, vec3(1.0));
	if (h < waterLevel) {
		vec3 water = max(waterBaseColor - waterAbsorb * (waterLevel - h), waterMinColor);
		light = mix(light, water, 0.5);
	}
	shadingVal = vec4(light, 1.0);
	normalXZ = normal.xz;
}
