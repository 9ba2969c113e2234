/*
 * Tests OrvoPrinterStatus and the detail object it builds from Builder values. A default builder
 * gives hasError true, the other flags false, and a detail object whose 38 properties are all
 * null. The status copies the builder at construction, and detail getters return a new nullable
 * wrapper on each read. Builders made from an existing status or detail carry its values over.
 * description() renders every field, and a status passed to Prelix10Error comes back out of
 * platformRecord's userInfo.
 */
#include <gtest/gtest.h>

#include "prelix10/core/Log.hpp"
#include "prelix10/core/OrvoPrinterStatus.hpp"

using namespace Prelix10;

TEST(OrvoPrinterStatus, FreshBuilderReportsAnErrorAndAnEmptyDetail) {
    OrvoPrinterStatus status{OrvoPrinterStatus::Builder()};
    // A status built from an untouched builder reports an error by default.
    EXPECT_TRUE(status.hasError());
    EXPECT_FALSE(status.coverOpen());
    EXPECT_FALSE(status.drawerOpenCloseSignal());
    EXPECT_FALSE(status.paperEmpty());
    EXPECT_FALSE(status.paperNearEmpty());
    ASSERT_TRUE(status.detailInternal());
    // detail() and detailInternal() hand out the same object.
    EXPECT_EQ(status.detail().get(), status.detailInternal().get());

    auto all = status.detailInternal()->getAllProperties();
    EXPECT_EQ(all.size(), 38u);
    for (const auto& [key, value] : all) EXPECT_TRUE(isNull(value)) << key;
    EXPECT_EQ(status.reserved().size(), 38u);
    // reserved() uses the same 38 property names as the detail, ending with externalDevice34Ready.
    EXPECT_TRUE(status.reserved().count("externalDevice34Ready"));
    EXPECT_FALSE(status.detail()->nullableCutterError());
}

TEST(OrvoPrinterStatus, ParserCallingOrderAndWrappers) {
    OrvoPrinterStatus::Builder builder;
    OrvoPrinterStatusDetailInternal::Builder detail;
    detail.cutterError = false;
    detail.detectedPaperWidth = 80;
    detail.drawer2OpenedMethod = DrawerOpenedMethod::bitSet;
    detail.etbCounter = 7;
    builder.hasError = false;
    builder.paperNearEmpty = true;
    builder.detailInternal = std::make_shared<const OrvoPrinterStatusDetailInternal>(detail);
    auto status = std::make_shared<const OrvoPrinterStatus>(builder);
    // Changing the builder after construction has no effect on the status, because its values were
    // copied.
    builder.coverOpen = true;  // does not reach the status
    EXPECT_FALSE(status->coverOpen());
    EXPECT_FALSE(status->hasError());
    EXPECT_TRUE(status->paperNearEmpty());

    // A false item is a wrapper holding false, never null.
    auto cutter = status->detail()->nullableCutterError();
    ASSERT_TRUE(cutter);
    EXPECT_FALSE(cutter->value);
    // Each getter call allocates a new wrapper, so two reads compare equal in value but not by
    // pointer.
    EXPECT_NE(cutter.get(), status->detail()->nullableCutterError().get());  // fresh per read
    ASSERT_TRUE(status->detail()->nullableDetectedPaperWidth());
    EXPECT_EQ(status->detail()->nullableDetectedPaperWidth()->value, 80);
    EXPECT_EQ(status->detail()->nullableDrawer2OpenedMethod()->value, DrawerOpenedMethod::bitSet);
    // An item that was never set comes back as a null pointer, not as a false wrapper.
    EXPECT_FALSE(status->detail()->nullableDrawer1OpenedMethod());

    auto all = status->reserved();
    EXPECT_EQ(std::get<std::shared_ptr<NullableInt>>(all.at("etbCounter"))->value, 7);
    EXPECT_FALSE(std::get<std::shared_ptr<NullableBool>>(all.at("cutterError"))->value);
    EXPECT_TRUE(isNull(all.at("version")));

    // Amending an earlier status keeps its detail object.
    OrvoPrinterStatus again{OrvoPrinterStatus::Builder(*status)};
    EXPECT_EQ(again.detailInternal().get(), status->detailInternal().get());
    EXPECT_EQ(again.hasError(), status->hasError());
    EXPECT_EQ(again.paperNearEmpty(), status->paperNearEmpty());
    OrvoPrinterStatusDetailInternal::Builder amended(*status->detailInternal());
    EXPECT_EQ(amended.etbCounter, 7);
    EXPECT_EQ(amended.detectedPaperWidth, 80);
}

TEST(OrvoPrinterStatus, Description) {
    OrvoPrinterStatusDetailInternal::Builder detail;
    detail.version = 2;
    detail.printHeadOverTemperature = true;
    // Enum values print as their numbers, so bitClear shows as Optional(0) in the text checked
    // below.
    detail.drawer1OpenedMethod = DrawerOpenedMethod::bitClear;
    OrvoPrinterStatus::Builder builder;
    builder.detailInternal = std::make_shared<const OrvoPrinterStatusDetailInternal>(detail);
    OrvoPrinterStatus status(builder);
    const std::string text = status.description();
    EXPECT_EQ(
        text.rfind("hasError : true, coverOpen : false, drawerOpenCloseSignal : false, paperEmpty : false, "
                   "paperNearEmpty : false, detailInternal : version : Optional(2), "
                   "printHeadOverTemperature : Optional(true), unrecoverableError : nil, ",
                   0),
        0u)
        << text;
    EXPECT_NE(text.find("drawer1OpenedMethod : Optional(0), drawer1OpenCloseSignal : nil"),
              std::string::npos);
    // 27 is the length of the final item "externalDevice34Ready : nil", which ends the string with
    // no trailing separator.
    EXPECT_EQ(text.substr(text.size() - 27), "externalDevice34Ready : nil");
}

TEST(OrvoPrinterStatus, TravelsWithAnUnprintableError) {
    auto status = std::make_shared<const OrvoPrinterStatus>(OrvoPrinterStatus::Builder());
    Prelix10Error error(Prelix10ErrorKind::unprintable, Prelix10ErrorMessage::deviceHasError,
                        Prelix10ErrorCode::deviceHasError, status);
    auto record = error.platformRecord();
    ASSERT_TRUE(record.userInfo.count(kErrorStatusKey));
    // The status comes back from userInfo as the very same shared pointer that was passed into the
    // error.
    EXPECT_EQ(std::get<std::shared_ptr<const OrvoPrinterStatus>>(record.userInfo.at(kErrorStatusKey)),
              status);
}
