// Live-wallpaper settings (the built-ins of "wallpaper_functions"): the game
// declares its settings and data subscriptions; the companion program's
// changes replace the values and reach every instance as "other" events.
#pragma once

struct RValue;

void Wallpaper_RegisterFunctions();

// For the companion link.
void Wallpaper_ApplyConfigUpdate(const RValue* value);
void Wallpaper_ResetConfig();
void Wallpaper_ApplySubscriptionData(const RValue* value);
void Wallpaper_SendDefinition();
void Wallpaper_SendConfig();
void Wallpaper_SendSubscriptions();
