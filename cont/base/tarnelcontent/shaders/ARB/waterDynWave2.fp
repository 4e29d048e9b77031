!!ARBfp1.0
# New velocities (unit 0 the old ones, units 1 to 5 the heights here and at the
# four neighbours): pulled towards the neighbours' mean height and damped.
TEMP v, h, n, sum;
TEX v, fragment.texcoord[0], texture[0], 2D;
TEX h, fragment.texcoord[1], texture[1], 2D;
TEX sum, fragment.texcoord[2], texture[2], 2D;
TEX n, fragment.texcoord[3], texture[3], 2D;
ADD sum, sum, n;
TEX n, fragment.texcoord[4], texture[4], 2D;
ADD sum, sum, n;
TEX n, fragment.texcoord[5], texture[5], 2D;
ADD sum, sum, n;
MAD sum, h, -4.0, sum;
MAD v, sum, 0.25, v;
MUL result.color, v, 0.995;
END
