// Cameras and views: the camera record with its matrices, the camera table
// with its active, default and per-view cameras, the following of a target
// inside borders at limited speeds, and the three camera scripts.
//
// Invariants:
//   - a camera's id equals its slot in the table; slots are reused only from
//     the search start on, and the table never shrinks;
//   - the inverse and product matrices always match the view and the
//     projection: they are recomputed by every matrix set;
//   - is-2D holds exactly when projection elements 1, 2, 4, 6, 8, 9, 11 and
//     view elements 2 and 6 are all 0;
//   - the per-view slots (0: the default camera, 1 to 8: the running room's
//     views) only ever point at cameras in the table; they are refreshed
//     after every destruction.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"
#include "code/ObjectBase.h"
#include "graphics/Graphics_Matrix.h"

class CInstance;
class CCamera;
class IBuffer;
struct CView;

// Keeps the method values stored in a camera's scripts visible to the
// collector while the camera lives.
class Camera_GCProxy : public ZBObjectBase {
public:
    explicit Camera_GCProxy(CCamera* camera);
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCReleaseBatch* batch) override;

    CCamera* m_camera;
};

class CCamera {
public:
    CCamera();
    ~CCamera();
    CCamera(const CCamera&) = delete;
    CCamera& operator=(const CCamera&) = delete;

    void Build2D(float cx, float cy);
    void BuildPerspective(float cx, float cy);
    // The build that fits the projection (element 11 zero: orthographic),
    // centred on the view rectangle.
    void Rebuild();
    void ApplyMatrices();
    void SetViewMatrix(const GRMatrix& m);
    void SetProjMatrix(const GRMatrix& m);
    void CopyTransforms(const CCamera& source);
    void UpdateFollow();
    // The camera's record of a saved game, and its reading back (each
    // script as the number saved: a method was saved as -1, no script).
    void Save(IBuffer* buffer) const;
    void Load(IBuffer* buffer);

    // True when a script was due (also without a script instance to run it).
    bool RunScript(const RValue& script);
    bool RunBeginScript() { return RunScript(m_beginScript); }
    bool RunEndScript() { return RunScript(m_endScript); }
    // Replaces a stored script; an object value gives the camera its proxy.
    void SetScript(RValue* slot, const RValue& value);
    void SetBeginScript(const RValue& value) { SetScript(&m_beginScript, value); }
    void SetEndScript(const RValue& value) { SetScript(&m_endScript, value); }
    void SetUpdateScript(const RValue& value) { SetScript(&m_updateScript, value); }

    // The projection as drawing receives it: y flipped.
    GRMatrix GetTargetProjMatrix() const;
    void GetInvViewProjMatrix(GRMatrix* out) const { *out = m_invViewProj; }
    bool IsDirty() const { return m_dirty; }
    bool Is2D() const { return m_is2D; }

    Camera_GCProxy* m_proxy = nullptr;
    GRMatrix m_proj;
    GRMatrix m_view;
    GRMatrix m_viewProj;
    GRMatrix m_invProj;
    GRMatrix m_invView;
    GRMatrix m_invViewProj;
    float m_viewX = 0, m_viewY = 0, m_viewWidth = 0, m_viewHeight = 0;
    float m_speedX = 0, m_speedY = 0; // below 0: unlimited
    float m_borderX = 0, m_borderY = 0;
    float m_angle = 0; // degrees
    // -1 none; below 100000 an object (its first live instance, children
    // included); otherwise an instance id.
    int32_t m_target = -1;
    int32_t m_id = -1;
    RValue m_beginScript;
    RValue m_endScript;
    RValue m_updateScript;
    bool m_is2D = true;
    bool m_dirty = false;
    bool m_cloned = false;
    bool m_keep = false;

private:
    void UpdateProducts();
    bool FollowTarget();
};

class CCameraManager {
public:
    CCameraManager();
    ~CCameraManager();
    CCameraManager(const CCameraManager&) = delete;
    CCameraManager& operator=(const CCameraManager&) = delete;

    CCamera* CreateCamera();
    CCamera* CreateCameraFromView(const int32_t viewRecord[14]);
    CCamera* CloneCamera(int32_t id);
    // Places a camera read from a saved game under its id; false (camera not
    // taken) for an id below -1 or one beyond what a table can hold.
    bool AddCamera(CCamera* camera, int32_t id);
    CCamera* GetCamera(int32_t id);
    int32_t FindSlot(int32_t id);
    void DestroyCamera(int32_t id);
    CCamera* GetActive() const { return m_active; }
    CCamera* SetActive(int32_t id);
    CCamera* GetDefault();
    void RefreshViewCameras();
    void RoomStart();
    void RoomEnd();
    void Reset();
    // Frees every camera and the table (shutdown).
    void Free();
    // The table of a saved game: its capacity and each slot's camera.
    void Save(IBuffer* buffer) const;
    // Replaces every camera by the saved ones; false, with the table as it
    // was, for a table that does not fit the bytes left or a camera id
    // below -1 or past the saved capacity.
    bool Load(IBuffer* buffer);

    CCamera* GetViewCamera(int32_t slot) const { return slot >= 0 && slot < kViewSlots ? m_viewCameras[slot] : nullptr; }
    // The camera in table slot `slot`, or null (the saved-game writer walks the table).
    CCamera* CameraAt(int32_t slot) const { return slot >= 0 && slot < m_capacity ? m_cameras[slot] : nullptr; }
    CInstance* ScriptInstance() const { return m_scriptInstance; }
    int32_t Capacity() const { return m_capacity; }
    int32_t SearchStart() const { return m_searchStart; }
    // The rooms are loaded: cameras made later are placed from the last id.
    void SetSearchStart(int32_t slot) { m_searchStart = slot; }
    int32_t LastCreatedId() const { return m_lastCreated; }
    void ForgetActive() { m_active = nullptr; }

    // Saved ids beyond this many slots are refused.
    static constexpr int32_t kMaxCameraSlots = 1 << 20;

private:
    static constexpr int32_t kViewSlots = 9;
    void Grow(int32_t capacity);
    // The first empty slot from the search start on, the table doubled when
    // there is none.
    int32_t TakeFreeSlot();
    void Place(CCamera* camera, int32_t slot);
    void FreeCamera(int32_t slot);

    CCamera* m_active = nullptr;
    CInstance* m_scriptInstance = nullptr;
    CCamera** m_cameras = nullptr;
    CCamera* m_viewCameras[kViewSlots] = {};
    int32_t m_capacity = 0;
    int32_t m_searchStart = 0;
    int32_t m_lastFound = -1;
    int32_t m_lastCreated = -1;
    CCamera* m_fallback = nullptr;
};

extern CCameraManager g_CameraManager;
// The camera that draws a room whose views are disabled.
extern int32_t g_DefaultCameraId;
