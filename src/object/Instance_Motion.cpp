// Motion of instances: the two descriptions of the velocity kept in step,
// friction and gravity, and following a path. Single-precision throughout:
// the results must match bit for bit, so no step goes through double.
#include <cmath>

#include "object/Instance.h"
#include "base/MathConstants.h"
#include "path/Path_Class.h"
#include "path/Path_Main.h"

namespace {

constexpr float kSnapDistance = 1e-4f;

// Multiplied first, then divided: the order is part of the result.
float DegreesToRadians(float degrees) { return degrees * kPiF / 180.0f; }
float RadiansToDegrees(float radians) { return radians * 180.0f / kPiF; }

// Values within 1e-4 of an integer become that integer (ties to even).
float Snap(float value)
{
    const float rounded = std::rint(value);
    return std::fabs(value - rounded) < kSnapDistance ? rounded : value;
}

enum PathEndAction : int32_t {
    PATH_END_STOP = 0,
    PATH_END_RESTART = 1,
    PATH_END_CONTINUE = 2,
    PATH_END_REVERSE = 3,
};

} // namespace

void CInstance::SyncFromHVSpeed()
{
    if (i_hspeed != 0) {
        const float e = RadiansToDegrees(std::atan2(i_vspeed, i_hspeed));
        i_direction = e <= 0 ? -e : 360.0f - e;
    } else if (i_vspeed > 0) {
        i_direction = 270;
    } else if (i_vspeed < 0) {
        i_direction = 90;
    }
    i_direction = std::fmod(Snap(i_direction), 360.0f);
    i_speed = Snap(std::sqrt(i_hspeed * i_hspeed + i_vspeed * i_vspeed));
    SetBBoxDirty();
}

void CInstance::SyncFromSpeedDirection()
{
    const float r = DegreesToRadians(i_direction);
    i_hspeed = Snap(std::cos(r) * i_speed);
    i_vspeed = Snap(std::sin(r) * -i_speed);
    SetBBoxDirty();
}

// A NaN always differs, so it is always stored.
void CInstance::SetSpeed(float value)
{
    if (value == i_speed) return;
    i_speed = value;
    SyncFromSpeedDirection();
}

void CInstance::SetHSpeed(float value)
{
    if (value == i_hspeed) return;
    i_hspeed = value;
    SyncFromHVSpeed();
}

void CInstance::SetVSpeed(float value)
{
    if (value == i_vspeed) return;
    i_vspeed = value;
    SyncFromHVSpeed();
}

// Synchronised even when unchanged.
void CInstance::SetDirection(float value)
{
    float direction = std::fmod(value, 360.0f);
    if (direction < 0) direction += 360.0f;
    i_direction = direction;
    SyncFromSpeedDirection();
}

// A skeleton sprite's box follows its pose, so such an instance is queued
// on every call, moved or not.
void CInstance::SetPosition(float x, float y)
{
    if (m_skeletonAnim == nullptr && x == i_x && y == i_y) return;
    m_Instflags |= INSTANCE_BBOX_DIRTY;
    i_x = x;
    i_y = y;
    MarkBBoxDirty();
}

// Friction brings the speed towards 0 and never past it; a negative
// friction accelerates.
void CInstance::ApplyFrictionGravity()
{
    if (i_friction != 0) {
        const float s = i_speed;
        const float n = s > 0 ? s - i_friction : s + i_friction;
        if ((s > 0 && n < 0) || (s < 0 && n > 0)) {
            i_speed = 0;
            SyncFromSpeedDirection();
        } else if (s != 0 && n != s) {
            i_speed = n;
            SyncFromSpeedDirection();
        }
    }
    if (i_gravity != 0) {
        const float r = DegreesToRadians(i_gravitydir);
        i_hspeed += std::cos(r) * i_gravity;
        i_vspeed -= std::sin(r) * i_gravity;
        SyncFromHVSpeed();
    }
}

void CInstance::AddMotion(float direction, float speed)
{
    const float r = DegreesToRadians(direction);
    i_hspeed += std::cos(r) * speed;
    i_vspeed -= std::sin(r) * speed;
    SyncFromHVSpeed();
}

