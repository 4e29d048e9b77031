#version 130
// Unit icons: the icon from its atlas (the third coordinate picks the game's
// atlas or the one Lua adds to), tinted by the unit's colour; alphaCtrl drops
// the fragments its weights give nothing.
uniform sampler2D mainTex;
uniform sampler2D custTex;
// threshold, weight above it, weight below it, constant
uniform vec4 alphaCtrl = vec4(0.0, 0.0, 0.0, 1.0);

in vec3 vUVW;
in vec4 vColor;

out vec4 fragColor;

void main() {
	vec4 texel = (vUVW.z < 0.5) ? texture(mainTex, vUVW.xy) : texture(custTex, vUVW.xy);
	fragColor = texel * vColor;
	float above = alphaCtrl.y * float(fragColor.a > alphaCtrl.x);
	float below = alphaCtrl.z * float(fragColor.a < alphaCtrl.x);
	if (above + below + alphaCtrl.w == 0.0)
		discard;
}
