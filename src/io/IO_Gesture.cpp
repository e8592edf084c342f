/*
 * Recognises taps, double taps, drags, flicks, pinches and rotations from the raw device positions
 * and fires them as gesture events. Each pass samples the touches, lets the live recognisers
 * process them and queue events with a data map, fires the queue, and then starts new recognisers
 * for unclaimed devices and for moving pairs. Single-finger recognisers hand over to one another:
 * an unknown press becomes a drag or a tap, and a tap may lead to a double tap or a drag.
 * Two-finger ones read the shared touch histories, which must therefore be updated before any
 * recogniser runs.
 */
#include "io/IO_Gesture.h"

#include <cmath>
#include <initializer_list>
#include <new>

#include "graphics/Graphics_WindowViews.h"
#include "io/IO_EventPasses.h"
#include "io/IO_Main.h"
#include "object/Object_Class.h"
#include "platform/MemoryManager.h"
#include "platform/Timing.h"
#include "sequence/Sequence_Main.h"
#include "support/Support_Data_Structures.h"

namespace {

constexpr int32_t kSampleCount = 64;
constexpr int32_t kMaxRecognisers = 64;
constexpr int32_t kMaxQueued = 128;
constexpr int32_t kMaxCollected = 256;
constexpr double kMicro = 1000000.0;
constexpr float kRadToDeg = 57.295776f;

GestureSettings s_settings;
float s_dpiX = 96.0f, s_dpiY = 96.0f;
// -1 means not counted yet. The count is taken on the first pass and kept until Gesture_Shutdown,
// so objects that gain gesture events in between do not change it.
int32_t s_gestureObjectCount = -1;
int32_t s_nextGestureId = 0;
int32_t s_nextTouchId = 0;
int64_t s_pass = 0; // the object layer's pass this gesture pass began with

float Inches(float dx, float dy)
{
    // Each axis is scaled by its own density before the length is taken, so thresholds hold on
    // displays whose pixels are not square. At 96 by 96, a move of 48 pixels along one axis is 0.5
    // inches.
    float ix = dx / s_dpiX, iy = dy / s_dpiY;
    return std::sqrt(ix * ix + iy * iy);
}

// A fresh press counts as down even if the button is no longer held, so a very short tap is still
// seen for one pass.
bool DeviceDown(int32_t device) { return IO_MouseButtonDown(1, device) || IO_MouseButtonPressed(1, device); }

// ---- touch histories ---------------------------------------------------------

struct TouchSample {
    int64_t time;
    int32_t rawX, rawY;
    float x, y;   // inches
    float vx, vy; // inches per second
};
static_assert(sizeof(TouchSample) == 32);

// The samples of one press, from touch to release. The first sample is kept apart from the ring,
// because after 64 samples the ring starts to overwrite its oldest entries while pinch detection
// still measures from the start.
struct TouchHistory {
    int32_t device;
    int32_t id;
    TouchSample first;
    TouchSample ring[kSampleCount];
    int32_t head, tail; // tail: the oldest, head: one past the newest
    int32_t count;
    bool ended;
    int64_t endTime;

    // Needs at least one sample. Adding the ring size before the modulo keeps the index from going
    // negative: with head at 0 the newest sample is at (0 + 63) % 64 = 63.
    const TouchSample& Latest() const { return ring[(head + kSampleCount - 1) % kSampleCount]; }
    const TouchSample* Previous() const { return count > 1 ? &ring[(head + kSampleCount - 2) % kSampleCount] : nullptr; }
    // Compares whole pixels of the last two samples; a touch with a single sample has not moved.
    bool Moved() const
    {
        const TouchSample* p = Previous();
        return p && (p->rawX != Latest().rawX || p->rawY != Latest().rawY);
    }
    void Push(int64_t now, int32_t rawX, int32_t rawY)
    {
        TouchSample s = {now, rawX, rawY, float(rawX) / s_dpiX, float(rawY) / s_dpiY, 0.0f, 0.0f};
        if (count > 0) {
            const TouchSample& last = Latest();
            // Two samples with the same time would divide by zero, so the velocity then stays 0,
            // as it does for the first sample.
            if (now != last.time) {
                float seconds = float(double(now - last.time) / kMicro);
                s.vx = (s.x - last.x) / seconds;
                s.vy = (s.y - last.y) / seconds;
            }
        }
        // A full ring gives up its oldest sample: tail steps on and count drops to 63, then the
        // write below brings it back to 64.
        if (count == kSampleCount) {
            tail = (tail + 1) % kSampleCount;
            --count;
        }
        ring[head] = s;
        head = (head + 1) % kSampleCount;
        ++count;
    }
};

TouchHistory s_touches[kInputDeviceCount];
int32_t s_touchCount = 0;

// Null once the history has been dropped. The pointer holds only until the next UpdateTouches,
// which moves entries down to close gaps.
TouchHistory* FindTouch(int32_t id)
{
    for (int32_t i = 0; i < s_touchCount; ++i) {
        if (s_touches[i].id == id) return &s_touches[i];
    }
    return nullptr;
}

bool DeviceHasTouch(int32_t device)
{
    for (int32_t i = 0; i < s_touchCount; ++i) {
        if (s_touches[i].device == device) return true;
    }
    return false;
}

// Samples the held touches and opens histories for new presses. A released touch stays for one
// more pass, marked as ended, so that two-finger recognisers can see the release and still read
// its last position; the pass after that drops it.
void UpdateTouches(int64_t now)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < s_touchCount; ++i) {
        TouchHistory& t = s_touches[i];
        if (t.ended) continue;
        if (DeviceDown(t.device)) {
            t.Push(now, IO_GetDeviceRawX(t.device), IO_GetDeviceRawY(t.device));
        } else {
            t.ended = true;
            t.endTime = now;
        }
        s_touches[kept++] = t;
    }
    s_touchCount = kept;
    // Runs after the compaction, so a device pressed again gets a new history with a new id. A
    // device never has two entries at once, which is why one slot per device is enough.
    for (int32_t device = 0; device < kInputDeviceCount; ++device) {
        if (!DeviceDown(device) || DeviceHasTouch(device)) continue;
        TouchHistory& t = s_touches[s_touchCount++];
        t = TouchHistory{};
        t.device = device;
        t.id = s_nextTouchId++;
        t.Push(now, IO_GetDeviceRawX(device), IO_GetDeviceRawY(device));
        // Copied after the push, once the position in inches has been worked out.
        t.first = t.Latest();
    }
}

