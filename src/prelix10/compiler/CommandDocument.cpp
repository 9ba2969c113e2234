#include "prelix10/compiler/CommandDocument.hpp"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

namespace Prelix10 {

namespace {

// Follows the members of the top-level object; everything deeper only has to be well formed. A key
// given twice counts with its last value, as when the document is read whole.
class TopLevelMembers : public nlohmann::json_sax<nlohmann::json> {
  public:
    bool recognised() const { return isObject_ && titled_ && hasContents_; }

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t& text) override {
        const bool title = depth_ == 1 && key_ == "title";
        value();
        if (title) titled_ = text == "VelmarCommand";
        return true;
    }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override {
        if (depth_ == 0) isObject_ = true;
        value();
        ++depth_;
        return true;
    }
    bool key(string_t& name) override {
        if (depth_ == 1) key_ = name;
        return true;
    }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        if (depth_ == 1 && key_ == "contents") {
            hasContents_ = true;
            key_.clear();
        } else {
            value();
        }
        ++depth_;
        return true;
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  private:
    // A member value other than the ones looked for: it replaces an earlier value of the same key.
    bool value() {
        if (depth_ == 1) {
            if (key_ == "title") titled_ = false;
            if (key_ == "contents") hasContents_ = false;
            key_.clear();
        }
        return true;
    }

    std::size_t depth_ = 0;
    std::string key_;
    bool isObject_ = false;
    bool titled_ = false;
    bool hasContents_ = false;
};

}  // namespace

bool CommandDocument::recognised(std::string_view text) {
    TopLevelMembers members;
    const bool wellFormed =
        nlohmann::json::sax_parse(text, &members, nlohmann::json::input_format_t::json, true);
    return wellFormed && members.recognised();
}

}  // namespace Prelix10
