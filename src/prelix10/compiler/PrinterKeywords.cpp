/*
 * Holds the string-to-enumeration tables that turn the keywords of a command document into builder
 * values. Each accessor returns a reference to one map that is built once on the heap and never
 * freed, so it is never destroyed at exit and stays usable from code that runs during static
 * destruction. The maps compare keys as exact strings. The same word can sit in several tables
 * with a different meaning in each, as Full does for a cut, a text width and an ambiguous width.
 * All nineteen accessors are also called once at load by the initializer at the end of the file,
 * so a new table belongs in that list as well.
 */
#include "prelix10/compiler/PrinterKeywords.hpp"

namespace VelmarCommandParser {

using namespace PrinterCommandBuilder::Printer;

// Style.Alignment reads its position from this table. These Left, Center and Right values are
// AlignmentType, separate from the TextAlignment words of a text width block.
const std::map<std::string, AlignmentType>& PrinterKeywords::alignment() {
    static const auto& map = *new std::map<std::string, AlignmentType>{
        {"Left", AlignmentType::Left}, {"Center", AlignmentType::Center}, {"Right", AlignmentType::Right}};
    return map;
}

// Five cut types for Action.Cut, which has no default, so its type must be one of these keys.
const std::map<std::string, CutType>& PrinterKeywords::cut() {
    static const auto& map = *new std::map<std::string, CutType>{{"Partial", CutType::Partial},
                                                                 {"PartialDirect", CutType::PartialDirect},
                                                                 {"Full", CutType::Full},
                                                                 {"FullDirect", CutType::FullDirect},
                                                                 {"TearOff", CutType::TearOff}};
    return map;
}

// Eleven symbologies for Action.Print.Barcode. Jan8 and Ean8, and likewise Jan13 and Ean13, are
// separate keys, each mapped to its own enumerator.
const std::map<std::string, BarcodeType>& PrinterKeywords::barcode() {
    static const auto& map = *new std::map<std::string, BarcodeType>{
        {"Jan8", BarcodeType::Jan8},     {"Ean8", BarcodeType::Ean8},       {"Jan13", BarcodeType::Jan13},
        {"Ean13", BarcodeType::Ean13},   {"UpcA", BarcodeType::UpcA},       {"UpcE", BarcodeType::UpcE},
        {"Code39", BarcodeType::Code39}, {"Code128", BarcodeType::Code128}, {"Code93", BarcodeType::Code93},
        {"NW7", BarcodeType::NW7},       {"Itf", BarcodeType::Itf}};
    return map;
}

// Bar ratio levels; Action.Print.Barcode uses Level0 when bar_ratio_level is absent.
const std::map<std::string, BarRatioLevel>& PrinterKeywords::barRatio() {
    static const auto& map =
        *new std::map<std::string, BarRatioLevel>{{"LevelMinus1", BarRatioLevel::LevelMinus1},
                                                  {"Level0", BarRatioLevel::Level0},
                                                  {"LevelPlus1", BarRatioLevel::LevelPlus1}};
    return map;
}

const std::map<std::string, Pdf417EccLevel>& PrinterKeywords::pdf417Level() {
    // The map is filled by a lambda that runs once during initialization, instead of from a
    // literal list.
    static const auto& map = *new std::map<std::string, Pdf417EccLevel>([] {
        std::map<std::string, Pdf417EccLevel> levels;
        // Nine keys, Ecc0 to Ecc8, each cast from its loop index, so the enumerators must carry
        // the values 0 to 8 in order; for example, "Ecc4" becomes static_cast<Pdf417EccLevel>(4).
        for (int i = 0; i <= 8; ++i) levels["Ecc" + std::to_string(i)] = static_cast<Pdf417EccLevel>(i);
        return levels;
    }());
    return map;
}

// QR code models; the QR handler uses Model2 when model is absent.
const std::map<std::string, QrCodeModel>& PrinterKeywords::qrModel() {
    static const auto& map = *new std::map<std::string, QrCodeModel>{{"Model1", QrCodeModel::Model1},
                                                                     {"Model2", QrCodeModel::Model2}};
    return map;
}

// Error correction levels as single capital letters; the QR handler uses M when level is absent.
const std::map<std::string, QrCodeErrorCorrectionLevel>& PrinterKeywords::qrLevel() {
    static const auto& map =
        *new std::map<std::string, QrCodeErrorCorrectionLevel>{{"L", QrCodeErrorCorrectionLevel::L},
                                                               {"M", QrCodeErrorCorrectionLevel::M},
                                                               {"Q", QrCodeErrorCorrectionLevel::Q},
                                                               {"H", QrCodeErrorCorrectionLevel::H}};
    return map;
}

// Action.Print.Text reads this table and the next three only when its width key is present, and
// then each one is required.
const std::map<std::string, TextWidthType>& PrinterKeywords::textWidthType() {
    static const auto& map = *new std::map<std::string, TextWidthType>{{"Half", TextWidthType::Half},
                                                                       {"Full", TextWidthType::Full}};
    return map;
}

const std::map<std::string, TextAlignment>& PrinterKeywords::textAlignment() {
    static const auto& map = *new std::map<std::string, TextAlignment>{
        {"Left", TextAlignment::Left}, {"Center", TextAlignment::Center}, {"Right", TextAlignment::Right}};
    return map;
}

// None is an ordinary key here, so ellipsizeType must still be given even when no ellipsizing is
// wanted.
const std::map<std::string, TextEllipsizeType>& PrinterKeywords::ellipsize() {
    static const auto& map =
        *new std::map<std::string, TextEllipsizeType>{{"None", TextEllipsizeType::None},
                                                      {"Start", TextEllipsizeType::Start},
                                                      {"Middle", TextEllipsizeType::Middle},
                                                      {"End", TextEllipsizeType::End}};
    return map;
}

// The two print types a text width block can name.
const std::map<std::string, TextPrintType>& PrinterKeywords::printType() {
    static const auto& map = *new std::map<std::string, TextPrintType>{
        {"GoneWhenEmpty", TextPrintType::GoneWhenEmpty}, {"Always", TextPrintType::Always}};
    return map;
}

// Line styles for Action.Print.RuledLine, which requires one.
const std::map<std::string, LineStyle>& PrinterKeywords::lineStyle() {
    static const auto& map =
        *new std::map<std::string, LineStyle>{{"Single", LineStyle::Single}, {"Double", LineStyle::Double}};
    return map;
}

// 22 keys, each spelt like its enumerator; Denmark2 and Spain2 are entries separate from Denmark
// and Spain.
const std::map<std::string, InternationalCharacterType>& PrinterKeywords::international() {
    using I = InternationalCharacterType;
    static const auto& map = *new std::map<std::string, I>{{"Usa", I::Usa},
                                                           {"France", I::France},
                                                           {"Germany", I::Germany},
                                                           {"UK", I::UK},
                                                           {"Denmark", I::Denmark},
                                                           {"Sweden", I::Sweden},
                                                           {"Italy", I::Italy},
                                                           {"Spain", I::Spain},
                                                           {"Japan", I::Japan},
                                                           {"Norway", I::Norway},
                                                           {"Denmark2", I::Denmark2},
                                                           {"Spain2", I::Spain2},
                                                           {"LatinAmerica", I::LatinAmerica},
                                                           {"Korea", I::Korea},
                                                           {"Ireland", I::Ireland},
                                                           {"Slovenia", I::Slovenia},
                                                           {"Croatia", I::Croatia},
                                                           {"China", I::China},
                                                           {"Vietnam", I::Vietnam},
                                                           {"Arabic", I::Arabic},
                                                           {"India", I::India},
                                                           {"Legal", I::Legal}};
    return map;
}

// Fonts A, B and C, read by Style.Font.
const std::map<std::string, FontType>& PrinterKeywords::font() {
    static const auto& map =
        *new std::map<std::string, FontType>{{"A", FontType::A}, {"B", FontType::B}, {"C", FontType::C}};
    return map;
}

// Style.CjkCharacterPriority reads each element of its types list here; unlike the second-priority
// table, this one has no CodePage key.
const std::map<std::string, PrinterCommands::Encode>& PrinterKeywords::cjkPriority() {
    using E = PrinterCommands::Encode;
    static const auto& map = *new std::map<std::string, E>{{"TraditionalChinese", E::TraditionalChinese},
                                                           {"SimplifiedChinese", E::SimplifiedChinese},
                                                           {"Japanese", E::Japanese},
                                                           {"Korean", E::Korean}};
    return map;
}

// Half and Full, read by Style.AmbiguousCharacterWidthType.
const std::map<std::string, AmbiguousCharacterWidthType>& PrinterKeywords::ambiguousWidth() {
    static const auto& map = *new std::map<std::string, AmbiguousCharacterWidthType>{
        {"Half", AmbiguousCharacterWidthType::Half}, {"Full", AmbiguousCharacterWidthType::Full}};
    return map;
}

// Five encodings for Style.SecondPriorityCharacterEncoding: the four CJK ones plus CodePage.
const std::map<std::string, Encode>& PrinterKeywords::secondPriority() {
    static const auto& map =
        *new std::map<std::string, Encode>{{"Japanese", Encode::Japanese},
                                           {"SimplifiedChinese", Encode::SimplifiedChinese},
                                           {"TraditionalChinese", Encode::TraditionalChinese},
                                           {"Korean", Encode::Korean},
                                           {"CodePage", Encode::CodePage}};
    return map;
}

// Read from the text key of Style.BaseMagnification; X1_5 is spelt with an underscore, so "X1.5"
// is not a key.
const std::map<std::string, BaseMagnificationType>& PrinterKeywords::baseMagnification() {
    static const auto& map = *new std::map<std::string, BaseMagnificationType>{
        {"Standard", BaseMagnificationType::Standard}, {"X1_5", BaseMagnificationType::X1_5}};
    return map;
}

// Four print directions, keyed by their enumerator names.
const std::map<std::string, PrintDirection>& PrinterKeywords::direction() {
    static const auto& map =
        *new std::map<std::string, PrintDirection>{{"LeftToRight", PrintDirection::LeftToRight},
                                                   {"TopToBottom", PrintDirection::TopToBottom},
                                                   {"RightToLeft", PrintDirection::RightToLeft},
                                                   {"BottomToTop", PrintDirection::BottomToTop}};
    return map;
}

namespace {
// Made at load, not on first use: a child of fork() must never find one half made by a thread of its parent
// (a thread it does not have), as it would wait for it for ever.
[[maybe_unused]] const bool kTablesMadeAtLoad =
    ((void)PrinterKeywords::alignment(), (void)PrinterKeywords::cut(), (void)PrinterKeywords::barcode(),
     (void)PrinterKeywords::barRatio(), (void)PrinterKeywords::pdf417Level(),
     (void)PrinterKeywords::qrModel(), (void)PrinterKeywords::qrLevel(),
     (void)PrinterKeywords::textWidthType(), (void)PrinterKeywords::textAlignment(),
     (void)PrinterKeywords::ellipsize(), (void)PrinterKeywords::printType(),
     (void)PrinterKeywords::lineStyle(), (void)PrinterKeywords::international(),
     (void)PrinterKeywords::font(), (void)PrinterKeywords::cjkPriority(),
     (void)PrinterKeywords::ambiguousWidth(), (void)PrinterKeywords::secondPriority(),
     (void)PrinterKeywords::baseMagnification(), (void)PrinterKeywords::direction(), true);
}  // namespace

}  // namespace VelmarCommandParser
