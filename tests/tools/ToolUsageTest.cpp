// Every tool answers --help and -h with its usage on standard output and exit
// 0, and a wrong option with the usage on standard error and exit 2, without
// writing a file: neither one named after the option nor any other. Each run
// starts in an empty folder of its own, which stays empty.
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct ToolRun {
    int exitCode = -1;
    std::string out, err;
    bool folderEmpty = false;
};

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The tool, started in an empty folder with the arguments given (quoted for
// the shell), its two streams caught outside that folder.
ToolRun RunTool(const std::string& tool, const std::vector<std::string>& arguments) {
    ToolRun run;
    const char* bin = std::getenv("LUMORA_PROGRAM_DIR");
    if (!bin) {
        ADD_FAILURE() << "LUMORA_PROGRAM_DIR is not set";
        return run;
    }
    lumora::test::TempFolder streams, work;
    std::string command = "cd '" + work.path().string() + "' && '" + bin + "/" + tool + "'";
    for (const std::string& a : arguments) command += " '" + a + "'";
    command += " >'" + streams.file("out") + "' 2>'" + streams.file("err") + "' </dev/null";
    const int status = std::system(command.c_str());
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadAll(streams.file("out"));
    run.err = ReadAll(streams.file("err"));
    run.folderEmpty = std::filesystem::is_empty(work.path());
    return run;
}

struct ToolCase {
    const char* tool;
    // A wrong option where the tool takes a path or a value, after what it
    // needs before that.
    std::vector<std::string> misplaced;
};

const ToolCase kTools[] = {
    {"coreclient", {"render", "in.zyr", "--no-such-option"}},
    {"filtergen", {"raw", "2003", "--no-such-option"}},
    {"filtertool", {"sample", "--no-such-option"}},
    {"labelfont", {"font.ttf", "--no-such-option"}},
    {"ljpegenc", {"-w", "2", "-h", "2", "in.u16", "--no-such-option"}},
    {"lumoraicon", {"32", "--no-such-option"}},
    {"makerblocks", {"in.jpg", "--no-such-option"}},
    {"profilegen", {"--test", "--no-such-option"}},
    {"u16gen", {"in.tsv", "--no-such-option"}},
    {"vqclient", {"--render", "--no-such-option", "in.zyr"}},
    {"wmdelete", {"--no-such-option"}},
    {"wmping", {"1", "--no-such-option"}},
    {"zprowrite", {"out.zyr", "--no-such-option"}},
    {"zyrwrite", {"--sample", "--no-such-option"}},
};

} // namespace

TEST(ToolUsage, HelpGoesToStandardOutputAndAWrongOptionIsRefused) {
    for (const ToolCase& c : kTools) {
        SCOPED_TRACE(c.tool);
        const std::string usage = std::string("usage: ") + c.tool;
        for (const char* help : {"--help", "-h"}) {
            SCOPED_TRACE(help);
            const ToolRun run = RunTool(c.tool, {help});
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(run.out.rfind(usage, 0), 0u) << run.out;
            EXPECT_EQ(run.err, "");
            EXPECT_TRUE(run.folderEmpty) << "a file was written";
        }
        for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--no-such-option"}, c.misplaced}) {
            SCOPED_TRACE(arguments.back());
            const ToolRun run = RunTool(c.tool, arguments);
            EXPECT_EQ(run.exitCode, 2) << run.err;
            EXPECT_EQ(run.out, "");
            EXPECT_NE(run.err.find(usage), std::string::npos) << run.err;
            EXPECT_TRUE(run.folderEmpty) << "a file was written";
        }
    }
}

// zyrwrite writes only raw files the line's readers open: the largest
// sensor side they hold is written and opens through the camera interface
// (vqclient), plain and lossless-JPEG coded alike; one pixel more is refused
// with a word and writes nothing.
TEST(ToolUsage, ZyrwriteWritesNoRawFileLargerThanTheReadersHold) {
    const struct {
        std::vector<std::string> arguments;
        bool written;
    } cases[] = {
        {{"--sensor", "4096x128", "--ljpeg"}, true},   {{"--sensor", "128x4096"}, true},
        {{"--sensor", "4097x128", "--ljpeg"}, false},  {{"--sensor", "128x4097"}, false},
        {{"--sensor", "6000x4000", "--ljpeg"}, false},
    };
    const char* bin = std::getenv("LUMORA_PROGRAM_DIR");
    ASSERT_NE(bin, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[1] + (c.arguments.size() > 2 ? " " + c.arguments[2] : ""));
        if (!c.written) {
            std::vector<std::string> arguments = {"--sample", "big.zyr"};
            arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
            const ToolRun run = RunTool("zyrwrite", arguments);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_NE(run.err.find("at most 4096 x 4096"), std::string::npos) << run.err;
            EXPECT_TRUE(run.folderEmpty) << "a file was written";
            continue;
        }
        lumora::test::TempFolder folder;
        const std::string file = folder.file("big.zyr");
        std::string command = std::string("'") + bin + "/zyrwrite' --sample '" + file + "'";
        for (const std::string& a : c.arguments) command += " " + a;
        ASSERT_EQ(std::system(command.c_str()), 0);
        const std::string listing = folder.file("listing");
        ASSERT_EQ(std::system((std::string("'") + bin + "/vqclient' '" + file + "' >'" + listing + "'").c_str()), 0);
        EXPECT_NE(ReadAll(listing).find("status: 0x0000"), std::string::npos) << ReadAll(listing);
    }
}
