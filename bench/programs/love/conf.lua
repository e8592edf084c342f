-- The yardstick of bench/compare.sh's particle and sprite figures: a 640 x 480
-- window without sound or vertical sync.
function love.conf(t)
    t.window.width = 640
    t.window.height = 480
    t.window.vsync = 0
    t.modules.audio = false
    t.modules.sound = false
    t.modules.joystick = false
end
