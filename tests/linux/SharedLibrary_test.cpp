// Libraries opened on first use: every slot bound from the libraries in
// list order, and a missing library or symbol refused with the loader's text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iterator>

#include "linux/SharedLibrary.h"

using testing::HasSubstr;

namespace {

using RealFunction = double (*)(double);
using Abs = int (*)(int);

TEST(SharedLibrary, BindsEachSymbolFromTheFirstLibraryThatHasIt)
{
    RealFunction cosine = nullptr;
    Abs absolute = nullptr;
    const char* const libraries[] = {"libm.so.6", "libc.so.6"};
    const SharedSymbol symbols[] = {{"cos", reinterpret_cast<void**>(&cosine)}, {"abs", reinterpret_cast<void**>(&absolute)}};
    const char* failure = nullptr;
    ASSERT_TRUE(SharedLibrary_Bind(libraries, std::size(libraries), symbols, std::size(symbols), &failure));
    ASSERT_NE(cosine, nullptr);
    ASSERT_NE(absolute, nullptr);
    EXPECT_EQ(cosine(0), 1.0);
    EXPECT_EQ(absolute(-3), 3);
}

TEST(SharedLibrary, AMissingLibraryOrSymbolIsRefusedWithTheLoadersText)
{
    struct Row {
        const char* library;
        const char* symbol;
        const char* named; // what the failure text names
    };
    const Row rows[] = {
        {"libquarnel_no_such_library.so.1", "cos", "libquarnel_no_such_library.so.1"},
        {"libm.so.6", "quarnel_no_such_function", "quarnel_no_such_function"},
    };
    for (const Row& row : rows) {
        void* slot = nullptr;
        const SharedSymbol symbol = {row.symbol, &slot};
        const char* failure = "";
        EXPECT_FALSE(SharedLibrary_Bind(&row.library, 1, &symbol, 1, &failure)) << row.named;
        ASSERT_NE(failure, nullptr);
        EXPECT_THAT(failure, HasSubstr(row.named));
    }
}

} // namespace
