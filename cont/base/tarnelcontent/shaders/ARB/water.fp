!!ARBfp1.0
# The reflective water: the mirror image (unit 0) looked up at the grid's
# coordinates pushed aside by the bump map (unit 1), the bump turned by the camera
# heading (env 0 and 1), blended with the surface colour; alpha from the vertex.
PARAM rotS = program.env[0];
PARAM rotT = program.env[1];
TEMP bump, offset, coord, refl;
TEX bump, fragment.texcoord[1], texture[1], 2D;
SUB bump, bump, 0.5;
MUL bump.z, bump.z, 0.0;
DP3 offset.x, bump, rotS;
DP3 offset.y, bump, rotT;
MOV offset.zw, 0.0;
MAD coord, offset, 0.08, fragment.texcoord[0];
TEX refl, coord, texture[0], 2D;
LRP result.color.xyz, 0.65, refl, fragment.color;
MOV result.color.w, fragment.color.w;
END
