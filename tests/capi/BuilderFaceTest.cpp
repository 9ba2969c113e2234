// The command document builders and the status accessors through the C interface.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "CApiTestSupport.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;

namespace {

// Every "method" value anywhere in the document, in order.
void collectMethods(const nlohmann::json& node, std::vector<std::string>& out) {
    // Walks depth-first through every object member and array element, so names come out in
    // document order. A "method" key is taken only when its value is a string.
    if (node.is_object()) {
        if (auto it = node.find("method"); it != node.end() && it->is_string()) out.push_back(*it);
        for (const auto& [key, value] : node.items()) collectMethods(value, out);
    } else if (node.is_array()) {
        for (const auto& value : node) collectMethods(value, out);
    }
}

}  // namespace

// Builds one printer builder with each kind of step and adds it to a document along with a drawer
// open and raw bytes. It checks only that each method name appears somewhere in the output, not
// its position or depth.
TEST(BuilderFace, AReceiptBuildsIntoACommandDocumentWithEveryStep) {
    prelix10_printer_builder* p = nullptr;
    prelix10_printer_builder_create(&p, nullptr);
    prelix10_document_builder* d = nullptr;
    prelix10_document_builder_create(&d, nullptr);
    // grey holds the 2 by 2 pixels passed to print_image. raw is passed with sizeof raw, so two
    // bytes are sent.
    const std::uint8_t grey[4] = {0, 255, 255, 0};
    const std::uint8_t raw[2] = {0x1B, 0x40};
    ASSERT_EQ(prelix10_printer_builder_style_alignment(p, PRELIX10_ALIGNMENT_CENTER, nullptr), PRELIX10_OK);
    ASSERT_EQ(prelix10_printer_builder_style_bold(p, 1, nullptr), PRELIX10_OK);
    // The text contains a two-byte UTF-8 sequence, which the final check finds unchanged in the
    // output.
    ASSERT_EQ(prelix10_printer_builder_action_print_text(p, "Caf\xC3\xA9\n", nullptr), PRELIX10_OK);
    ASSERT_EQ(
        prelix10_printer_builder_action_print_barcode(p, "0042", PRELIX10_BARCODE_CODE39, 8, 1, nullptr),
        PRELIX10_OK);
    ASSERT_EQ(prelix10_printer_builder_action_print_qr_code(p, "qr", PRELIX10_QR_LEVEL_H, 5, nullptr),
              PRELIX10_OK);
    ASSERT_EQ(prelix10_printer_builder_action_print_image(p, grey, 2, 2, 16, 1, 100, nullptr), PRELIX10_OK);
    ASSERT_EQ(prelix10_printer_builder_action_feed_line(p, 2, nullptr), PRELIX10_OK);
    ASSERT_EQ(prelix10_printer_builder_action_cut(p, PRELIX10_CUT_FULL, nullptr), PRELIX10_OK);
    ASSERT_EQ(prelix10_document_builder_add_printer(d, p, nullptr), PRELIX10_OK);
    ASSERT_EQ(prelix10_document_builder_add_drawer_open(d, PRELIX10_DRAWER_2, 150, nullptr), PRELIX10_OK);
    ASSERT_EQ(prelix10_document_builder_add_raw(d, raw, sizeof raw, nullptr), PRELIX10_OK);
    prelix10_printer_builder_release(p);  // the document keeps what it needs

    char* commands = nullptr;
    // The returned string is owned by the caller and is freed with prelix10_string_release as soon
    // as it has been parsed.
    prelix10_document_builder_get_commands(d, &commands, nullptr);
    ASSERT_NE(commands, nullptr);
    const auto document = nlohmann::json::parse(commands);
    prelix10_string_release(commands);
    prelix10_document_builder_release(d);

    std::vector<std::string> methods;
    collectMethods(document, methods);
    // all is used only in failure messages, to show every method that was found.
    const std::string all = nlohmann::json(methods).dump();
    for (const char* step :
         {"Style.Alignment", "Style.Bold", "Action.Print.Text", "Action.Print.Barcode", "Action.Print.QRCode",
          "Action.Print.Image", "Action.Feed.Line", "Action.Cut", "Action.Open", "Raw.Send"}) {
        EXPECT_NE(std::find(methods.begin(), methods.end(), step), methods.end()) << step << " in " << all;
    }
    const std::string text = document.dump();
    EXPECT_NE(text.find("Caf\xC3\xA9"), std::string::npos);
    EXPECT_NE(text.find("\"0042\""), std::string::npos);
}

