/*
 * Checks how Prelix10 errors are built from raw triples of type id, detail code and message id,
 * and how they describe themselves and fill a platform-style record. Also checks that the
 * enumerations accept only known raw values, and covers the log formatting helpers. Each test
 * compares against literal strings and numbers, so any change to a message text or a numbering
 * shows up here first.
 */
#include <gtest/gtest.h>

#include "prelix10/core/Log.hpp"
#include "prelix10/core/Prelix10Error.hpp"

using namespace Prelix10;

// Each row gives the raw type id, detail code and message id passed to the thrower, and what the
// caught error must report. The rows with type ids 13, 0 and -1 show an unrecognised type falling
// back to the unknown kind with platform code 0. Known types keep their id as the platform code.
TEST(Prelix10Error, ThrowerMapsTheTriple) {
    struct Case {
        int typeId, code, messageId;
        Prelix10ErrorKind kind;
        int platform;
        Prelix10ErrorCode detail;
        const char* message;
    } cases[] = {
        {9, 0, 2, Prelix10ErrorKind::unsupportedModel, 9, Prelix10ErrorCode::none, "Not supported model."},
        {11, 4000, 4000, Prelix10ErrorKind::authentication, 11, Prelix10ErrorCode::invalidPassword,
         "Invalid password."},
        {13, 2002, 1004, Prelix10ErrorKind::unknown, 0, Prelix10ErrorCode::none, "Unknown Error."},
        {0, 7000, 7001, Prelix10ErrorKind::unknown, 0, Prelix10ErrorCode::invalidTemplate,
         "Number format specifier is out of specification."},
        {-1, 5000, 5000, Prelix10ErrorKind::unknown, 0, Prelix10ErrorCode::jsonFormatError,
         "JSON format error."},
        {1, 7000, 7000, Prelix10ErrorKind::argument, 1, Prelix10ErrorCode::invalidTemplate,
         "Field data is Invalid JSON format."},
    };
    for (const auto& c : cases) {
        try {
            // throwError is expected to throw for every row; reaching the next line fails the row.
            Prelix10ErrorThrower::throwError(c.typeId, c.code, c.messageId);
            FAIL() << "no throw";
        } catch (const Prelix10Error& e) {
            // The streamed values only label which row failed.
            EXPECT_EQ(e.kind(), c.kind) << c.typeId;
            EXPECT_EQ(e.platformCode(), c.platform) << c.typeId;
            EXPECT_EQ(e.errorCode(), c.detail) << c.code;
            EXPECT_EQ(e.message(), c.message) << c.messageId;
        }
    }
}

TEST(Prelix10Error, DescriptionAndPlatformFace) {
    Prelix10Error e(Prelix10ErrorKind::notFound, Prelix10ErrorMessage::deviceNotFound);
    // The description is the kind name, then the quoted message text and the detail code's case
    // name.
    EXPECT_EQ(e.description(), "notFound(message: \"Device not found.\", errorCode: none)");
    auto record = e.platformRecord();
    EXPECT_EQ(record.domain, "Prelix10.PRELIX10Error");
    // The record's code is the kind's platform code, 7 for notFound. The user info holds the
    // detail code's raw value, 0 for none.
    EXPECT_EQ(record.code, 7);
    ASSERT_EQ(record.userInfo.size(), 1u);
    EXPECT_EQ(std::get<int>(record.userInfo.at("PRELIX10ErrorDetailErrorCodeKey")), 0);

    Prelix10Error unprintable(Prelix10ErrorKind::unprintable, Prelix10ErrorMessage::deviceHasError,
                              Prelix10ErrorCode::deviceHasError);
    // A detail code other than none still leaves exactly one user-info entry. The unprintable
    // kind's platform code is 8.
    EXPECT_EQ(unprintable.platformRecord().userInfo.size(), 1u);
    EXPECT_EQ(unprintable.platformCode(), 8);
}

TEST(Prelix10Error, EnumerationsRejectUnknownRawValues) {
    // 2002 is no detail code, so the lookup is empty. The two counts pin the number of known
    // detail codes at 21 and messages at 44.
    EXPECT_FALSE(ErrorCodes::fromRawValue(2002));
    EXPECT_EQ(ErrorCodes::allCases().size(), 21u);
    EXPECT_EQ(ErrorMessages::allCases().size(), 44u);
    // None of these ids is a known message, including the 1004 that the thrower mapped to "Unknown
    // Error.".
    for (int id : {1004, 1014, 1015, 1016, 7, -1}) EXPECT_FALSE(ErrorMessages::fromRawValue(id)) << id;
    // A detail code describes itself by its case name, a message by its text.
    EXPECT_EQ(ErrorCodes::description(Prelix10ErrorCode::printingTimeout), "printingTimeout");
    EXPECT_EQ(ErrorMessages::description(Prelix10ErrorMessage::printTimedOut), "Print timed out.");
}

namespace Sample {
struct X {};
}  // namespace Sample

TEST(Prelix10Error, UnexpectedStateMessage) {
    Sample::X x;
    // The message names the type without its namespace, together with the given line number.
    EXPECT_EQ(makeUnexpectedStateMessage(x, 8), "Unexpected state at line 8 of X.");
}

// A default detail reports no auto-switch open errors. Once the internal map exists, the bridged
// map keeps each key: a stored error becomes its platform record (code 3 for communication), and
// an empty slot stays empty.
TEST(Prelix10Error, DetailBridgesAutoSwitchErrors) {
    Prelix10ErrorDetail detail;
    EXPECT_FALSE(detail.autoSwitchInterfaceOpenErrors());
    detail.internalAutoSwitchInterfaceOpenErrors.emplace();
    (*detail.internalAutoSwitchInterfaceOpenErrors)[4] =
        Prelix10Error(Prelix10ErrorKind::communication, Prelix10ErrorMessage::openFailed);
    (*detail.internalAutoSwitchInterfaceOpenErrors)[2] = std::nullopt;
    auto bridged = detail.autoSwitchInterfaceOpenErrors();
    ASSERT_TRUE(bridged);
    EXPECT_EQ(bridged->at(4)->code, 3);
    EXPECT_FALSE(bridged->at(2));
}

TEST(LogService, DescribeRules) {
    // Bytes print as upper-case two-digit hex in brackets. An empty parameter list gives an empty
    // string, not a bare prefix.
    EXPECT_EQ(Util::describe(std::vector<std::uint8_t>{0x0A, 0xFF}), "[0A, FF]");
    EXPECT_EQ(Util::describeParameters({}), "");
    EXPECT_EQ(Util::describeParameters({"a", "1"}), "Parameter - a, 1");
    // The pointer only supplies an address, which the line shows zero-padded to 16 hex digits
    // after the thread label, followed by class#method and the text.
    Log log(reinterpret_cast<const void*>(0x1234), "Cls", "m()", 3);
    auto line = log.formatLine("hi");
    EXPECT_EQ(line.rfind("Thread: ", 0), 0u);
    EXPECT_NE(line.find(", [0x0000000000001234], Cls#m() hi"), std::string::npos);
}
