/*
 * Keeps a table of cameras, builds their matrices and moves them after their targets. A follow
 * step either runs the camera's update script or shifts the view rectangle towards the target and
 * rebuilds the view and projection from it. The two matrix setters derive the inverses and the
 * product, so other code should go through them. The manager owns the cameras, while its active,
 * fallback and per-view pointers only borrow them, so removing a camera has to deal with those
 * pointers too. RoomStart must have run before camera scripts can execute, since it makes the
 * instance they run on.
 */
#include "graphics/Graphics_Support.h"

#include "graphics/Graphics_StaticState.h"
#include "graphics/Graphics_Surface.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "code/Code_Main.h"
#include "code/GC.h"
#include "code/ObjectKinds.h"
#include "object/Instance.h"
#include "object/Object_Lists.h"
#include "object/Object_Main.h"
#include "platform/MemoryManager.h"
#include "room/Room_Main.h"

CCameraManager g_CameraManager;
int32_t g_DefaultCameraId = -1;

namespace {

// With a clip range of 0 to kFar, an eye at -16000 covers depths from -16000 to 16000, centred on
// z 0.
constexpr float kEyeDistance2D = -16000.0f;
constexpr float kFar = 32000.0f;
constexpr int32_t kFirstInstanceId = 100000;

// A view from the eye to (x, y, 0), turned by the angle (radians) about z.
void LookAt(GRMatrix* out, std::array<float, 3> eye, float x, float y, float angle)
{
    const float at[3] = {x, y, 0};
    // The eye is straight in front of the point, so the view direction runs along z and an up
    // vector in the x-y plane can never be parallel to it. Angle 0 gives up (0, 1, 0).
    const float up[3] = {std::sin(angle), std::cos(angle), 0};
    Matrix_BuildLookAt(out, eye.data(), at, up);
}

bool IsZeroAt(const GRMatrix& m, std::initializer_list<int> indices)
{
    for (int i : indices) {
        if (m.m[i] != 0) return false;
    }
    return true;
}

// Followed x (or y) by the rules of the view: centred when the view is no
// wider than twice its border, else pushed just enough to keep the target
// the border away from either edge.
float FollowAxis(float view, float size, float border, float target)
{
    // With size 640, border 100 and view 0, a target at 600 gives 600 + 100 > 640, so the view
    // moves to 60; a target at 300 leaves it at 0. A border of 320 or more centres the target
    // instead.
    if (size <= 2 * border) return target - size / 2;
    if (view > target - border) return target - border;
    if (target + border > view + size) return target + border - size;
    return view;
}

float ClampAxis(float value, float size, int32_t roomSize, bool haveRoom)
{
    // The far edge is applied last and therefore wins: in a room 1000 wide, a 640 wide view at 500
    // is pulled back to 360, and in a room 500 wide it ends at -140. Without a room only the lower
    // limit of 0 holds.
    value = std::fmax(0.0f, value);
    if (haveRoom && value + size > float(roomSize)) value = float(roomSize) - size;
    return value;
}

float LimitSpeed(float from, float to, float speed)
{
    // A negative speed jumps straight to the goal, and a goal within reach is hit exactly, so the
    // view cannot overshoot and swing. From 0 to 60 at speed 4 gives 4; speed 0 stays put.
    if (speed < 0 || std::fabs(to - from) <= speed) return to;
    return to > from ? from + speed : from - speed;
}

CInstance* FindTarget(int32_t target)
{
    // An instance id names one instance, which must still be live. A smaller number is walked as
    // an object, and the first live instance the iterator yields is taken, so the choice depends
    // on iteration order.
    if (target >= kFirstInstanceId) {
        CInstance* instance = CInstance::FindById(target);
        return instance != nullptr && Instance_IsLive(instance) ? instance : nullptr;
    }
    WithIterator iterator;
    WithIterator_InitInstances(&iterator, target, nullptr, nullptr, false);
    for (CInstance* instance = WithIterator_Current(&iterator); instance != nullptr; WithIterator_Next(&iterator), instance = WithIterator_Current(&iterator)) {
        if (Instance_IsLive(instance)) return instance;
    }
    return nullptr;
}

} // namespace

