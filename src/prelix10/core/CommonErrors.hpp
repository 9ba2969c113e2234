#pragma once

// The errors that many operations raise alike, made in one place so that their kind and message agree.

#include <cerrno>
#include <string>

#include "prelix10/core/ForcedUnwind.hpp"
#include "prelix10/core/Prelix10Error.hpp"

namespace Prelix10 {

inline Prelix10Error notOpened() {
    return Prelix10Error(Prelix10ErrorKind::invalidOperation, Prelix10ErrorMessage::notOpened);
}

inline Prelix10Error openFailed() {
    return Prelix10Error(Prelix10ErrorKind::communication, Prelix10ErrorMessage::openFailed);
}

inline Prelix10Error writeFailed() {
    return Prelix10Error(Prelix10ErrorKind::communication, Prelix10ErrorMessage::writeFailed);
}

inline Prelix10Error unsupportedModel() {
    return Prelix10Error(Prelix10ErrorKind::unsupportedModel, Prelix10ErrorMessage::notSupportedModel);
}

// The error of work that needs a file descriptor when the process (or the system) has none left to give.
inline Prelix10Error noDescriptorError() {
    return Prelix10Error(Prelix10ErrorKind::unknown, std::string("No file descriptor could be opened."));
}

// Whether an error is the one above.
inline bool isNoDescriptorError(const Prelix10Error& error) {
    return error.kind() == Prelix10ErrorKind::unknown && error.message() == noDescriptorError().message();
}

// Whether an errno tells that the process or the system has run out of file descriptors.
inline bool isDescriptorShortage(int error) {
    return error == EMFILE || error == ENFILE;
}

// The error an operation reports for the exception being handled: a Prelix10Error as it is, anything else
// as the unknown error. Call it only inside a catch block.
inline Prelix10Error currentError() {
    try {
        throw;
    } catch (const Prelix10Error& error) {
        return error;
    } catch (...) {
        if (isForcedUnwind()) throw;
        return Prelix10Error(Prelix10ErrorKind::unknown, Prelix10ErrorMessage::unknownError);
    }
}

}  // namespace Prelix10
