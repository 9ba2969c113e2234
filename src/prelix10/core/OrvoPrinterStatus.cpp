/*
 * Builds immutable status snapshots from a mutable builder and renders them as text. The detail
 * passes between builder and status as a shared pointer, so the object itself is shared rather
 * than copied.
 */
#include "prelix10/core/OrvoPrinterStatus.hpp"

#include "prelix10/core/PropertyDescription.hpp"

namespace Prelix10 {

// Starts with an empty detail, so a status built straight from a new builder always has one.
OrvoPrinterStatus::Builder::Builder()
    : detailInternal(std::make_shared<const OrvoPrinterStatusDetailInternal>(
          OrvoPrinterStatusDetailInternal::Builder())) {}

// Shares the status's detail object rather than copying it; the detail is const, so sharing it
// cannot change the original.
OrvoPrinterStatus::Builder::Builder(const OrvoPrinterStatus& status)
    : hasError(status.hasError_),
      coverOpen(status.coverOpen_),
      drawerOpenCloseSignal(status.drawerOpenCloseSignal_),
      paperEmpty(status.paperEmpty_),
      paperNearEmpty(status.paperNearEmpty_),
      detailInternal(status.detailInternal_) {}

OrvoPrinterStatus::OrvoPrinterStatus(const Builder& builder)
    : hasError_(builder.hasError),
      coverOpen_(builder.coverOpen),
      drawerOpenCloseSignal_(builder.drawerOpenCloseSignal),
      paperEmpty_(builder.paperEmpty),
      paperNearEmpty_(builder.paperNearEmpty),
      // The detail is never absent: a builder whose detail was cleared gets an empty one.
      detailInternal_(builder.detailInternal ? builder.detailInternal
                                             : std::make_shared<const OrvoPrinterStatusDetailInternal>(
                                                   OrvoPrinterStatusDetailInternal::Builder())) {}

// Dereferences the detail, which the constructor guarantees is present.
std::string OrvoPrinterStatus::description() const {
    return PropertyDescription()
        .add("hasError", hasError_)
        .add("coverOpen", coverOpen_)
        .add("drawerOpenCloseSignal", drawerOpenCloseSignal_)
        .add("paperEmpty", paperEmpty_)
        .add("paperNearEmpty", paperNearEmpty_)
        .add("detailInternal", *detailInternal_)
        .text();
}

}  // namespace Prelix10
