#pragma once

// What the file logger's tests share: whole files read and written, and a clock that stays where it is put,
// so that every stamp and file name a test expects is known in advance.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace Prelix10Test {

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The instant the pinned clock starts on: some day in January 2024.
inline constexpr std::int64_t kPinnedMilliseconds = 1704164645678;
inline const std::chrono::system_clock::time_point kPinnedInstant{
    std::chrono::milliseconds(kPinnedMilliseconds)};

// A clock that stays on one instant unless moved; its copies share the instant.
struct PinnedClock {
    std::shared_ptr<std::atomic<std::int64_t>> ms =
        std::make_shared<std::atomic<std::int64_t>>(kPinnedMilliseconds);
    std::function<std::chrono::system_clock::time_point()> function() const {
        auto held = ms;
        return
            [held] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(held->load())); };
    }
    std::chrono::system_clock::time_point at(std::int64_t offset = 0) const {
        return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms->load() + offset));
    }
};

}  // namespace Prelix10Test
