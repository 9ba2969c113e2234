/*
 * Runs the template-expansion command-line tool as a child process and checks its standard output,
 * standard error and exit status. Each test gets a scratch directory named after the process id:
 * SetUp creates it and TearDown deletes it along with every file written into it. `write` puts an
 * input file there. `run` starts the tool through a shell with `popen`, reads everything it prints
 * to standard output, and collects standard error from a file in the same directory. Exit statuses
 * are expected as 0 on success, 1 for a failed expansion, and 2 for a bad call or an input the
 * tool refuses to read.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

class ExpandTemplateTool : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ =
            std::filesystem::temp_directory_path() / ("expand_template_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string write(const std::string& name, const std::string& content) {
        const auto path = dir_ / name;
        // The unnamed stream is flushed and closed at the end of this statement, so the file is
        // complete before the tool reads it.
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    ToolRun run(const std::string& arguments) {
        const std::string errFile = (dir_ / "stderr").string();
        // The arguments go into a shell command line unquoted, which lets a case add a redirection
        // such as "< /dev/zero". Standard error goes to a file because `popen` only connects
        // standard output.
        const std::string command = std::string(PRELIX10_BINARY_DIR) + "/tools/prelix10-expand-template " +
                                    arguments + " 2> " + errFile;
        ToolRun result;
        FILE* pipe = ::popen(command.c_str(), "r");
        // If the shell cannot be started, the result keeps a status of -1 and empty output.
        if (pipe == nullptr) return result;
        std::array<char, 4096> block;
        std::size_t n;
        while ((n = std::fread(block.data(), 1, block.size(), pipe)) > 0) result.out.append(block.data(), n);
        const int status = ::pclose(pipe);
        // A child ended by a signal gets -1, which never matches an expected 0, 1 or 2.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // Standard error is read only after `pclose`, so the tool has finished writing it.
        std::ifstream in(errFile);
        result.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return result;
    }

    std::filesystem::path dir_;
};

const char* const kTemplate =
    R"({"title":"VelmarCommand","version":"1.0.0","contents":[{"category":"Document","contents":[)"
    R"({"method":"Action.Print.Text","parameter":{"content":"${price%.2f}"}}]}]})";

}  // namespace

TEST_F(ExpandTemplateTool, PrintsTheExpandedDocument) {
    // The field data {"price":12.5} goes through the %.2f format in the template, so the expected
    // output holds "12.50". The tool prints the document indented with tabs and ends it with a
    // newline.
    ToolRun result = run(write("t.json", kTemplate) + " " + write("f.json", R"({"price":12.5})"));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "{\n\t\"title\": \"VelmarCommand\",\n\t\"version\": \"1.0.0\",\n\t\"contents\": "
              "[\n\t\t{\n\t\t\t\"category\": "
              "\"Document\",\n\t\t\t\"contents\": [\n\t\t\t\t{\n\t\t\t\t\t\"method\": "
              "\"Action.Print.Text\",\n\t\t\t\t\t"
              "\"parameter\": {\n\t\t\t\t\t\t\"content\": "
              "\"12.50\"\n\t\t\t\t\t}\n\t\t\t\t}\n\t\t\t]\n\t\t}\n\t]\n}\n");
    EXPECT_EQ(result.err, "");
}

TEST_F(ExpandTemplateTool, ReportsTheErrorTriple) {
    // "{" cannot be parsed as field data, so the tool exits with 1 and reports the error triple.
    ToolRun result = run(write("t.json", kTemplate) + " " + write("f.json", "{"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("errorTypeId=1 errorCode=5000 errorMessageId=7000"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("Field data is Invalid JSON format."), std::string::npos) << result.err;

    // With the field file missing from the arguments, or naming a file that does not exist, the
    // tool exits with 2 instead of 1.
    EXPECT_EQ(run(write("t.json", kTemplate)).status, 2);
    EXPECT_EQ(run(write("t.json", kTemplate) + " " + (dir_ / "missing.json").string()).status, 2);
}

TEST_F(ExpandTemplateTool, ReadsOnlyRegularFilesAndStandardInputUpToTheCap) {
    const std::string templateFile = write("t.json", kTemplate);
    const std::string fifo = (dir_ / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string arguments;
        std::string message;
    };
    // Neither /dev/zero nor a FIFO is a regular file, and the tool must refuse both by name.
    // Standard input ("-") fed from /dev/zero must stop at the 268435456-byte cap.
    const Case cases[] = {
        {templateFile + " /dev/zero", "cannot read /dev/zero: is not a regular file"},
        {fifo + " " + templateFile, "cannot read " + fifo + ": is not a regular file"},
        {templateFile + " - < /dev/zero", "standard input is larger than 268435456 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun result = run(c.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        // `rfind` at position 0 checks that the message starts with the tool's name prefix.
        EXPECT_EQ(result.err.rfind("prelix10-expand-template: " + c.message, 0), 0u) << result.err;
        // The only newline must be the last character, so the error is exactly one line.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    }
    // The help text has to state the same cap that standard input is held to.
    EXPECT_NE(run("--help").out.find("at most 268435456 bytes"), std::string::npos);
}
