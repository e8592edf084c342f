// Files, INI documents, CSV tables and high scores end to end through the
// built `quarnel`: a global script works on the save area (a temporary
// XDG_DATA_HOME) and the bundle (the game's folder, also the working
// folder) and throws what it saw; the test then reads the files it left.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runner/ThrowingProgram.h"

namespace programs_files {

namespace fs = std::filesystem;

// Strings the same assembly text together so that one script runs a step many times over. The
// slot-limit cases use it to open 32 files in a row without closing one, which is enough to reach
// the "maximum exceeded" error.
std::string Repeat(const std::string& code, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i) all += code;
    return all;
}

// A test may start the program several times. The two folders belong to the fixture object, which
// googletest makes anew for each test, so runs within one test see each other's files and runs of
// different tests do not.
class ProgramsFiles : public testing::Test {
protected:
    // The save area has to exist before the first run, because tests put files, folders and links
    // in it that the program is meant to find.
    void SetUp() override { fs::create_directories(SaveArea()); }
    // The run of a global script, headless; the bundle is `game`.
    ProgramRun Run(const std::string& global)
    {
        // Only the first part of the game is filled in, the global script. The file is rewritten
        // on each run, so a later run in the same test gets its own script but keeps the files the
        // earlier one left.
        WriteThrowingGame(game.File("game.win"), {global, {}, {}, {}, {}});
        // `env` sets both variables for the child process only, so they must stand before the
        // executable. The order after it matters too: the file name test expects parameter 1 to be
        // "-game".
        return RunProgram("env", game.Path(),
                          {"XDG_DATA_HOME=" + data.Path(), "QUARNEL_FILES_TEST=set", QUARNEL_EXECUTABLE, "-game", game.File("game.win"), "-headless",
                           "-jsonErrors"});
    }
    // The values run after setUp and in the order listed. Many of them read, move or close
    // something, so swapping two entries changes the results and not just their places in the
    // expected list.
    std::string Thrown(const std::string& setUp, const std::vector<Expr>& values) { return MessageOf(ReportOf(Run(setUp + ThrowValues(values)))); }
    // The trailing slash lets callers append a name directly, as in SaveArea() + "tree/inner".
    std::string SaveArea() const { return data.File("TestGame/"); }
    std::string Saved(const std::string& name) const { return data.Read("TestGame/" + name); }

    // Bundle and save area are kept in separate folders so that a write landing in the wrong one
    // can be seen: tests compare `game` for what must stay unchanged and `data` for what must have
    // been written.
    TempFolder game;
    TempFolder data;
};

// The message when the script kept globals before it gathered its results.
std::string ReportAfter(const std::string& globals, const std::string& members)
{
    // Each global the script stored is printed ahead of the results, in the order of its first
    // store. With globals "f : 1" and members "1,0" the message holds "{ f : 1, results : [ 1,0 ]
    // }". A Store added to a script must therefore be added to the expected text as well.
    return "Unable to find a handler for exception { " + globals + ", results : [ " + members + " ] }\n";
}

// These are expressions, not values: each use reads the global when the script gets there, so a
// Store under the same name has to come earlier in the script.
const Expr f = Global("f");
const Expr g = Global("g");
const Expr h = Global("h");

TEST_F(ProgramsFiles, TextFilesWriteLineEndsAsCrLfAndReadBackByValueAndLine)
{
    // A byte-order mark opens the bundle file, and is no text.
    game.Write("apples.txt", "\xEF\xBB\xBF" "12 apples\r\nabc");
    // The file is written, closed and opened again. Slot 1 is free after the close, so g is 1 like
    // f, and h, opened while g is still open, is 2. The doubled backslash leaves the escape for
    // the assembler, so the script's string holds a line feed.
    const std::string setUp = Store("f", Call("file_text_open_write", {Str("notes/a.txt")})) +
                              Do(Call("file_text_write_string", {f, Str("12 apples")})) + Do(Call("file_text_writeln", {f})) +
                              Do(Call("file_text_write_real", {f, Real(0.5)})) + Do(Call("file_text_write_string", {f, Str("a\\nb")})) +
                              Store("closed", Call("file_text_close", {f})) + Store("g", Call("file_text_open_read", {Str("notes/a.txt")})) +
                              Store("h", Call("file_text_open_read", {Str("apples.txt")}));
    const std::vector<Expr> values = {
        Global("closed"), g, h,
        // The value, the line end left for readln, then the rest of the file.
        Call("file_text_read_string", {g}), Call("file_text_eoln", {g}), Call("string_length", {Call("file_text_readln", {g})}),
        Call("file_text_read_real", {g}), Call("file_text_read_string", {g}), Call("string_length", {Call("file_text_readln", {g})}),
        Call("file_text_read_string", {g}), Call("file_text_eof", {g}), Call("string_length", {Call("file_text_readln", {g})}),
        Call("file_text_close", {g}),
        // A number stops at the space after it; letters read as 0 and stay.
        Call("file_text_read_real", {h}), Call("file_text_read_string", {h}), Call("string_length", {Call("file_text_readln", {h})}),
        Call("file_text_read_real", {h}), Call("file_text_read_string", {h}),
        // An unopened slot closes with 0; a name found nowhere opens nothing.
        Call("file_text_close", {Int(5)}), Call("file_text_open_read", {Str("missing.txt")})};
    // The two ends of a slot's life answer differently: closing the written file gives 1, closing
    // the one opened for reading gives 0. The real 0.5 shows as 0.50 because the report prints
    // fractions with two decimals, while the whole number 12 has none.
    EXPECT_EQ(Thrown(setUp, values),
              ReportAfter("f : 1, closed : 1, g : 1, h : 2", "1,1,2,\"12 apples\",1,2,0.50,\" a\",2,\"b\",1,0,0,12,\" apples\",2,0,\"abc\",0,-1"));
    // The bare line feed inside the written string ends up as CR LF, just like the end made by
    // writeln. The space after 0.5 separates the number from the text that follows, and it comes
    // back as the start of " a" when the line is read.
    EXPECT_EQ(Saved("notes/a.txt"), "12 apples\r\n0.5 a\r\nb");
}

