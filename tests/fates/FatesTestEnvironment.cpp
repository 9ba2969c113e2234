/*
 * Calls installPrivateDirectoryEnvironment("fates") once, when this namespace-scope constant is
 * initialized.
 */
#include "support/PrivateDirectoryEnvironment.hpp"

namespace {
const bool kInstalled = Prelix10::Testing::installPrivateDirectoryEnvironment("fates");
}  // namespace
