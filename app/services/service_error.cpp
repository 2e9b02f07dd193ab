#include "service_error.h"

namespace vantrel::app {

ServiceError::ServiceError(Kind kind, const QString& text)
    : std::runtime_error(text.toStdString()), kind_(kind), text_(text) {}

}  // namespace vantrel::app
