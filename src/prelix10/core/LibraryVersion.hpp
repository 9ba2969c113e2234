#pragma once

// Public header: part of the interface an application includes; it includes only public headers.

#include <string>

#include "prelix10/core/Export.hpp"

namespace Prelix10 {

// The version of the library as built ("0.1.0"), the same text the log header shows.
PRELIX10_EXPORT std::string libraryVersion();

}  // namespace Prelix10
