-- The line-of-sight view in the colours the ground drawer keeps (Lua sets them with
-- SetLosViewColors; this file runs again when it does): every square gets the
-- "always" colour, squares in sight add the "los" colour, air sight outside sight a
-- little light, radar cover outside sight the "radar2" colour, radar cover in sight a
-- trace of the "radar" colour, and jammed squares the "jam" colour. With the default
-- colours out of sight is darker than the ground, in sight 0.5 grey leaves it as it
-- is, radar cover is green and jamming red.
-- (Uniform names are in lower case: the file's keys reach the program lowered.)
local always, los, radar, jam, radar2 = Tarnel.GetLosViewColors()
local function colour(c, r, g, b)
	if type(c) ~= "table" then
		return {r, g, b, 0}
	end
	return {c[1] or r, c[2] or g, c[3] or b, 0}
end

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
uniform vec4 always_color;
uniform vec4 los_color;
uniform vec4 radar_color;
uniform vec4 jam_color;
uniform vec4 radar2_color;
in vec2 uv;
out vec4 fragData;
void main() {
	float inLos = texture(tex0, uv).r;
	float airLos = texture(tex1, uv).r;
	vec2 radar = texture(tex2, uv).rg;
	vec3 c = always_color.rgb + inLos * los_color.rgb + vec3(0.05 * airLos * (1.0 - inLos));
	c += 0.15 * radar.r * (1.0 - inLos) * radar2_color.rgb;
	c += 0.05 * radar.r * inLos * radar_color.rgb;
	c += 2.0 * radar.g * jam_color.rgb;
	fragData = vec4(c, 1.0);
}
]],
	uniformInt = {tex0 = 0, tex1 = 1, tex2 = 2},
	uniformFloat = {
		always_color = colour(always, 0.2, 0.2, 0.2),
		los_color = colour(los, 0.3, 0.3, 0.3),
		radar_color = colour(radar, 0.0, 0.0, 1.0),
		jam_color = colour(jam, 0.1, 0.0, 0.0),
		radar2_color = colour(radar2, 0.0, 1.0, 0.0),
	},
	textures = {[0] = "$info:los", [1] = "$info:airlos", [2] = "$info:radar"},
}
