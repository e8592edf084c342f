// Whether the other top-level windows cover the whole of our window where it
// lies on a monitor: the live wallpaper runs no frame while nobody can see
// it. Over X11, whose stacking order XQueryTree gives bottom first.
#include "linux/window/PlatformWindow.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <vector>

#include "linux/window/PlatformWindowSdl.h"

namespace {

constexpr int kMaxMonitors = 16;

// The child of the root that holds the window: itself without a window
// manager, else the manager's frame around it.
::Window TopLevelOf(Display* display, ::Window window)
{
    for (;;) {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count)) return window;
        if (children != nullptr) XFree(children);
        if (parent == root || parent == 0) return window;
        window = parent;
    }
}

// A window drawn with less than full opacity lets what is under it show.
bool Translucent(Display* display, ::Window window)
{
    const Atom opacity = XInternAtom(display, "_NET_WM_WINDOW_OPACITY", True);
    if (opacity == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const int got = XGetWindowProperty(display, window, opacity, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data);
    const bool translucent = got == Success && data != nullptr && format == 32 && items == 1 &&
                             uint32_t(*reinterpret_cast<unsigned long*>(data)) < 0xFFFFFFFFu;
    if (data != nullptr) XFree(data);
    return translucent;
}

XRectangle RectangleOf(int x, int y, int width, int height)
{
    XRectangle r;
    r.x = short(x);
    r.y = short(y);
    r.width = static_cast<unsigned short>(std::max(0, width));
    r.height = static_cast<unsigned short>(std::max(0, height));
    return r;
}

// The parts of the window on each monitor that it meets.
std::vector<Region> VisibleParts(const XWindowAttributes& own)
{
    std::vector<Region> parts;
    const int monitors = std::min(SDL_GetNumVideoDisplays(), kMaxMonitors);
    for (int i = 0; i < monitors; ++i) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(i, &bounds) != 0) continue;
        const int left = std::max(own.x, bounds.x), top = std::max(own.y, bounds.y);
        const int right = std::min(own.x + own.width, bounds.x + bounds.w), bottom = std::min(own.y + own.height, bounds.y + bounds.h);
        if (right <= left || bottom <= top) continue;
        Region part = XCreateRegion();
        XRectangle r = RectangleOf(left, top, right - left, bottom - top);
        XUnionRectWithRegion(&r, part, part);
        parts.push_back(part);
    }
    return parts;
}

// Takes the window's rectangle out of every part still visible; true once
// none is left.
bool CoverParts(std::vector<Region>& parts, std::vector<bool>& visible, const XWindowAttributes& above)
{
    Region cover = XCreateRegion();
    XRectangle r = RectangleOf(above.x, above.y, above.width + 2 * above.border_width, above.height + 2 * above.border_width);
    XUnionRectWithRegion(&r, cover, cover);
    bool anyVisible = false;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!visible[i]) continue;
        XSubtractRegion(parts[i], cover, parts[i]);
        visible[i] = !XEmptyRegion(parts[i]);
        anyVisible = anyVisible || visible[i];
    }
    XDestroyRegion(cover);
    return !anyVisible;
}

// A window may go away between the listing and the question about it: the
// error that answer raises must not end the program (Xlib's own handler
// would), it only means the window covers nothing.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

class XErrorsIgnored {
public:
    explicit XErrorsIgnored(Display* display) : m_display(display), m_previous(XSetErrorHandler(IgnoreXError)) {}
    ~XErrorsIgnored()
    {
        XSync(m_display, False);
        XSetErrorHandler(m_previous);
    }
    XErrorsIgnored(const XErrorsIgnored&) = delete;
    XErrorsIgnored& operator=(const XErrorsIgnored&) = delete;

private:
    Display* m_display;
    int (*m_previous)(Display*, XErrorEvent*);
};

} // namespace

bool PlatformWindow_IsCovered(PlatformWindow* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(PlatformWindow_GetSdl(window), &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    const XErrorsIgnored errors(display);
    const ::Window own = TopLevelOf(display, info.info.x11.window);
    XWindowAttributes ownAttributes;
    if (!XGetWindowAttributes(display, own, &ownAttributes)) return false;
    std::vector<Region> parts = VisibleParts(ownAttributes);
    std::vector<bool> visible(parts.size(), true);
    bool covered = parts.empty();
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        // Top of the stacking order first, down to our own window: those
        // below cannot cover it.
        for (unsigned int i = count; i-- > 0 && children[i] != own && !covered;) {
            XWindowAttributes above;
            if (!XGetWindowAttributes(display, children[i], &above) || above.map_state != IsViewable || above.c_class == InputOnly) continue;
            if (Translucent(display, children[i])) continue;
            covered = CoverParts(parts, visible, above);
        }
        if (children != nullptr) XFree(children);
    }
    for (Region part : parts) XDestroyRegion(part);
    return covered;
}
