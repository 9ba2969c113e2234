// The installed command-line tools on bad input: a non-zero exit, exactly one line on standard error,
// nothing on standard output, and never a crash or an uncaught exception.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Outcome of one tool run. status stays -1 when popen fails or the shell did not exit normally;
// out is standard output read from the pipe; err is standard error, which the shell writes into a
// file.
struct ToolRun {
    int status = -1;
    // Set when a signal ended the shell, or when the shell exited above 128, which is how sh
    // reports a child killed by a signal. For example, SIGSEGV (11) gives 139. A tool that itself
    // exits with 129 or more is counted here too.
    bool signalled = false;
    std::string out;
    std::string err;
};

// Each test gets a fresh directory of input files under the temporary directory. Every tool runs
// with that directory as its working directory, so the bare file names in the cases resolve there.
class ToolBadInput : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running side by side apart. Within one process,
        // TearDown removes the directory before the next test makes it again.
        dir_ = std::filesystem::temp_directory_path() / ("tool_bad_input_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        // Cut off after a key with no value, so a JSON parser must reject it.
        std::ofstream(dir_ / "invalid.json") << "{\"title\":";
        // A minimal, well-formed command document with empty contents, for cases that need a good
        // template or document.
        std::ofstream(dir_ / "template.json")
            << R"({"title":"VelmarCommand","version":"1.0.0","contents":[]})";
        // A directory, passed where a file is expected.
        std::filesystem::create_directories(dir_ / "folder");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // The arguments are pasted into a shell command unquoted, so the shell splits them at spaces
    // and removes quotes: the '' in a case reaches the tool as one empty argument.
    ToolRun run(const std::string& tool, const std::string& arguments) {
        const std::string errFile = (dir_ / "stderr").string();
        // Standard input comes from /dev/null, so a tool that reads control lines sees end of file
        // at once instead of waiting. Standard error goes to a file, which keeps it apart from the
        // captured standard output.
        const std::string command = "cd " + dir_.string() + " && " + std::string(PRELIX10_BINARY_DIR) +
                                    "/tools/" + tool + " " + arguments + " < /dev/null 2> " + errFile;
        ToolRun result;
        FILE* pipe = ::popen(command.c_str(), "r");
        // A failed popen returns the default result with status -1, out and err empty.
        if (pipe == nullptr) return result;
        std::array<char, 4096> block;
        std::size_t n;
        while ((n = std::fread(block.data(), 1, block.size(), pipe)) > 0) result.out.append(block.data(), n);
        // pclose waits for the shell and gives its wait status, so the error file is complete
        // before it is read below.
        const int status = ::pclose(pipe);
        result.signalled = WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) > 128);
        // -1 when the shell did not exit normally, so a case that expects status 2 fails instead
        // of matching by chance.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream in(errFile);
        result.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return result;
    }

    std::filesystem::path dir_;
};

}  // namespace

// Every case must end without a signal, with a non-zero status, nothing on standard output, and
// exactly one line on standard error that starts with the tool's name.
TEST_F(ToolBadInput, EveryToolFailsWithOneLineAndNoOutput) {
    struct Case {
        const char* tool;
        const char* arguments;
    };
    const Case cases[] = {
        {"prelix10-compile", ""},
        {"prelix10-compile", "--emulation"},
        {"prelix10-compile", "--emulation Kestrin --model Harlo599KZ"},
        {"prelix10-compile", "--emulation Kestrin --model Harlo599KZ --bogus doc.json"},
        {"prelix10-compile", "--emulation Kestrin --model Harlo599KZ missing.json"},
        {"prelix10-compile", "--emulation Kestrin --model Harlo599KZ folder"},
        {"prelix10-compile", "--emulation Kestrin --model Harlo599KZ invalid.json"},
        {"prelix10-compile", "--emulation Kestrin --model Harlo599KZ a.json b.json"},
        {"prelix10-compile", "--emulation kestrin --model harlo599KZ --template missing.json invalid.json"},
        {"prelix10-compile", "--emulation kestrin --model harlo599KZ --template template.json invalid.json"},
        {"prelix10-compile", "--emulation Nonsense --model Nonsense invalid.json"},
        {"prelix10-expand-template", ""},
        {"prelix10-expand-template", "template.json"},
        {"prelix10-expand-template", "template.json missing.json"},
        {"prelix10-expand-template", "folder template.json"},
        {"prelix10-expand-template", "template.json invalid.json"},
        {"prelix10-expand-template", "--bogus template.json"},
        {"prelix10-virtual-printer", "--bogus"},
        {"prelix10-virtual-printer", "--data-port"},
        {"prelix10-virtual-printer", "--data-port abc --seconds 0"},
        {"prelix10-virtual-printer", "--data-port 70000 --seconds 0"},
        {"prelix10-virtual-printer", "--status-port -1 --seconds 0"},
        {"prelix10-virtual-printer", "--print-delay 1x --seconds 0"},
        {"prelix10-virtual-printer", "--seconds nan"},
        {"prelix10-virtual-printer", "--seconds -1"},
        {"prelix10-virtual-printer", "--seconds 0 --capture folder/"},
        {"prelix10-virtual-printer", "--seconds 0 --capture missing/dir/capture.bin"},
    };
    for (const auto& c : cases) {
        // Attaches the tool and its arguments to any failure reported in this iteration.
        SCOPED_TRACE(std::string(c.tool) + " " + c.arguments);
        const auto result = run(c.tool, c.arguments);
        EXPECT_FALSE(result.signalled);
        EXPECT_NE(result.status, 0);
        EXPECT_EQ(result.out, "");
        // The check on the next line cannot catch empty output by itself: on an empty string, find
        // returns npos, and size() - 1 wraps round to npos too, so the two would compare equal.
        ASSERT_FALSE(result.err.empty());
        // The first newline must be the last character, which means one line ending in a newline.
        // For example, "prelix10-compile: x\n" has 20 characters and find returns 19.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
        // rfind with position 0 matches only at the start, so this checks that the line begins
        // with the tool's name.
        EXPECT_EQ(result.err.rfind(c.tool, 0), 0u) << result.err;
    }
}

