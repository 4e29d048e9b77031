-- The demo's own interface (LuaUI/main.lua) with a panel drawn on every frame
-- through the widget's own means: a shader with a uniform set each frame, a
-- vertex and an index buffer in a vertex array, drawn into a framebuffer of its
-- own whose texture is then shown, and text through the engine's font and a
-- font object, outlined. Every 30 seconds of game time the log gets the frames
-- drawn and the colour read back from the framebuffer's middle, so that a test
-- can tell the drawing happened and reached the pixels.
VFS.Include("LuaUI/main.lua")
local demoFrame = GameFrame

local SIZE = 16
-- the quad's colour, in bytes: read back as 0.20, 0.80, 0.40
local R, G, B = 51, 204, 102

local vertex = [[
#version 330
layout(location = 0) in vec2 pos;
layout(location = 1) in vec4 col;
out vec4 c;
void main() { c = col; gl_Position = vec4(pos, 0.0, 1.0); }
]]
local fragment = [[
#version 330
uniform float shade;
in vec4 c;
out vec4 o;
void main() { o = vec4(c.rgb * shade, c.a); }
]]

local ready
local shader, shadeLoc, vao, texture, fbo, font
local frames, pixel = 0, "none"

local function Setup()
	if ready ~= nil then
		return ready
	end
	ready = false
	if not gl.CreateShader then
		-- the headless program draws nothing
		return false
	end
	shader = gl.CreateShader({vertex = vertex, fragment = fragment})
	if not shader then
		Tarnel.Echo("[DemoDraw] widget shader failed: " .. gl.GetShaderLog())
		return false
	end
	shadeLoc = gl.GetUniformLocation(shader, "shade")
	local verts = gl.GetVBO(GL.ARRAY_BUFFER, false)
	verts:Define(4, {{id = 0, name = "pos", size = 2}, {id = 1, name = "col", type = GL.UNSIGNED_BYTE, size = 4,
		normalized = true}})
	verts:Upload({-1, -1, R, G, B, 255, 1, -1, R, G, B, 255, 1, 1, R, G, B, 255, -1, 1, R, G, B, 255})
	local indices = gl.GetVBO(GL.ELEMENT_ARRAY_BUFFER, false)
	indices:Define(6)
	indices:Upload({0, 1, 2, 0, 2, 3})
	vao = gl.GetVAO()
	vao:AttachVertexBuffer(verts)
	vao:AttachIndexBuffer(indices)
	texture = gl.CreateTexture(SIZE, SIZE, {min_filter = GL.NEAREST, mag_filter = GL.NEAREST})
	fbo = gl.CreateFBO({color0 = texture})
	if not gl.IsValidFBO(fbo) then
		Tarnel.Echo("[DemoDraw] widget framebuffer incomplete")
		return false
	end
	font = gl.LoadFont("fonts/FreeSansBold.otf", 16, 3, 20)
	ready = true
	return true
end

function DrawScreen()
	if not Setup() then
		return
	end
	frames = frames + 1
	gl.ActiveFBO(fbo, function()
		gl.Clear(GL.COLOR_BUFFER_BIT, 0, 0, 0, 1)
		gl.UseShader(shader)
		-- darker and lighter in turn; whole on the frames read back
		gl.Uniform(shadeLoc, (frames % 2 == 0) and 1.0 or 0.5)
		vao:DrawElements(GL.TRIANGLES)
		gl.UseShader(0)
		if frames % 2 == 0 then
			local r, g, b = gl.ReadPixels(SIZE / 2, SIZE / 2, 1, 1)
			pixel = string.format("%.2f,%.2f,%.2f", r, g, b)
		end
	end)
	local vsx, vsy = Tarnel.GetViewGeometry()
	gl.Color(1, 1, 1, 1)
	gl.Texture(texture)
	gl.TexRect(vsx - 120, vsy - 120, vsx - 20, vsy - 20)
	gl.Texture(false)
	gl.Text("drawn " .. frames, vsx - 120, vsy - 140, 12, "o")
	font:Begin()
	font:SetTextColor(1, 0.9, 0.2, 1)
	font:Print("panel", vsx - 120, vsy - 160, 16, "O")
	font:End()
end

function GameFrame(frame)
	demoFrame(frame)
	if frame > 0 and frame % 900 == 0 then
		Tarnel.Echo(string.format("[DemoDraw] widget frame=%d drawn=%d pixel=%s", frame, frames, pixel))
	end
end
