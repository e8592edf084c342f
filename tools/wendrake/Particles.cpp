// Particle systems 1 (the dust of footsteps and landings) and 2 (the burst
// of a dash hit); slot 0 stays empty, as no script names it.
#include "datafile/Particles.h"
#include "game/Wendrake_Assets.h"
#include "wendrake/Generator.h"

namespace wendrakegen {

namespace {

// Emitter of the footstep dust: a few short-lived specks from a low, wide region.
datafile::EmitterRecord Dust()
{
    datafile::EmitterRecord dust;
    dust.name = "pe_dust";
    dust.number = 4;
    dust.shape = 0; // a pixel
    dust.regionShape = 0;
    dust.width = 12, dust.height = 2, dust.centreX = 0, dust.centreY = 0;
    dust.colours[0] = dust.colours[1] = Ink_Colour(kMist);
    // The same ink with its top byte, the alpha, cleared: the dust thins out to nothing without
    // changing hue.
    dust.colours[2] = Ink_Colour(kMist) & 0x00FFFFFF;
    dust.lifeMin = 12, dust.lifeMax = 20;
    dust.size[0] = 2, dust.size[1] = 3, dust.size[2] = 2, dust.size[3] = 3;
    dust.speed[0] = 0.3f, dust.speed[1] = 0.8f;
    // A 60-degree span centred on 90.
    dust.direction[0] = 60, dust.direction[1] = 120;
    return dust;
}

// Sets neither shape nor region, which keep the record's defaults. Directions span the full
// circle, so the burst has no preferred side.
datafile::EmitterRecord DashHit()
{
    datafile::EmitterRecord hit;
    hit.name = "pe_dash_hit";
    hit.number = 12;
    hit.colours[0] = Ink_Colour(kWhite), hit.colours[1] = Ink_Colour(kGold), hit.colours[2] = Ink_Colour(kEmber) & 0x00FFFFFF;
    hit.additive = true;
    hit.lifeMin = 10, hit.lifeMax = 18;
    hit.size[0] = 2, hit.size[1] = 4, hit.size[2] = 2, hit.size[3] = 4;
    hit.speed[0] = 2, hit.speed[1] = 5, hit.speed[2] = -0.2f;
    hit.direction[0] = 0, hit.direction[1] = 360;
    return hit;
}

} // namespace

void Particles_Write(datafile::DataFile& file)
{
    // The order counts: a system names its emitters by position in this list, so Dust must stay 0
    // and DashHit 1.
    datafile::ParticleEmitters_AddChunk(file, {Dust(), DashHit()});
    datafile::ParticleSystemRecord dust, hit;
    dust.name = "ps_dust", dust.emitters = {0};
    hit.name = "ps_dash_hit", hit.emitters = {1};
    // The size must exceed the highest psys index used below; the slot not assigned is left an
    // empty optional.
    std::vector<std::optional<datafile::ParticleSystemRecord>> systems(3);
    systems[wendrake::psys::footstep_dust] = dust;
    systems[wendrake::psys::dash_hit] = hit;
    datafile::ParticleSystems_AddChunk(file, systems);
}

} // namespace wendrakegen
