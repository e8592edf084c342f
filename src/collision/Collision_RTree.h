// The instance R-tree: Guttman's R-tree with the quadratic split, over
// 32-bit float rectangles, at most MAXNODES and (outside the root) at least
// MINNODES branches a node.
//
// Invariants:
//   - the root is never absent; a new tree's root is an empty leaf;
//   - a node's used branches are its first m_count ones, without gaps;
//   - every tie-break below is fixed, so the same sequence of inserts and
//     removals gives the same shape and the same search order;
//   - nodes come from the tree's own block pool and go back to its free
//     list, which is used before a new node is handed out; blocks are only
//     released with the tree.
//
// Layout: in a tree of 100,000 boxes most node visits of a search miss the
// cache, so what counts is the number of lines a visit touches. A branch
// holds a child (inner nodes) or a data value (leaves), never both, so the
// two share a slot; and a node starts on a 64-byte line. With float boxes
// and pointer-sized data that puts a node's count, level and first five
// branches in two lines and only the sixth in a third.
#pragma once

#include <xmmintrin.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/MemoryManager.h"

template <typename DATATYPE, typename ELEMTYPE, typename ELEMTYPEREAL, int MAXNODES, int MINNODES> class RTree {
    static_assert(MAXNODES <= 32, "a node's overlap mask is 32 bits");
    static_assert(std::is_same_v<ELEMTYPE, float>, "the search compares the four float bounds of a box at once");

public:
    struct Rect {
        ELEMTYPE min[2];
        ELEMTYPE max[2];
    };
    struct Node;
    struct Branch {
        Rect rect;
        union {
            Node* child; // inner nodes
            DATATYPE data; // leaves
        };
    };
    struct alignas(64) Node {
        int32_t m_count;
        int32_t m_level; // 0 leaf; -1 just taken from the pool
        Branch m_branch[MAXNODES];
        bool IsLeaf() const { return m_level == 0; }
    };
    // True goes on, false stops the whole search.
    using Callback = bool (*)(DATATYPE data, void* context);

    explicit RTree(int32_t nodesPerBlock) : m_nodesPerBlock(nodesPerBlock > 0 ? nodesPerBlock : 1)
    {
        AddBlock();
        m_root = AllocNode();
        m_root->m_level = 0;
    }
    virtual ~RTree()
    {
        for (int32_t i = 0; i < m_blockCount; ++i) MEM_FREE(m_blocks[i]);
        MEM_FREE(m_blocks);
    }
    RTree(const RTree&) = delete;
    RTree& operator=(const RTree&) = delete;

    void Insert(const ELEMTYPE min[2], const ELEMTYPE max[2], DATATYPE data)
    {
        Branch branch = {{{min[0], min[1]}, {max[0], max[1]}}, {.data = data}};
        Insert(branch, &m_root, 0);
    }

    void Insert(const Branch& branch, Node** root, int32_t level)
    {
        Node* newNode = nullptr;
        if (InsertRec(branch, *root, &newNode, level)) {
            Node* top = AllocNode();
            top->m_level = (*root)->m_level + 1;
            AddBranch({CoverRect(*root), {.child = *root}}, top, nullptr);
            AddBranch({CoverRect(newNode), {.child = newNode}}, top, nullptr);
            *root = top;
        }
    }

    // True when nothing was found and removed, false when the entry went.
    bool Remove(const Rect& rect, DATATYPE data) { return Remove(rect, data, &m_root); }

    bool Remove(const Rect& rect, DATATYPE data, Node** root)
    {
        ReinsertRecord* reinsert = nullptr;
        if (!RemoveRec(rect, data, *root, &reinsert)) return true;
        while (reinsert != nullptr) {
            Node* node = reinsert->node;
            for (int32_t i = 0; i < node->m_count; ++i) Insert(node->m_branch[i], root, node->m_level);
            ReinsertRecord* next = reinsert->next;
            FreeNode(node);
            MEM_FREE(reinsert);
            reinsert = next;
        }
        if ((*root)->m_count == 1 && !(*root)->IsLeaf()) {
            Node* child = (*root)->m_branch[0].child;
            FreeNode(*root);
            *root = child;
        }
        return false;
    }

    // The number of overlapping leaf entries met, counted before each
    // callback call.
    int32_t Search(const ELEMTYPE min[2], const ELEMTYPE max[2], Callback callback, void* context)
    {
        m_busy = true;
        int32_t found = 0;
        SearchRec(m_root, QueryBounds({{min[0], min[1]}, {max[0], max[1]}}), &found, callback, context);
        m_busy = false;
        return found;
    }

    // The smallest rectangle over the node's used branches.
    static Rect CoverRect(const Node* node)
    {
        Rect rect = node->m_branch[0].rect;
        for (int32_t i = 1; i < node->m_count; ++i) rect = Combine(rect, node->m_branch[i].rect);
        return rect;
    }

    static bool Overlap(const Rect& a, const Rect& b) { return Meets(SignedBounds(a), QueryBounds(b)); }

    Node* Root() const { return m_root; }
    bool m_busy = false;

private:
    struct ReinsertRecord {
        ReinsertRecord* next;
        Node* node;
    };

    static ELEMTYPEREAL Area(const Rect& r) { return ELEMTYPEREAL(r.max[0] - r.min[0]) * ELEMTYPEREAL(r.max[1] - r.min[1]); }

    static Rect Combine(const Rect& a, const Rect& b)
    {
        Rect r;
        for (int k = 0; k < 2; ++k) {
            r.min[k] = a.min[k] < b.min[k] ? a.min[k] : b.min[k];
            r.max[k] = a.max[k] > b.max[k] ? a.max[k] : b.max[k];
        }
        return r;
    }

    void AddBlock()
    {
        m_blocks = static_cast<Node**>(MEM_REALLOC(m_blocks, sizeof(Node*) * size_t(m_blockCount + 1)));
        m_blocks[m_blockCount++] =
            static_cast<Node*>(MemoryManager_AllocAligned(sizeof(Node) * uint64_t(m_nodesPerBlock), alignof(Node), __FILE__, __LINE__));
        m_handedOut = 0;
    }

    Node* AllocNode()
    {
        Node* node;
        if (m_freeList != nullptr) {
            node = m_freeList;
            std::memcpy(&m_freeList, static_cast<const void*>(node), sizeof m_freeList);
        } else {
            if (m_handedOut == m_nodesPerBlock) AddBlock();
            node = &m_blocks[m_blockCount - 1][m_handedOut++];
        }
        node->m_count = 0;
        node->m_level = -1;
        return node;
    }

    // Linked through its first machine word.
    void FreeNode(Node* node)
    {
        std::memcpy(static_cast<void*>(node), &m_freeList, sizeof m_freeList);
        m_freeList = node;
    }

    // True when the node split, *newNode then its new sibling.
    bool AddBranch(const Branch& branch, Node* node, Node** newNode)
    {
        if (node->m_count < MAXNODES) {
            node->m_branch[node->m_count++] = branch;
            return false;
        }
        SplitNode(node, branch, newNode);
        return true;
    }

    bool InsertRec(const Branch& branch, Node* node, Node** newNode, int32_t level)
    {
        if (node->m_level > level) {
            const int32_t i = PickBranch(branch.rect, node);
            Node* other = nullptr;
            if (!InsertRec(branch, node->m_branch[i].child, &other, level)) {
                node->m_branch[i].rect = Combine(branch.rect, node->m_branch[i].rect);
                return false;
            }
            node->m_branch[i].rect = CoverRect(node->m_branch[i].child);
            return AddBranch({CoverRect(other), {.child = other}}, node, newNode);
        }
        if (node->m_level == level) return AddBranch(branch, node, newNode);
        return false;
    }

    static int32_t PickBranch(const Rect& rect, const Node* node)
    {
        int32_t best = 0;
        ELEMTYPEREAL bestIncrease = 0, bestArea = 0;
        for (int32_t i = 0; i < node->m_count; ++i) {
            const ELEMTYPEREAL area = Area(node->m_branch[i].rect);
            const ELEMTYPEREAL increase = Area(Combine(rect, node->m_branch[i].rect)) - area;
            if (i == 0 || increase < bestIncrease || (increase == bestIncrease && area < bestArea)) {
                best = i;
                bestIncrease = increase;
                bestArea = area;
            }
        }
        return best;
    }

    struct Partition {
        int32_t group[MAXNODES + 1]; // -1 unassigned
        int32_t count[2];
        ELEMTYPEREAL area[2];
        Rect cover[2];
        Branch buffer[MAXNODES + 1];
        ELEMTYPEREAL areas[MAXNODES + 1];
    };

    static void Classify(int32_t index, int32_t group, Partition& p)
    {
        p.group[index] = group;
        p.cover[group] = p.count[group] == 0 ? p.buffer[index].rect : Combine(p.buffer[index].rect, p.cover[group]);
        p.area[group] = Area(p.cover[group]);
        ++p.count[group];
    }

    static void PickSeeds(Partition& p, ELEMTYPEREAL coverArea)
    {
        constexpr int32_t total = MAXNODES + 1;
        for (int32_t i = 0; i < total; ++i) p.areas[i] = Area(p.buffer[i].rect);
        ELEMTYPEREAL worst = -coverArea - 1;
        int32_t seed0 = 0, seed1 = 1;
        bool taken = false;
        for (int32_t i = 0; i < total - 1; ++i) {
            for (int32_t j = i + 1; j < total; ++j) {
                const ELEMTYPEREAL waste = Area(Combine(p.buffer[i].rect, p.buffer[j].rect)) - p.areas[i] - p.areas[j];
                if (waste > worst || (!taken && waste == worst)) {
                    worst = waste;
                    seed0 = i;
                    seed1 = j;
                    taken = true;
                }
            }
        }
        Classify(seed0, 0, p);
        Classify(seed1, 1, p);
    }

    static void ChoosePartition(Partition& p)
    {
        constexpr int32_t total = MAXNODES + 1;
        constexpr int32_t cap = total - MINNODES;
        while (p.count[0] + p.count[1] < total && p.count[0] < cap && p.count[1] < cap) {
            ELEMTYPEREAL biggest = -1;
            int32_t chosen = -1, chosenGroup = 0;
            for (int32_t i = 0; i < total; ++i) {
                if (p.group[i] != -1) continue;
                const ELEMTYPEREAL d0 = Area(Combine(p.buffer[i].rect, p.cover[0])) - p.area[0];
                const ELEMTYPEREAL d1 = Area(Combine(p.buffer[i].rect, p.cover[1])) - p.area[1];
                const ELEMTYPEREAL diff = d1 - d0;
                const int32_t group = diff >= 0 ? 0 : 1;
                // Boxes far apart overflow their areas to infinity, and an
                // infinite enlargement less another is no number: such an
                // entry scores 0, so some entry is always chosen.
                const ELEMTYPEREAL score = diff >= 0 ? diff : diff < 0 ? -diff : 0;
                if (score > biggest || (score == biggest && chosen >= 0 && p.count[group] < p.count[chosenGroup])) {
                    biggest = score;
                    chosen = i;
                    chosenGroup = group;
                }
            }
            Classify(chosen, chosenGroup, p);
        }
        if (p.count[0] + p.count[1] < total) {
            const int32_t group = p.count[0] >= cap ? 1 : 0;
            for (int32_t i = 0; i < total; ++i) {
                if (p.group[i] == -1) Classify(i, group, p);
            }
        }
    }

    void SplitNode(Node* node, const Branch& extra, Node** newNode)
    {
        Partition p;
        for (int32_t i = 0; i < MAXNODES; ++i) p.buffer[i] = node->m_branch[i];
        p.buffer[MAXNODES] = extra;
        Rect cover = p.buffer[0].rect;
        for (int32_t i = 1; i <= MAXNODES; ++i) cover = Combine(cover, p.buffer[i].rect);
        node->m_count = 0;
        for (int32_t& group : p.group) group = -1;
        p.count[0] = p.count[1] = 0;
        p.area[0] = p.area[1] = 0;
        PickSeeds(p, Area(cover));
        ChoosePartition(p);
        *newNode = AllocNode();
        (*newNode)->m_level = node->m_level;
        for (int32_t i = 0; i <= MAXNODES; ++i) {
            Node* target = p.group[i] == 0 ? node : *newNode;
            target->m_branch[target->m_count++] = p.buffer[i];
        }
    }

    static void Disconnect(Node* node, int32_t i) { node->m_branch[i] = node->m_branch[--node->m_count]; }

    // True when the entry was removed below the node.
    bool RemoveRec(const Rect& rect, DATATYPE data, Node* node, ReinsertRecord** reinsert)
    {
        if (node->IsLeaf()) {
            for (int32_t i = 0; i < node->m_count; ++i) {
                if (node->m_branch[i].data == data) {
                    Disconnect(node, i);
                    return true;
                }
            }
            return false;
        }
        for (int32_t i = 0; i < node->m_count; ++i) {
            if (!Overlap(node->m_branch[i].rect, rect)) continue;
            Node* child = node->m_branch[i].child;
            if (!RemoveRec(rect, data, child, reinsert)) continue;
            if (child->m_count >= MINNODES) {
                node->m_branch[i].rect = CoverRect(child);
            } else {
                auto* record = static_cast<ReinsertRecord*>(MEM_ALLOC(sizeof(ReinsertRecord)));
                *record = {*reinsert, child};
                *reinsert = record;
                Disconnect(node, i);
            }
            return true;
        }
        return false;
    }

    // A box and a query miss when min[0] > query.max[0], min[1] >
    // query.max[1], query.min[0] > max[0] or query.min[1] > max[1]. With the
    // max bounds negated (exact, and a NaN stays a NaN) all four tests point
    // the same way, so one packed compare of the box's {min, -max} with the
    // query's {max, -min} does them at once. Touching edges meet, and a NaN
    // bound rules nothing out, as no comparison with it is true.
    static __m128 SignedBounds(const Rect& box)
    {
        __m128 bounds;
        std::memcpy(&bounds, &box, sizeof bounds);
        return _mm_xor_ps(bounds, _mm_set_ps(-0.0f, -0.0f, 0.0f, 0.0f));
    }
    static __m128 QueryBounds(const Rect& query)
    {
        return SignedBounds({{query.max[0], query.max[1]}, {query.min[0], query.min[1]}});
    }
    static bool Meets(__m128 box, __m128 query) { return _mm_movemask_ps(_mm_cmpgt_ps(box, query)) == 0; }

    // The overlapping branches as a bit mask, worked out without a branch a
    // test: which boxes a query meets is random, so short-circuit tests cost
    // a mispredicted jump each and those dominated the search.
    static uint32_t OverlapMask(const Node* node, __m128 query)
    {
        uint32_t mask = 0;
        for (int32_t i = 0; i < node->m_count; ++i) {
            mask |= uint32_t(Meets(SignedBounds(node->m_branch[i].rect), query)) << i;
        }
        return mask;
    }

    // False when the callback stopped the search. Set bits are taken lowest
    // first, so branches are still searched in index order.
    static bool SearchRec(Node* node, __m128 query, int32_t* found, Callback callback, void* context)
    {
        for (uint32_t mask = OverlapMask(node, query); mask != 0; mask &= mask - 1) {
            const int32_t i = __builtin_ctz(mask);
            if (node->IsLeaf()) {
                ++*found;
                if (!callback(node->m_branch[i].data, context)) return false;
            } else if (!SearchRec(node->m_branch[i].child, query, found, callback, context)) {
                return false;
            }
        }
        return true;
    }

    int32_t m_nodesPerBlock;
    Node** m_blocks = nullptr;
    int32_t m_blockCount = 0;
    int32_t m_handedOut = 0;
    Node* m_freeList = nullptr;
    Node* m_root = nullptr;
};

class CInstance;
using CInstanceRTree = RTree<CInstance*, float, float, 6, 2>;