// ---- queued events -------------------------------------------------------------

struct InstanceList {
    int32_t ids[kMaxCollected];
    int32_t count = 0;

    // Keeps ids unique, since one instance may be found under several event kinds or at several
    // points and must get each event once. Ids past the 256th are dropped silently.
    void Add(int32_t id)
    {
        for (int32_t i = 0; i < count; ++i) {
            if (ids[i] == id) return;
        }
        if (count < kMaxCollected) ids[count++] = id;
    }
};

// One event waiting to be fired. The record owns both its map and its id array; ClearQueue
// releases them.
struct GestureEventRecord {
    int32_t kind;
    int32_t map;
    int32_t* ids;
    int32_t count;
};

GestureEventRecord s_queue[kMaxQueued];
int32_t s_queued = 0;

// Called at the start of the next pass rather than after firing, so the maps outlive the events
// that carried them.
void ClearQueue()
{
    for (int32_t i = 0; i < s_queued; ++i) {
        DestroyDsMap(s_queue[i].map, true);
        MEM_FREE(s_queue[i].ids);
    }
    s_queued = 0;
}

// Takes over the map in every case: when the queue is full the event is dropped and the map
// destroyed here, so callers must not use it afterwards. The ids are copied, as a recogniser's
// list can grow later.
void Queue(int32_t kind, int32_t map, const InstanceList& list)
{
    if (s_queued == kMaxQueued) {
        DestroyDsMap(map, true);
        return;
    }
    GestureEventRecord& r = s_queue[s_queued++];
    r.kind = kind;
    r.map = map;
    r.count = list.count;
    // An empty list is queued too, because the global event still fires for it; at least one
    // element is allocated so the size is never zero.
    r.ids = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * size_t(list.count > 0 ? list.count : 1)));
    for (int32_t i = 0; i < list.count; ++i) r.ids[i] = list.ids[i];
}

struct CollectWalk {
    IInputEventDispatch* dispatch;
    InputMousePoint point;
    InstanceList* list;
};

void CollectIfUnder(CInstance* instance, void* user)
{
    auto* walk = static_cast<CollectWalk*>(user);
    if (walk->dispatch->ContainsMousePoint(instance, walk->point)) walk->list->Add(walk->dispatch->InstanceId(instance));
}

InputMousePoint PointAt(float x, float y)
{
    // Seeded with the window position, so the values are defined before the call that converts
    // them.
    int32_t roomX = int32_t(x), roomY = int32_t(y);
    Window_ToRoomPosition(int32_t(x), int32_t(y), true, &roomX, &roomY);
    return {float(roomX), float(roomY), x, y};
}

// Adds the instances under the window point whose objects have local
// gesture event `kind`.
void CollectUnder(InstanceList& list, int32_t kind, float x, float y)
{
    IInputEventDispatch* d = InputPasses_GetDispatch();
    if (!d) return;
    CollectWalk walk = {d, PointAt(x, y), &list};
    d->ForEachInstance(EVENT_GESTURE, kind, s_pass, CollectIfUnder, &walk);
}

// The window point in the room through `view` (the view under the point
// while none is known).
void RoomPoint(int32_t view, float x, float y, float* outX, float* outY)
{
    // A known view is kept even when the point has left it, so the positions and differences of
    // one gesture stay in the same room coordinates. Fractions of a pixel are cut off first.
    int32_t rx = int32_t(x), ry = int32_t(y);
    int32_t v = view >= 0 ? view : Window_ViewIndexAt(int32_t(x), int32_t(y));
    if (v >= 0) View_WindowToRoom(v, int32_t(x), int32_t(y), true, &rx, &ry);
    else Window_ToRoomPosition(int32_t(x), int32_t(y), true, &rx, &ry);
    *outX = float(rx);
    *outY = float(ry);
}

// Adds "<prefix>X", "<prefix>Y" (room), "raw..." and "gui..." keys for one point.
void AddPoint(int32_t map, const char* roomKey, const char* rawKey, const char* guiKey, int32_t view, float x, float y)
{
    float rx, ry;
    RoomPoint(view, x, y, &rx, &ry);
    // The stems are format strings with one %s for the axis, so the axis can stand inside the key:
    // "pos%s1" with "X" gives "posX1".
    char key[48];
    auto put = [&](const char* stem, const char* axis, double value) {
        snprintf(key, sizeof(key), stem, axis);
        DsMap_AddReal(map, key, value);
    };
    put(roomKey, "X", rx);
    put(roomKey, "Y", ry);
    put(rawKey, "X", x);
    put(rawKey, "Y", y);
    put(guiKey, "X", Input_TransformX(x, y));
    put(guiKey, "Y", Input_TransformY(x, y));
}

