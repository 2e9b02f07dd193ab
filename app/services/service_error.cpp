/*
 * Keeps the text twice, as UTF-8 for what() and as a QString, and recognises rejections by the
 * error's dynamic type.
 */
#include "service_error.h"

namespace vantrel::app {

ServiceError::ServiceError(Kind kind, const QString& text)
    : std::runtime_error(text.toStdString()), kind_(kind), text_(text) {}

bool ServiceError::isRejection(const std::exception& error) {
    const auto* serviceError = dynamic_cast<const ServiceError*>(&error);
    return serviceError && serviceError->kind() == Kind::Rejected;
}

}  // namespace vantrel::app