TEST_F(ProgramsFiles, ABundleFileWrittenInPlaceLeavesTheBundleAndGoesToTheSaveArea)
{
    game.Write("data.bin", "AB");
    // Mode 2 allows both reading and writing on the same slot, which the sequence of calls below
    // depends on.
    const std::string setUp = Store("f", Call("file_bin_open", {Str("data.bin"), Int(2)}));
    const std::vector<Expr> values = {f,
                                      Call("file_bin_read_byte", {f}),
                                      Call("file_bin_position", {f}),
                                      Call("file_bin_seek", {f, Int(-3)}),
                                      Call("file_bin_position", {f}),
                                      Call("file_bin_write_byte", {f, Int(0x143)}),
                                      Call("file_bin_size", {f}),
                                      Call("file_bin_position", {f}),
                                      Call("file_bin_close", {f})};
    // Trace over "AB": reading gives 65 and moves to position 1, seeking to -3 stops at 0, and
    // writing 0x143 keeps only the low byte 0x43, a "C" over the "A". The size stays 2, the
    // position becomes 1 and the close answers 1. Seek and write return undefined.
    EXPECT_EQ(Thrown(setUp, values), ReportAfter("f : 1", "1,65,1,undefined,0,undefined,2,1,1"));
    EXPECT_EQ(game.Read("data.bin"), "AB");
    // The second byte was never written by the script, so finding "CB" shows that the saved copy
    // began with the bundle's content.
    EXPECT_EQ(Saved("data.bin"), "CB");
}

TEST_F(ProgramsFiles, AppendingStartsFromTheBundleCopyAndRewritingFromEmpty)
{
    game.Write("log.txt", "one\n");
    data.Write("TestGame/old.bin", "0123");
    // The text file exists only in the bundle and the binary one only in the save area. Rewriting
    // drops the four old bytes, so the single byte 0x39, the character "9", is all that remains.
    const std::string setUp = Store("f", Call("file_text_open_append", {Str("log.txt")})) + Do(Call("file_text_write_string", {f, Str("two")})) +
                              Store("g", Call("file_bin_open", {Str("old.bin"), Int(2)})) + Do(Call("file_bin_rewrite", {g})) +
                              Do(Call("file_bin_write_byte", {g, Int(0x39)}));
    // Both handles are 1 although both files are open at once: text and binary files number their
    // slots separately.
    EXPECT_EQ(Thrown(setUp, {Call("file_bin_size", {g}), Call("file_bin_close", {g}), Call("file_text_close", {f})}),
              ReportAfter("f : 1, g : 1", "1,1,1"));
    // The line feed copied from the bundle stays a single byte. Only text written through the slot
    // has its line ends turned into CR LF.
    EXPECT_EQ(Saved("log.txt"), "one\ntwo");
    EXPECT_EQ(game.Read("log.txt"), "one\n");
    EXPECT_EQ(Saved("old.bin"), "9");
}

// Each case runs in a process of its own, so no slot or INI document stays open from the case
// before it.
TEST_F(ProgramsFiles, MisusedSlotsAndDocumentsRaiseTheirErrors)
{
    struct Case {
        std::string code;
        const char* message;
    };
    // A text opened from a string can be read but not written. That gives a slot that is open and
    // still refuses the write, unlike slot 3 in the reading case, which was never opened.
    const std::string readOnly = Store("g", Call("file_text_open_from_string", {Str("x")}));
    // The close cases take the numbers just outside the usable range, 0 and 32. The case on w.bin
    // opens in mode 1, which allows writing only, so it is the read that fails and not the open.
    const Case cases[] = {
        {Repeat(Do(Call("file_text_open_from_string", {Str("x")})), 32), "Cannot open another file (maximum exceeded)."},
        {Repeat(Do(Call("file_bin_open", {Str("b.bin"), Int(1)})), 32), "Cannot open another file (maximum exceeded)."},
        {Do(Call("file_text_close", {Int(0)})), "Trying to close text file that has not been opened."},
        {Do(Call("file_text_close", {Int(32)})), "Trying to close text file that has not been opened."},
        {Do(Call("file_text_read_string", {Int(3)})), "File is not opened for reading."},
        {readOnly + Do(Call("file_text_write_string", {g, Str("y")})), "File not opened for writing."},
        {Do(Call("file_bin_close", {Int(7)})), "Trying to close unopened file."},
        {Do(Call("file_bin_rewrite", {Int(7)})), "Trying to rewrite unopened file."},
        {Do(Call("file_bin_size", {Int(0)})), "File is not opened."},
        {Store("f", Call("file_bin_open", {Str("w.bin"), Int(1)})) + Do(Call("file_bin_read_byte", {f})), "Error reading byte."},
        {Do(Call("ini_read_string", {Str("s"), Str("k"), Str("d")})), "Trying to read from undefined INI file"},
        {Do(Call("ini_section_exists", {Str("s")})), "Trying to read from undefined INI file"},
        {Do(Call("ini_write_real", {Str("s"), Str("k"), Int(1)})), "Trying to write to undefined INI file"},
        {Do(Call("ini_key_delete", {Str("s"), Str("k")})), "Trying to change undefined INI file"},
        {Do(Call("load_csv", {Int(5)})), "load_csv - parameter should be a filename"},
    };
    // The closing exit.i ends the script normally if the expected error does not come, so the
    // comparison fails on the message and does not depend on what would follow the code.
    for (const Case& c : cases) EXPECT_EQ(MessageOf(ReportOf(Run(c.code + "exit.i\n"))), c.message) << c.message;
}

