#pragma once

// What ThreadSanitizer's runtime changes in the process, for the tests that count threads or fork.
// - It starts a thread of its own when the process starts its first other thread, and keeps it to the end:
//   a count taken from /proc before that thread exists is one short of any count taken after it.
// - A child of fork() from a process with other threads running may not start a thread: the runtime ends it
//   with its error status instead ("starting new threads after multi-threaded fork is not supported").

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

#if defined(__SANITIZE_THREAD__)
#define PRELIX10_TESTS_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PRELIX10_TESTS_UNDER_TSAN 1
#endif
#endif
#ifndef PRELIX10_TESTS_UNDER_TSAN
#define PRELIX10_TESTS_UNDER_TSAN 0
#endif

namespace Prelix10::Testing {

// True when the build runs under ThreadSanitizer.
constexpr bool underThreadSanitizer() {
    return PRELIX10_TESTS_UNDER_TSAN != 0;
}

// Threads the sanitizer's runtime keeps once it has started them.
constexpr int sanitizerThreads() {
    return underThreadSanitizer() ? 1 : 0;
}

// Makes the runtime start its own thread now, so that a thread count taken afterwards already holds it.
inline void startSanitizerThreads() {
    if (underThreadSanitizer()) std::thread([] {}).join();
}

// Says, in the output and in the test's recorded properties, which check this build leaves out and why.
// Only the named check is left out; the rest of the test runs.
inline void skipUnderThreadSanitizer(const std::string& check) {
    ::testing::Test::RecordProperty("skipped_under_thread_sanitizer", check);
    std::fprintf(stderr, "[   NOTE   ] left out under ThreadSanitizer: %s\n", check.c_str());
}

}  // namespace Prelix10::Testing
