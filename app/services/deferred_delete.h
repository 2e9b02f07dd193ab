// Owning pointer that frees a QObject through the event loop. Coroutines resume from inside a
// reply's signal; deleting the reply or its manager there would pull it out from under Qt.
#pragma once

#include <QObject>
#include <memory>

namespace vantrel::app {

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

template <typename T>
using DeferredPtr = std::unique_ptr<T, DeleteLater>;

}  // namespace vantrel::app