// ---- Camera_GCProxy -----------------------------------------------------------------

Camera_GCProxy::Camera_GCProxy(CCamera* camera) : ZBObjectBase(0, int32_t(VALUE_UNSET)), m_camera(camera)
{
    RegisterAs(OBJECT_KIND_CONTAINER);
}

bool Camera_GCProxy::Mark(uint32_t* bitmap, int32_t bitCount)
{
    // The scripts are marked only when the base class reports true; otherwise its false is passed
    // on.
    if (!ZBObjectBase::Mark(bitmap, bitCount)) return false;
    if (m_camera != nullptr) {
        GC_MarkValue(&m_camera->m_beginScript, this);
        GC_MarkValue(&m_camera->m_endScript, this);
        GC_MarkValue(&m_camera->m_updateScript, this);
    }
    return true;
}

void Camera_GCProxy::Free(bool keepMap) { Object_FreeAndDelete(this, keepMap); }

void Camera_GCProxy::ThreadFree(bool keepMap, GCReleaseBatch* batch) { Object_DeleteAfterMembers(this, keepMap, batch); }

// ---- CCamera ------------------------------------------------------------------------

CCamera::CCamera()
{
    // Six identities already agree with each other as inverses and products, and they satisfy the
    // 2D test, so UpdateProducts need not run here.
    for (GRMatrix* m : {&m_proj, &m_view, &m_viewProj, &m_invProj, &m_invView, &m_invViewProj}) Matrix_Identity(m);
    for (RValue* script : {&m_beginScript, &m_endScript, &m_updateScript}) {
        script->flags = 0;
        Value_InitReal(script, -1.0);
    }
}

CCamera::~CCamera()
{
    if (m_proxy != nullptr) {
        // The proxy can outlive the camera until the collector frees it. Clearing its back pointer
        // first keeps a later Mark from reading a deleted camera.
        m_proxy->m_camera = nullptr;
        GC_ReleaseObject(m_proxy);
    }
    for (RValue* script : {&m_beginScript, &m_endScript, &m_updateScript}) Value_Free(script);
}

void CCamera::UpdateProducts()
{
    // View comes first because points are row vectors: they pass through the view and then the
    // projection.
    Matrix_Multiply(&m_viewProj, m_view, m_proj);
    m_invViewProj = m_viewProj;
    Matrix_Inverse(&m_invViewProj, m_invViewProj);
    // The tests are exact, so a tiny non-zero value in one of these elements already makes the
    // camera count as not 2D.
    m_is2D = IsZeroAt(m_proj, {1, 2, 4, 6, 8, 9, 11}) && IsZeroAt(m_view, {2, 6});
}

void CCamera::SetViewMatrix(const GRMatrix& m)
{
    m_view = m;
    m_invView = m;
    Matrix_Inverse(&m_invView, m_invView);
    UpdateProducts();
}

void CCamera::SetProjMatrix(const GRMatrix& m)
{
    m_proj = m;
    m_invProj = m;
    Matrix_Inverse(&m_invProj, m_invProj);
    UpdateProducts();
}

void CCamera::Build2D(float cx, float cy)
{
    // The stored angle is in degrees and is negated here, so an angle of 90 turns the up vector by
    // minus a quarter turn.
    const float a = -m_angle * kDegreesToRadians;
    GRMatrix view, projection;
    LookAt(&view, {cx, cy, kEyeDistance2D}, cx, cy, a);
    Matrix_BuildOrtho(&projection, m_viewWidth, m_viewHeight, 0, kFar);
    // Each setter refreshes the products. After the first call they still mix the new view with
    // the old projection; the second call brings them into step.
    SetViewMatrix(view);
    SetProjMatrix(projection);
    m_dirty = false;
}

