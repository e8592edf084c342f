-- The yardstick of bench/compare.sh's start-up and shutdown pair: an empty
-- game that quits as it loads, in conf.lua's 640 x 480 window. conf.lua
-- leaves LOVE's sound and joysticks out, which the engine's side starts:
-- the pair holds the engine to LOVE's quickest start.
function love.load()
    love.event.quit()
end
