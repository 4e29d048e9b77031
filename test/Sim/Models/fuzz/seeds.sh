#!/usr/bin/env bash
# Seeds of the model reader programs: small sound files written by the tests' writers.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
# The seed directories are made here: the smoke run may not have made them (a
# program left out of a build, or this script run by hand).
mkdir -p "$1/3do_model_fuzz" "$1/collada_tags_fuzz" "$1/glb_model_fuzz" "$1/gltf_model_fuzz" "$1/obj_model_fuzz" "$1/q3o_model_fuzz"
"$2/model_fuzz_seeds" "$1/q3o_model_fuzz" "$1/3do_model_fuzz"

# glTF and GLB files from the tests' writer; OBJ and COLLADA files as text.
if [ -d "$1/glb_model_fuzz" ]; then
	"$2/gltf_fuzz_seeds" "$1/glb_model_fuzz" "$1/gltf_model_fuzz"
	printf 'o tri\nv 0 0 0\nv 1 0 0\nv 0 0 1\nvt 0 0\nvt 1 0\nvn 0 1 0\nf 1/1/1 2/2/1 3/1/1\no quad\nv 0 1 0\nv 1 1 0\nv 1 1 1\nv 0 1 1\nf 4 5 6 7\n' \
		>"$1/obj_model_fuzz/shapes.obj"
	cat >"$1/collada_tags_fuzz/tri.dae" <<'DAE'
<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
<asset><up_axis>Z_UP</up_axis></asset>
<library_geometries><geometry id="tri" name="tri"><mesh>
<source id="p"><float_array id="pa" count="9">0 0 0 1 0 0 0 0 1</float_array>
<technique_common><accessor source="#pa" count="3" stride="3"><param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
<vertices id="v"><input semantic="POSITION" source="#p"/></vertices>
<triangles count="1"><input semantic="VERTEX" source="#v" offset="0"/><p>0 1 2</p></triangles>
</mesh></geometry></library_geometries>
<library_visual_scenes><visual_scene id="Scene" name="Scene">
<node id="a1" name="Arm" type="NODE"><matrix>1 0 0 1 0 1 0 2 0 0 1 3 0 0 0 1</matrix><instance_geometry url="#tri"/>
<node id="a2" name="Arm" type="NODE"><scale>2 2 2</scale><instance_geometry url="#tri"/></node></node>
</visual_scene></library_visual_scenes>
<scene><instance_visual_scene url="#Scene"/></scene>
</COLLADA>
DAE
fi
