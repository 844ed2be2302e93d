/*
 * Turns dataset rows into cells that can be typed into, ticked or chosen, according to a list of
 * column declarations. Reading starts from the raw field value and shapes it by role and kind;
 * writing goes through flags for permission, parsed for the value and then an edit and post on the
 * dataset. Each lookup column has a row source built once in the constructor, used both for
 * offering choices and for naming the stored id. Writing, inserting and removing move the
 * dataset's current record, since its edits work on that record.
 */
#include "toolkit/u_EditableGridModel.h"

#include "platform/FormatSettings.h"
#include "platform/MessageBoxes.h"
#include "toolkit/u_RegisterDecl.h"

using namespace Qt::StringLiterals;

namespace registers {

// Lookups are keyed by the upper-case column name; readers must apply the same toUpper, because
// at() throws for a missing key. A window's own lookupRows win over lookupTable.
TEditableGridModel::TEditableGridModel(
    std::vector<GridColumn> columns, platform::DataSet* dataSet, QObject* parent)
    : platform::DataSetModel(dataSet, parent)
    , m_gridColumns(std::move(columns))
{
    for (const GridColumn& c : m_gridColumns)
        if (c.kind == GridColumn::Kind::Lookup)
            m_lookups[c.column.toUpper()] = std::make_shared<TLookupRows>(
                c.lookupRows ? c.lookupRows : lookupTable(c.lookupTable), u"NAME"_s, c.matchColumn);
}

// The reset makes views ask for the flags again, but it also clears their selection and current
// cell, so an unchanged value returns first.
void TEditableGridModel::setReadOnly(bool readOnly)
{
    if (m_readOnly == readOnly)
        return;
    beginResetModel();
    m_readOnly = readOnly;
    endResetModel();
}

// Finds the declaration by column name, not position, so the order of m_gridColumns need not
// follow the dataset. The pointer stays valid for the model's life.
const GridColumn* TEditableGridModel::gridColumn(int modelColumn) const
{
    const QString name = columnName(modelColumn);
    for (const GridColumn& c : m_gridColumns)
        if (c.column.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

std::vector<TEditableGridModel::Choice> TEditableGridModel::choices(const QModelIndex& index) const
{
    const GridColumn* c = gridColumn(index.column());
    if (!c || c->kind != GridColumn::Kind::Lookup)
        return { { 0, QString() } };
    std::vector<Choice> out { { 0, c->emptyText } };
    const qint64 own = DataSetModel::data(index, RawValueRole).toLongLong();
    QVariant match;
    // Reads the cell's own row by index, without moving the dataset's current record.
    if (!c->matchColumn.isEmpty() && dataSet())
        match = dataSet()->value(index.row(), c->matchRowColumn).toString();
    for (const TLookupRows::Item& item : m_lookups.at(c->column.toUpper())->items(own, match))
        out.push_back({ item.id, item.name });
    return out;
}

Qt::ItemFlags TEditableGridModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = DataSetModel::flags(index);
    const GridColumn* c = gridColumn(index.column());
    if (!c || m_readOnly || (c->editable && dataSet() && !c->editable(*dataSet(), index.row())))
        return f;
    return c->kind == GridColumn::Kind::Check ? f | Qt::ItemIsUserCheckable : f | Qt::ItemIsEditable;
}

QVariant TEditableGridModel::data(const QModelIndex& index, int role) const
{
    const GridColumn* c = gridColumn(index.column());
    if (!c)
        return DataSetModel::data(index, role);
    const QVariant raw = DataSetModel::data(index, RawValueRole);
    switch (c->kind) {
    case GridColumn::Kind::Check:
        if (role == Qt::CheckStateRole)
            return raw.toString() == QLatin1String("A") ? Qt::Checked : Qt::Unchecked;
        // No text for a check cell, or the stored letter would show beside the box.
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return {};
        break;
    case GridColumn::Kind::Lookup:
        // A null becomes 0, which the delegate's combo finds as its empty entry.
        if (role == Qt::EditRole)
            return raw.isValid() ? raw.toLongLong() : qlonglong(0);
        // It shows a name, not its id.
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        if (role == Qt::DisplayRole) {
            // Named from the whole list: a value another cell no longer matches still shows.
            if (raw.toLongLong() != 0)
                for (const TLookupRows::Item& item :
                    m_lookups.at(c->column.toUpper())->items(raw.toLongLong()))
                    if (item.id == raw.toLongLong())
                        return item.name;
            return c->emptyText.isEmpty() ? QVariant() : QVariant(c->emptyText);
        }
        break;
    case GridColumn::Kind::Money:
    case GridColumn::Kind::Number:
    case GridColumn::Kind::Text:
        // A null converts to 0 as well, so it is blanked too, and the editor starts empty.
        if (c->blankZero && (role == Qt::DisplayRole || role == Qt::EditRole) && raw.toDouble() == 0)
            return QString();
        if (role == Qt::EditRole)
            return DataSetModel::data(index, Qt::DisplayRole);
        break;
    }
    return DataSetModel::data(index, role);
}

// Two results must be kept apart: nullopt refuses the input, while an optional holding an invalid
// QVariant is accepted and clears a number cell.
std::optional<QVariant> TEditableGridModel::parsed(const GridColumn& c, const QVariant& value) const
{
    QString text = value.toString().trimmed();
    if (!c.mask.isEmpty() && !text.isEmpty()
        && !QRegularExpression(QRegularExpression::anchoredPattern(c.mask)).match(text).hasMatch())
        return std::nullopt;
    switch (c.kind) {
    case GridColumn::Kind::Text:
        return QVariant(value.toString());
    case GridColumn::Kind::Number:
    case GridColumn::Kind::Money: {
        if (text.isEmpty())
            return QVariant();
        // Typed with the server's separator; grouping spaces are allowed.
        const platform::FormatSettings& fs = platform::FormatSettings::current();
        // Grouping has to go before the decimal separator becomes a dot, or a dot used for
        // grouping would be mistaken for it. With '.' for thousands and ',' for decimals, 1.234,5
        // becomes 1234,5 and then 1234.5, which Money stores and Number refuses, because 1234
        // differs from 1234.5.
        text.remove(u' ').remove(QChar(0xA0));
        if (fs.thousandSeparator != fs.decimalSeparator)
            text.remove(fs.thousandSeparator);
        text.replace(fs.decimalSeparator, u'.');
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (!ok || (c.kind == GridColumn::Kind::Number && number != double(qint64(number))))
            return std::nullopt;
        return c.kind == GridColumn::Kind::Number ? QVariant(qint64(number)) : QVariant(number);
    }
    case GridColumn::Kind::Lookup:
        return QVariant(value.toLongLong());
    case GridColumn::Kind::Check:
        return QVariant(value.toString() == QLatin1String("A") ? u"A"_s : u"N"_s);
    }
    return std::nullopt;
}

bool TEditableGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    platform::DataSet* ds = dataSet();
    const GridColumn* c = gridColumn(index.column());
    if (!ds || !c || !index.isValid() || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    QVariant given = value;
    if (c->kind == GridColumn::Kind::Check) {
        if (role != Qt::CheckStateRole)
            return false;
        given = value.toInt() == Qt::Checked ? u"A"_s : u"N"_s;
    } else if (role != Qt::EditRole) {
        return false;
    }
    const std::optional<QVariant> stored = parsed(*c, given);
    if (!stored)
        return false;
    // Moves first, because value(column) and the edit below act on the current record.
    ds->setRecNo(index.row() + 1);
    // A cell written with its own value changes nothing, and sets nothing off.
    if (ds->value(c->column) == *stored)
        return true;
    ds->edit();
    try {
        // The changed hook runs before the post, so the cells it sets are stored or cancelled
        // together with this one.
        ds->setValue(c->column, *stored);
        if (c->changed)
            c->changed(*ds);
        ds->post();
    } catch (const platform::DataSetError&) {
        // A value beyond the column's range: refused like a bad number, and said why.
        ds->cancel();
        if (c->kind == GridColumn::Kind::Money)
            platform::MessageBoxes::warning(platform::amountRefusal(13, 2));
        return false;
    }
    return true;
}

// A row equal to rowCount() is allowed and appends. With 3 records, insertRows(3, 2) appends
// twice, while insertRows(1, 2) goes to recNo 2 and then 3. Each row is posted with its defaults
// before the next is begun.
bool TEditableGridModel::insertRows(int row, int count, const QModelIndex& parent)
{
    platform::DataSet* ds = dataSet();
    if (!ds || parent.isValid() || row < 0 || row > rowCount() || count < 1)
        return false;
    for (int i = 0; i < count; ++i) {
        if (row + i >= ds->recordCount()) {
            ds->append();
        } else {
            ds->setRecNo(row + i + 1);
            ds->insert();
        }
        // A new row: no id yet, boxes unticked, no lookup chosen.
        if (ds->columnIndex(IdColumn) >= 0)
            ds->setValue(IdColumn, -1);
        for (const GridColumn& c : m_gridColumns) {
            if (c.kind == GridColumn::Kind::Check)
                ds->setValue(c.column, u"N"_s);
            if (c.kind == GridColumn::Kind::Lookup)
                ds->setValue(c.column, 0);
        }
        ds->post();
    }
    return true;
}

bool TEditableGridModel::removeRows(int row, int count, const QModelIndex& parent)
{
    platform::DataSet* ds = dataSet();
    if (!ds || parent.isValid() || row < 0 || count < 1 || row + count > rowCount())
        return false;
    for (int i = 0; i < count; ++i) {
        // The rows below move up after each delete, so the same position is used again:
        // removeRows(1, 2) deletes at recNo 2 twice and takes out records 2 and 3.
        ds->setRecNo(row + 1);
        ds->deleteRow();
    }
    return true;
}

} // namespace registers