TEST_F(ProgramsFiles, FilesAndFoldersAreCopiedRenamedAndRemovedInTheSaveArea)
{
    // A link inside the folder leads out of the save area: removing the
    // folder removes the link, not what it leads to.
    fs::create_directories(SaveArea() + "tree/inner");
    data.Write("TestGame/tree/inner/x.txt", "x");
    data.Write("keep.txt", "keep");
    // The link leads to the folder that contains the save area itself. A removal that followed it
    // would take keep.txt along, which the last check would notice.
    fs::create_symlink(data.Path(), SaveArea() + "tree/out");
    game.Write("bundled.txt", "from the bundle");
    const std::string setUp = Store("f", Call("file_text_open_write", {Str("k.txt")})) + Do(Call("file_text_write_string", {f, Str("hi")})) +
                              Do(Call("file_text_close", {f})) + Do(Call("directory_create", {Str("notes/deep")}));
    // The calls form one sequence: c.txt must be copied before it is renamed to d.txt, and k.txt
    // is deleted twice to compare the answer for a present file with that for a missing one.
    const std::vector<Expr> values = {
        Call("file_exists", {Str("k.txt")}), Call("file_exists", {Str("bundled.txt")}), Call("file_exists", {Str("notes")}),
        Call("directory_exists", {Str("notes/deep")}), Call("file_copy", {Str("k.txt"), Str("notes/c.txt")}),
        Call("file_copy", {Str("bundled.txt"), Str("b.txt")}), Call("file_copy", {Str("none.txt"), Str("x.txt")}),
        Call("file_rename", {Str("notes/c.txt"), Str("notes/d.txt")}), Call("file_rename", {Str("none.txt"), Str("e.txt")}),
        Call("file_exists", {Str("notes/d.txt")}), Call("file_attributes", {Str("k.txt"), Int(0x37)}),
        Call("file_attributes", {Str("notes"), Int(0x37)}), Call("file_attributes", {Str("k.txt"), Int(0x10)}),
        Call("file_attributes", {Str("none"), Int(0x37)}), Call("file_delete", {Str("k.txt")}), Call("file_delete", {Str("k.txt")}),
        Call("file_delete", {Str("bundled.txt")}), Call("directory_destroy", {Str("tree")}), Call("directory_exists", {Str("tree")})};
    // Success is not reported alike: a copy answers 0 and a failed one -1, while a rename or
    // delete answers 1 and a failed one 0. Attributes are cut by the mask given: k.txt has 32, so
    // 0x37 yields 32 and 0x10 yields 0, and the folder yields 16.
    EXPECT_EQ(Thrown(setUp, values), ReportAfter("f : 1", "1,1,0,1,0,0,-1,1,0,1,32,16,0,0,1,0,0,undefined,0"));
    EXPECT_EQ(Saved("notes/d.txt"), "hi");
    EXPECT_EQ(Saved("b.txt"), "from the bundle");
    // The delete of bundled.txt answered 0, and the bundle's copy is indeed still there: a script
    // can read and copy bundle files but not remove them.
    EXPECT_EQ(game.Read("bundled.txt"), "from the bundle");
    EXPECT_FALSE(fs::exists(SaveArea() + "tree"));
    EXPECT_EQ(data.Read("keep.txt"), "keep");
}

// A name the sandbox refuses still opens a text file for writing: the
// slot takes the writes, and only its write-back at close fails.
TEST_F(ProgramsFiles, ARefusedNameOpensATextSlotWhoseWriteBackFails)
{
    struct Case {
        const char* open;
        std::string name;
        std::string refused; // the path the console names
    };
    // The save area is TestGame inside `data`, so "../escape.txt" resolves to a file directly in
    // `data`. The third case is refused for being an absolute path outside the save area.
    const Case cases[] = {
        {"file_text_open_write", "../escape.txt", data.File("escape.txt")},
        {"file_text_open_append", "../escape.txt", data.File("escape.txt")},
        {"file_text_open_write", data.File("abs.txt"), data.File("abs.txt")},
    };
    for (const Case& c : cases) {
        const std::string code = Store("f", Call(c.open, {Str(c.name)})) + Do(Call("file_text_write_string", {f, Str("x")})) +
                                 Do(Call("file_text_writeln", {f}));
        // The slot number 1 looks like a normal open, and the writes before this raise no error.
        // The script learns of the refusal only from the 0 that the close returns.
        const ProgramRun run = Run(code + ThrowValues({f, Call("file_text_close", {f})}));
        EXPECT_EQ(MessageOf(ReportOf(run)), ReportAfter("f : 1", "1,0")) << c.open << " " << c.name;
        // The console gives the resolved path, not the name as the script spelled it, which is why
        // each case carries both.
        EXPECT_NE(run.output.find("Error! not allowing file operation with filename '" + c.refused + "'."), std::string::npos) << run.output;
        // The name is turned down before the file system is tried, so the message of an ordinary
        // failed open must not appear beside the refusal.
        EXPECT_EQ(run.output.find("Failed to open file"), std::string::npos) << run.output;
        EXPECT_FALSE(fs::exists(c.refused)) << c.refused;
    }
}