void CCamera::BuildPerspective(float cx, float cy)
{
    const float a = -m_angle * kDegreesToRadians;
    GRMatrix view, projection;
    // The eye stands one view width in front of z 0, and the projection gets the view's
    // height-to-width ratio: 640 by 480 puts the eye at z -640 and passes -0.75. The width is a
    // divisor, so it must not be 0.
    LookAt(&view, {cx, cy, -m_viewWidth}, cx, cy, a);
    Matrix_BuildPerspective(&projection, 1, -m_viewHeight / m_viewWidth, 1, kFar);
    SetViewMatrix(view);
    SetProjMatrix(projection);
    m_dirty = false;
}

void CCamera::Rebuild()
{
    const float cx = m_viewX + m_viewWidth * 0.5f;
    const float cy = m_viewY + m_viewHeight * 0.5f;
    // Only the kind of the current projection survives a rebuild. Matrices given through the
    // setters are replaced by ones made from the view rectangle and angle. A new camera's identity
    // projection has 0 here and so becomes orthographic.
    if (m_proj.m[11] == 0) Build2D(cx, cy);
    else BuildPerspective(cx, cy);
}

// A camera's projection has y up, and every target here, the window's
// included, keeps its top row first: the camera flips y for each of them.
GRMatrix CCamera::GetTargetProjMatrix() const
{
    GRMatrix flip, flipped;
    Matrix_Identity(&flip);
    // Element 5 scales y, so multiplying by this matrix on the right negates the projected y. The
    // work is done on a copy: m_proj and the stored products keep y up.
    flip.m[5] = -1;
    Matrix_Multiply(&flipped, m_proj, flip);
    return flipped;
}

void CCamera::ApplyMatrices()
{
    // Must come before the projection is read, or drawing would receive matrices that no longer
    // fit the view rectangle.
    if (m_dirty) Rebuild();
    const GRMatrix projection = GetTargetProjMatrix();
    GR_Matrix_SetWorldViewProjection(nullptr, m_view.m, projection.m);
}

void CCamera::CopyTransforms(const CCamera& source)
{
    // The inverses and products are copied along with their matrices, so nothing is recomputed.
    // Id, scripts, target, borders, speeds and the dirty flag stay those of this camera.
    m_proj = source.m_proj;
    m_view = source.m_view;
    m_viewProj = source.m_viewProj;
    m_invProj = source.m_invProj;
    m_invView = source.m_invView;
    m_invViewProj = source.m_invViewProj;
    m_viewX = source.m_viewX;
    m_viewY = source.m_viewY;
    m_viewWidth = source.m_viewWidth;
    m_viewHeight = source.m_viewHeight;
    m_angle = source.m_angle;
    m_is2D = source.m_is2D;
}

bool CCamera::FollowTarget()
{
    if (m_target < 0) return false;
    CInstance* instance = FindTarget(m_target);
    if (instance == nullptr) return false;
    if ((instance->m_Instflags & INSTANCE_BBOX_DIRTY) != 0) Compute_BoundingBox(instance, true);
    // Whole positions are followed, rounded down: 10.7 counts as 10 and -0.5 as -1.
    const float ix = std::floor(instance->i_x);
    const float iy = std::floor(instance->i_y);
    const bool haveRoom = g_RunRoom != nullptr;
    // The order matters: first the wanted position, then the room limits, and the speed limit
    // last, so that a view approaching a clamped position still moves gradually.
    float x = FollowAxis(m_viewX, m_viewWidth, m_borderX, ix);
    float y = FollowAxis(m_viewY, m_viewHeight, m_borderY, iy);
    x = ClampAxis(x, m_viewWidth, haveRoom ? g_RunRoom->m_width : 0, haveRoom);
    y = ClampAxis(y, m_viewHeight, haveRoom ? g_RunRoom->m_height : 0, haveRoom);
    m_viewX = LimitSpeed(m_viewX, x, m_speedX);
    m_viewY = LimitSpeed(m_viewY, y, m_speedY);
    Rebuild();
    return true;
}