// The template extension reaches the document when the builder is added: as the first of the Printer's
// parameters, with its flag; a builder without one adds no parameter.
TEST(BuilderFace, TheTemplateExtensionGoesIntoTheParametersOfTheAddedPrinter) {
    // Flags 1 and 0 set the extension with that flag; -1 stands for never calling
    // set_template_extension.
    for (int flag : {1, 0, -1}) {
        prelix10_printer_builder* p = nullptr;
        prelix10_printer_builder_create(&p, nullptr);
        prelix10_document_builder* d = nullptr;
        prelix10_document_builder_create(&d, nullptr);
        if (flag >= 0) {
            ASSERT_EQ(prelix10_printer_builder_set_template_extension(p, flag, nullptr), PRELIX10_OK);
        }
        prelix10_printer_builder_action_print_text(p, "${items.name}\n", nullptr);
        prelix10_document_builder_add_printer(d, p, nullptr);
        char* commands = nullptr;
        prelix10_document_builder_get_commands(d, &commands, nullptr);
        ASSERT_NE(commands, nullptr);
        const auto document = nlohmann::json::parse(commands);
        prelix10_string_release(commands);
        prelix10_document_builder_release(d);
        prelix10_printer_builder_release(p);
        // The added printer sits one level down, as the first content of the document's first
        // content. value() treats a missing "parameters" key as empty.
        const auto& printer = document.at("contents").at(0).at("contents").at(0);
        ASSERT_EQ(printer.at("category"), "Printer");
        const auto parameters = printer.value("parameters", nlohmann::json::array());
        if (flag < 0) {
            EXPECT_TRUE(parameters.empty()) << parameters.dump();
            continue;
        }
        ASSERT_EQ(parameters.size(), 1u) << parameters.dump();
        EXPECT_EQ(parameters[0].at("method"), "Setting.TemplateExtension");
        EXPECT_EQ(parameters[0].at("parameter").at("enableArrayFieldData"), flag == 1);
    }
    // With a null builder the call fails and fills error with the ARGUMENT code; the caller must
    // release that error.
    prelix10_error* error = nullptr;
    EXPECT_EQ(prelix10_printer_builder_set_template_extension(nullptr, 1, &error), PRELIX10_FAILED);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, PRELIX10_ERROR_ARGUMENT);
    prelix10_error_release(error);
}

class StatusFace : public VirtualPrinterFixture {};

TEST_F(StatusFace, FlagsDescriptionAndDetailOfAStatus) {
    // The virtual printer's state is set before opening, so the first status read reports these
    // two flags.
    engine->update([](PrinterState& s) {
        s.paperNearEmpty = true;
        s.drawerSignal = true;
    });
    prelix10_printer* printer = makePrinter();
    open(printer);
    // kept outlives the callback. The callback stores its own copy of the status, which the test
    // frees at the end with prelix10_status_release.
    struct Kept {
        Report report;
        prelix10_status* status = nullptr;
    } kept;
    auto onStatus = [](void* c, const prelix10_status* status, const prelix10_error*) {
        auto* self = static_cast<Kept*>(c);
        self->status = prelix10_status_copy(status, nullptr);
        self->report.finish();
    };
    ASSERT_EQ(prelix10_printer_read_status(printer, onStatus, &kept, nullptr), PRELIX10_OK);
    ASSERT_TRUE(kept.report.wait());
    ASSERT_NE(kept.status, nullptr);

    prelix10_status_flags flags{};
    ASSERT_EQ(prelix10_status_get_flags(kept.status, &flags, nullptr), PRELIX10_OK);
    EXPECT_EQ(flags.paper_near_empty, 1);
    EXPECT_EQ(flags.drawer_open_close_signal, 1);
    EXPECT_EQ(flags.paper_empty, 0);
    char* description = nullptr;
    prelix10_status_get_description(kept.status, &description, nullptr);
    ASSERT_NE(description, nullptr);
    EXPECT_NE(std::string(description).find("paperNearEmpty"), std::string::npos) << description;
    prelix10_string_release(description);
    char* detail = nullptr;
    prelix10_status_get_detail_json(kept.status, &detail, nullptr);
    ASSERT_NE(detail, nullptr);
    const auto json = nlohmann::json::parse(detail);
    prelix10_string_release(detail);
    ASSERT_TRUE(json.is_object());
    EXPECT_FALSE(json.empty());
    bool anyValue = false;
    // Every detail field must be null, boolean or integer, and at least one must carry a value.
    for (const auto& [name, value] : json.items()) {
        EXPECT_TRUE(value.is_null() || value.is_boolean() || value.is_number_integer()) << name;
        anyValue = anyValue || !value.is_null();
    }
    EXPECT_TRUE(anyValue);
    prelix10_status_release(kept.status);
    close(printer);
    prelix10_printer_release(printer);
}
