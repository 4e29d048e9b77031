#!/usr/bin/env bash
# Seeds of the document and style sheet fuzz programs: small documents and
# sheets that reach the header, the kinds of controls, data attributes, flex,
# overflow, filters, gradients, shadows and transforms.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
m="$1/uidoc_markup_fuzz" s="$1/uidoc_style_fuzz"
mkdir -p "$m" "$s"
cat >"$m/header.rml" <<'RML'
<rml><head><title>T &amp; x</title><style>div { width: 50%; } #a:hover { color: red; }</style>
<link type="text/rcss" href="none.rcss"/><script>ignored()</script><script src="x.lua"/></head>
<body id="b" onclick="x()"><div id="a" class="c">text &#x41; &lt;</div><br/><p>two words</p></body></rml>
RML
cat >"$m/controls.rml" <<'RML'
<rml><body><form><input type="text" value="hi" maxlength="4"/><input type="password"/>
<input type="checkbox" checked=""/><input type="radio" name="r"/><input type="range" min="0" max="9"/>
<input type="submit" value="go"/><select><option value="1">one</option><option>two</option></select>
<textarea rows="2" cols="4">abc</textarea></form><tabset><tab>a</tab><panel>p</panel></tabset>
<progress value="0.3" direction="left"/></body></rml>
RML
cat >"$m/layout.rml" <<'RML'
<rml><head><style>
body { display: flex; flex-wrap: wrap; gap: 4px; }
div { flex: 1 1 30px; min-width: 10px; padding: 2%; border: 1px #fff; border-radius: 3px; }
#abs { position: absolute; right: 0px; bottom: 10px; width: 20px; }
#scroll { overflow: auto; height: 30px; } scrollbarvertical { width: 8px; }
</style></head><body><div>a b c d e f g</div><div id="abs">x</div>
<div id="scroll"><p>1</p><p>2</p><p>3</p><p>4</p></div><span style="display: inline-block">ib</span></body></rml>
RML
cat >"$m/data.rml" <<'RML'
<rml><body data-model="m"><p data-for="it, i : items">{{it.name}} {{i}}</p>
<div data-if="a &amp;&amp; !b" data-attr-title="'x' + n" data-class-on="n > 1" data-event-click="f(1, 'a'); n = n + 1"/>
<input type="text" data-value="s"/><input type="checkbox" data-checked="c"/></body></rml>
RML
cat >"$s/effects.rcss" <<'RCSS'
div { decorator: linear-gradient(45deg, #f00, #00f 40%, rgba(0,0,0,0.5)); filter: blur(3px) drop-shadow(#000 2px 2px 4px) hue-rotate(90deg);
  box-shadow: 2px 2px 4px 1px #000, inset 0px 0px 3px #fff; transform: rotate(15deg) scale(1.2) translate(5px, 10%); }
p { backdrop-filter: grayscale(50%) sepia(1) invert(2) contrast(0.5); mask-image: radial-gradient(circle at 25% 25%, #fff, transparent); }
.cell { decorator: conic-gradient(from 30deg at 10px 20px, #fff, #000), image("a.png"), shader(creation); opacity: 0.5; }
RCSS
cat >"$s/cascade.rcss" <<'RCSS'
@media (theme: dark) { .panel > p:first-child { color: #222; } }
#a.panel .x, div[class=row] > .cell:last-child, *:hover { margin: 1px 2dp 3em 4%; padding: 1px; }
body { display: flex; flex-direction: column; justify-content: space-between; align-items: center; }
.row { display: flex; } .cell { flex: 1; } input:focus { border: 2px solid red; } span { font-size: 2em; line-height: 1.5; white-space: pre; }
RCSS
