#pragma once

#include "platform/DataSetModel.h"

#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QTableView>
#include <functional>

using namespace Qt::StringLiterals;

class QMenu;
class QSettings;

namespace platform {

// The list grid: a read-only table view over a dataset, whole rows selected and kept in step
// with the dataset's current row. The server sorts, so a title click only names its column.
class DataGrid : public QTableView {
    Q_OBJECT
public:
    using IconIndex = std::function<int(const QVariant& value)>; // -1 draws nothing
    // The same, knowing the row (0-based) for a picture that depends on another column.
    using RowIconIndex = std::function<int(const QVariant& value, int row)>;

    // The width of a column that shows pictures; it springs back when the user resizes it.
    static constexpr int IconColumnWidth = 18;

    explicit DataGrid(QWidget* parent = nullptr);

    void setDataSet(DataSet* dataSet);
    DataSet* dataSet() const { return m_model->dataSet(); }
    DataSetModel* dataModel() const { return m_model; }

    // The arrow in the title of the column the list is sorted by; an empty name hides it.
    void setSortIndicator(const QString& column, Qt::SortOrder order);
    // The column shows a picture of `images` chosen from its value instead of text.
    void setIconColumn(const QString& column, IconIndex iconIndex);
    void setIconColumn(const QString& column, RowIconIndex iconIndex);
    // The picture a cell of an icon column shows: its place in `images`, -1 for none.
    int iconAt(const QModelIndex& index) const;
    void setImages(const QList<QIcon>& images);
    const QList<QIcon>& images() const { return m_images; }
    void setPopupMenu(QMenu* menu);

    // Column order, widths and hidden columns by column name, under the window's name. A restored
    // or dragged layout stays through every reload of the dataset.
    void saveLayout(const QString& windowName) const;
    void restoreLayout(const QString& windowName);
    void saveLayout(QSettings& settings, const QString& windowName) const;
    void restoreLayout(QSettings& settings, const QString& windowName);
    // The place every grid keeps its layout; the user may wipe it.
    static QString settingsGroup() { return u"v1"_s; }
    static void clearLayouts();

signals:
    void titleClicked(const QString& column);
    // The row double-clicked; -1 for a double click on a grid without rows.
    void rowDoubleClicked(int row);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void applyColumns();
    int titleWidth(int column) const;
    QStringList layout() const;
    void applyLayout(const QStringList& columns);
    void selectCurrent();
    void showColumnChooser(const QPoint& pos);
    QString layoutGroup(const QString& windowName) const;

    DataSetModel* const m_model;
    QHash<QString, RowIconIndex> m_iconColumns; // by upper-case column name
    QList<QIcon> m_images;
    QPointer<QMenu> m_popup;
    bool m_syncing = false;
    QStringList m_kept; // the layout before the model's last reset
};

} // namespace platform
