-- The LOVE side of the start-up measurement of bench/canvas_vs_love.sh: its
-- first frame is the grey the engine clears to by default.
function love.draw()
  love.graphics.clear(0.3, 0.3, 0.3, 1)
end
