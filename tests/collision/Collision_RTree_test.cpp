// The instance R-tree against a brute-force oracle, and the shape rules the
// engine relies on (split fill, removal retry, early stop, search order).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "collision/Collision_RTree.h"

namespace {

using Tree = RTree<intptr_t, float, float, 6, 2>;
using Rect = Tree::Rect;

struct SearchHits {
    std::vector<intptr_t> seen;
    int32_t stopAfter = -1;
};

bool Record(intptr_t data, void* context)
{
    auto* hits = static_cast<SearchHits*>(context);
    hits->seen.push_back(data);
    return hits->stopAfter < 0 || int32_t(hits->seen.size()) < hits->stopAfter;
}

std::vector<intptr_t> Search(Tree& tree, const Rect& query, int32_t* count = nullptr)
{
    SearchHits hits;
    const int32_t n = tree.Search(query.min, query.max, Record, &hits);
    if (count != nullptr) *count = n;
    return hits.seen;
}

void Insert(Tree& tree, const Rect& r, intptr_t data) { tree.Insert(r.min, r.max, data); }

Rect Box(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y1}}; }

std::vector<intptr_t> Sorted(std::vector<intptr_t> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

TEST(InstanceRTree, MatchesABruteForceSearchThroughInsertsAndRemovals)
{
    std::mt19937 random(23);
    std::uniform_real_distribution<float> position(0, 1000), size(0, 40);
    std::vector<Rect> boxes;
    Tree tree(16);
    for (intptr_t i = 0; i < 600; ++i) {
        const float x = position(random), y = position(random);
        boxes.push_back(Box(x, y, x + size(random), y + size(random)));
        Insert(tree, boxes.back(), i);
    }
    std::vector<bool> present(boxes.size(), true);
    for (intptr_t i = 0; i < 600; i += 3) {
        EXPECT_FALSE(tree.Remove(boxes[i], i)) << i;
        present[i] = false;
    }
    for (int q = 0; q < 200; ++q) {
        const float x = position(random), y = position(random);
        const Rect query = Box(x, y, x + size(random) * 3, y + size(random) * 3);
        std::vector<intptr_t> expected;
        for (intptr_t i = 0; i < intptr_t(boxes.size()); ++i) {
            if (present[i] && Tree::Overlap(boxes[i], query)) expected.push_back(i);
        }
        int32_t count = 0;
        EXPECT_EQ(Sorted(Search(tree, query, &count)), expected) << q;
        EXPECT_EQ(count, int32_t(expected.size()));
    }
}

TEST(InstanceRTree, TouchingEdgesAndCornersAreHits)
{
    Tree tree(8);
    Insert(tree, Box(10, 0, 20, 10), 1);  // touches the query's right edge
    Insert(tree, Box(-10, 10, 0, 20), 2); // touches its bottom-left corner
    Insert(tree, Box(5, 5, 5, 5), 3);     // a point inside
    Insert(tree, Box(10.5f, 0, 20, 10), 4);
    EXPECT_EQ(Sorted(Search(tree, Box(0, 0, 10, 10))), (std::vector<intptr_t>{1, 2, 3}));
    Tree empty(8);
    int32_t count = -1;
    EXPECT_TRUE(Search(empty, Box(0, 0, 100, 100), &count).empty());
    EXPECT_EQ(count, 0);
}

TEST(InstanceRTree, ACallbackReturningFalseStopsAtCountOne)
{
    Tree tree(8);
    for (intptr_t i = 0; i < 20; ++i) Insert(tree, Box(0, 0, 1, 1), i);
    SearchHits hits;
    hits.stopAfter = 1;
    const Rect query = Box(0, 0, 1, 1);
    EXPECT_EQ(tree.Search(query.min, query.max, Record, &hits), 1);
    EXPECT_EQ(hits.seen.size(), 1u);
    EXPECT_FALSE(tree.m_busy) << "the flag is only up during the search";
}

TEST(InstanceRTree, TheSeventhInsertSplitsTheLeafRootIntoTwoBranchesOfAtLeastTwo)
{
    Tree tree(8);
    for (intptr_t i = 0; i < 6; ++i) Insert(tree, Box(float(i) * 10, 0, float(i) * 10 + 5, 5), i);
    EXPECT_EQ(tree.Root()->m_level, 0);
    EXPECT_EQ(tree.Root()->m_count, 6);
    Insert(tree, Box(100, 0, 105, 5), 6);
    const Tree::Node* root = tree.Root();
    ASSERT_EQ(root->m_level, 1);
    ASSERT_EQ(root->m_count, 2);
    const int32_t left = root->m_branch[0].child->m_count, right = root->m_branch[1].child->m_count;
    EXPECT_EQ(left + right, 7);
    EXPECT_GE(left, 2);
    EXPECT_GE(right, 2);
}

TEST(InstanceRTree, ARemovalByAStaleBoxFailsAndTheRetryWithTheRootsCoverFindsIt)
{
    Tree tree(8);
    for (intptr_t i = 0; i < 30; ++i) Insert(tree, Box(float(i) * 10, 0, float(i) * 10 + 5, 5), i);
    const Rect stale = Box(500, 500, 505, 505);
    EXPECT_TRUE(tree.Remove(stale, 7)) << "not found under the box passed";
    EXPECT_FALSE(tree.Remove(Tree::CoverRect(tree.Root()), 7));
    EXPECT_TRUE(tree.Remove(Tree::CoverRect(tree.Root()), 7)) << "gone";
    EXPECT_TRUE(Search(tree, Box(70, 0, 75, 5)).empty());
    // Removing down to a single leaf collapses the root.
    for (intptr_t i = 0; i < 30; ++i) tree.Remove(Box(float(i) * 10, 0, float(i) * 10 + 5, 5), i);
    EXPECT_EQ(tree.Root()->m_level, 0);
    EXPECT_EQ(tree.Root()->m_count, 0);
}

// Worked by hand from the rules: seven boxes in a row split into {0..3}
// and {4..6} (seeds 0 and 6 by the largest waste; on equal scores the
// entry for the smaller group wins); box 7 joins the first leaf, the one it
// does not enlarge; removing 1 moves the leaf's last entry into its slot.
TEST(InstanceRTree, TheSameInsertsGiveTheRecordedSearchOrder)
{
    Tree tree(8);
    const auto box = [](float x) { return Box(x, 0, x + 5, 5); };
    for (intptr_t i = 0; i < 7; ++i) Insert(tree, box(float(i) * 10), i);
    const Rect all = Box(-100, -100, 200, 200);
    EXPECT_EQ(Search(tree, all), (std::vector<intptr_t>{0, 1, 2, 3, 4, 5, 6}));
    Insert(tree, box(25), 7);
    EXPECT_EQ(Search(tree, all), (std::vector<intptr_t>{0, 1, 2, 3, 7, 4, 5, 6}));
    EXPECT_FALSE(tree.Remove(box(10), 1));
    EXPECT_EQ(Search(tree, all), (std::vector<intptr_t>{0, 7, 2, 3, 4, 5, 6}));
}

// Each side and axis of the overlap rule on its own, against the query
// (0, 0)-(10, 10): a gap on any one side is a miss, touching is a hit, and
// a NaN bound rules nothing out (no comparison with it is true).
TEST(InstanceRTree, EachSideOfTheOverlapRuleDecidesAlone)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        Rect box;
        bool hit;
    } cases[] = {
        {Box(10.5f, 0, 20, 10), false}, {Box(-20, 0, -0.5f, 10), false}, {Box(0, 10.5f, 10, 20), false},
        {Box(0, -20, 10, -0.5f), false}, {Box(10, 10, 20, 20), true},   {Box(-5, -5, -0.0f, -0.0f), true},
        {Box(2, 2, 3, 3), true},         {Box(-20, -20, 30, 30), true},  {Box(nan, 0, 20, 10), true},
        {Box(0, 0, 10, nan), true},      {Box(nan, 20, 30, 30), false},
    };
    const Rect query = Box(0, 0, 10, 10);
    for (const auto& c : cases) {
        Tree tree(4);
        Insert(tree, c.box, 1);
        int32_t count = -1;
        const std::vector<intptr_t> seen = Search(tree, query, &count);
        EXPECT_EQ(count, c.hit ? 1 : 0) << c.box.min[0] << "," << c.box.min[1] << " " << c.box.max[0] << "," << c.box.max[1];
        EXPECT_EQ(seen.size(), c.hit ? 1u : 0u);
        EXPECT_EQ(Tree::Overlap(c.box, query), c.hit) << "the removal's test agrees";
    }
}

