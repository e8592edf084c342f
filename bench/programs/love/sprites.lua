-- N rotated sprites a frame (N the argument after "sprites"), as the engine's
-- BM_DrawSpriteExtFrames draws them: a 16 x 16 image, each at its own
-- position, origin at its centre, scale 1.5, turned by (i mod 360) + frame
-- degrees, from a loop of N draws. Frames run back to back (drawn and
-- presented, nothing waiting for the driver); prints the mean milliseconds
-- of a frame over 25 frames after 5 to warm up.
local count = tonumber(arg[3]) or 10000
local warmup, frames = 5, 25

function love.run()
    love.load()
    local image = love.graphics.newImage(love.image.newImageData(16, 16, "rgba8", string.rep("\255\192\128\255", 256)))
    local degrees = math.pi / 180
    local start
    for frame = 0, warmup + frames - 1 do
        if frame == warmup then start = love.timer.getTime() end
        love.event.pump()
        love.graphics.origin()
        love.graphics.clear(0, 0, 0, 1)
        for i = 0, count - 1 do
            love.graphics.draw(image, i * 7 % 640, i * 13 % 480, (i % 360 + frame) * degrees, 1.5, 1.5, 8, 8)
        end
        love.graphics.present()
    end
    io.write(string.format("love_sprites_ms %.3f\n", (love.timer.getTime() - start) * 1000 / frames))
    return function() return 0 end
end

function love.load() end
