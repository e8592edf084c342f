// The geometry built-ins and the instance-only built-ins end to end: a
// global script (whose self is no instance) calls them by name and throws
// the results uncaught, or stops at the built-in's own error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/ThrowingProgram.h"

namespace programs_collision_queries {

Expr Reals(const std::string& name, const std::vector<double>& args)
{
    std::vector<Expr> values;
    for (double a : args) values.push_back(Real(a));
    return Call(name, values);
}

TEST(CollisionQueriesProgram, GeometryKeepsEachBuiltinsEdgeRule)
{
    const std::vector<Expr> values = {
        // The corner p1 is inside, the corner p2 is not.
        Reals("point_in_triangle", {0, 0, 0, 0, 10, 0, 0, 10}),
        Reals("point_in_triangle", {10, 0, 0, 0, 10, 0, 0, 10}),
        // Itself: inside; a shared edge: overlapping; a gap: apart.
        Reals("rectangle_in_rectangle", {0, 0, 10, 10, 0, 0, 10, 10}),
        Reals("rectangle_in_rectangle", {0, 0, 10, 10, 10, 0, 20, 10}),
        Reals("rectangle_in_rectangle", {0, 0, 10, 10, 11, 0, 20, 10}),
        // Touching the triangle's corner counts as apart.
        Reals("rectangle_in_triangle", {10, 0, 20, 10, 0, 0, 10, 0, 0, 10}),
        Reals("rectangle_in_triangle", {1, 1, 2, 2, 0, 0, 10, 0, 0, 10}),
        Reals("rectangle_in_triangle", {-5, 1, 2, 2, 0, 0, 10, 0, 0, 10}),
        Reals("rectangle_in_circle", {0, 0, 2, 2, 0, 0, 10}),
        Reals("rectangle_in_circle", {0, 0, 20, 20, 0, 0, 10}),
        Reals("rectangle_in_circle", {20, 20, 30, 30, 0, 0, 10}),
        Reals("point_in_circle", {3, 4, 0, 0, 5}),
        // Not normalised: a rectangle given right to left holds nothing.
        Reals("point_in_rectangle", {5, 5, 10, 10, 0, 0}),
        Reals("point_in_rectangle", {10, 10, 0, 0, 10, 10}),
    };
    EXPECT_EQ(MessageOf(RunThrowing(ThrowValues(values))), Report("1,0,1,2,0,0,1,2,1,2,0,1,0,1"));
}

TEST(CollisionQueriesProgram, InstanceBuiltinsCalledWithoutAnInstanceStopWithTheirMessages)
{
    const struct {
        Expr call;
        std::string message;
    } cases[] = {
        {Reals("motion_set", {0, 1}), "motion_set() can only be called from an instance\n"},
        {Reals("motion_add", {0, 1}), "motion_add() can only be called from an instance\n"},
        {Reals("move_random", {0, 0}), "move_random() can only be called from an instance\n"},
        {Reals("move_and_collide", {1, 0, -3}), "Error:: move_and_collide::current self is not an instance"},
        {Reals("move_towards_point", {1, 1, 1}), "current self is not an instance"},
        {Call("move_wrap", {Bool(true), Bool(true), Real(0)}), "current self is not an instance"},
        {Reals("move_snap", {16, 16}), "current self is not an instance"},
        {Reals("place_free", {0, 0}), "current self is not an instance"},
        {Reals("path_end", {}), "path_end :: function cannot be called from outside the scope of an instance"},
        // A room ref is no collision target: the message names its type code.
        {Call("collision_point", {Real(0), Real(0), Call("room_next", {Int(0)}), Bool(false), Bool(false)}),
         "collision_point being called with handle that isn't a tilemap, instance or object 16777219\n"},
        {Call("collision_circle", {Real(0), Real(0), Real(4), Call("room_next", {Int(0)}), Bool(false), Bool(false)}),
         "Collision test being called with handle that isn't a tilemap, instance or object 16777219\n"},
    };
    for (const auto& c : cases) {
        const std::string message = MessageOf(RunThrowing(ThrowValues({c.call})));
        EXPECT_EQ(message.substr(0, c.message.size()), c.message);
    }
}

} // namespace programs_collision_queries
