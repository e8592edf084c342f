// Text in scripts end to end: the string built-ins, type tests and debug
// output called by name from the bytecode of a data file, run by the
// shipped `quarnel`. The results are thrown uncaught, so the error report
// shows them; printed messages are read from the console.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/ThrowingGame.h"

namespace programs_text {

// Runs string, type and debug built-ins inside interpreted games and compares what they return,
// raise or print. Expressions built by the small helpers become a script whose results are thrown,
// and ExpectMessages matches the resulting report message for each case. A case expects either
// Report(...) around the listed results or, when a call fails, the bare error text. Tests that
// also need the console output keep the whole run and search it themselves.
struct ProgramCase {
    const char* title;
    std::vector<Expr> values;
    std::string message; // the report's message
};

// Each case gets a run of its own, so an error that ends one game does not hide the cases after
// it.
void ExpectMessages(const ProgramCase* cases, size_t count)
{
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(MessageOf(RunThrowing(ThrowValues(cases[i].values))), cases[i].message) << cases[i].title;
}

Expr Concat(const std::vector<Expr>& parts) { return Call("string_concat", parts); }
// Characters beyond ASCII are made at run time from their code, and Ord and Bytes turn results
// back into numbers, so neither the sources nor the compared reports need to hold such characters.
Expr Chr(int code) { return Call("chr", {Int(code)}); }
Expr Ord(const Expr& text) { return Call("ord", {text}); }
Expr Bytes(const Expr& text) { return Call("string_byte_length", {text}); }
Expr Format(const Expr& value, int total, int decimals) { return Call("string_format", {value, Int(total), Int(decimals)}); }

TEST(TextProgram, ConversionSearchAndEditing)
{
    // Five characters but six bytes, since 0xE9 takes two bytes in UTF-8. This tells character
    // positions from byte positions: the first "l" is expected at 3, where a byte count would give
    // 4.
    const Expr hello = Concat({Str("h"), Chr(0xE9), Str("llo")});
    // In the field cases, a width of 255 puts the "5" at position 255, while 256 pushes it past
    // the cut and leaves a space there. Negative positions count from the end, so deleting at -2
    // in "abcdef" removes "e"; a negative count runs backward and includes the start, so 3 with -2
    // removes "c" and "b". Counting finds "aa" three times in "aaaa" because matches may overlap,
    // whereas replacing takes two separate matches and gives "aa".
    const ProgramCase cases[] = {
        // The start-up locale: C numbers and the wide case tables.
        {"string of a real and the upper case of a letter beyond ASCII",
         {Call("string", {Real(1.5)}), Ord(Call("string_upper", {Chr(0xE9)})), Ord(Call("string_lower", {Chr(0x410)}))},
         Report("\"1.50\",201,1072")},
        {"placeholders with and without brace escapes",
         {Call("string", {Str("{{0}}"), Int(1)}), Call("@@string@@", {Str("{{0}}"), Int(1)}), Call("string", {Str("a{0}b"), Int(1)}),
          Call("string", {Str("{1}"), Int(1)}), Call("string", {Int(5), Str("x")})},
         Report("\"{0}\",\"{{0}}\",\"a1b\",\"{1}\",\"5\"")},
        {"fixed-point formatting pads on the left",
         {Call("string_format", {Int(5), Int(3), Int(0)}), Call("string_format", {Int(-1), Int(4), Int(1)}),
          Call("string_format", {Real(1.5), Int(1), Int(2)}), Call("string_format", {Str("s"), Int(9), Int(9)})},
         Report("\"  5\",\"  -1.0\",\"1.50\",\"s\"")},
        {"fixed-point fields are cut at 255 bytes however wide the script asks",
         {Bytes(Format(Int(5), 255, 0)), Call("string_char_at", {Format(Int(5), 255, 0), Int(255)}),
          Call("string_char_at", {Format(Int(5), 256, 0), Int(255)}), Bytes(Format(Int(5), 2147483647, 2147483647)),
          Call("string_copy", {Format(Real(0.5), 0, 2000000000), Int(1), Int(5)}), Call("string_char_at", {Format(Real(0.5), 0, 2000000000), Int(255)}),
          Call("string_copy", {Format(Real(0.1), 0, 1100), Int(1), Int(21)})},
         Report("255,\"5\",\" \",255,\"0.500\",\"0\",\"0.1000000000000000055\"")},
        {"searches count characters and overlapping matches",
         {Call("string_count", {Str("aa"), Str("aaaa")}), Call("string_pos", {Str(""), Str("abc")}),
          Call("string_last_pos_ext", {Str("c"), Str("abc"), Int(10)}), Call("string_last_pos_ext", {Str("c"), Str("abc"), Int(0)}),
          Call("string_pos", {Str("l"), hello}), Call("string_last_pos", {Str("l"), hello}), Call("string_pos_ext", {Str("l"), hello, Int(4)})},
         Report("3,1,3,0,3,4,4")},
        {"character and byte access",
         {Bytes(Call("string_char_at", {hello, Int(2)})), Ord(Call("string_char_at", {hello, Int(2)})), Call("string_char_at", {Str("abc"), Int(0)}),
          Call("string_ord_at", {Str("abc"), Int(4)}), Call("string_ord_at", {Str("abc"), Int(5)}), Call("string_byte_at", {Str("abc"), Int(10)}),
          Call("string_length", {hello}), Bytes(hello)},
         Report("2,233,\"a\",0,-1,99,5,6")},
        {"deleting, inserting, copying and replacing",
         {Call("string_delete", {Str("abcdef"), Int(-2), Int(1)}), Call("string_delete", {Str("abcdef"), Int(3), Int(-2)}),
          Call("string_insert", {Str("X"), Str("abc"), Int(10)}), Call("string_insert", {Str("X"), Str("abc"), Int(0)}),
          Call("string_copy", {Str("abc"), Int(2), Int(100)}), Call("string_replace_all", {Str("aaaa"), Str("aa"), Str("a")}),
          Call("string_replace", {Str("abab"), Str("b"), Str("x")}), Call("string_repeat", {Str("ab"), Int(3)})},
         Report("\"abcdf\",\"adef\",\"abcX\",\"Xabc\",\"bc\",\"aa\",\"axab\",\"ababab\"")},
        {"filters and hashes",
         {Call("string_digits", {Concat({Str("a1"), Chr(0x661), Str("2")})}), Call("string_letters", {Concat({Str("a1"), Chr(0xE9), Str("b")})}),
          Ord(Call("string_copy", {Call("string_hash_to_newline", {Concat({Str("a#b"), Chr(92), Str("#c")})}), Int(2), Int(1)})),
          Call("string_copy", {Call("string_hash_to_newline", {Concat({Str("a#b"), Chr(92), Str("#c")})}), Int(4), Int(3)})},
         Report("\"12\",\"ab\",13,\"b#c\"")},
        {"splitting, joining and trimming",
         {Call("string_split", {Str(",a,"), Str(",")}), Call("string_split", {Str("a,b,c"), Str(","), Bool(false), Int(1)}),
          Call("string_split", {Int(123), Str("")}), Call("string_split_ext", {Str("a-b_c"), Array({Str("-"), Str("_")})}),
          Call("string_join_ext", {Str("-"), Array({Int(1), Int(2), Int(3)}), Int(-1), Int(-3)}),
          Call("string_join", {Str(", "), Int(1), Str("b")}), Call("string_concat_ext", {Array({Str("a"), Str("b"), Str("c")}), Int(1)}),
          Bytes(Call("string_trim", {Concat({Chr(0xA0), Str(" ab"), Chr(0xFEFF)})})),
          Call("string_trim", {Str("xxabxx"), Array({Str("x")})}), Call("string_trim_end", {Str("ab  ")})},
         Report("[ \"\",\"a\",\"\" ],[ \"a\",\"b,c\" ],[ 123 ],[ \"a\",\"b\",\"c\" ],\"3-2-1\",\"1, b\",\"bc\",2,\"ab\",\"ab\"")},
    };
    // Out-of-range reads differ by built-in: on "abc", string_char_at clamps 0 to the first
    // character, string_byte_at clamps 10 to the last byte (99), and string_ord_at gives 0 just
    // past the end and -1 beyond that. A "#" becomes two characters, the first with code 13, so
    // "b" lands at position 4, while a backslash before "#" keeps it. Joining from -1 with length
    // -3 walks the array backward to "3-2-1".
    ExpectMessages(cases, std::size(cases));
}

TEST(TextProgram, TypeTestsAndHandleParse)
{
    // Text counts as NaN when it does not read as a number, so "abc" gives 1 and the hexadecimal
    // "0x1F" gives 0. Conversion to int64 drops the fraction, 2.9 becoming 2. For handle_parse, a
    // missing "ref" or an unknown type name gives undefined, but a known type with an index that
    // does not exist gives a reference holding -4 for an instance and -1 for a sprite or ds_list.
    const ProgramCase cases[] = {
        {"callable ids and NaN texts",
         {Call("is_callable", {Int(0)}), Call("is_callable", {Bool(true)}), Call("is_callable", {Int(99999)}), Call("is_nan", {Str("abc")}),
          Call("is_nan", {Str("0x1F")}), Call("is_infinity", {Str("inf")}), Call("is_real", {Real(1)}), Call("is_int32", {Real(1)}),
          Call("is_numeric", {Str("1")}), Call("is_struct", {Global()})},
         Report("1,1,0,1,0,0,1,0,0,1")},
        {"typeof and instanceof",
         {Call("typeof", {Call("int64", {Real(2.9)})}), Call("typeof", {Global()}), Call("typeof", {Bool(true)}), Call("typeof", {Undefined()}),
          Call("instanceof", {Global()}), Call("instanceof", {Int(5)}), Call("int64", {Real(2.9)}), Call("real", {Str("12.5")}),
          Call("bool", {Str("TRUE")})},
         Report("\"int64\",\"struct\",\"bool\",\"undefined\",\"global\",undefined,2,12.50,1")},
        {"references parsed from text",
         {Call("handle_parse", {Str("ref instance 999")}), Call("handle_parse", {Str("sprite 3")}), Call("handle_parse", {Str("ref nosuchtype 3")}),
          Call("handle_parse", {Str("ref sprite 3")}), Call("handle_parse", {Str("ref ds_list 0")})},
         Report("ref instance -4,undefined,undefined,ref sprite -1,ref ds_list -1")},
    };
    ExpectMessages(cases, std::size(cases));
}

TEST(TextProgram, ErrorsAndWarningsCarryTheirMessages)
{
    // Argument numbers in these texts count from 0, so "argument 1" is the second one. The repeat
    // needs 2 x 2000000000 bytes plus one more, hence 4000000001, and the line break at its end
    // belongs to the message.
    const ProgramCase cases[] = {
        {"trim with three arguments", {Call("string_trim_start", {Str("a"), Array({}), Int(1)})},
         "string_trim_start:: function expects either 1 or 2 arguments"},
        {"a trim array that holds a number", {Call("string_trim", {Str("a"), Array({Int(1)})})},
         "string_trim :: argument1 should be an array of strings"},
        {"a byte written past the end", {Call("string_set_byte_at", {Str("abc"), Int(4), Int(65)})},
         "string_set_byte_at : index beyond end of string"},
        {"string_ext without an array", {Call("string_ext", {Str("{0}"), Int(1)})}, "string_ext :: argument 1 is not an array"},
        {"concatenating nothing", {Call("string_concat", {})}, "string_concat :: needs at least 1 argument to operate on"},
        {"instanceof with two arguments", {Call("instanceof", {Global(), Global()})}, "too many arguments to instanceof"},
        // count x length passes 32 bits: sized in 64, it fails cleanly instead
        // of wrapping to a small block.
        {"a repeat beyond what a string holds", {Call("string_repeat", {Str("ab"), Int(2000000000)})},
         "Memory allocation failed: Attempting to allocate 4000000001 bytes\n"},
    };
    ExpectMessages(cases, std::size(cases));
}

TEST(TextProgram, BoundsWarningsLetTheScriptGoOn)
{
    // RunThrowingGame is used directly because the warnings appear in the console output while the
    // results appear in the report, and both must come from the same run.
    const ProgramRun run = RunThrowingGame(
        {ThrowValues({Call("string_delete", {Str("abc"), Int(4), Int(1)}), Call("string_join_ext", {Str("-"), Array({Int(1)}), Int(5)})}),
         {},
         {},
         {},
         {}});
    // The search starts at " : " so that whatever the warning prints before it is not compared.
    EXPECT_NE(run.output.find(" : string_delete :: index is not within the string bounds.\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(" : string_join_ext :: index is not within the array bounds.\n"), std::string::npos) << run.output;
    // After its warning, string_delete returns the text unchanged and string_join_ext returns
    // undefined; the throw that follows shows that the script went on.
    EXPECT_EQ(MessageOf(ReportOf(run)), Report("\"abc\",undefined"));
}

TEST(TextProgram, DebugMessagesPrintOnTheConsole)
{
    // Long enough to show that a message is printed whole and not cut at some shorter buffer size.
    const Expr long3000 = Call("string_repeat", {Str("x"), Int(3000)});
    // The order matters: the overlay calls change state that the following is_debug_overlay_open
    // reads, 1 after opening and 0 after show_debug_log(false). In the foreach call, start -2 in
    // "abc<" is the "c", and length -2 steps back to "b", so the "<" must not be printed.
    const std::vector<Expr> prints = {
        Call("show_debug_message", {Str("a{0}b{1}"), Int(1), Str("x")}),
        Call("show_debug_message", {Str("lone {0}")}),
        Call("show_debug_message", {Array({Int(1), Str("s")})}),
        Call("show_debug_message_ext", {Str("ext {1}{0}"), Array({Str("p"), Str("q")})}),
        Call("show_debug_message", {long3000}),
        // Backward from the last character: "c", then "b" (each printed by
        // show_debug_message, its position filling no placeholder).
        Call("string_foreach", {Str("abc<"), Call("asset_get_index", {Str("show_debug_message")}), Int(-2), Int(-2)}),
        Call("show_debug_overlay", {Bool(true), Bool(false), Int(10), Int(-1)}),
        Call("is_debug_overlay_open", {}),
        Call("show_debug_log", {Bool(false)}),
        Call("is_debug_overlay_open", {}),
        Call("variable_struct_names_count", {Call("debug_event", {Str("ResourceCounts"), Bool(true)})}),
        Call("variable_struct_names_count", {Call("debug_event", {Str("NoSuchWord")})}),
    };
    const ProgramRun run = RunThrowingGame({ThrowValues(prints), {}, {}, {}, {}});
    // Placeholders are filled by index, so "{1}{0}" with p, q prints "qp", and one without a
    // matching value stays as written.
    const std::vector<std::string> lines = {"a1bx\n", "lone {0}\n", "[ 1,\"s\" ]\n", "ext qp\n", std::string(3000, 'x') + "\n", "c\n", "b\n"};
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = run.output.find(line, at);
        // A missing line must stop the test here, because npos would otherwise serve as an index
        // and as the next starting point.
        ASSERT_NE(found, std::string::npos) << line << "\n" << run.output;
        // Short lines such as "c" could also match the tail of a longer one, so the match has to
        // begin right after a line break.
        EXPECT_EQ(run.output[found - 1], '\n') << line;
        // Searching on from behind the match makes the lines appear in the order of the calls.
        at = found + line.size();
    }
    // Twelve tables of three counts and eight plain counts (no room runs).
    EXPECT_EQ(MessageOf(ReportOf(run)), Report("undefined,undefined,undefined,undefined,undefined,undefined,undefined,1,undefined,0,44,0"));
    // Passing true as the second argument of debug_event returns the counts without printing them.
    EXPECT_EQ(run.output.find("Resource Counts"), std::string::npos);
}

// The callback's own error ends the game.
TEST(TextProgram, AStringForeachCallbackThatRaisesEndsTheGame)
{
    // The function real receives "a" as its first character and cannot convert it, so the error
    // comes out of string_foreach and the script never reaches its own throw.
    EXPECT_EQ(MessageOf(RunThrowing(ThrowValues({Call("string_foreach", {Str("ab"), Call("asset_get_index", {Str("real")})})}))),
              "unable to convert string \"a\" to number");
}

TEST(TextProgram, ShowDebugMessageExtChecksItsArguments)
{
    // Each case gets one argument wrong and the other right, so the message can only come from the
    // check it is meant for.
    const ProgramCase cases[] = {
        {"a format that is not a string", {Call("show_debug_message_ext", {Int(1), Array({})})}, "show_debug_message_ext :: argument 0 is not a string"},
        {"values that are not an array", {Call("show_debug_message_ext", {Str("a"), Int(1)})}, "show_debug_message_ext :: argument 1 is not an array"},
    };
    ExpectMessages(cases, std::size(cases));
}

} // namespace programs_text
