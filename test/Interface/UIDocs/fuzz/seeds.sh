#!/usr/bin/env bash
# Seeds of the SVG element's fuzz program: small documents of shapes, paths,
# gradients, text, transforms and references, and a few broken ones.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
s="$1/svg_element_fuzz"
mkdir -p "$s"
ns='xmlns="http://www.w3.org/2000/svg"'
printf '<svg %s width="16" height="8"><rect width="16" height="8" fill="#f00" fill-opacity="0.5"/></svg>' "$ns" >"$s/rect.svg"
printf '<svg %s viewBox="0 0 10 10"><circle cx="5" cy="5" r="4" stroke="blue" fill="none"/></svg>' "$ns" >"$s/circle-viewbox.svg"
printf '<svg %s width="20" height="20"><path d="M1 1 L19 1 Q10 19 1 1 Z" fill="green"/></svg>' "$ns" >"$s/path.svg"
cat >"$s/gradient.svg" <<SVG
<svg $ns xmlns:xlink="http://www.w3.org/1999/xlink" width="32" height="16">
 <defs><linearGradient id="g"><stop offset="0" stop-color="#fff"/><stop offset="1" stop-color="#000"/></linearGradient></defs>
 <rect width="32" height="16" fill="url(#g)" transform="rotate(10 16 8)"/>
 <use xlink:href="#g"/>
</svg>
SVG
printf '<svg %s width="40" height="12"><text x="0" y="10" font-size="10">Tarnel</text></svg>' "$ns" >"$s/text.svg"
printf '<svg %s width="8" height="8"><image href="other.png" width="8" height="8"/></svg>' "$ns" >"$s/external-image.svg"
printf '<svg %s width="0" height="5"><g opacity="0.3"><rect width="5" height="5"/></g></svg>' "$ns" >"$s/zero-width.svg"
printf '<svg %s width="1e9" height="-4"/>' "$ns" >"$s/huge-and-negative.svg"
printf '<svg %s><rect' "$ns" >"$s/truncated.svg"
printf 'not markup at all' >"$s/text.txt"
