function love.conf(t)
  t.window.title = "love-sprites"
  t.window.vsync = 0
  t.modules.audio = false
  t.modules.sound = false
end