// ---- recognisers -------------------------------------------------------------

enum GestureState : int32_t { STATE_NEW = -2, STATE_FINISHED = -1, STATE_STARTED = 0, STATE_RUNNING = 1, STATE_SECOND_PRESS = 2 };
enum GestureType : int32_t { TYPE_UNKNOWN = 0, TYPE_TAP, TYPE_DOUBLE_TAP, TYPE_DRAG, TYPE_PINCH, TYPE_ROTATE };

class CGesture;
void AddRecogniser(CGesture* gesture);

// Base of the recognisers. Each is processed once per pass until its state is STATE_FINISHED, and
// is then removed and deleted by Gesture_Pass. The instances found for it are kept as ids, so ones
// destroyed meanwhile are simply not found when the events fire.
class CGesture {
public:
    explicit CGesture(int32_t type) : id(s_nextGestureId++), type(type) {}
    virtual ~CGesture() = default;
    virtual void Process(int64_t now) = 0;
    virtual bool HoldsDevice(int32_t device) const = 0;
    virtual bool HoldsTouch(int32_t touchId) const = 0;
    virtual int32_t FingerCount() const = 0;

    int32_t id;
    int32_t type;
    InstanceList instances;
    int32_t state = STATE_NEW;
    int64_t startTime = 0;
    int64_t lastProcessTime = 0;

protected:
    // Sets both times, so a recogniser processed for the first time measures from its creation and
    // not from 0.
    void Start(int64_t now)
    {
        state = STATE_STARTED;
        startTime = lastProcessTime = now;
    }
};

// Builds the object in memory from the engine's allocator, so it must be released through
// DeleteGesture and not with delete.
template <class T, class... A> T* NewGesture(A... args)
{
    void* memory = MEM_ALLOC(sizeof(T));
    return new (memory) T(args...);
}

void DeleteGesture(CGesture* g)
{
    g->~CGesture();
    MEM_FREE(g);
}

class CSingleFingerGesture : public CGesture {
public:
    CSingleFingerGesture(int32_t type, int32_t device, int32_t x, int32_t y) : CGesture(type), device(device)
    {
        currentX = previousX = startX = x;
        currentY = previousY = startY = y;
    }
    bool HoldsDevice(int32_t d) const override { return d == device; }
    bool HoldsTouch(int32_t) const override { return false; }
    int32_t FingerCount() const override { return 1; }

    // While the device is up nothing changes, so the code that handles a release still finds the
    // last position and the last move made with the finger down. lastProcessTime is still the
    // previous pass's time here, because Gesture_Pass updates it after Process.
    void UpdatePosition(int64_t now)
    {
        if (!DeviceDown(device)) return;
        previousX = currentX;
        previousY = currentY;
        currentX = IO_GetDeviceRawX(device);
        currentY = IO_GetDeviceRawY(device);
        moveX = currentX - previousX;
        moveY = currentY - previousY;
        if (now - lastProcessTime > 0) speed = Inches(float(moveX), float(moveY)) / float(double(now - lastProcessTime) / kMicro);
        // Tried again on each pass until a view is found, then fixed for the rest of the gesture.
        if (viewIndex == -1) viewIndex = Window_ViewIndexAt(currentX, currentY);
    }

    // The caller owns the map until it passes it to Queue. Room differences come from two
    // converted points rather than from the pixel difference, so they follow the view's scale.
    int32_t MakeEventMap(float x, float y, float prevX, float prevY) const
    {
        int32_t map = CreateDsMap(0);
        DsMap_AddReal(map, "gesture", id);
        DsMap_AddReal(map, "touch", device);
        AddPoint(map, "pos%s", "rawpos%s", "guipos%s", viewIndex, x, y);
        float rx, ry, px, py;
        RoomPoint(viewIndex, x, y, &rx, &ry);
        RoomPoint(viewIndex, prevX, prevY, &px, &py);
        DsMap_AddReal(map, "diffX", rx - px);
        DsMap_AddReal(map, "diffY", ry - py);
        DsMap_AddReal(map, "rawdiffX", x - prevX);
        DsMap_AddReal(map, "rawdiffY", y - prevY);
        DsMap_AddReal(map, "guidiffX", Input_TransformX(x, y) - Input_TransformX(prevX, prevY));
        DsMap_AddReal(map, "guidiffY", Input_TransformY(x, y) - Input_TransformY(prevX, prevY));
        AddPoint(map, "viewstartpos%s", "rawstartpos%s", "guistartpos%s", viewIndex, float(startX), float(startY));
        return map;
    }

    // A still press past the drag time, or one that moved past the drag
    // distance, is a drag.
    bool BecameDrag(int64_t now) const
    {
        return now - startTime > s_settings.dragTime || Inches(float(moveX), float(moveY)) > s_settings.dragDistance;
    }

    int32_t device;
    int32_t viewIndex = -1;
    int32_t currentX, currentY, previousX, previousY, startX, startY;
    int32_t moveX = 0, moveY = 0;
    float speed = 0.0f;
};

// Reports the start on its first pass, a dragging event on each later pass in which the finger
// moved, and the end when the device is released.
class CGestureDrag final : public CSingleFingerGesture {
public:
    CGestureDrag(int32_t device, int32_t x, int32_t y, int64_t now) : CSingleFingerGesture(TYPE_DRAG, device, x, y) { Start(now); }

