// What the command-line tools share: bounded whole-file reads that tell a failed read from an empty file,
// strict number arguments, and a main wrapper that turns every failure into one line on stderr.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "prelix10/core/LibraryVersion.hpp"

namespace ToolCommon {

// A failure the tool reports as one line and exit status `status`.
struct ToolFailure {
    std::string message;
    int status = 2;
};

// The most a tool reads of one input, as much as the library takes of a picture file: a command document
// or field data of this size is already far beyond any receipt.
inline constexpr std::uint64_t kMaximumInputBytes = 256ull * 1024 * 1024;

// The whole content of a regular file, or of standard input for "-" (whatever it is: a pipe, a terminal, a
// device), at most kMaximumInputBytes. Throws ToolFailure (exit status 2) for a path that is missing or is
// no regular file (a directory, a FIFO, a device), for an input larger than the cap and for any read error.
// A file is opened without blocking, so a FIFO named here is refused rather than waited on; standard input
// is read to its end or to one byte past the cap, so an endless one ends too.
inline std::string readAll(const std::string& path) {
    const bool standardInput = path == "-";
    const std::string name = standardInput ? "standard input" : path;
    const std::string tooLarge =
        name + " is larger than " + std::to_string(kMaximumInputBytes) + " bytes, the most a tool reads";
    int fd = STDIN_FILENO;
    struct FileCloser {
        int fd = -1;
        ~FileCloser() {
            if (fd >= 0) ::close(fd);
        }
    } closer;
    std::uint64_t expected = 0;
    if (!standardInput) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) throw ToolFailure{"cannot read " + path + ": " + std::strerror(errno)};
        closer.fd = fd;
        struct stat facts {};
        if (::fstat(fd, &facts) != 0) throw ToolFailure{"cannot read " + path + ": " + std::strerror(errno)};
        if (S_ISDIR(facts.st_mode)) throw ToolFailure{"cannot read " + path + ": is a directory"};
        if (!S_ISREG(facts.st_mode)) throw ToolFailure{"cannot read " + path + ": is not a regular file"};
        if (facts.st_size < 0 || static_cast<std::uint64_t>(facts.st_size) > kMaximumInputBytes)
            throw ToolFailure{tooLarge};
        expected = static_cast<std::uint64_t>(facts.st_size);
    }
    // One byte past the cap tells an input of exactly the cap from a larger one; the buffer never grows
    // beyond that.
    constexpr std::uint64_t kMostRead = kMaximumInputBytes + 1;
    constexpr std::size_t kBlock = 64 * 1024;
    std::string content;
    content.reserve(static_cast<std::size_t>(expected) + 1);
    for (;;) {
        const std::size_t filled = content.size();
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, kMostRead - filled));
        if (content.capacity() < filled + want)
            content.reserve(static_cast<std::size_t>(
                std::min<std::uint64_t>(std::max(2 * content.capacity(), filled + want), kMostRead)));
        content.resize(filled + want);
        const ssize_t got = ::read(fd, content.data() + filled, want);
        int error = errno;
        content.resize(filled + (got > 0 ? static_cast<std::size_t>(got) : 0));
        if (got < 0 && error == EINTR) continue;
        if (got < 0 && (error == EAGAIN || error == EWOULDBLOCK)) {
            // Standard input inherited without blocking: wait for it as a blocking read would.
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
            error = errno;
        }
        if (got < 0) throw ToolFailure{"cannot read " + name + ": " + std::strerror(error)};
        if (got == 0) break;
        if (content.size() > kMaximumInputBytes) throw ToolFailure{tooLarge};
    }
    return content;
}

// A decimal integer in [0, max], the whole argument and nothing else.
inline std::uint64_t parseUnsigned(const std::string& option, const std::string& text, std::uint64_t max) {
    std::uint64_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value > max)
        throw ToolFailure{option + " needs a whole number from 0 to " + std::to_string(max) + ", not '" +
                          text + "'"};
    return value;
}

// A non-negative decimal number, such as "1.5".
inline double parseSeconds(const std::string& option, const std::string& text) {
    std::size_t used = 0;
    double value = -1;
    try {
        value = std::stod(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size() || !(value >= 0) || value > 1e9)
        throw ToolFailure{option + " needs a number of seconds, not '" + text + "'"};
    return value;
}

// The line --version prints.
inline std::string versionLine(const char* tool) {
    return std::string(tool) + " " + Prelix10::libraryVersion();
}

// A value as it can stand in one line of a message: control bytes shown as '?', long values cut.
inline std::string shown(const std::string& value) {
    std::string text = value.substr(0, 60);
    for (auto& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7F) c = '?';
    return "'" + text + (value.size() > 60 ? "...'" : "'");
}

// Refuses, as a bad argument, a text that is no command document: empty, not JSON, or JSON of another
// shape. `name` says which input it is ("standard input", "the template t.json").
inline void checkCommandDocument(const std::string& name, const std::string& text) {
    const char* const kWhat =
        "which is no command document (an object with \"title\": \"VelmarCommand\", a \"version\" of 1.x "
        "and a \"contents\" array)";
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        throw ToolFailure{name + " is empty, " + kWhat};
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded()) throw ToolFailure{name + " is not JSON text, " + kWhat};
    const bool isDocument = json.is_object() && json.contains("title") && json["title"] == "VelmarCommand" &&
                            json.contains("version") && json["version"].is_string() &&
                            json["version"].get<std::string>().starts_with("1.") &&
                            json.contains("contents") && json["contents"].is_array();
    if (!isDocument) throw ToolFailure{name + " holds " + shown(json.dump()) + ", " + kWhat};
}

// Runs the tool's body; any failure becomes "<tool>: <message>" on one line of stderr.
template <typename Body>
int run(const char* tool, Body body) {
    auto oneLine = [](std::string text) {
        for (auto& c : text)
            if (c == '\n' || c == '\r') c = ' ';
        return text;
    };
    try {
        return body();
    } catch (const ToolFailure& failure) {
        std::cerr << tool << ": " << oneLine(failure.message) << "\n";
        return failure.status;
    } catch (const std::exception& error) {
        std::cerr << tool << ": " << oneLine(error.what()) << "\n";
        return 1;
    } catch (...) {
        std::cerr << tool << ": unexpected failure\n";
        return 1;
    }
}

}  // namespace ToolCommon
