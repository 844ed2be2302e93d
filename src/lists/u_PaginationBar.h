#pragma once

#include "lists/u_Pagination.h"

#include <QIcon>
#include <QPointer>
#include <QStringList>
#include <QToolBar>

class QLabel;
class QLineEdit;
class QSpinBox;
class QToolButton;

// The toolbar of a paged list: reload, first, previous, next, last, go to the page in the page
// field; the page field, the page count and the record count. It drives the pager of the list's
// data module and refers to it only: the data module may be freed first.
class TPaginationBar : public QToolBar {
    Q_OBJECT
public:
    // What a list changes of the bar's look, at creation: label captions ("name=text") in place
    // of the built-in ones, and whether the record count shows.
    struct Look {
        QStringList labelCaptions;
        bool recordCount = true;
    };
    explicit TPaginationBar(QWidget* AOwner = nullptr);
    TPaginationBar(QWidget* AOwner, const Look& look);

    TPagination* Pagination() const { return FPagination; }
    void setPagination(TPagination* Pagination) { FPagination = Pagination; }

    // "name=text" entries; applied once, at creation.
    const QStringList& ControlHints() const { return FControlHints; }
    void setControlHints(const QStringList& ControlHints) { FControlHints = ControlHints; }
    const QStringList& LabelCaptions() const { return FLabelCaptions; }
    void setLabelCaptions(const QStringList& LabelCaptions) { FLabelCaptions = LabelCaptions; }

    // The window's button images, by the image indexes of the buttons (0 first ... 5 reload).
    void setImages(const QList<QIcon>& images);

    // With the wait cursor: loads the page holding the row and selects it, then shows the state.
    void GoToRecord(qint64 RecordNumber);
    void Empty();

private:
    QToolButton* addButton(const QString& name, int imageIndex);
    QLabel* addLabel(const QString& name);
    QLineEdit* addCount(const QString& name);
    QSpinBox* addPageField();
    QString entry(const QStringList& list, const QString& name) const;
    void buttonClicked(const QString& name);
    void refresh();

    QStringList FControlHints;
    QStringList FLabelCaptions;
    QPointer<TPagination> FPagination;
    QList<QToolButton*> m_buttons;

    QToolButton* const FbtnRefreshPage;
    QToolButton* const FbtnFirstPage;
    QToolButton* const FbtnPreviousPage;
    QToolButton* const FbtnNextPage;
    QToolButton* const FbtnLastPage;
    QToolButton* const FbtnGotoPage;
    QLabel* const FlblActualPage;
    QSpinBox* const FspePage;
    QLabel* const FlblPagesCount;
    QLineEdit* const FedtPagesCount;
    QLabel* const FlblRecordsCount;
    QLineEdit* const FedtRecordsCount;
};