void CCamera::UpdateFollow()
{
    // A script that is due replaces the following, even if there was no instance to run it on.
    // FollowTarget rebuilds when it finds its target, so the dirty test below matters for the
    // other cases.
    if (!RunScript(m_updateScript)) FollowTarget();
    if (m_dirty) Rebuild();
}

bool CCamera::RunScript(const RValue& script)
{
    if (!Script_SlotNamesScript(script)) return false;
    CInstance* self = g_CameraManager.ScriptInstance();
    // Reported as due although nothing ran, which keeps UpdateFollow from following the target
    // instead.
    if (self == nullptr) return true;
    CurrentEventGuard guard;
    // The camera's id stands in g_EventObject while its script runs.
    g_EventObject = m_id;
    Script_RunSlot(script, self);
    return true;
}

void CCamera::SetScript(RValue* slot, const RValue& value)
{
    // The proxy is made on the first object value and then kept for the camera's life, even if
    // every slot goes back to a number. Cameras with plain script numbers never need one.
    if (Value_Kind(&value) == VALUE_OBJECT && m_proxy == nullptr) {
        m_proxy = new Camera_GCProxy(this);
        GC_AddToRootContainer(m_proxy);
    }
    // The proxy stays a pushed root while the slot is freed and refilled. m_proxy does not change
    // in between, so the push and the pop below stay paired.
    if (m_proxy != nullptr) GC_PushRoot(m_proxy);
    Value_Free(slot);
    Value_CopyConstruct(slot, &value);
    if (m_proxy != nullptr) {
        if (Value_Kind(&value) == VALUE_OBJECT) GC_WriteBarrier(m_proxy, value.obj);
        GC_PopRoot();
    }
}

// ---- CCameraManager -----------------------------------------------------------------

CCameraManager::CCameraManager() = default;

// The table is emptied by Free at shutdown, while the collector still runs.
CCameraManager::~CCameraManager() = default;

void CCameraManager::Free()
{
    for (int32_t slot = 0; slot < m_capacity; ++slot) FreeCamera(slot);
    MEM_FREE(m_cameras);
    m_cameras = nullptr;
    m_capacity = 0;
    // These pointers borrow cameras that were just deleted, so they must be cleared with the
    // table.
    for (CCamera*& camera : m_viewCameras) camera = nullptr;
    m_active = m_fallback = nullptr;
    m_scriptInstance = nullptr;
    m_lastFound = m_lastCreated = -1;
    m_searchStart = 0;
}

void CCameraManager::Grow(int32_t capacity)
{
    m_cameras = static_cast<CCamera**>(MEM_REALLOC(m_cameras, sizeof(CCamera*) * size_t(capacity)));
    // The added entries hold no valid pointers until they are nulled, and the slot searches rely
    // on null meaning free. Growing may move the table but not the cameras, so CCamera pointers
    // stay valid.
    for (int32_t slot = m_capacity; slot < capacity; ++slot) m_cameras[slot] = nullptr;
    m_capacity = capacity;
}

void CCameraManager::FreeCamera(int32_t slot)
{
    delete m_cameras[slot];
    m_cameras[slot] = nullptr;
}

int32_t CCameraManager::TakeFreeSlot()
{
    if (m_capacity == 0) Grow(1);
    int32_t slot = m_searchStart;
    while (slot < m_capacity && m_cameras[slot] != nullptr) ++slot;
    // A full table of 4 yields slot 4 and grows to 8. The slot is not reserved: Place must fill it
    // before the next call, or the same slot is handed out again.
    if (slot >= m_capacity) {
        slot = m_capacity;
        Grow(std::max(m_capacity * 2, slot + 1));
    }
    m_lastFound = slot;
    m_lastCreated = slot;
    return slot;
}

void CCameraManager::Place(CCamera* camera, int32_t slot)
{
    camera->m_id = slot;
    m_cameras[slot] = camera;
}

CCamera* CCameraManager::CreateCamera()
{
    auto* camera = new CCamera;
    Place(camera, TakeFreeSlot());
    return camera;
}

