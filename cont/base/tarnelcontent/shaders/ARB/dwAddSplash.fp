!!ARBfp1.0
# Added to the wave state: the shape times the strengths, in the waves' height units.
TEMP s;
TEX s, fragment.texcoord[0], texture[0], 2D;
MUL s, s, fragment.texcoord[1];
MUL result.color, s, 0.02;
END
