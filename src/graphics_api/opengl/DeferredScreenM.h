// The application surface's stretch into the screen texture, kept back
// while nothing uses the screen.
//
// Where the window's drawable is not the screen texture's size (a window
// asked for a size its system would not give it, so that it shows only part
// of the screen), the frame's end draws the application surface itself
// where the screen would have been drawn. Where the drawable is the
// screen's size and the surface lands on the screen texel for texel, the
// frame's end copies the surface onto the window as it would have copied
// the screen: on a software driver, a draw sampling a texture waits until
// every queued pass that writes it has been rasterised, so the screen's
// pass and the copy of it to the window would each wait in turn. Either
// way the screen texture is built only for a use of it: a draw into it, a
// read, a write, a sample, a clear of part of it. Until then the stretch
// waits with a copy of the surface and every state it draws under, so that
// when it is made its pixels are exactly those it would have made at once.
// A clear of the whole screen, or the screen made again, drops it.
//
// Invariant: while a stretch waits, the screen texture holds exactly what
// it held when the stretch was asked for, and the top render target set is
// the screen's.
#pragma once

struct GRTexture;

// The stretch of the source just batched (the open batch) kept back; false
// where it must be drawn now (the caller flushes it as ever). texelForTexel:
// the source is the screen's size and the stretch takes its texels as they
// are.
bool DeferredScreen_Keep(GRTexture* source, bool texelForTexel);
// A stretch waiting: made now, into the screen, under its own states.
void DeferredScreen_Build();
// The screen's colour is replaced whole: a waiting stretch no longer shows.
void DeferredScreen_Drop();
bool DeferredScreen_Waiting();
// At the frame's end, with the window's back buffer bound: the waiting
// stretch's copy of the surface handed to stretch to draw over it, or to
// asScreen to show as the screen where it holds the screen's pixels (the
// stretch still waits, for a use of the screen after the frame); false
// when none waits.
bool DeferredScreen_DrawToWindow(void (*stretch)(GRTexture* source), void (*asScreen)(GRTexture* pixels));
// Before a read, a write or a sample of the texture: the screen is built.
void DeferredScreen_BeforeUse(const GRTexture* texture);
// Before a draw into the top target sampling the texture given (or none).
void DeferredScreen_BeforeDraw(const GRTexture* texture);
// Before a clear of the top target, whole in colour or not.
void DeferredScreen_BeforeClear(bool wholeColour);
// The texture's device texture going: the screen's, or the held copy's,
// drops a waiting stretch; the held copy deleted is forgotten.
void DeferredScreen_ForgetDevice(const GRTexture* texture);
void DeferredScreen_ForgetTexture(const GRTexture* texture);
// The held copy freed, with the display's own textures.
void DeferredScreen_Release();
