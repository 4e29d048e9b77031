!!ARBfp1.0
# The reflective and refractive water: the mirror image (unit 0) and the screen
# behind the surface (unit 2, a rectangle texture addressed in pixels), both
# pushed aside by the bump map (unit 1) turned by the camera heading (env 0 and 1);
# the shading texture (unit 3) tints what is seen through the water. The vertex
# alpha, small when looking down, weighs the reflection against the refraction.
PARAM rotS = program.env[0];
PARAM rotT = program.env[1];
PARAM view = program.env[2];
TEMP bump, offset, coord, refl, refr, shade, under;
TEX bump, fragment.texcoord[1], texture[1], 2D;
SUB bump, bump, 0.5;
MUL bump.z, bump.z, 0.0;
DP3 offset.x, bump, rotS;
DP3 offset.y, bump, rotT;
MOV offset.zw, 0.0;
MAD coord, offset, 0.08, fragment.texcoord[0];
TEX refl, coord, texture[0], 2D;
MUL coord, offset, view;
MAD coord, coord, 0.002, fragment.position;
TEX refr, coord, texture[2], RECT;
TEX shade, fragment.texcoord[3], texture[3], 2D;
MUL under, refr, fragment.color;
LRP under, 0.3, shade, under;
LRP result.color.xyz, fragment.color.w, refl, under;
MOV result.color.w, 1.0;
END
