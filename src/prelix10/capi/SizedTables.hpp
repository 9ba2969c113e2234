#pragma once

// The tables a C caller fills begin with their size, so that fields added later at the end do not break
// programs built against an older header. The library reads only the fields that size covers whole.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "prelix10/capi/CApiSupport.hpp"

namespace Prelix10::CApi {

// A size too small to hold the size field itself (0 when the caller forgot it) is an argument error that
// names the struct.
template <typename Table>
void requireSize(const Table& given, const char* name) {
    static_assert(offsetof(Table, size) == 0, "a caller-filled table begins with its size");
    if (given.size < sizeof(given.size)) {
        throw argumentError(std::string("Invalid argument: ") + name + ".size is " +
                            std::to_string(given.size) + "; set it to sizeof(" + name + ").");
    }
}

// Whether the caller's table covers the whole of a field; only then may the field be read.
template <typename Table, typename Field>
bool covers(const Table& given, Field Table::*member) noexcept {
    static const Table probe{};
    const auto offset = static_cast<std::size_t>(reinterpret_cast<const char*>(&(probe.*member)) -
                                                 reinterpret_cast<const char*>(&probe));
    return given.size >= offset + sizeof(Field);
}

// A field of the caller's table, or the fallback when its size ends before the field does.
template <typename Table, typename Field>
Field fieldOr(const Table& given, Field Table::*member, Field fallback) noexcept {
    return covers(given, member) ? given.*member : fallback;
}

// A copy of a delegate table: the entries its size covers whole, every later entry NULL; the copy's size is
// the library's own. Only min(size, sizeof) bytes of the caller's table are read, so a table from an older
// (shorter) header is never read past its end. Every entry of a delegate table is pointer-sized, so the
// entries covered whole are those that end at a multiple of the pointer size.
template <typename Table>
Table delegateTableFrom(const Table& given, const char* name) {
    static_assert(sizeof(Table) % sizeof(void*) == 0 && alignof(Table) == alignof(void*),
                  "every entry of a delegate table is pointer-sized");
    requireSize(given, name);
    std::size_t length = std::min(given.size, sizeof(Table));
    length -= length % sizeof(void*);
    Table copy{};
    std::memcpy(static_cast<void*>(&copy), static_cast<const void*>(&given), length);
    copy.size = sizeof(Table);
    return copy;
}

}  // namespace Prelix10::CApi
