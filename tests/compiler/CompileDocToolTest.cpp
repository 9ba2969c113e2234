#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "command/TestHex.hpp"

namespace {

struct Run {
    int status = -1;
    std::string out;
};

// Runs a shell command; its exit status (-1 when it did not exit) and standard output.
Run runShell(const std::string& command) {
    Run run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    std::array<char, 4096> block;
    std::size_t n;
    while ((n = std::fread(block.data(), 1, block.size(), pipe)) > 0) run.out.append(block.data(), n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Runs the tool through the shell with the document on standard input; stderr goes to errFile.
Run runTool(const std::string& arguments, const std::string& input, const std::string& errFile) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("compile_doc_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto inputFile = dir / "doc.json";
    std::ofstream(inputFile, std::ios::binary) << input;
    const std::string command = std::string(PRELIX10_BINARY_DIR) + "/tools/prelix10-compile " + arguments +
                                " - < " + inputFile.string() + " 2> " + errFile;
    return runShell(command);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(CompileDocTool, WritesBytesOrReportsTheError) {
    const std::string err =
        (std::filesystem::temp_directory_path() / ("compile_doc_test_" + std::to_string(::getpid()) + ".err"))
            .string();
    const std::string shell =
        R"({"title":"VelmarCommand","version":"1.0.0","contents":[{"category":"Document","contents":[{"category":"Printer","contents":[{"method":"Style.Bold","parameter":{"enable":true}}]}]}]})";
    const auto kestrin = runTool("--emulation Kestrin --model Harlo599KZ", shell, err);
    EXPECT_EQ(kestrin.status, 0);
    EXPECT_EQ(TestHex::hex(kestrin.out),
              "1B 52 00 1B 44 08 10 18 20 28 30 38 40 48 50 58 60 68 70 78 80 00 1B 1D 29 55 02 00 40 00 1B "
              "45 1B 46 1B "
              "44 00");
    // Public names work as well as the compiler's.
    EXPECT_EQ(runTool("--emulation kestrin --model harlo599KZ", shell, err).out, kestrin.out);

    // Text that is no JSON is no command document either: the same refusal as for JSON of another shape.
    const auto invalid = runTool("--emulation escPos --model harlo599KZ", "{", err);
    EXPECT_EQ(invalid.status, 2);
    EXPECT_TRUE(invalid.out.empty());
    const std::string message = readFile(err);
    EXPECT_NE(message.find("standard input is not JSON text, which is no command document"),
              std::string::npos)
        << message;

    // "unknown" is no model a printer has: it is refused as a bad argument, before compiling.
    const auto noModel = runTool("--emulation escPos --model unknown", shell, err);
    EXPECT_EQ(noModel.status, 2);
    EXPECT_TRUE(noModel.out.empty());
    EXPECT_NE(readFile(err).find("unknown model 'unknown'"), std::string::npos) << readFile(err);

    EXPECT_EQ(runTool("--emulation EscPos", shell, err).status, 2);
    std::filesystem::remove(err);
    std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                ("compile_doc_test_" + std::to_string(::getpid())));
}

// Inputs the tool refuses without reading them whole: anything but a regular file or standard input, and
// either one past 256 MiB. Each is refused with exit status 2, one line naming why, and nothing written.
TEST(CompileDocTool, ReadsOnlyRegularFilesAndStandardInputUpToTheCap) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("compile_doc_cap_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A sparse file one byte over the cap: refused by its size, before a byte of it is read.
    const std::string large = (dir / "large.json").string();
    std::ofstream(large, std::ios::binary).close();
    std::filesystem::resize_file(large, 256ull * 1024 * 1024 + 1);
    const std::string err = (dir / "stderr").string();
    const std::string tool =
        std::string(PRELIX10_BINARY_DIR) + "/tools/prelix10-compile --emulation Kestrin --model Harlo599KZ ";
    struct Case {
        std::string arguments;  // the document and standard input
        std::string message;
    };
    const Case cases[] = {
        {"/dev/zero < /dev/null", "cannot read /dev/zero: is not a regular file"},
        {fifo + " < /dev/null", "cannot read " + fifo + ": is not a regular file"},
        {dir.string() + " < /dev/null", "cannot read " + dir.string() + ": is a directory"},
        {large + " < /dev/null", large + " is larger than 268435456 bytes"},
        {"- < /dev/zero", "standard input is larger than 268435456 bytes"},
        {"--template /dev/zero - < /dev/null", "cannot read /dev/zero: is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const auto run = runShell(tool + c.arguments + " 2> " + err);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        const std::string message = readFile(err);
        EXPECT_EQ(message.rfind("prelix10-compile: " + c.message, 0), 0u) << message;
        EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
    }
    // The help states the cap.
    const auto help = runShell(tool + "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("at most 268435456 bytes"), std::string::npos) << help.out;
    std::filesystem::remove_all(dir);
}
