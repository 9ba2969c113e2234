/*
 * Walks one category element of a command document. It checks the element's shape, reports the
 * nesting rank to the builder and runs parameter handlers on the "parameters" items. It then
 * offers each "contents" item both to the child parsers and to the contents handlers. Handlers are
 * found by method name in sorted tables, and a malformed element ends the walk by throwing
 * DocumentWalkError.
 */
#include "prelix10/compiler/ElementParser.hpp"

#include <algorithm>

namespace VelmarCommandParser {

// categoryName_ is declared before logName_, so it is copied from the argument before logName_
// moves from it. Swapping those declarations would leave categoryName_ holding a moved-from
// string.
ElementParser::ElementParser(PrinterCommandBuilder::BaseBuilder* builder, std::string categoryName)
    : builder_(builder), categoryName_(categoryName), logName_(std::move(categoryName)) {}

void ElementParser::addOwnedChild(std::unique_ptr<ElementParser> child) {
    // The raw pointer is taken before the move. Moving a unique_ptr keeps the same object, so the
    // entry in children_ stays valid for as long as ownedChildren_ holds it.
    children_.push_back(child.get());
    ownedChildren_.push_back(std::move(child));
}

void ElementParser::HandlerTable::set(std::string_view method, Handler handler) {
    if (entries_.empty()) entries_.reserve(32);
    const auto at =
        std::lower_bound(entries_.begin(), entries_.end(), method,
                         [](const auto& entry, std::string_view name) { return entry.first < name; });
    if (at != entries_.end() && at->first == method) {
        at->second = std::move(handler);
        return;
    }
    entries_.emplace(at, method, std::move(handler));
}

const ElementParser::Handler* ElementParser::HandlerTable::find(std::string_view method) const {
    const auto at =
        std::lower_bound(entries_.begin(), entries_.end(), method,
                         [](const auto& entry, std::string_view name) { return entry.first < name; });
    return at != entries_.end() && at->first == method ? &at->second : nullptr;
}

void ElementParser::dispatch(const DocumentTree& item, const HandlerTable& handlers) const {
    if (!item.is_object()) return;
    const auto method = item.find("method");
    const auto parameter = item.find("parameter");
    if (method == item.end() || !method->is_string() || parameter == item.end() || !parameter->is_object())
        return;
    // An item without a string "method" or an object "parameter", or one whose method has no
    // handler, is skipped silently.
    if (const Handler* handler = handlers.find(textOf(*method))) (*handler)(&*parameter);
}

bool ElementParser::parse(const DocumentTree* element, std::int32_t depth) {
    if (element == nullptr) return false;
    if (element->is_object() && !element->contains("category")) {
        // An object with "contents" but no "category" is declined by returning false, not refused
        // with an error.
        if (element->contains("contents")) return false;
        throw DocumentWalkError("element without \"category\"");
    }
    if (!element->is_object()) throw DocumentWalkError("element is not an object");
    const auto& category = (*element)["category"];
    if (!category.is_string() || textOf(category) != categoryName_) return false;
    const auto contents = element->find("contents");
    if (contents == element->end()) throw DocumentWalkError("element without \"contents\"");
    if (depth > kMaxDepth) throw DocumentWalkError("document nested too deeply");

    // The signed depth widens to the unsigned rank: leaving a top-level element reports all ones.
    if (builder_) builder_->notifyRank(static_cast<std::size_t>(static_cast<std::int64_t>(depth)));

    const auto parameters = element->find("parameters");
    if (parameters != element->end() && parameters->is_array())
        for (const auto& item : *parameters) dispatch(item, parametersHandlers_);

    auto walk = [&](const DocumentTree& item) {
        if (item.is_object()) {
            const auto nested = item.find("category");
            // A nested item with a string category goes to every child, and more than one child
            // may take it. The same item is then also dispatched to the contents handlers.
            if (nested != item.end() && nested->is_string())
                for (auto* child : children_) child->parse(&item, depth + 1);
        }
        dispatch(item, contentsHandlers_);
    };
    // An object's contents are walked value by value, a single scalar is walked as one item, and
    // null yields nothing.
    if (contents->is_array() || contents->is_object()) {
        for (const auto& item : *contents) walk(item);
    } else if (!contents->is_null()) {
        walk(*contents);
    }

    if (builder_) builder_->notifyRank(static_cast<std::size_t>(static_cast<std::int64_t>(depth) - 1));
    return true;
}

}  // namespace VelmarCommandParser