// A node must start on a cache line for a visit to touch as few lines as it
// can, and a misaligned one would break the type's own alignment: every node
// of a tree grown over several blocks, and of one that reuses freed nodes,
// sits at a multiple of 64.
void CollectNodes(const Tree::Node* node, std::vector<const Tree::Node*>* nodes)
{
    nodes->push_back(node);
    if (node->IsLeaf()) return;
    for (int32_t i = 0; i < node->m_count; ++i) CollectNodes(node->m_branch[i].child, nodes);
}

TEST(InstanceRTree, EveryNodeStartsOnACacheLine)
{
    const auto cell = [](intptr_t i) {
        const float x = float(i % 20) * 10, y = float(i / 20) * 10;
        return Box(x, y, x + 5, y + 5);
    };
    Tree tree(5);
    for (intptr_t i = 0; i < 400; ++i) Insert(tree, cell(i), i);
    for (intptr_t i = 0; i < 400; i += 2) EXPECT_FALSE(tree.Remove(cell(i), i)) << i;
    for (intptr_t i = 400; i < 500; ++i) Insert(tree, cell(i), i);
    std::vector<const Tree::Node*> nodes;
    CollectNodes(tree.Root(), &nodes);
    ASSERT_GT(nodes.size(), 10u) << "the tree spans several blocks";
    for (const Tree::Node* node : nodes) EXPECT_EQ(reinterpret_cast<uintptr_t>(node) % 64, 0u) << node;
}

} // namespace
