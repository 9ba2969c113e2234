/*
 * Formats a model detection result as one line of text, and builds a shared record from given
 * values by writing its private fields directly, since the class has no setters.
 */
#include "prelix10/core/ModelDetectionInformation.hpp"

namespace Prelix10 {

std::string ModelDetectionInformation::description() const {
    // The output reads "model : <model text>, isEstimated : true, isFallback : false", with the
    // model text from PrinterModels::description.
    return "model : " + PrinterModels::description(model_) +
           ", isEstimated : " + (isEstimated_ ? "true" : "false") +
           ", isFallback : " + (isFallback_ ? "true" : "false");
}

std::shared_ptr<ModelDetectionInformation> ModelDetectionInformation::make(OrvoPrinterModel model,
                                                                           bool isEstimated,
                                                                           bool isFallback) {
    auto info = std::make_shared<ModelDetectionInformation>();
    info->model_ = model;
    info->isEstimated_ = isEstimated;
    info->isFallback_ = isFallback;
    return info;
}

}  // namespace Prelix10
