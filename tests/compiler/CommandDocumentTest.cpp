/*
 * Checks CommandDocument::recognised, which judges raw text alone. The whole text must be one JSON
 * object, with surrounding whitespace allowed, whose title is exactly "VelmarCommand" and whose
 * contents is an array. Key order and extra keys, even nested ones named title or contents, do not
 * matter. Everything else is refused: bad bytes, a wrong case, the object nested under a key or in
 * an array, trailing text, or contents that is not an array.
 */
#include <gtest/gtest.h>

#include <string>

#include "prelix10/compiler/CommandDocument.hpp"

using Prelix10::CommandDocument;

TEST(CommandDocumentTest, OnlyAVelmarCommandObjectWithContentsIsOne) {
    struct Case {
        std::string text;
        bool recognised;
    };
    const Case cases[] = {
        {R"({"title":"VelmarCommand","version":"1.0.0","contents":[]})", true},
        {R"( {"contents":[{"category":"Document","contents":[]}],"title":"VelmarCommand"} )", true},
        {R"({"title":"VelmarCommand","version":"1.0.0","contents":[],"extra":{"title":"x","contents":1}})",
         true},
        {"", false},
        {"{", false},
        {std::string("\x00\xFF", 2), false},
        {"{}", false},
        {R"({"a":1})", false},
        {"[]", false},
        {R"("VelmarCommand")", false},
        {R"({"title":"VelmarCommand"})", false},
        {R"({"title":"VelmarCommand","contents":{}})", false},
        {R"({"title":"velmarcommand","contents":[]})", false},
        {R"({"doc":{"title":"VelmarCommand","contents":[]}})", false},
        {R"([{"title":"VelmarCommand","contents":[]}])", false},
        {R"({"title":"VelmarCommand","contents":[]} trailing)", false},
        // A key given twice counts with its last value.
        {R"({"title":"Other","title":"VelmarCommand","contents":[]})", true},
        {R"({"title":"VelmarCommand","contents":[],"contents":null})", false},
    };
    for (const Case& c : cases) EXPECT_EQ(CommandDocument::recognised(c.text), c.recognised) << c.text;
    // Deep nesting is read without recursion.
    const std::string deep = R"({"title":"VelmarCommand","contents":[)" + std::string(100000, '[') +
                             std::string(100000, ']') + "]}";
    EXPECT_TRUE(CommandDocument::recognised(deep));
}