// A search lists hidden (dot) files as its mask takes them: mask 0 takes
// every file, mask 2 only hidden ones; "." and ".." are never names.
TEST_F(ProgramsFiles, FileSearchesListHiddenFilesByTheirMask)
{
    data.Write("TestGame/a.txt", "a");
    data.Write("TestGame/.hidden", "h");
    struct Case {
        const char* pattern;
        int mask;
        const char* names; // the first name and the next
    };
    // The first case shows the mask at work: "*" also matches a.txt and the bundle's game.win, yet
    // mask 2 lets only ".hidden" through. In the second, mask 0 still returns the hidden file, so
    // 0 does not mean visible files only.
    const Case cases[] = {
        {"*", 2, R"(".hidden","")"},
        {"*den", 0, R"(".hidden","")"},
        {"a*", 2, R"("","")"},
        {"*.txt", 0, R"("a.txt","")"},
    };
    for (const Case& c : cases) {
        // The second call takes no pattern; it continues the search begun by the first, so the two
        // must run in this order.
        EXPECT_EQ(Thrown("", {Call("file_find_first", {Str(c.pattern), Int(c.mask)}), Call("file_find_next", {})}), Report(c.names))
            << c.pattern << " " << c.mask;
    }
}

// directory_exists answers with a number, as file_exists does.
TEST_F(ProgramsFiles, DirectoryExistsAnswersWithANumber)
{
    // One folder is made in each area, and both are expected to answer 1: the lookup covers the
    // bundle as well as the save area.
    fs::create_directories(SaveArea() + "saved");
    fs::create_directories(game.File("bundled"));
    const std::vector<Expr> values = {Call("typeof", {Call("directory_exists", {Str("saved")})}), Call("directory_exists", {Str("saved")}),
                                      Call("directory_exists", {Str("bundled")}), Call("typeof", {Call("directory_exists", {Str("none")})}),
                                      Call("directory_exists", {Str("none")})};
    EXPECT_EQ(Thrown("", values), Report(R"("number",1,1,"number",0)"));
}

TEST_F(ProgramsFiles, FileNamesSplitIntoTheirParts)
{
    game.Write("here.txt", "x");
    // The new extension replaces the old one together with its dot, so "a.txt" with "png" becomes
    // "apng". A name that had no extension gets the dot added, and "a" becomes "a.png". The path
    // keeps its last slash, "a/b/", where the dir drops it, "a/b", except for the root.
    const std::vector<Expr> values = {
        Call("filename_change_ext", {Str("a.txt"), Str(".png")}), Call("filename_change_ext", {Str("a.txt"), Str("png")}),
        Call("filename_change_ext", {Str("a"), Str("png")}), Call("filename_change_ext", {Str("a"), Str("")}),
        Call("filename_path", {Str("a/b/c.txt")}), Call("filename_dir", {Str("a/b/c.txt")}), Call("filename_dir", {Str("/x")}),
        Call("filename_path", {Str("")}), Call("filename_path", {Str("nowhere.txt")}),
        Call("string_pos", {Str("/here.txt"), Call("filename_path", {Str("here.txt")})}), Call("filename_drive", {Str("C:\\\\x")}),
        Call("filename_drive", {Str("/x")}), Call("filename_name", {Str("a\\\\b/c.d")}), Call("filename_ext", {Str("a.b.c")}),
        Call("environment_get_variable", {Str("QUARNEL_FILES_TEST")}), Call("environment_get_variable", {Str("QUARNEL_NOT_SET")}),
        Call("parameter_string", {Int(1)}), Call("parameter_string", {Int(99)}), Call("parameter_string", {Int(-1)})};
    EXPECT_EQ(Thrown("", values),
              Report("\"a.png\",\"apng\",\"a.png\",\"a\",\"a/b/\",\"a/b\",\"/\",\"\",\"\",0,\"C:\",\"\",\"c.d\",\".c\",\"set\",\"\",\"-game\",\"\",\"\""));
}