CCamera* CCameraManager::CreateCameraFromView(const int32_t record[14])
{
    // The record's words: visible, view x, y, w, h, port x, y, w, h, border
    // h, v, speed h, v, object.
    CCamera* camera = CreateCamera();
    // The visible flag and the port words, 0 and 5 to 8, are not used.
    camera->m_viewX = float(record[1]);
    camera->m_viewY = float(record[2]);
    camera->m_viewWidth = float(record[3]);
    camera->m_viewHeight = float(record[4]);
    camera->m_borderX = float(record[9]);
    camera->m_borderY = float(record[10]);
    camera->m_speedX = float(record[11]);
    camera->m_speedY = float(record[12]);
    camera->m_target = record[13];
    camera->m_angle = 0;
    camera->Build2D(camera->m_viewX + camera->m_viewWidth * 0.5f, camera->m_viewY + camera->m_viewHeight * 0.5f);
    return camera;
}

CCamera* CCameraManager::CloneCamera(int32_t id)
{
    CCamera* source = GetCamera(id);
    if (source == nullptr) return nullptr;
    CCamera* camera = CreateCamera();
    // The source pointer is still good although CreateCamera may have grown the table, because
    // only the array of pointers moves.
    camera->m_viewX = source->m_viewX;
    camera->m_viewY = source->m_viewY;
    camera->m_viewWidth = source->m_viewWidth;
    camera->m_viewHeight = source->m_viewHeight;
    camera->m_speedX = source->m_speedX;
    camera->m_speedY = source->m_speedY;
    camera->m_borderX = source->m_borderX;
    camera->m_borderY = source->m_borderY;
    camera->m_angle = source->m_angle;
    camera->m_target = source->m_target;
    // Going through the setters gives the clone its own proxy when a script is an object; copying
    // the fields would leave that value unknown to the collector.
    camera->SetBeginScript(source->m_beginScript);
    camera->SetEndScript(source->m_endScript);
    camera->SetUpdateScript(source->m_updateScript);
    camera->SetViewMatrix(source->m_view);
    camera->SetProjMatrix(source->m_proj);
    // Marks the camera for removal in RoomEnd, unless the keep flag copied below is set.
    camera->m_cloned = true;
    camera->m_keep = source->m_keep;
    return camera;
}

bool CCameraManager::AddCamera(CCamera* camera, int32_t id)
{
    // A saved game is a file the player can edit: an id below -1 would
    // write before the table and a huge one grow it without bound.
    if (id < -1 || id >= kMaxCameraSlots) return false;
    // An id of -1 asks for a free slot, and the camera takes that slot's number as its id.
    if (id == -1) {
        Place(camera, TakeFreeSlot());
        return true;
    }
    // With capacity 8, id 20 grows the table to 36 and id 10 to 16. An empty table takes the first
    // branch, since doubling 0 would give no room.
    if (id >= m_capacity * 2) Grow(id + 16);
    else if (id >= m_capacity) Grow(m_capacity * 2);
    // The previous holder of the id is destroyed in full first, so borrowed pointers to it are
    // dropped before the slot is overwritten.
    if (m_cameras[id] != nullptr) DestroyCamera(id);
    Place(camera, id);
    return true;
}

int32_t CCameraManager::FindSlot(int32_t id)
{
    if (id < 0) return -1;
    // The remembered slot is checked again on each use, so a stale value costs only a scan and
    // cannot return the wrong camera.
    if (m_lastFound >= 0 && m_lastFound < m_capacity && m_cameras[m_lastFound] != nullptr && m_cameras[m_lastFound]->m_id == id)
        return m_lastFound;
    for (int32_t slot = 0; slot < m_capacity; ++slot) {
        if (m_cameras[slot] != nullptr && m_cameras[slot]->m_id == id) return m_lastFound = slot;
    }
    return -1;
}

