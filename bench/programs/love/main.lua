-- The yardsticks of bench/compare.sh, chosen by the first argument:
-- "particles" (particles.lua), "sprites" and a count (sprites.lua), or
-- "startup" (startup.lua).
local programs = {particles = "particles", sprites = "sprites", startup = "startup"}
local program = programs[arg[2]]
if program == nil then
    error("usage: love bench/programs/love particles | sprites COUNT | startup")
end
require(program)