void CInstance::StartPath(int32_t pathIndex, float speed, float scale, float orientation, bool relative, int32_t endAction)
{
    SetPathIndex(pathIndex);
    if (pathIndex < 0) return;
    const CPath* path = Path_Get(pathIndex);
    if (path == nullptr || !(path->GetLength() > 0)) {
        SetPathIndex(-1);
        return;
    }
    SetPathSpeed(speed);
    const float start = speed < 0 ? 1.0f : 0.0f;
    SetPathPosition(start);
    SetPathPositionPrevious(start);
    SetPathScale(scale);
    if (scale < 0) {
        SetPathIndex(-1);
        return;
    }
    SetPathOrientation(orientation);
    SetPathEndAction(endAction);
    if (relative) {
        SetPathXStart(i_x);
        SetPathYStart(i_y);
        return;
    }
    SetPosition(path->GetX(start), path->GetY(start));
    SetPathXStart(path->GetX(0));
    SetPathYStart(path->GetY(0));
}

bool CInstance::AdvancePath()
{
    if (pPath == nullptr) return false;
    const CPath* path = Path_Get(pPath->i_pathindex);
    if (path == nullptr || !(path->GetLength() > 0)) return false;
    const float length = path->GetLength();
    const float theta = DegreesToRadians(pPath->i_pathorientation);
    const float sinTheta = std::sin(theta);
    const float cosTheta = std::cos(theta);
    const float scale = pPath->i_pathscale;

    float px, py, factor;
    path->GetPosition(pPath->i_pathposition, &px, &py, &factor);
    SetPathPosition(pPath->i_pathposition + pPath->i_pathspeed * (factor / (scale * 100.0f)) / length);

    bool reachedEnd = false;
    const float position = pPath->i_pathposition;
    if (position >= 1 || position <= 0) {
        reachedEnd = pPath->i_pathspeed != 0;
        const bool atStart = position < 0 || (position == 0 && pPath->i_pathspeed < 0);
        const bool atEnd = position > 1 || (position == 1 && pPath->i_pathspeed > 0);
        switch (pPath->i_pathend) {
        case PATH_END_STOP:
            if (atStart) SetPathPosition(0);
            if (atEnd) SetPathPosition(1);
            SetPathIndex(-1);
            break;
        case PATH_END_RESTART:
            if (atStart) SetPathPosition(position + 1);
            if (atEnd) SetPathPosition(position - 1);
            break;
        case PATH_END_CONTINUE: {
            // The origin moves by the turned and scaled span of the path, so
            // the next lap starts where this one ended.
            const float dx = path->GetX(1) - path->GetX(0);
            const float dy = path->GetY(1) - path->GetY(0);
            const float ox = (sinTheta * dy + cosTheta * dx) * scale;
            const float oy = (cosTheta * dy - sinTheta * dx) * scale;
            if (atStart) {
                SetPathXStart(pPath->i_pathxstart - ox);
                SetPathYStart(pPath->i_pathystart - oy);
                SetPathPosition(position + 1);
            }
            if (atEnd) {
                SetPathXStart(pPath->i_pathxstart + ox);
                SetPathYStart(pPath->i_pathystart + oy);
                SetPathPosition(position - 1);
            }
            break;
        }
        case PATH_END_REVERSE:
            if (atStart) {
                SetPathPosition(-position);
                SetPathSpeed(std::fabs(pPath->i_pathspeed));
            }
            if (atEnd) {
                SetPathSpeed(-std::fabs(pPath->i_pathspeed));
                SetPathPosition(2 - position);
            }
            break;
        default:
            SetPathPosition(1);
            SetPathIndex(-1);
            break;
        }
    }

    path->GetPosition(pPath->i_pathposition, &px, &py, &factor);
    px -= path->GetX(0);
    py -= path->GetY(0);
    const float tx = (py * sinTheta + px * cosTheta) * scale + pPath->i_pathxstart;
    const float ty = (py * cosTheta - px * sinTheta) * scale + pPath->i_pathystart;
    // The direction comes to point along the step while the three speeds
    // end at 0, so the plain motion of the step adds nothing.
    if (i_hspeed != tx - i_x) {
        i_hspeed = tx - i_x;
        SyncFromHVSpeed();
    }
    if (i_vspeed != ty - i_y) {
        i_vspeed = ty - i_y;
        SyncFromHVSpeed();
    }
    if (i_speed != 0) {
        i_speed = 0;
        SyncFromSpeedDirection();
    }
    SetPosition(tx, ty);
    return reachedEnd;
}