    void Process(int64_t now) override
    {
        UpdatePosition(now);
        if (state == STATE_STARTED) {
            // The start event uses the press position for both points, so its differences are 0
            // although the finger may already have moved on.
            int32_t map = MakeEventMap(float(startX), float(startY), float(startX), float(startY));
            // All four kinds are collected at once at the press position. The drag thus stays with
            // the instances it began on, wherever the finger goes; Dispatch skips those whose
            // object lacks the event being fired.
            for (int32_t kind : {GESTURE_DRAG_START, GESTURE_DRAGGING, GESTURE_DRAG_END, GESTURE_FLICK})
                CollectUnder(instances, kind, float(startX), float(startY));
            Queue(GESTURE_DRAG_START, map, instances);
            state = STATE_RUNNING;
        } else if (DeviceDown(device)) {
            if (moveX != 0 || moveY != 0)
                Queue(GESTURE_DRAGGING, MakeEventMap(float(currentX), float(currentY), float(previousX), float(previousY)), instances);
        } else {
            Release(now);
        }
    }

private:
    // Judges a flick by the last move made while down, divided by the time since the previous
    // pass. A move of 48 pixels and 0.02 seconds gives 2400 pixels per second, which is 25 inches
    // per second at 96 dpi.
    void Release(int64_t now)
    {
        double dt = double(now - lastProcessTime) / kMicro;
        float vx = dt > 0 ? float((currentX - previousX) / dt) : 0.0f;
        float vy = dt > 0 ? float((currentY - previousY) / dt) : 0.0f;
        bool flick = Inches(vx, vy) > s_settings.flickSpeed;
        int32_t map = MakeEventMap(float(currentX), float(currentY), float(previousX), float(previousY));
        DsMap_AddReal(map, "isflick", flick ? 1.0 : 0.0);
        Queue(GESTURE_DRAG_END, map, instances);
        if (flick) {
            // Instances under the release point join those of the drag, so a flick also reaches
            // what it ended on. The drag end was queued before this with its own copy of the list
            // and is not affected.
            CollectUnder(instances, GESTURE_FLICK, float(currentX), float(currentY));
            Queue(GESTURE_FLICK, MakeEventMap(float(currentX), float(currentY), float(previousX), float(previousY)), instances);
        }
        state = STATE_FINISHED;
    }
};

// Created once a short press has been released. It runs in one of two modes: with tapCount set,
// each tap is reported at once with its running number; otherwise a tap is held back until the
// double tap time has shown that no second press follows.
class CGestureTap : public CSingleFingerGesture {
public:
    CGestureTap(int32_t device, int32_t x, int32_t y, int64_t now, int32_t type = TYPE_TAP) : CSingleFingerGesture(type, device, x, y)
    {
        Start(now);
    }

    void Process(int64_t now) override
    {
        UpdatePosition(now);
        if (s_settings.tapCount) CountTaps(now);
        else SingleTap(now);
    }

protected:
    // Collects afresh for each tap, since taps of a series may land on different instances.
    void QueueTap(int32_t kind, float x, float y, int32_t count)
    {
        InstanceList list;
        CollectUnder(list, kind, x, y);
        int32_t map = MakeEventMap(x, y, float(previousX), float(previousY));
        DsMap_AddReal(map, "tapcount", count);
        Queue(kind, map, list);
    }
    void StartDrag(int64_t now) { AddRecogniser(NewGesture<CGestureDrag>(device, startX, startY, now)); }

    int32_t tapCount = 0;

private:
    // Measured from the first press of the series, not from the previous tap, so a series cannot
    // drift away step by step.
    bool NearStart() const { return Inches(float(currentX - startX), float(currentY - startY)) < s_settings.doubleTapDistance; }
    void StartDoubleTap(int64_t now);

    // Three quick taps in one place queue taps with counts 1, 2 and 3. The state alternates
    // between waiting for a press (STATE_RUNNING) and waiting for its release
    // (STATE_SECOND_PRESS), and startTime restarts at each change so that every wait has its full
    // time.
    void CountTaps(int64_t now)
    {
        bool down = DeviceDown(device);
        switch (state) {
        case STATE_STARTED:
            tapCount = 1;
            QueueTap(GESTURE_TAP, float(currentX), float(currentY), 1);
            startTime = now;
            state = STATE_RUNNING;
            break;
        case STATE_RUNNING:
            if (now - startTime > s_settings.doubleTapTime) state = STATE_FINISHED;
            else if (down && NearStart()) {
                state = STATE_SECOND_PRESS;
                startTime = now;
                // Only the second press of a series starts a double tap recogniser; from the third
                // on tapCount is above 1. The two then follow the same device side by side.
                if (tapCount == 1) StartDoubleTap(now);
            } else if (down) state = STATE_FINISHED;
            break;
        case STATE_SECOND_PRESS:
            if (down) {
                // A press held too long or moved too far ends the series and becomes a drag,
                // without a further tap being counted.
                if (BecameDrag(now)) {
                    StartDrag(now);
                    state = STATE_FINISHED;
                }
            } else {
                ++tapCount;
                QueueTap(GESTURE_TAP, float(currentX), float(currentY), tapCount);
                startTime = now;
                state = STATE_RUNNING;
            }
            break;
        default: break;
        }
    }

    void SingleTap(int64_t now)
    {
        // The time is tested before the device, so a press that arrives too late leaves this tap a
        // single one and starts a gesture of its own.
        if (now - startTime > s_settings.doubleTapTime) {
            QueueTap(GESTURE_TAP, float(currentX), float(currentY), 1);
            state = STATE_FINISHED;
        } else if (DeviceDown(device)) {
            if (NearStart()) StartDoubleTap(now);
            else QueueTap(GESTURE_TAP, float(currentX), float(currentY), 1);
            state = STATE_FINISHED;
        }
    }
};