CCamera* CCameraManager::GetCamera(int32_t id)
{
    if (id == -1) return nullptr;
    if (m_lastFound >= 0 && m_lastFound < m_capacity && m_cameras[m_lastFound] != nullptr && m_cameras[m_lastFound]->m_id == id)
        return m_cameras[m_lastFound];
    // The cameras of the views are tried before the table scan. A hit here leaves the remembered
    // slot unchanged.
    for (CCamera* camera : m_viewCameras) {
        if (camera != nullptr && camera->m_id == id) return camera;
    }
    const int32_t slot = FindSlot(id);
    return slot >= 0 ? m_cameras[slot] : nullptr;
}

void CCameraManager::DestroyCamera(int32_t id)
{
    const int32_t slot = FindSlot(id);
    if (slot < 0) return;
    CCamera* camera = m_cameras[slot];
    // Active, fallback and render-target stack let go of the camera before it is deleted. The view
    // slots are refilled afterwards, when the lookup by id no longer finds it.
    if (m_active == camera) m_active = nullptr;
    if (m_fallback == camera) m_fallback = nullptr;
    Surface_StackForgetCamera(id);
    FreeCamera(slot);
    if (m_lastFound == slot) m_lastFound = -1;
    RefreshViewCameras();
}

CCamera* CCameraManager::SetActive(int32_t id)
{
    // An unknown id, or -1, leaves no camera active and returns null.
    m_active = GetCamera(id);
    return m_active;
}

CCamera* CCameraManager::GetDefault()
{
    // Made on first use and placed in the table like any other, so the table frees it. It is
    // separate from the camera named by g_DefaultCameraId; if it is destroyed, the next call makes
    // a new one.
    if (m_fallback == nullptr) m_fallback = CreateCamera();
    return m_fallback;
}

void CCameraManager::RefreshViewCameras()
{
    if (g_RunRoom == nullptr) return;
    for (CCamera*& camera : m_viewCameras) camera = nullptr;
    const int32_t defaultSlot = FindSlot(g_DefaultCameraId);
    m_viewCameras[0] = defaultSlot >= 0 ? m_cameras[defaultSlot] : nullptr;
    for (int32_t k = 0; k < ROOM_VIEW_COUNT; ++k) {
        // View k lands in slot k + 1, as slot 0 belongs to the default camera. Ids that name no
        // camera give null.
        const int32_t slot = FindSlot(g_RunRoom->m_views[k].cameraId);
        m_viewCameras[k + 1] = slot >= 0 ? m_cameras[slot] : nullptr;
    }
}

void CCameraManager::RoomStart()
{
    // One instance serves the scripts of all cameras and is kept if RoomStart runs again before
    // RoomEnd.
    if (m_scriptInstance == nullptr) m_scriptInstance = new CInstance(0, 0, 0, -1, false);
    RefreshViewCameras();
}

void CCameraManager::RoomEnd()
{
    // The collector frees the instance once nothing holds it.
    m_scriptInstance = nullptr;
    // Slots below the search start are left alone, and above it only clones without the keep flag
    // go. Cameras from CreateCamera survive the room.
    for (int32_t slot = m_searchStart; slot < m_capacity; ++slot) {
        CCamera* camera = m_cameras[slot];
        if (camera != nullptr && camera->m_cloned && !camera->m_keep) DestroyCamera(camera->m_id);
    }
    // Has to follow the loop, because DestroyCamera can fill these slots again from the room.
    for (CCamera*& camera : m_viewCameras) camera = nullptr;
}

void CCameraManager::Reset()
{
    // Unlike Free, the table keeps its memory and capacity, so new cameras start again from slot 0
    // without growing it.
    for (int32_t slot = 0; slot < m_capacity; ++slot) FreeCamera(slot);
    for (CCamera*& camera : m_viewCameras) camera = nullptr;
    m_active = nullptr;
    m_scriptInstance = nullptr;
    m_fallback = nullptr;
    m_lastFound = -1;
    m_lastCreated = -1;
    m_searchStart = 0;
    g_DefaultCameraId = -1;
}