// The first run only shows that the tool prints "data N status M". The real check is a second run
// asked for a data port that a listening socket holds.
TEST_F(ToolBadInput, ABusyPortIsReportedNotThrown) {
    // Binds one port, then asks a second printer for the same one.
    const auto first = run("prelix10-virtual-printer", "--seconds 0");
    unsigned data = 0, status = 0;
    ASSERT_EQ(std::sscanf(first.out.c_str(), "data %u status %u", &data, &status), 2) << first.out;
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname below reads the number it chose.
    address.sin_port = 0;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Listening keeps the number held while the tool runs; the socket is closed only after the
    // run.
    ASSERT_EQ(::listen(fd, 1), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const auto busy =
        run("prelix10-virtual-printer", "--seconds 0 --data-port " + std::to_string(ntohs(address.sin_port)));
    ::close(fd);
    // 2 is the exit status every refusal in these tests expects.
    EXPECT_EQ(busy.status, 2);
    EXPECT_EQ(busy.out, "");
    EXPECT_EQ(busy.err.find('\n'), busy.err.size() - 1) << busy.err;
}

TEST_F(ToolBadInput, RefusalsExitTwoAndNameTheBadValue) {
    std::ofstream(dir_ / "object.json") << R"({"a":1})";
    std::ofstream(dir_ / "array.json") << "[]";
    // Opening the stream creates the file with zero bytes.
    std::ofstream(dir_ / "empty.json");
    // The length 4 is needed: the literal begins with a NUL byte, and without a length the string
    // would end there, empty.
    std::ofstream(dir_ / "binary.bin", std::ios::binary) << std::string("\x00\x01\xff\xfe", 4);
    std::ofstream(dir_ / "string.json") << R"("text")";
    // A plain object passed as field data, so any refusal in these cases comes from the document
    // or the template, not from the field data.
    std::ofstream(dir_ / "fields.json") << R"({"price":1})";
    struct Case {
        const char* tool;
        const char* arguments;
        int status;
        // Only a substring is checked, so the rest of the wording can change.
        const char* named;  // text the one line must hold
    };
    // Documents and templates that are no command document, JSON or not, get one wording and one status.
    const Case cases[] = {
        {"prelix10-compile", "--emulation Kestrin --model Bogus template.json", 2, "'Bogus'"},
        {"prelix10-compile", "--emulation kestrin --model ginor_6 template.json", 2, "'ginor_6'"},
        {"prelix10-compile", "--emulation Kestrin --model Harlo599KZ object.json", 2,
         "object.json holds '{\"a\":1}', which is no command document"},
        {"prelix10-compile", "--emulation Kestrin --model Harlo599KZ array.json", 2,
         "'[]', which is no command"},
        {"prelix10-compile", "--emulation OrvoYalme1 --model Yalme1 array.json", 2, "'[]'"},
        {"prelix10-compile", "--emulation Kestrin --model Harlo599KZ binary.bin", 2,
         "binary.bin is not JSON text, which is no command document"},
        {"prelix10-compile", "--emulation Kestrin --model Harlo599KZ empty.json", 2,
         "empty.json is empty, which is no command document"},
        {"prelix10-compile", "--emulation EscPos --model Harlo599KZ --template object.json fields.json", 2,
         "the template object.json holds '{\"a\":1}', which is no command document"},
        {"prelix10-compile", "--emulation EscPos --model Harlo599KZ --template array.json fields.json", 2,
         "the template array.json holds '[]', which is no command document"},
        {"prelix10-compile", "--emulation EscPos --model Harlo599KZ --template string.json fields.json", 2,
         "the template string.json holds '\"text\"', which is no command document"},
        {"prelix10-compile", "--emulation EscPos --model Harlo599KZ --template empty.json fields.json", 2,
         "the template empty.json is empty, which is no command document"},
        {"prelix10-compile", "--emulation EscPos --model Harlo599KZ --template binary.bin fields.json", 2,
         "the template binary.bin is not JSON text, which is no command document"},
        {"prelix10-expand-template", "object.json fields.json", 2,
         "the template object.json holds '{\"a\":1}', which is no command document"},
        {"prelix10-expand-template", "string.json fields.json", 2,
         "the template string.json holds '\"text\"', which is no command document"},
        {"prelix10-expand-template", "empty.json template.json", 2,
         "the template empty.json is empty, which is no command document"},
        {"prelix10-expand-template", "binary.bin template.json", 2,
         "the template binary.bin is not JSON text, which is no command document"},
        {"prelix10-virtual-printer", "--seconds 0 --data-port 40000 --discovery-port 0", 2, "32768"},
        // A printer listens on loopback only, and reports a MAC address and serial number a printer can have.
        {"prelix10-virtual-printer", "--seconds 0 --host 10.0.0.1", 2, "10.0.0.1 is not a loopback address"},
        {"prelix10-virtual-printer", "--seconds 0 --host 0.0.0.0", 2, "127.0.0.0/8"},
        {"prelix10-virtual-printer", "--seconds 0 --host 127.0.0.256", 2, "'127.0.0.256' is not an IPv4"},
        {"prelix10-virtual-printer", "--seconds 0 --host ::1", 2, "'::1' is not an IPv4"},
        {"prelix10-virtual-printer", "--seconds 0 --host 127.255.255.255", 2, "broadcast"},
        {"prelix10-virtual-printer", "--seconds 0 --mac 00:11:62:AA:BB", 2, "'00:11:62:AA:BB' is not a MAC"},
        {"prelix10-virtual-printer", "--seconds 0 --mac 00-11-62-AA-BB-CC", 2, "is not a MAC"},
        {"prelix10-virtual-printer", "--seconds 0 --mac 00:11:62:AA:BB:XY", 2, "is not a MAC"},
        {"prelix10-virtual-printer", "--seconds 0 --mac 01:00:5E:00:00:01", 2, "multicast"},
        {"prelix10-virtual-printer", "--seconds 0 --mac 00:00:00:00:00:00", 2, "all zeros"},
        {"prelix10-virtual-printer", "--seconds 0 --serial a,b", 2, "'a,b'"},
        {"prelix10-virtual-printer", "--seconds 0 --serial ''", 2, "1 to 32"},
        {"prelix10-virtual-printer", "--seconds 0 --serial 123456789012345678901234567890123", 2, "1 to 32"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.arguments);
        const auto result = run(c.tool, c.arguments);
        // The exit status must match exactly; every case here expects 2.
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
        EXPECT_NE(result.err.find(c.named), std::string::npos) << result.err;
        // Guards against a generic error text taking the place of the tool's own wording.
        EXPECT_EQ(result.err.find("Unknown Error"), std::string::npos) << result.err;
    }
}

// A port held by a listening socket is given as the status port alone, as both ports at once, and
// beside a data port of 0. Each run must exit 2 with one line naming "port N" and holding "errno".
TEST_F(ToolBadInput, ABusyOrSharedStatusPortIsOneLineNamingPortAndErrno) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is still 0 from the value initialisation, so the kernel picks the port.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    // Kept as a string because it is pasted both into the arguments and into the expected "port N"
    // text.
    const std::string busy = std::to_string(ntohs(address.sin_port));
    for (const std::string& arguments :
         {"--seconds 0 --status-port " + busy, "--seconds 0 --data-port " + busy + " --status-port " + busy,
          "--seconds 0 --data-port 0 --status-port " + busy}) {
        SCOPED_TRACE(arguments);
        const auto result = run("prelix10-virtual-printer", arguments);
        EXPECT_FALSE(result.signalled);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
        EXPECT_NE(result.err.find("port " + busy), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("errno"), std::string::npos) << result.err;
    }
    ::close(fd);
}