// Follows the second press: a release makes it a double tap, while a press that turns into a drag
// finishes it without one.
class CGestureDoubleTap final : public CGestureTap {
public:
    CGestureDoubleTap(int32_t device, int32_t x, int32_t y, int64_t now) : CGestureTap(device, x, y, now, TYPE_DOUBLE_TAP) {}

    void Process(int64_t now) override
    {
        UpdatePosition(now);
        if (DeviceDown(device)) {
            if (!BecameDrag(now)) return;
            // When taps are counted, the tap recogniser following the same press starts the drag
            // itself; doing it here as well would give two drags for one finger.
            if (!s_settings.tapCount) {
                StartDrag(now);
                QueueTap(GESTURE_TAP, float(startX), float(startY), 1);
            }
        } else {
            QueueTap(GESTURE_DOUBLE_TAP, float(currentX), float(currentY), tapCount);
        }
        state = STATE_FINISHED;
    }
};

void CGestureTap::StartDoubleTap(int64_t now) { AddRecogniser(NewGesture<CGestureDoubleTap>(device, currentX, currentY, now)); }

class CGestureUnknown final : public CSingleFingerGesture {
public:
    CGestureUnknown(int32_t device, int32_t x, int32_t y, int64_t now) : CSingleFingerGesture(TYPE_UNKNOWN, device, x, y) { Start(now); }

    void Process(int64_t now) override
    {
        UpdatePosition(now);
        if (DeviceDown(device)) {
            if (!BecameDrag(now)) return;
            AddRecogniser(NewGesture<CGestureDrag>(device, startX, startY, now));
        } else {
            auto* tap = NewGesture<CGestureTap>(device, startX, startY, now);
            // The tap is built at the press position but takes over the release position, as the
            // finger is already up and UpdatePosition would not fill it in. This must come before
            // AddRecogniser, which may delete the object.
            tap->currentX = currentX;
            tap->currentY = currentY;
            tap->previousX = previousX;
            tap->previousY = previousY;
            AddRecogniser(tap);
        }
        state = STATE_FINISHED;
    }
};

// Two touches followed together; a missing history counts as ended.
class CTwoFingerGesture : public CGesture {
public:
    CTwoFingerGesture(int32_t type, int32_t touch1, int32_t touch2, int64_t now) : CGesture(type), touch1(touch1), touch2(touch2) { Start(now); }

    // Goes through the histories, because the recogniser knows its fingers by touch id. A device
    // pressed again has a new id, so an old gesture does not pick up the new press.
    bool HoldsDevice(int32_t device) const override
    {
        const TouchHistory* a = FindTouch(touch1);
        const TouchHistory* b = FindTouch(touch2);
        return (a && a->device == device) || (b && b->device == device);
    }
    bool HoldsTouch(int32_t touchId) const override { return touchId == touch1 || touchId == touch2; }
    int32_t FingerCount() const override { return 2; }

protected:
    // Takes both touches' latest positions; true when either has ended.
    bool ReadTouches(bool* moved)
    {
        // A missing history leaves the coordinates as they were, so the end event can still report
        // the last known positions.
        const TouchHistory* a = FindTouch(touch1);
        const TouchHistory* b = FindTouch(touch2);
        if (a) { x1 = float(a->Latest().rawX); y1 = float(a->Latest().rawY); }
        if (b) { x2 = float(b->Latest().rawX); y2 = float(b->Latest().rawY); }
        *moved = a && b && (a->Moved() || b->Moved());
        return !a || !b || a->ended || b->ended;
    }

    struct Centre {
        const char* name;
        float x, y;
    };
    struct Change {
        const char* relativeKey;
        double relative;
        const char* absoluteKey;
        double absolute;
    };
    int32_t MakeTwoFingerMap(const Centre& c, const Change& change) const
    {
        const char* centre = c.name;
        float cx = c.x, cy = c.y;
        int32_t map = CreateDsMap(0);
        DsMap_AddReal(map, "gesture", id);
        const TouchHistory* a = FindTouch(touch1);
        const TouchHistory* b = FindTouch(touch2);
        // -1 stands for a touch whose history is already gone.
        DsMap_AddReal(map, "touch1", a ? a->device : -1);
        DsMap_AddReal(map, "touch2", b ? b->device : -1);
        AddPoint(map, "pos%s1", "rawpos%s1", "guipos%s1", viewIndex, x1, y1);
        AddPoint(map, "pos%s2", "rawpos%s2", "guipos%s2", viewIndex, x2, y2);
        char room[32], raw[32], gui[32];
        // Builds the stems that AddPoint expects: %%s leaves a %s for the axis, so "midpoint"
        // becomes "midpoint%s" here and "midpointX" there.
        snprintf(room, sizeof(room), "%s%%s", centre);
        snprintf(raw, sizeof(raw), "raw%s%%s", centre);
        snprintf(gui, sizeof(gui), "gui%s%%s", centre);
        AddPoint(map, room, raw, gui, viewIndex, cx, cy);
        DsMap_AddReal(map, change.relativeKey, change.relative);
        DsMap_AddReal(map, change.absoluteKey, change.absolute);
        return map;
    }

    void CollectAt(float x, float y, std::initializer_list<int32_t> kinds)
    {
        for (int32_t kind : kinds) CollectUnder(instances, kind, x, y);
        // Fixes the view for the whole gesture. It must be set before the first map is made, or
        // each point would be converted through whichever view lies under it.
        viewIndex = Window_ViewIndexAt(int32_t(x), int32_t(y));
    }

    int32_t touch1, touch2;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int32_t viewIndex = -1;
};

