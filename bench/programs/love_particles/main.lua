-- 100,000 live particles of one kind, as bench/bench_particles.cpp makes
-- them: a speed range, a turning direction (tangential acceleration),
-- gravity, two colours and three alphas, 2 x 2 pixels, living for the whole
-- run. Prints the median milliseconds of one update and of one draw of the
-- system (the draw flushed to the driver), over 30 frames.
local count = 100000
local frames = 30
local system
local updates, draws = {}, {}

local function median(t)
    table.sort(t)
    return t[math.floor((#t + 1) / 2)]
end

function love.load()
    local pixels = love.image.newImageData(2, 2)
    pixels:mapPixel(function() return 1, 1, 1, 1 end)
    system = love.graphics.newParticleSystem(love.graphics.newImage(pixels), count)
    system:setParticleLifetime(1e9, 1e9)
    system:setPosition(320, 240)
    system:setEmissionArea("uniform", 320, 240)
    system:setSpeed(30, 120)
    system:setSpread(2 * math.pi)
    system:setTangentialAcceleration(20, 40)
    system:setLinearAcceleration(0, 180, 0, 180)
    system:setColors(1, 0, 0, 1, 0, 0.5, 1, 0.5, 0, 0.5, 1, 0)
    system:emit(count)
end

function love.update(dt)
    local start = love.timer.getTime()
    system:update(1 / 60)
    updates[#updates + 1] = (love.timer.getTime() - start) * 1000
end

function love.draw()
    local start = love.timer.getTime()
    love.graphics.draw(system)
    love.graphics.flushBatch()
    draws[#draws + 1] = (love.timer.getTime() - start) * 1000
    if #draws >= frames then
        io.write(string.format("love_update_ms %.3f\nlove_draw_ms %.3f\nlove_particles %d\n", median(updates), median(draws), system:getCount()))
        io.flush()
        love.event.quit()
    end
end
