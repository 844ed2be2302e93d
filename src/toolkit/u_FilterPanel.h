#pragma once

#include <QWidget>

class QToolBox;
class QToolButton;

// The filter strip on the left of a list: named sub-panels of which one slides out at a time,
// and a fold button that puts the whole strip away to give the list the room.
class TFilterPanel : public QWidget {
    Q_OBJECT
public:
    explicit TFilterPanel(const QString& name, int width, QWidget* parent = nullptr);

    // A new sub-panel under its caption; its widgets go into the page returned.
    QWidget* addPanel(const QString& name, const QString& caption);
    // Opens the sub-panel of that name (and the strip); false when there is none.
    bool showPanel(const QString& name);
    QString currentPanel() const;
    void fold();
    void unfold();
    bool folded() const;

private:
    QToolBox* const m_box;
    QToolButton* const m_toggle;
};
