-- The LOVE side of bench/canvas_vs_love.sh: N moving 32x32 textured
-- sprites in a 1024x768 window, drawn with LOVE's automatic sprite
-- batching; prints the frames per second after a warm-up, then quits.
local count = tonumber(arg[2]) or 1000
local seconds = tonumber(arg[3]) or 4
local sprites = {}
local image
local frames, elapsed, started = 0, 0, false

function love.load()
  love.window.setMode(1024, 768, { vsync = 0 })
  local data = love.image.newImageData(32, 32)
  for y = 0, 31 do for x = 0, 31 do data:setPixel(x, y, x / 31, y / 31, 0.5, 1) end end
  image = love.graphics.newImage(data)
  math.randomseed(1)
  for i = 1, count do
    sprites[i] = { math.random(0, 991), math.random(0, 735), (math.random(0, 199) - 100) / 60, (math.random(0, 199) - 100) / 60 }
  end
end

function love.update(dt)
  for i = 1, count do
    local s = sprites[i]
    s[1] = s[1] + s[3]; s[2] = s[2] + s[4]
    if s[1] < 0 or s[1] > 992 then s[3] = -s[3] end
    if s[2] < 0 or s[2] > 736 then s[4] = -s[4] end
  end
  elapsed = elapsed + dt
  if not started and elapsed > 1 then started = true; elapsed = 0; frames = 0 end
  if started and elapsed >= seconds then
    print(string.format("love sprites=%d fps=%.1f", count, frames / elapsed))
    love.event.quit()
  end
end

function love.draw()
  for i = 1, count do
    local s = sprites[i]
    love.graphics.draw(image, s[1], s[2])
  end
  frames = frames + 1
end
