#version 430 core
// Depth only; "alphaCtrl" (threshold, weight above, weight below, constant) drops
// the fragments of a model texture's transparent texels.
uniform sampler2D textureS3o2;
uniform vec4 alphaCtrl;

in vec2 texCoord;
out vec4 fragColor;

bool AlphaDiscard(float a) {
	float alphaTestGT = float(a > alphaCtrl.x) * alphaCtrl.y;
	float alphaTestLT = float(a < alphaCtrl.x) * alphaCtrl.z;
	return ((alphaTestGT + alphaTestLT + alphaCtrl.w) == 0.0);
}

void main() {
	if (AlphaDiscard(texture(textureS3o2, texCoord).a))
		discard;
	fragColor = vec4(1.0);
}
