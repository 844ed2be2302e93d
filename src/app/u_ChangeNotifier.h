#pragma once

#include <QObject>

// Tells the open windows what another window or a data module changed on the server, and what
// it asks the frame to show. Senders know no window: the main window and the lists subscribe.
class TChangeNotifier : public QObject {
    Q_OBJECT

public:
    // The lists of the project list window.
    enum class Table { Projects, Contracts };
    Q_ENUM(Table)

    using QObject::QObject;

    // Hands a finished report preview to whoever shows it; false when nobody does.
    bool offerPreview(QObject* preview);

signals:
    // A version of a project changed: its card reloads.
    void versionChanged(qint64 project, qint64 version);
    // A project changed as seen from the other versions: a card of another version than
    // exceptVersion reloads (-1: of any version).
    void projectChanged(qint64 project, qint64 exceptVersion);
    // A project was archived: all its cards close.
    void projectRemoved(qint64 project);
    void tableChanged(TChangeNotifier::Table table);

    // Requests to the frame: show a project's card, close every card, show a report.
    void cardRequested(qint64 project, qint64 version, bool asContract);
    void allCardsClosing();
    void previewOffered(QObject* preview);
};