TEST_F(ToolBadInput, EveryToolHasHelpAndVersion) {
    struct Case {
        const char* tool;
        // Substrings that must appear in the --help text; each is streamed on failure to show
        // which one is missing.
        std::vector<const char*> mentions;  // every option, and what port 0 and the defaults mean
    };
    const Case cases[] = {
        {"prelix10-compile",
         {"--emulation", "--model", "--template", "--list-emulations", "--list-models", "--help",
          "--version"}},
        {"prelix10-expand-template", {"TEMPLATE", "FIELDDATA", "--help", "--version"}},
        {"prelix10-virtual-printer",
         {"--data-port",      "--status-port", "--discovery-port", "--automatic-status",
          "--print-delay",    "--cover-open",  "--paper-empty",    "--spooler",
          "--seconds",        "--capture",     "--help",           "--version",
          "Port 0",           "default",       "--host",           "--mac",
          "--serial",         "127.0.0.0/8",   "standard input",   "paper ok|near-empty|empty",
          "cover open|close", "silent on|off", "print-delay MS",   "reply-delay MS",
          "spooler on|off"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        const auto help = run(c.tool, "--help");
        EXPECT_EQ(help.status, 0);
        // Help goes to standard output only, so standard error must stay empty.
        EXPECT_EQ(help.err, "");
        for (const char* mention : c.mentions)
            EXPECT_NE(help.out.find(mention), std::string::npos) << mention;
        const auto version = run(c.tool, "--version");
        EXPECT_EQ(version.status, 0);
        // The version output must be exactly the tool name, a space, the version and one newline.
        EXPECT_EQ(version.out, std::string(c.tool) + " " + PRELIX10_VERSION + "\n");
    }
}

// Both listings exit 0. Names are found as substrings in both spellings, and "nknown" rules out
// "Unknown" or "unknown" with either first letter.
TEST_F(ToolBadInput, CompileListsTheNamesItTakes) {
    const auto emulations = run("prelix10-compile", "--list-emulations");
    EXPECT_EQ(emulations.status, 0);
    for (const char* name : {"kestrin", "Kestrin", "escPos", "EscPos", "OrvoYalme1"})
        EXPECT_NE(emulations.out.find(name), std::string::npos) << name;
    EXPECT_EQ(emulations.out.find("nknown"), std::string::npos) << emulations.out;
    const auto models = run("prelix10-compile", "--list-models");
    EXPECT_EQ(models.status, 0);
    // "harlo599KZ Harlo599KZ\n" needs both spellings on one line, with that line ending right
    // there.
    for (const char* name : {"harlo599KZ Harlo599KZ\n", "Ginor_6\n", "Pundo5_7GG\n"})
        EXPECT_NE(models.out.find(name), std::string::npos) << name;
    // Every listed name compiles, and so does the model name discovery reports.
    std::ofstream(dir_ / "doc.json")
        << R"({"title":"VelmarCommand","version":"1.0.0","contents":[{"category":"Document","contents":[)"
           R"({"category":"Printer","contents":[{"method":"Action.Print.Text","parameter":{"content":"a\n"}}]}]}]})";
    // Two listed spellings, plus "Ginor65", which the listing does not hold, must all compile this
    // document with exit 0.
    for (const char* model : {"harlo599KZ", "Harlo599KZ", "Ginor65"}) {
        SCOPED_TRACE(model);
        const auto result =
            run("prelix10-compile", std::string("--emulation Kestrin --model ") + model + " doc.json");
        EXPECT_EQ(result.status, 0) << result.err;
        // The text content of the document appears unchanged in the compiled output.
        EXPECT_NE(result.out.find("a\n"), std::string::npos);
    }
}

// Started with --discovery-port 0, the tool prints its three ports and then hints that reuse them.
TEST_F(ToolBadInput, WithDiscoveryTheDataPortIsAnnounceableAndTheHintTellsHowToReachIt) {
    const auto result = run("prelix10-virtual-printer", "--seconds 0 --discovery-port 0");
    ASSERT_EQ(result.status, 0) << result.err;
    unsigned data = 0, status = 0, discovery = 0;
    // sscanf must fill all three numbers, so the output starts "data D status S discovery Q".
    ASSERT_EQ(std::sscanf(result.out.c_str(), "data %u status %u discovery %u", &data, &status, &discovery),
              3)
        << result.out;
    EXPECT_GT(data, 0u);
    // The data port must lie in 1 to 32767; the refusal case for data port 40000 with discovery
    // names 32768.
    EXPECT_LT(data, 32768u);
    // With ports 5001, 5002 and 5003 this makes "5001, 5002, 5003". That text must appear in the
    // C++ hint, in the C hint, and, as the three options, in the command line that starts the tool
    // again on the same ports.
    const std::string ports =
        std::to_string(data) + ", " + std::to_string(status) + ", " + std::to_string(discovery);
    EXPECT_NE(result.out.find("LANOrvoDeviceDiscoveryManager::useLoopback({" + ports + "})"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("prelix10_lan_use_loopback(" + ports + ", &error)"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("--data-port " + std::to_string(data) + " --status-port " +
                              std::to_string(status) + " --discovery-port " + std::to_string(discovery)),
              std::string::npos)
        << result.out;
}