TEST_F(ProgramsFiles, NamesOutsideTheSandboxAreRefused)
{
    // This file really exists one level above the save area, so a 0 from file_exists and a -1 from
    // file_copy come from the refusal and not from a missing file.
    data.Write("outside.txt", "mine");
    // directory_destroy on ".." aims at the folder that holds outside.txt. It returns undefined
    // whether or not it removed anything, so only the file read at the end tells the outcome.
    const std::vector<Expr> values = {Call("file_text_open_write", {Str("../escape.txt")}), Call("file_exists", {Str("../outside.txt")}),
                                      Call("file_copy", {Str("../outside.txt"), Str("stolen.txt")}),
                                      Call("file_bin_open", {Str(data.File("escape.bin")), Int(1)}),
                                      Call("directory_destroy", {Str("..")}), Call("file_exists", {Str("/etc/passwd")})};
    const ProgramRun run = Run(ThrowValues(values));
    // The text file gets a slot that writes nothing; the binary one opens nothing.
    EXPECT_EQ(MessageOf(ReportOf(run)), Report("1,0,-1,-1,undefined,0"));
    EXPECT_NE(run.output.find("Error! not allowing file operation with filename '" + data.File("escape.txt") + "'."), std::string::npos)
        << run.output;
    EXPECT_FALSE(fs::exists(data.File("escape.txt")));
    EXPECT_FALSE(fs::exists(data.File("escape.bin")));
    EXPECT_FALSE(fs::exists(SaveArea() + "stolen.txt"));
    EXPECT_EQ(data.Read("outside.txt"), "mine");
}

TEST_F(ProgramsFiles, AnIniDocumentIsWrittenBackAndReopened)
{
    // The second value tests the reader: spaces around the equals sign are skipped, single quotes
    // are taken off but the spaces within them kept, and the text after the semicolon is dropped,
    // which leaves " two ".
    data.Write("TestGame/cfg.ini", "[a]\r\nx=1\r\n[b]\r\ny = ' two ' ; c\r\n");
    const std::string first =
        Do(Call("ini_open", {Str("cfg.ini")})) + Do(Call("ini_write_real", {Str("c"), Str("r"), Real(0.5)})) +
        // Would read back as another section: refused, the old value stays.
        Do(Call("ini_write_string", {Str("a"), Str("x"), Str("evil\\r\\n[z]")})) +
        Do(Call("ini_write_string", {Str("SYSTEM_COMMAND"), Str("INI_FILE_FLUSH"), Str("NOW")}));
    // A missing key returns the default in the type of the call: ini_read_real gives 7, while
    // ini_read_string turns the number 5 into "5". The last value is 0 because the flush command
    // is carried out and not stored as a section.
    EXPECT_EQ(Thrown(first, {Call("ini_read_string", {Str("a"), Str("x"), Str("")}), Call("ini_read_string", {Str("b"), Str("y"), Str("")}),
                             Call("ini_read_real", {Str("a"), Str("x"), Int(9)}), Call("ini_read_real", {Str("b"), Str("no"), Int(7)}),
                             Call("ini_read_string", {Str("b"), Str("no"), Int(5)}), Call("ini_key_exists", {Str("b"), Str("y")}),
                             Call("ini_section_exists", {Str("SYSTEM_COMMAND")})}),
              Report("\"1\",\" two \",1,7,\"5\",1,0"));
    // Flushed by the command, though the run ended with an error.
    const std::string written = "[a]\r\nx=\"1\"\r\n[b]\r\ny=\" two \"\r\n[c]\r\nr=\"0.500000\"\r\n";
    // Writing back normalizes the whole document, not only the changed key: the untouched x=1
    // gains double quotes, the single quotes around y become double ones and its remark is gone.
    EXPECT_EQ(Saved("cfg.ini"), written);

    // Deleting the only key of [b] leaves its header in place. The length 36 counts it: 5 + 7 for
    // [a] and x, 5 for [b], then 5 + 14 for [c] and r, with two bytes for each line end.
    const std::string second = Do(Call("ini_open", {Str("cfg.ini")})) + Do(Call("ini_key_delete", {Str("b"), Str("y")}));
    // The text of the document, then nothing: no document is open.
    EXPECT_EQ(Thrown(second, {Call("string_length", {Call("ini_close", {})}), Call("ini_close", {})}), Report("36,\"\""));
    EXPECT_EQ(Saved("cfg.ini"), "[a]\r\nx=\"1\"\r\n[b]\r\n[c]\r\nr=\"0.500000\"\r\n");

    // A document from a text is never written.
    const std::string third = Do(Call("ini_open_from_string", {Str("[q]\\nk=v")})) + Do(Call("ini_write_string", {Str("q"), Str("n"), Str("w")}));
    // Closing still returns the text with the added key, 5 + 7 + 7 = 19 bytes, although the
    // document has no file to go to.
    EXPECT_EQ(Thrown(third, {Call("ini_read_string", {Str("q"), Str("k"), Str("")}), Call("string_length", {Call("ini_close", {})})}),
              Report("\"v\",19"));
    EXPECT_EQ(Saved("cfg.ini"), "[a]\r\nx=\"1\"\r\n[b]\r\n[c]\r\nr=\"0.500000\"\r\n");
}