// Reports the changing distance between two touches. The midpoint and the instances are taken on
// the first pass and kept, so later events name the original midpoint even when both fingers have
// moved.
class CGesturePinch final : public CTwoFingerGesture {
public:
    CGesturePinch(int32_t touch1, int32_t touch2, int64_t now) : CTwoFingerGesture(TYPE_PINCH, touch1, touch2, now) {}

    void Process(int64_t) override
    {
        bool moved;
        bool ended = ReadTouches(&moved);
        // Tested before the end, so every pinch reports a start; one whose touch has already been
        // released reports its end on the next pass.
        if (state == STATE_STARTED) {
            midX = (x1 + x2) / 2;
            midY = (y1 + y2) / 2;
            CollectAt(midX, midY, {GESTURE_PINCH_IN, GESTURE_PINCH_OUT, GESTURE_PINCH_START, GESTURE_PINCH_END});
            startDistance = lastDistance = Inches(x2 - x1, y2 - y1);
            Queue(GESTURE_PINCH_START, MakeEventMap(1.0, 1.0), instances);
            state = STATE_RUNNING;
        } else if (ended) {
            Queue(GESTURE_PINCH_END, MakeEventMap(1.0, 1.0), instances);
            state = STATE_FINISHED;
        } else if (moved) {
            Scale();
        }
    }

private:
    void Scale()
    {
        float d = Inches(x2 - x1, y2 - y1);
        if (!(lastDistance > 0)) return;
        // Relative compares with the last reported distance, absolute with the one at the start.
        // From 2 inches to 2.5 both are 1.25; on to 3, relative is 1.2 and absolute 1.5.
        float relative = d / lastDistance;
        float absolute = startDistance == 0 ? 1.0f : d / startDistance;
        lastDistance = d;
        if (relative > 1) Queue(GESTURE_PINCH_OUT, MakeEventMap(relative, absolute), instances);
        else if (relative < 1) Queue(GESTURE_PINCH_IN, MakeEventMap(relative, absolute), instances);
    }

    int32_t MakeEventMap(double relative, double absolute) const
    {
        return MakeTwoFingerMap({"midpoint", midX, midY}, {"relativescale", relative, "absolutescale", absolute});
    }

    float midX = 0, midY = 0;
    float startDistance = 0, lastDistance = 0;
};

constexpr float kTwoPi = 6.2831853f;
constexpr float kPi = 3.1415927f;

// The angle of the vector from touch 1 to touch 2 (inches), measured from
// the y axis; false for coincident touches.
bool TouchAngle(float dx, float dy, float* angle)
{
    float length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0)) return false;
    // The arc cosine covers only half a turn, so a negative dx is mirrored into the other half,
    // giving 0 up to a full turn. (0, 1) gives 0, (1, 0) a quarter turn and (-1, 0) three
    // quarters.
    float a = std::acos(dy / length);
    *angle = dx < 0 ? kTwoPi - a : a;
    return true;
}

// Reports how the line between two touches turns. The pivot is the midpoint on the first pass and
// stays there; angles are summed in radians and put into the maps in degrees.
class CGestureRotate final : public CTwoFingerGesture {
public:
    CGestureRotate(int32_t touch1, int32_t touch2, int64_t now) : CTwoFingerGesture(TYPE_ROTATE, touch1, touch2, now) {}

    void Process(int64_t) override
    {
        bool moved;
        bool ended = ReadTouches(&moved);
        float a = 0;
        bool hasAngle = TouchAngle((x2 - x1) / s_dpiX, (y2 - y1) / s_dpiY, &a);
        if (state == STATE_STARTED) {
            pivotX = (x1 + x2) / 2;
            pivotY = (y1 + y2) / 2;
            CollectAt(pivotX, pivotY, {GESTURE_ROTATING, GESTURE_ROTATE_START, GESTURE_ROTATE_END});
            if (hasAngle) startAngle = lastAngle = a;
            Queue(GESTURE_ROTATE_START, MakeEventMap(0, 0), instances);
            state = STATE_RUNNING;
        } else if (ended) {
            Queue(GESTURE_ROTATE_END, MakeEventMap(0, total * kRadToDeg), instances);
            state = STATE_FINISHED;
        } else if (hasAngle && a != lastAngle) {
            float change = a - lastAngle;
            if (change > kPi) change -= kTwoPi;
            // Summing signed steps instead of comparing with the first angle lets the absolute
            // angle go beyond one full turn and come back again.
            total += change;
            lastAngle = a;
            Queue(GESTURE_ROTATING, MakeEventMap(change * kRadToDeg, total * kRadToDeg), instances);
        }
    }

private:
    int32_t MakeEventMap(double relative, double absolute) const
    {
        return MakeTwoFingerMap({"pivot", pivotX, pivotY}, {"relativeangle", relative, "absoluteangle", absolute});
    }

    float pivotX = 0, pivotY = 0;
    float startAngle = 0, lastAngle = 0, total = 0;
};

CGesture* s_recognisers[kMaxRecognisers];
int32_t s_recogniserCount = 0;

// Takes ownership. When the table is full the gesture is deleted at once, so callers must not
// touch it after this call.
void AddRecogniser(CGesture* gesture)
{
    if (s_recogniserCount == kMaxRecognisers) {
        DeleteGesture(gesture);
        return;
    }
    s_recognisers[s_recogniserCount++] = gesture;
}

// Tells whether a live recogniser already follows the device; without this a held finger would get
// a new one on each pass.
bool DeviceHeld(int32_t device)
{
    for (int32_t i = 0; i < s_recogniserCount; ++i) {
        if (s_recognisers[i]->state != STATE_FINISHED && s_recognisers[i]->HoldsDevice(device)) return true;
    }
    return false;
}

