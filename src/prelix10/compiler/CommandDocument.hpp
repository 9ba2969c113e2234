#pragma once

#include <string_view>

namespace Prelix10 {

// Tells a command document from any other text before it is compiled and sent.
class CommandDocument {
  public:
    // True for JSON text whose top level is an object with "title": "VelmarCommand" and a "contents"
    // array. Reads the text once without building it, so a large document costs no second copy.
    static bool recognised(std::string_view text);
};

}  // namespace Prelix10
