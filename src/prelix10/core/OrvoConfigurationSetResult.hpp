#pragma once

// Public: the outcome of a configuration the printer accepted, as the printer object's
// setOrvoConfiguration reports it.

#include <string>

namespace Prelix10 {

enum class OrvoConfigurationSetResult : int {
    applied = 0,
    accepted = 1,
};
inline std::string describeEnumeration(OrvoConfigurationSetResult result) {
    return result == OrvoConfigurationSetResult::applied ? "applied" : "accepted";
}

}  // namespace Prelix10
