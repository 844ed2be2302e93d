#pragma once

#include <QObject>
#include <QVariant>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;
namespace platform {
class DataSet;
namespace widgets {
class DateEdit;
}
}

// Ties the controls of a filter panel to the fields of a one-row filter record: every change of a
// control is written into the record at once, and `refresh` shows the record again after it was
// reset. Lookup combos list a code-list table's NAME with "vše" for the empty id 0; an empty date
// edit stands for an unset date.
class TFilterBinding : public QObject {
    Q_OBJECT
public:
    explicit TFilterBinding(platform::DataSet& record, QObject* parent = nullptr);

    void text(QLineEdit* edit, const QString& column);
    void check(
        QCheckBox* box, const QString& column, const QString& on = u"A"_s, const QString& off = u"N"_s);
    // Items with their stored values in the item data.
    void choice(QComboBox* combo, const QString& column);
    void lookup(QComboBox* combo, const QString& column, const platform::DataSet* table);
    void radio(QButtonGroup* group, const QString& column); // the button id is the value
    void date(platform::widgets::DateEdit* edit, const QString& column);
    void number(QSpinBox* spin, const QString& column);
    void number(QDoubleSpinBox* spin, const QString& column);

    // A read-only control showing the record (a picked name): shown again with the others.
    void display(QObject* control, std::function<void()> show);

    // Shows the record's values in every bound control, without change signals.
    void refresh();
    platform::DataSet& record() const { return m_record; }

signals:
    void changed();

private:
    void write(const QString& column, const QVariant& value);
    void bind(QObject* control, std::function<void()> show);

    platform::DataSet& m_record;
    std::vector<std::pair<QObject*, std::function<void()>>> m_shows;
};
