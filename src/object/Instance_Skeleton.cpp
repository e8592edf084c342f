// An instance's skeleton states: the sprite's and the mask's, made when
// first needed and dropped when their sprite stops qualifying.
#include "animation/Skeleton_Instance.h"
#include "object/Instance.h"
#include "sprite/Sprite_Main.h"
#include "sprite/Sprite_Skeleton.h"

namespace {

// A missing sprite and one of another kind both give null, so callers pass Sprite_Get's result on
// unchecked.
const CSkeletonSprite* SkeletonOf(const CSprite* sprite)
{
    return sprite != nullptr && sprite->m_kind == SPRITE_KIND_SKELETON ? sprite->m_skeletonSprite : nullptr;
}

// A state is kept only while it was made from the skeleton data the
// sprite has now (sprite_replace may change it).
bool MadeFrom(const CSkeletonInstance* state, const CSkeletonSprite* skeleton)
{
    return skeleton != nullptr && state->Data() == skeleton->Data();
}

} // namespace

bool CInstance::ValidateSkeletonAnimation()
{
    if (m_skeletonAnim == nullptr) return false;
    // The sprite is looked up afresh on each call, so changing i_spriteindex needs no notice here:
    // an outdated state is dropped the next time it is asked for.
    if (MadeFrom(m_skeletonAnim, SkeletonOf(Sprite_Get(i_spriteindex)))) return true;
    delete m_skeletonAnim;
    m_skeletonAnim = nullptr;
    return false;
}

CSkeletonInstance* CInstance::GetSkeletonAnimation()
{
    // Validation comes first so that a state made from other data is deleted before the null test
    // below, which then makes its replacement in the same call. A pointer kept from an earlier
    // call may dangle afterwards.
    ValidateSkeletonAnimation();
    const CSkeletonSprite* skeleton = SkeletonOf(Sprite_Get(i_spriteindex));
    if (m_skeletonAnim == nullptr && skeleton != nullptr) m_skeletonAnim = new CSkeletonInstance(skeleton);
    return m_skeletonAnim;
}

CSkeletonInstance* CInstance::GetMaskSkeletonAnimation()
{
    const CSprite* mask = i_maskindex >= 0 ? Sprite_Get(i_maskindex) : nullptr;
    const CSkeletonSprite* skeleton = mask != nullptr && mask->m_collisionKind == SPRITE_COLLISION_SKELETON ? SkeletonOf(mask) : nullptr;
    // A changed mask passes through both blocks: the old state is deleted, then a new one made.
    // Each marks the box dirty, since a box worked out with the previous mask state no longer
    // holds.
    if (m_maskSkeletonAnim != nullptr && !MadeFrom(m_maskSkeletonAnim, skeleton)) {
        delete m_maskSkeletonAnim;
        m_maskSkeletonAnim = nullptr;
        m_Instflags |= INSTANCE_BBOX_DIRTY;
        MarkBBoxDirty();
    }
    if (m_maskSkeletonAnim == nullptr && skeleton != nullptr) {
        m_maskSkeletonAnim = new CSkeletonInstance(skeleton);
        m_Instflags |= INSTANCE_BBOX_DIRTY;
        MarkBBoxDirty();
    }
    return m_maskSkeletonAnim;
}

CSkeletonInstance* CInstance::GetCollisionSkeleton()
{
    // A mask index of 0 or more decides alone: if that mask has no skeleton collision the result
    // is null, even when the sprite itself has a skeleton.
    if (i_maskindex >= 0) return GetMaskSkeletonAnimation();
    const CSprite* sprite = Sprite_Get(i_spriteindex);
    return sprite != nullptr && sprite->m_collisionKind == SPRITE_COLLISION_SKELETON ? GetSkeletonAnimation() : nullptr;
}

bool CInstance::UsesSkeletonMask()
{
    if (i_maskindex >= 0) {
        const CSprite* mask = Sprite_Get(i_maskindex);
        return mask != nullptr && mask->m_collisionKind == SPRITE_COLLISION_SKELETON;
    }
    const CSprite* sprite = Sprite_Get(i_spriteindex);
    return sprite != nullptr && sprite->m_collisionKind == SPRITE_COLLISION_SKELETON && GetSkeletonAnimation() != nullptr;
}

void CInstance::FreeSkeletons()
{
    delete m_skeletonAnim;
    m_skeletonAnim = nullptr;
    delete m_maskSkeletonAnim;
    m_maskSkeletonAnim = nullptr;
}

void CInstance::CopySkeletonsFrom(const CInstance& source)
{
    // The copy plays on where the source is, skin and attachments included.
    if (source.m_skeletonAnim != nullptr) {
        // When the source has no sprite state this instance keeps its own, whereas the mask state
        // below is dropped in either case.
        delete m_skeletonAnim;
        m_skeletonAnim = source.m_skeletonAnim->MakeFullCopy(Sprite_Get(source.i_spriteindex)).release();
    }
    delete m_maskSkeletonAnim;
    m_maskSkeletonAnim = nullptr;
    if (source.m_maskSkeletonAnim != nullptr) m_maskSkeletonAnim = source.m_maskSkeletonAnim->MakeFullCopy(Sprite_Get(source.i_maskindex)).release();
}
