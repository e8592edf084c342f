-- The yardsticks of bench/compare.sh, chosen by the first argument:
-- "particles" (particles.lua), or "sprites" and a count (sprites.lua).
local programs = {particles = "particles", sprites = "sprites"}
local program = programs[arg[2]]
if program == nil then
    error("usage: love bench/programs/love particles | sprites COUNT")
end
require(program)
