/*
 * Emits the preview signal only while a receiver is connected, and tells the caller whether one
 * was.
 */
#include "app/u_ChangeNotifier.h"

#include <QMetaMethod>

bool TChangeNotifier::offerPreview(QObject* preview)
{
    if (!isSignalConnected(QMetaMethod::fromSignal(&TChangeNotifier::previewOffered)))
        return false;
    emit previewOffered(preview);
    return true;
}