// A quote inside a value is kept: the open document gives it back whole,
// the file holds it as it is between the written quotes, and a reopened
// document reads a double-quoted value up to its next quote.
TEST_F(ProgramsFiles, AnIniValueKeepsItsQuotesAndIsWrittenAsItIs)
{
    struct Case {
        const char* value;
        const char* written; // the key's line in the file
        const char* reread;
    };
    const Case cases[] = {
        {"say \"hi\"", "k=\"say \"hi\"\"", "say "},
        {"{\"a\":1}", "k=\"{\"a\":1}\"", "{"},
        {"it's", "k=\"it's\"", "it's"},
        {"\"", "k=\"\"\"", ""},
    };
    for (const Case& c : cases) {
        // The value is read twice: into g while the document is open, so from memory, and again
        // after the close and reopening, so from the file. Only the second reading loses what
        // follows an inner quote.
        const std::string code = Do(Call("ini_open", {Str("q.ini")})) + Do(Call("ini_write_string", {Str("s"), Str("k"), Str(c.value)})) +
                                 Store("g", Call("ini_read_string", {Str("s"), Str("k"), Str("none")})) + Do(Call("ini_close", {})) +
                                 Do(Call("ini_open", {Str("q.ini")}));
        // As a global the value is printed bare, while a string among the results is put in
        // quotes. For the first case that gives g : say "hi" and the result "say ".
        EXPECT_EQ(Thrown(code, {Call("ini_read_string", {Str("s"), Str("k"), Str("none")})}),
                  ReportAfter("g : " + std::string(c.value), "\"" + std::string(c.reread) + "\""))
            << c.value;
        // The cases share q.ini, and each one replaces the same key, so the file has one section
        // and one line whatever the earlier case left.
        EXPECT_EQ(Saved("q.ini"), "[s]\r\n" + std::string(c.written) + "\r\n") << c.value;
    }
}

TEST_F(ProgramsFiles, ABundleDocumentIsReadThereAndWrittenToTheSaveArea)
{
    game.Write("defaults.ini", "[video]\nscale=2\n");
    game.Write("both.txt", "bundle");
    data.Write("TestGame/both.txt", "save");
    // Opening defaults.ini while new.ini is still open writes new.ini out first. The reopened
    // defaults.ini is then read from the save area, giving 3, although the bundle's file still
    // says 2.
    const std::string code = Do(Call("ini_open", {Str("defaults.ini")})) + Do(Call("ini_write_real", {Str("video"), Str("scale"), Int(3)})) +
                             // A document whose file is nowhere starts empty; replaced, it is written.
                             Do(Call("ini_close", {})) + Do(Call("ini_open", {Str("new.ini")})) + Do(Call("ini_write_string", {Str("s"), Str("k"), Str("v")})) +
                             Do(Call("ini_open", {Str("defaults.ini")}));
    // A name in both areas is found once.
    EXPECT_EQ(Thrown(code, {Call("ini_read_real", {Str("video"), Str("scale"), Int(0)}), Call("string_length", {Call("ini_close", {})}),
                            Call("file_find_first", {Str("both.*"), Int(0)}), Call("file_find_next", {})}),
              Report("3,27,\"both.txt\",\"\""));
    EXPECT_EQ(game.Read("defaults.ini"), "[video]\nscale=2\n");
    EXPECT_EQ(Saved("defaults.ini"), "[video]\r\nscale=\"3.000000\"\r\n");
    EXPECT_EQ(Saved("new.ini"), "[s]\r\nk=\"v\"\r\n");
}

TEST_F(ProgramsFiles, CsvFilesLoadIntoGridsOfStrings)
{
    // The last row has one field for two columns, so its second cell is never filled and reads as
    // the number 0, not as a string.
    game.Write("t.csv", "p,q\r\nr,\"s,t\"\r\nu\r\n");
    // The grid comes out 2 wide and 2 high: the byte-order mark and the blank line are skipped,
    // the quoted line break does not start a row, and the third field has no column because the
    // width follows the first row. A doubled quote stands for a single one.
    game.Write("spans.csv", "\xEF\xBB\xBF" "a,b\n\n\"x\ny\",\"say \"\"hi\"\"\",extra\n");
    const std::string setUp = Store("g", Call("load_csv", {Str("t.csv")})) + Store("h", Call("load_csv", {Str("spans.csv")}));
    // Takes the column first and then the row, so cell(h, 1, 1) is the second field of the second
    // row.
    auto cell = [](const Expr& grid, int x, int y) { return Call("ds_grid_get", {grid, Int(x), Int(y)}); };
    const std::vector<Expr> values = {Call("ds_grid_width", {g}), Call("ds_grid_height", {g}), cell(g, 0, 0), cell(g, 1, 0), cell(g, 0, 1),
                                      cell(g, 1, 1), cell(g, 0, 2), cell(g, 1, 2), Call("ds_grid_width", {h}), Call("ds_grid_height", {h}),
                                      cell(h, 0, 0), cell(h, 0, 1), cell(h, 1, 1), Call("load_csv", {Str("none.csv")})};
    EXPECT_EQ(Thrown(setUp, values), ReportAfter("g : ref ds_grid 0, h : ref ds_grid 1",
                                                 "2,3,\"p\",\"q\",\"r\",\"s,t\",\"u\",0,2,2,\"a\",\"x\ny\",\"say \"hi\"\",ref ds_grid -1"));
}

