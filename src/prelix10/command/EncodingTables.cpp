/*
 * Builds five lookup tables indexed by UCS-2 code, plus a flag byte per code, from packed static
 * data, and keeps them for the life of the process. The packed data is a series of records: a
 * start index, a count, then that many values, copied into a zero-filled table. Each accessor
 * holds its table through a heap-allocated unique_ptr that is never deleted, so the reference it
 * returns stays valid even during static destruction. A namespace-scope initializer calls every
 * accessor while the library loads.
 */
#include "prelix10/command/EncodingTables.hpp"

#include <memory>

namespace VelmarCommandParser {
namespace {

std::unique_ptr<Ucs2Table> unpack(const uint16_t* packed, size_t size) {
    auto table = std::make_unique<Ucs2Table>();
    table->fill(0);
    size_t position = 0;
    while (position + 2 <= size) {
        const size_t first = packed[position];
        const size_t count = packed[position + 1];
        position += 2;
        // Written as count > size - position so the sum cannot wrap, since the loop keeps position
        // <= size. A record that would read past the data or write past the table ends unpacking,
        // and the entries copied so far stay.
        if (count > size - position || first + count > table->size()) {
            break;
        }
        for (size_t i = 0; i < count; ++i) {
            (*table)[first + i] = packed[position + i];
        }
        position += count;
    }
    return table;
}

}  // namespace

const Ucs2Table& EncodingTables::ucs2ToShiftJisTable() {
    static const auto& table =
        *new std::unique_ptr<Ucs2Table>(unpack(ucs2ToShiftJisPacked, ucs2ToShiftJisPackedSize));
    return *table;
}

const Ucs2Table& EncodingTables::ucs2ToGb18030Table() {
    static const auto& table =
        *new std::unique_ptr<Ucs2Table>(unpack(ucs2ToGb18030Packed, ucs2ToGb18030PackedSize));
    return *table;
}

const Ucs2Table& EncodingTables::ucs2ToBig5Table() {
    static const auto& table =
        *new std::unique_ptr<Ucs2Table>(unpack(ucs2ToBig5Packed, ucs2ToBig5PackedSize));
    return *table;
}

const Ucs2Table& EncodingTables::ucs2ToKoreanTable() {
    static const auto& table =
        *new std::unique_ptr<Ucs2Table>(unpack(ucs2ToKoreanPacked, ucs2ToKoreanPackedSize));
    return *table;
}

const Ucs2Table& EncodingTables::ucs2ToCodePageTable() {
    static const auto& table =
        *new std::unique_ptr<Ucs2Table>(unpack(ucs2ToCodePagePacked, ucs2ToCodePagePackedSize));
    return *table;
}

uint8_t EncodingTables::ambiguousFlags(uint16_t code) {
    // When a code is listed more than once, the last entry's flags win; codes not listed read 0.
    static const auto& flags = *new std::unique_ptr<std::array<uint8_t, 65536>>([] {
        auto result = std::make_unique<std::array<uint8_t, 65536>>();
        result->fill(0);
        for (size_t i = 0; i < ucs2ToAmbiguousEntryCount; ++i) {
            (*result)[ucs2ToAmbiguousEntries[i].code] = ucs2ToAmbiguousEntries[i].flags;
        }
        return result;
    }());
    return (*flags)[code];
}

namespace {
// Made at load, not on first use: a child of fork() must never find one half made by a thread of its parent
// (a thread it does not have), as it would wait for it for ever.
[[maybe_unused]] const bool kTablesMadeAtLoad =
    ((void)EncodingTables::ucs2ToShiftJisTable(), (void)EncodingTables::ucs2ToGb18030Table(),
     (void)EncodingTables::ucs2ToBig5Table(), (void)EncodingTables::ucs2ToKoreanTable(),
     (void)EncodingTables::ucs2ToCodePageTable(), (void)EncodingTables::ambiguousFlags(0), true);
}  // namespace

}  // namespace VelmarCommandParser
