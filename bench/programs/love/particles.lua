-- 100,000 live particles of one kind, as bench/bench_particles.cpp makes
-- them: a speed range, a turning direction (tangential acceleration),
-- gravity, two colours and three alphas, 2 x 2 pixels, living for the whole
-- run. Prints the mean milliseconds of one update over 60 updates run back
-- to back, as the engine's benchmark runs its iterations (so that no
-- drawing of the driver's threads runs beside them), after 10 to warm up,
-- both of the wall clock and of the process's CPU time (which a machine
-- loaded by other work stretches far less; with no drawing going on, it is
-- the main thread's); then the mean of one draw of the system (flushed to
-- the driver) over 10 frames, after 2.
local count = 100000
local updates, updateWarmup = 60, 10
local frames, drawWarmup = 10, 2
local system
local draws = {}

local function mean(t, from)
    local sum = 0
    for i = from, #t do
        sum = sum + t[i]
    end
    return sum / (#t - from + 1)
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
    local times, cpuTimes = {}, {}
    for i = 1, updateWarmup + updates do
        local start, cpuStart = love.timer.getTime(), os.clock()
        system:update(1 / 60)
        times[i] = (love.timer.getTime() - start) * 1000
        cpuTimes[i] = (os.clock() - cpuStart) * 1000
    end
    io.write(string.format("love_update_ms %.3f\nlove_update_cpu_ms %.3f\n", mean(times, updateWarmup + 1), mean(cpuTimes, updateWarmup + 1)))
end

function love.draw()
    local start = love.timer.getTime()
    love.graphics.draw(system)
    love.graphics.flushBatch()
    draws[#draws + 1] = (love.timer.getTime() - start) * 1000
    if #draws >= drawWarmup + frames then
        io.write(string.format("love_draw_ms %.3f\nlove_particles %d\n", mean(draws, drawWarmup + 1), system:getCount()))
        io.flush()
        love.event.quit()
    end
end
