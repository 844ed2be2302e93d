#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;
class QTimer;
class QToolButton;
class TdmQueue;

// The import queue's notice near the system tray: a small frameless window of our own that
// shows the queue's messages one at a time, pages through them and hides itself after its time.
class TfrmQueueNotice : public QWidget {
    Q_OBJECT
public:
    explicit TfrmQueueNotice(TdmQueue* queue, QWidget* parent = nullptr);

    void showMessages(const QStringList& messages, int showMs);
    void hideMessages();

    const QStringList& messages() const { return m_messages; }
    int current() const { return m_current; } // 0-based; -1 without messages
    int showTime() const { return m_showMs; }
    // "%d z %d" of the navigation panel.
    QString navigationText() const;

    void showPrevious();
    void showNext();
    void deleteCurrent();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showCurrent();
    void placeNearTray();

    QStringList m_messages;
    int m_current = -1;
    int m_showMs = 0;
    QLabel* const lblMessage;
    QLabel* const lblNavigation;
    QToolButton* const btnPrevious;
    QToolButton* const btnNext;
    QTimer* const tmrHide;
};
