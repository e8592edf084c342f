#include "sequence/Sequence_Tracks.h"

#include <cmath>
#include <cstring>

#include "code/GC.h"
#include "graphics/Graphics_Matrix.h"
#include "sequence/Sequence_Main.h"

SequenceEvalPathStack SequenceEvalPath;

namespace {

ZBObjectBase* s_nodePrototype = nullptr;

// The local transform of a node's values: T(-origin) x S x Rz x T(position).
// A factor that is the identity is left out: most tracks are neither
// scaled nor turned, and the product is the same without it.
void BuildLocalMatrix(TrackEvalValues& values)
{
    GRMatrix m = Sequence_Translation(-values.xorigin, -values.yorigin);
    if (values.scalex != 1 || values.scaley != 1) {
        GRMatrix scale;
        Matrix_Identity(&scale);
        scale.m[0] = values.scalex;
        scale.m[5] = values.scaley;
        Matrix_Multiply(&m, m, scale);
    }
    if (values.rotation != 0) {
        GRMatrix rotation;
        Matrix_BuildRotationZ(&rotation, values.rotation);
        Matrix_Multiply(&m, m, rotation);
    }
    if (values.posx != 0 || values.posy != 0) Matrix_Multiply(&m, m, Sequence_Translation(values.posx, values.posy));
    std::memcpy(values.matrix, m.m, sizeof m.m);
}

TrackEvalNode* NodeFor(TrackEvalNode** slot, ZBObjectBase* parent)
{
    if (*slot != nullptr) return *slot;
    auto* node = new TrackEvalNode;
    if (parent != nullptr && parent->m_kind == OBJECT_KIND_TRACK_EVAL_NODE) node->m_parent = static_cast<TrackEvalNode*>(parent);
    if (parent != nullptr) GC_WriteBarrier(parent, node);
    *slot = node;
    return node;
}

} // namespace

// ---- the path -----------------------------------------------------------------------

void SequenceEvalPath_Push(const void* item)
{
    SequenceEvalPathStack& path = SequenceEvalPath;
    if (path.count == path.capacity) {
        path.capacity = path.capacity == 0 ? 1 : path.capacity * 2;
        path.items = static_cast<uint64_t*>(MEM_REALLOC(path.items, sizeof(uint64_t) * size_t(path.capacity)));
    }
    path.items[path.count++] = uint64_t(reinterpret_cast<uintptr_t>(item));
}

void SequenceEvalPath_Pop()
{
    if (SequenceEvalPath.count > 0) --SequenceEvalPath.count;
}

uint32_t SequencePathKeyTraits::Hash(const SequencePathKey& key)
{
    uint32_t hash = 0;
    for (int32_t i = 0; i < key.count; ++i) {
        const auto a = uint32_t(key.items[i]);
        const uint32_t s = uint32_t(i + 7) % 32;
        hash ^= (a << (31 - s)) | (a >> s);
    }
    return hash;
}

bool SequencePathKeyTraits::Equal(const SequencePathKey& a, const SequencePathKey& b)
{
    return a.count == b.count && (a.count == 0 || std::memcmp(a.items, b.items, sizeof(uint64_t) * size_t(a.count)) == 0);
}

void SequencePathKey_Free(SequencePathKey* key)
{
    MEM_FREE(const_cast<uint64_t*>(key->items));
    key->items = nullptr;
    key->count = 0;
}

// ---- nodes --------------------------------------------------------------------------

GRMatrix Sequence_Translation(float x, float y)
{
    GRMatrix m;
    Matrix_Identity(&m);
    m.m[12] = x;
    m.m[13] = y;
    return m;
}

TrackEvalNode::TrackEvalNode()
{
    m_kind = OBJECT_KIND_TRACK_EVAL_NODE;
    m_values.textEffects = new TextEffectValues;
    BindNativeMethods(&s_nodePrototype, "SequenceEvalNode", "SequenceEvalNodePrototype", nullptr, 0);
}

TrackEvalNode::~TrackEvalNode() { delete m_values.textEffects; }

bool TrackEvalNode::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!ZBObjectBase::Mark(bitmap, bitCount)) return false;
    if (m_track != nullptr) {
        GC_PushGrey(m_track, false, this);
        if (m_track->m_type == TRACK_SEQUENCE && m_values.kind.sequence.sequence != nullptr)
            GC_PushGrey(m_values.kind.sequence.sequence, false, this);
    }
    for (ZBObjectBase* linked : {static_cast<ZBObjectBase*>(m_next), static_cast<ZBObjectBase*>(m_parent), static_cast<ZBObjectBase*>(m_firstChild)})
        if (linked != nullptr) GC_PushGrey(linked, false, this);
    return true;
}

bool SequenceTrack_IsValueKind(int32_t type) { return (type >= TRACK_REAL && type <= TRACK_STRING) || type == TRACK_AUDIO_EFFECT; }

void Sequence_EvaluateNode(CSequenceManager* manager, CLayerSequenceElement* element, CSequence* sequence, CSequenceInstance* instance,
                           TrackEvalNode** slot, ZBObjectBase* parent, const float matrix[16], CSequenceBaseTrack* parentTrack,
                           CSequenceBaseTrack* firstTrack, float head, float lastHead, float direction, bool force)
{
    TrackEvalNode* parentNode =
        parent != nullptr && parent->m_kind == OBJECT_KIND_TRACK_EVAL_NODE ? static_cast<TrackEvalNode*>(parent) : nullptr;
    GRMatrix incoming;
    std::memcpy(incoming.m, matrix, sizeof incoming.m);
    for (CSequenceBaseTrack* track = firstTrack; track != nullptr; track = track->m_next) {
        if (SequenceTrack_IsValueKind(track->m_type) || track->HasTag(TAG_DISABLE)) continue;
        const CSequenceEvalScope scope(track);
        TrackEvalNode* node = NodeFor(slot, parent);
        node->m_track = track;
        GC_WriteBarrier(node, track);
        TrackEvalValues& values = node->m_values;
        // A NaN head always differs from the last one.
        const bool changed = force || !(head == values.lastEvalHead);
        if (changed) {
            values.lastEvalHead = head;
            BuildLocalMatrix(values);
            if (parentNode != nullptr && (parentTrack == nullptr || (parentTrack->m_traits & 1) == 0)) {
                GRMatrix local;
                std::memcpy(local.m, values.matrix, sizeof local.m);
                Matrix_Multiply(&local, local, Sequence_Translation(parentNode->m_values.xorigin, parentNode->m_values.yorigin));
                std::memcpy(values.matrix, local.m, sizeof local.m);
            }
        }
        GRMatrix world;
        GRMatrix local;
        std::memcpy(local.m, values.matrix, sizeof local.m);
        Matrix_Multiply(&world, local, incoming);
        if (track->m_firstSubTrack != nullptr)
            Sequence_EvaluateNode(manager, element, sequence, instance, &node->m_firstChild, node, world.m, track, track->m_firstSubTrack, head,
                                  lastHead, direction, changed);
        slot = &node->m_next;
    }
}