// ---- pinch detection -------------------------------------------------------------

bool PairTaken(const TouchHistory& a, const TouchHistory& b, int32_t type)
{
    for (int32_t i = 0; i < s_recogniserCount; ++i) {
        const CGesture* g = s_recognisers[i];
        if (g->FingerCount() != 2) continue;
        bool holdsA = g->HoldsTouch(a.id), holdsB = g->HoldsTouch(b.id);
        // A touch may belong to one pair only. With a pinch on touches 4 and 5, the pair 4 and 6
        // is taken for both types, while 4 and 5 is taken for a pinch but still free for a
        // rotation. Single-finger recognisers do not block a pair.
        if (holdsA != holdsB) return true;
        if (holdsA && holdsB && g->type == type) return true;
    }
    return false;
}

// Measures how each touch has moved since its press and accepts the pair when the movement runs
// along the line between them. At least one must have moved farther than the pinch distance.
bool IsPinch(const TouchHistory& a, const TouchHistory& b, int64_t)
{
    float m1x = a.Latest().x - a.first.x, m1y = a.Latest().y - a.first.y;
    float m2x = b.Latest().x - b.first.x, m2y = b.Latest().y - b.first.y;
    float len1 = std::sqrt(m1x * m1x + m1y * m1y), len2 = std::sqrt(m2x * m2x + m2y * m2y);
    float pd = s_settings.pinchDistance;
    if (!(len1 * len1 > pd * pd || len2 * len2 > pd * pd)) return false;
    float ux = b.Latest().x - a.Latest().x, uy = b.Latest().y - a.Latest().y;
    float ul = std::sqrt(ux * ux + uy * uy);
    // For coincident touches the direction stays zero instead of being divided by a zero length.
    if (ul > 0) { ux /= ul; uy /= ul; }
    float cT = std::cos(s_settings.pinchAngleTowards / kRadToDeg);
    float cA = std::cos(s_settings.pinchAngleAway / kRadToDeg);
    float cD = std::cos(s_settings.pinchDivergenceAngle / kRadToDeg);
    bool moved1 = len1 >= 0.001f, moved2 = len2 >= 0.001f;
    // The cosine of the angle between a touch's movement and the direction to the other touch: 1
    // straight towards it, -1 straight away. The second is negated because the direction runs from
    // a to b. A touch that has barely moved gets 0 to avoid dividing by a tiny length.
    float s1 = moved1 ? (ux * m1x + uy * m1y) / len1 : 0.0f;
    float s2 = moved2 ? -(ux * m2x + uy * m2y) / len2 : 0.0f;
    auto along = [&](float s) { return s > cT || s < -cA; };
    if (moved1 && moved2) {
        // Two moving fingers must go nearly opposite ways. Moving by (1, 0) and (-1, 0) gives -1,
        // which passes for a divergence angle of 45 degrees, as -1 is below -0.71; moving side by
        // side gives 1 and fails.
        float divergence = (m1x * m2x + m1y * m2y) / (len1 * len2);
        return divergence < -cD && (along(s1) || along(s2));
    }
    if (moved1) return along(s1);
    return moved2 && along(s2);
}

// The rotation of the pair over the last rotate time, walking both sample
// rings back in time order; a reversal of direction ends the walk early and
// makes no rotation.
bool IsRotation(const TouchHistory& a, const TouchHistory& b, int64_t now)
{
    // Index 0 is the oldest sample and count - 1 the newest, wherever they lie in the ring.
    auto at = [](const TouchHistory& t, int32_t i) -> const TouchSample& { return t.ring[(t.tail + i) % kSampleCount]; };
    int32_t ia = a.count - 1, ib = b.count - 1;
    int64_t horizon = now - s_settings.rotateTime;
    float previous = 0, sum = 0;
    bool known = TouchAngle(at(b, ib).x - at(a, ia).x, at(b, ib).y - at(a, ia).y, &previous);
    bool reachedOld = false;
    while (ia >= 0 && ib >= 0) {
        int64_t ta = at(a, ia).time, tb = at(b, ib).time;
        // Only a walk that gets this far can be a rotation, so both touches must have samples at
        // least as old as the rotate time. Running out of samples first leaves reachedOld false.
        if (ta <= horizon && tb <= horizon) {
            reachedOld = true;
            break;
        }
        // Steps back whichever sample is newer, and both when the times are equal, so the two
        // positions compared are close in time even if one touch began later.
        if (ta >= tb) --ia;
        if (tb >= ta) --ib;
        if (ia < 0 || ib < 0) break;
        float angle;
        if (!TouchAngle(at(b, ib).x - at(a, ia).x, at(b, ib).y - at(a, ia).y, &angle)) continue;
        if (known) {
            float change = previous - angle;
            if (change > kPi) change -= kTwoPi;
            float next = sum + change;
            // The walk ends when the sum returns to zero or crosses it: from 0.10, a change of
            // -0.15 gives -0.05 and stops, while a change of -0.05 leaves 0.05 and goes on.
            if ((sum > 0 && next <= 0) || (sum < 0 && next >= 0)) break; // turned back
            sum = next;
        }
        previous = angle;
        known = true;
    }
    return reachedOld && std::fabs(sum) > s_settings.rotateAngle / kRadToDeg;
}