TEST_F(ProgramsFiles, HighScoresAreKeptAcrossRuns)
{
    const std::string longName(300, 'x');
    // Ann and cat tie at 10 to show that the earlier entry keeps the higher place. The score of 0
    // wins no place over the default entries, so zero does not appear in the table.
    const std::string add = Do(Call("highscore_add", {Str("ann"), Int(10)})) + Do(Call("highscore_add", {Str("bob"), Int(20)})) +
                            Do(Call("highscore_add", {Str("cat"), Int(10)})) + Do(Call("highscore_add", {Str("zero"), Int(0)})) +
                            Do(Call("highscore_add", {Str(longName), Int(5)})) + Do(Call("game_end", {})) + "exit.i\n";
    const ProgramRun run = Run(add);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // Three names padded to 4 bytes, one cut to 256, six "<nobody>".
    const std::string file = Saved("hiscore.dat");
    // The sum is 8 + 36 + 264 + 96 = 404 bytes for ten entries. A wrong size ends the test here,
    // since the checks below index and cut the string.
    ASSERT_EQ(file.size(), 8u + 3 * 12 + (4 + 256 + 4) + 6 * 16) << run.output;
    EXPECT_EQ(file.substr(0, 4), "HISC");
    // The length field counts the whole file, header included, with the low byte first. Two bytes
    // are enough for 404.
    EXPECT_EQ(uint8_t(file[4]) | uint8_t(file[5]) << 8, int(file.size()));
    // Bob comes first with the highest score: length 3, the name with one 0xF0 byte to reach four,
    // then 20. The explicit 12 is needed because the literal contains zero bytes, at which the
    // string would otherwise end.
    EXPECT_EQ(file.substr(8, 12), std::string("\x03\0\0\0bob\xF0\x14\0\0\0", 12));

    std::vector<Expr> places;
    for (int place : {1, 2, 3, 4, 5, 10}) {
        places.push_back(Call("highscore_value", {Int(place)}));
        places.push_back(Call("string_length", {Call("highscore_name", {Int(place)})}));
    }
    places.push_back(Call("highscore_name", {Int(3)}));
    places.push_back(Call("highscore_name", {Int(10)}));
    // No place: the lowest int names none (found by fuzzing: the place before it overflowed).
    places.push_back(Call("highscore_value", {Int(INT32_MIN)}));
    places.push_back(Call("highscore_name", {Int(INT32_MIN)}));
    // This is a new process, so the values come from the file: the long name is now 256 bytes, and
    // places 5 and 10 hold the default name of 8.
    EXPECT_EQ(Thrown("", places), Report("20,3,10,3,10,3,5,256,0,8,0,8,\"cat\",\"<nobody>\",0,\"\""));

    // A cleared table is written only after a later change.
    const ProgramRun cleared = Run(Do(Call("highscore_clear", {})) + Do(Call("game_end", {})) + "exit.i\n");
    EXPECT_EQ(cleared.exitCode, 0) << cleared.output;
    EXPECT_EQ(Saved("hiscore.dat"), file);

    // The rows between corners as far apart as an int reaches: their
    // difference is taken in 64 bits (the sanitized program stopped on the
    // overflow when it was not).
    const ProgramRun drawn =
        Run(Do(Call("draw_highscore", {Int(0), Int(INT32_MIN), Int(100), Int(INT32_MAX)})) + Do(Call("game_end", {})) + "exit.i\n");
    EXPECT_EQ(drawn.exitCode, 0) << drawn.output;
    // The exit code alone would miss a sanitizer set to report and carry on, so the output is
    // searched for its message too.
    EXPECT_EQ(drawn.output.find("runtime error"), std::string::npos) << drawn.output;
}

// A name is kept whole in the table; the file stores at most 256 bytes of
// it, cut before a UTF-8 character that would not fit, so the table loads
// again whole.
TEST_F(ProgramsFiles, AHighScoreNameIsKeptWholeAndStoredWithinTheFileLimit)
{
    struct Case {
        std::string name;
        size_t stored; // bytes of the name in the file
    };
    // In the last case the name is 257 bytes, and a cut at 256 would keep half of the two-byte
    // character. The whole character is dropped, which leaves 255.
    const Case cases[] = {
        {"ann", 3},
        {std::string(300, 'x'), 256},
        {std::string(255, 'y') + "\xC3\xA9", 255},
    };
    for (const Case& c : cases) {
        // Every case scores 10, and a tie goes to the entry already there, so a table left by the
        // case before would keep place 1 from the new name.
        fs::remove(SaveArea() + "hiscore.dat");
        const std::string code = Do(Call("highscore_add", {Str(c.name), Int(10)})) +
                                 Show(Call("string_byte_length", {Call("highscore_name", {Int(1)})})) + Do(Call("game_end", {})) + "exit.i\n";
        const ProgramRun run = Run(code);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        // The line breaks on both sides make the number match a full line, so that a length of 3
        // is not found inside some other number.
        EXPECT_NE(run.output.find("\n" + std::to_string(c.name.size()) + "\n"), std::string::npos) << run.output;
        const std::string file = Saved("hiscore.dat");
        ASSERT_GE(file.size(), 12u);
        // Both bytes are needed here, as a stored length of 256 has 0 in its low byte.
        EXPECT_EQ(uint8_t(file[8]) | uint8_t(file[9]) << 8, int(c.stored));
        EXPECT_EQ(file.substr(12, c.stored), c.name.substr(0, c.stored));
        // Loaded again, every entry is there: the first and nine defaults.
        EXPECT_EQ(Thrown("", {Call("string_byte_length", {Call("highscore_name", {Int(1)})}), Call("highscore_name", {Int(10)})}),
                  Report(std::to_string(c.stored) + ",\"<nobody>\""));
    }
}

