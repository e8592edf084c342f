// Expressions and built-in ids shared by the tests whose code gathers
// results in an array and throws it uncaught (runs: ThrowingGame.h).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/ScriptExpr.h"
#include "runner/ThrowingGame.h"

inline Expr Method(const Expr& context, const Expr& function) { return Call("method", {context, function}); }
inline Expr Length(const Expr& array) { return Call("array_length", {array}); }
// How many different values a and b are: 1 when they are the same.
inline Expr Distinct(const Expr& a, const Expr& b) { return Length(Call("array_unique", {Array({a, b})})); }

// Built-in ids are their places in the table: the 48 camera and view
// built-ins come first (registered before the data loads), then the game
// group's 100, then the math family.
inline constexpr int kFirstMath = 48 + 100;
inline constexpr int kArrayLength = kFirstMath + 22;