// Starts a two-finger recogniser of type T for every pair of live touches
// that no recogniser of its type holds and that `found` accepts.
template <class T> void DetectPairs(int32_t type, bool (*found)(const TouchHistory&, const TouchHistory&, int64_t), int64_t now)
{
    for (int32_t i = 0; i < s_touchCount; ++i) {
        // Starting at i + 1 visits each pair once and never pairs a touch with itself.
        for (int32_t j = i + 1; j < s_touchCount; ++j) {
            const TouchHistory& a = s_touches[i];
            const TouchHistory& b = s_touches[j];
            if (a.ended || b.ended || PairTaken(a, b, type) || !found(a, b, now)) continue;
            AddRecogniser(NewGesture<T>(a.id, b.id, now));
        }
    }
}

// ---- the pass ----------------------------------------------------------------------

struct GlobalFire {
    IInputEventDispatch* dispatch;
    int32_t number;
};

void FireGlobal(CInstance* instance, void* user)
{
    auto* fire = static_cast<GlobalFire*>(user);
    fire->dispatch->PerformEvent(instance, instance, EVENT_GESTURE, fire->number);
}

// Fires the queued events in the order they were queued: first on the instances collected for
// each, then its global counterpart on every eligible instance, wherever the touch was.
void Dispatch()
{
    IInputEventDispatch* d = InputPasses_GetDispatch();
    if (!d) return;
    for (int32_t i = 0; i < s_queued; ++i) {
        const GestureEventRecord& r = s_queue[i];
        // Scripts read the map through this while the record's events run; it goes back to -1
        // afterwards so that later events do not see it.
        g_EventData = r.map;
        for (int32_t k = 0; k < r.count; ++k) {
            // Looked up again for each event, because an earlier one may have destroyed or
            // deactivated the instance. This also leaves out instances collected for another kind
            // whose object lacks this event.
            if (CInstance* instance = d->FindEligible(r.ids[k], s_pass, EVENT_GESTURE, r.kind))
                d->PerformEvent(instance, instance, EVENT_GESTURE, r.kind);
        }
        GlobalFire fire = {d, kGestureGlobalOffset + r.kind};
        d->ForEachInstance(EVENT_GESTURE, fire.number, s_pass, FireGlobal, &fire);
        g_EventData = -1;
    }
}

// Counts the local and the global form of each gesture, so a game with just one of them still gets
// its gestures.
int32_t CountGestureObjects()
{
    IInputEventDispatch* d = InputPasses_GetDispatch();
    if (!d) return 0;
    int32_t count = 0;
    for (int32_t kind = GESTURE_TAP; kind <= GESTURE_ROTATE_END; ++kind)
        count += d->CountObjects(EVENT_GESTURE, kind) + d->CountObjects(EVENT_GESTURE, kGestureGlobalOffset + kind);
    return count;
}

} // namespace

GestureSettings& Gesture_Settings() { return s_settings; }

void Gesture_SetDpi(float dpiX, float dpiY)
{
    // Zero or negative densities fall back to 96, because every conversion to inches divides by
    // these values.
    s_dpiX = dpiX > 0 ? dpiX : 96.0f;
    s_dpiY = dpiY > 0 ? dpiY : 96.0f;
}

void Gesture_Pass()
{
    if (s_gestureObjectCount < 0) s_gestureObjectCount = CountGestureObjects();
    // A game without gesture events stops here, before any touch is sampled.
    if (s_gestureObjectCount == 0) return;
    ClearQueue();
    IInputEventDispatch* d = InputPasses_GetDispatch();
    s_pass = d->BeginPass();
    int64_t now = Timing_GetTime();
    UpdateTouches(now);

    CGesture* finished[kMaxRecognisers];
    int32_t finishedCount = 0;
    // Recognisers made while processing run from the next pass on.
    int32_t existing = s_recogniserCount;
    // The count is fixed beforehand because Process may append to the table. Each recogniser's
    // time is set after its own Process, which still needs the previous one.
    for (int32_t i = 0; i < existing; ++i) {
        s_recognisers[i]->Process(now);
        s_recognisers[i]->lastProcessTime = now;
    }
    int32_t kept = 0;
    // Live recognisers close up in their old order, including those just added, and finished ones
    // are set aside for deletion after the events have fired.
    for (int32_t i = 0; i < s_recogniserCount; ++i) {
        if (s_recognisers[i]->state == STATE_FINISHED) finished[finishedCount++] = s_recognisers[i];
        else s_recognisers[kept++] = s_recognisers[i];
    }
    s_recogniserCount = kept;

    Dispatch();
    for (int32_t i = 0; i < finishedCount; ++i) DeleteGesture(finished[i]);

    // Comes after the finished recognisers are removed, so a device whose gesture has just ended
    // while it is down gets a new one in the same pass. It is first processed on the next pass.
    for (int32_t device = 0; device < kInputDeviceCount; ++device) {
        if (DeviceDown(device) && !DeviceHeld(device))
            AddRecogniser(NewGesture<CGestureUnknown>(device, IO_GetDeviceRawX(device), IO_GetDeviceRawY(device), now));
    }
    DetectPairs<CGesturePinch>(TYPE_PINCH, IsPinch, now);
    DetectPairs<CGestureRotate>(TYPE_ROTATE, IsRotation, now);
}

// Releases the recognisers and the queued maps and forgets the touches. Resetting the object count
// makes the next pass count again.
void Gesture_Shutdown()
{
    for (int32_t i = 0; i < s_recogniserCount; ++i) DeleteGesture(s_recognisers[i]);
    s_recogniserCount = 0;
    ClearQueue();
    s_touchCount = 0;
    s_gestureObjectCount = -1;
}

int32_t Gesture_RecogniserCount() { return s_recogniserCount; }