// A document or score table that cannot be written back says so on the
// console, and the game goes on: here a folder stands where the file goes.
TEST_F(ProgramsFiles, AWriteBackThatFailsIsReportedAndTheGameGoesOn)
{
    struct Case {
        const char* file;
        std::string code;
        const char* line;
    };
    const Case cases[] = {
        {"cfg.ini", Do(Call("ini_open", {Str("cfg.ini")})) + Do(Call("ini_write_real", {Str("s"), Str("k"), Int(1)})) + Do(Call("ini_close", {})),
         "INI: could not write cfg.ini"},
        {"hiscore.dat", Do(Call("highscore_add", {Str("ann"), Int(10)})), "Unable to write hiscore.dat"},
    };
    for (const Case& c : cases) {
        // A folder under the file's own name makes the write fail without depending on
        // permissions, which would not stop a test run as root.
        fs::create_directories(SaveArea() + c.file);
        const ProgramRun run = Run(c.code + Do(Call("game_end", {})) + "exit.i\n");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find(c.line), std::string::npos) << run.output;
        // The failed write must not have removed the folder or put a file in its place.
        EXPECT_TRUE(fs::is_directory(SaveArea() + c.file)) << c.file;
    }
}

// A "hiscore.dat" of the given entries (name, score).
std::string ScoreFile(const std::vector<std::pair<std::string, int32_t>>& entries, const std::string& magic = "HISC")
{
    // Copies the integer's bytes as they lie in memory, so the result has the low byte first, as
    // the file needs, only on a little-endian machine.
    auto s32 = [](int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    std::string body;
    for (const auto& [name, score] : entries) {
        // The outer remainder keeps names that already fill whole groups of four from gaining four
        // more bytes: a length of 3 adds one, while 0 and 300 add none.
        body += s32(int32_t(name.size())) + name + std::string((4 - name.size() % 4) % 4, '\xF0') + s32(score);
    }
    // The length includes the eight header bytes. For ann alone the body is 4 + 4 + 4 = 12, so the
    // field says 20.
    return magic + s32(int32_t(8 + body.size())) + body;
}

TEST_F(ProgramsFiles, AStoredScoreTableLoadsUntilItsFirstBadEntry)
{
    struct Case {
        const char* title;
        std::string file;
        const char* places; // value and name of places 1 to 3
    };
    // The valid entry after the long name shows that loading stops there rather than skipping it:
    // cat must not turn up in place 2 or 3.
    const std::string tooLong = ScoreFile({{"ann", 9}, {std::string(300, 'y'), 8}, {"cat", 7}});
    // The shortened file keeps 12 of its 20 bytes while its length field still says 20, so it is
    // rejected as a whole and not even ann is loaded. An empty name, in contrast, is a valid entry
    // and keeps its place.
    const Case cases[] = {
        {"whole", ScoreFile({{"ann", 9}, {"", 8}, {"cat", 7}}), R"(9,"ann",8,"",7,"cat")"},
        {"a name over 256 bytes stops it there", tooLong, R"(9,"ann",0,"<nobody>",0,"<nobody>")"},
        {"a foreign magic", ScoreFile({{"ann", 9}}, "HIGH"), R"(0,"<nobody>",0,"<nobody>",0,"<nobody>")"},
        {"shorter than its length field", ScoreFile({{"ann", 9}}).substr(0, 12), R"(0,"<nobody>",0,"<nobody>",0,"<nobody>")"},
    };
    for (const Case& c : cases) {
        data.Write("TestGame/hiscore.dat", c.file);
        std::vector<Expr> values;
        for (int place = 1; place <= 3; ++place) {
            values.push_back(Call("highscore_value", {Int(place)}));
            values.push_back(Call("highscore_name", {Int(place)}));
        }
        EXPECT_EQ(Thrown("", values), Report(c.places)) << c.title;
    }
    // An entry without a name keeps its score when the table is written again.
    data.Write("TestGame/hiscore.dat", ScoreFile({{"ann", 9}, {"", 8}}));
    const ProgramRun run = Run(Do(Call("highscore_add", {Str("bob"), Int(1)})) + Do(Call("game_end", {})) + "exit.i\n");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The eight header bytes are left out because the written table is filled up to ten entries,
    // so its length field differs from that of these three alone.
    const std::string firstThree = ScoreFile({{"ann", 9}, {"", 8}, {"bob", 1}}).substr(8);
    EXPECT_EQ(Saved("hiscore.dat").substr(8, firstThree.size()), firstThree);
}

TEST_F(ProgramsFiles, FilesLeftOpenAreWrittenWhenTheGameEnds)
{
    // Neither slot is closed by the script. The content can reach the save area only through what
    // the program does with open slots as it ends.
    const std::string code = Store("f", Call("file_text_open_write", {Str("left.txt")})) + Do(Call("file_text_write_string", {f, Str("text")})) +
                             Store("g", Call("file_bin_open", {Str("left.bin"), Int(1)})) + Do(Call("file_bin_write_byte", {g, Int(0x41)})) +
                             Do(Call("game_end", {})) + "exit.i\n";
    const ProgramRun run = Run(code);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Saved("left.txt"), "text");
    EXPECT_EQ(Saved("left.bin"), "A");
}

} // namespace programs_files
