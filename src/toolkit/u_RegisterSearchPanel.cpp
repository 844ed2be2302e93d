/*
 * Builds search controls from the declared fields and moves their values to and from a one-row
 * filter table. For each field the constructor makes a control and a Binding, a pair of functions
 * that read and write it, so post and showFilter need not know the kinds of control. A tree also
 * leaves a fill function in m_trees, which refresh runs again. Input reaches the table when post
 * is called; Enter in a line edit emits searchRequested and posts nothing itself.
 */
#include "toolkit/u_RegisterSearchPanel.h"

#include "platform/DataSet.h"
#include "toolkit/u_TreeList.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <memory>

using namespace Qt::StringLiterals;

using registers::SearchField;

// mdFiltr must not be null, as the constructor ends by reading it, and it must last as long as the
// panel is used, since the bare pointer is kept. Trees go into the outer column, the other
// controls share its top row.
TRegisterSearchPanel::TRegisterSearchPanel(const std::vector<SearchField>& fields, platform::DataSet* mdFiltr,
    QWidget* parent, const registers::TreeShape& treeShape)
    : QWidget(parent)
    , m_mdFiltr(mdFiltr)
{
    setObjectName(u"pnlSearch"_s);
    auto* const column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* const layout = new QHBoxLayout;
    column->addLayout(layout);
    for (const SearchField& f : fields) {
        if (f.kind == SearchField::Kind::Tree) {
            // A node only goes into the filter row; the list changes on the search.
            column->addWidget(new QLabel(f.label, this));
            auto* const tree = new TTreeList(this);
            tree->setObjectName(u"tv"_s + f.column);
            const QString table = f.lookupTable;
            // Captures copies of the table name and the shape, because the function runs again in
            // refresh, after the constructor's arguments may be gone. Without a lookup table the
            // tree is left as it is.
            m_trees.push_back([tree, table, treeShape] {
                if (platform::DataSet* rows = registers::lookupTable(table))
                    tree->setRows(*rows, treeShape);
            });
            // The first fill comes now, so that showFilter at the end finds nodes to select.
            m_trees.back()();
            column->addWidget(tree, 1);
            m_bindings.push_back({ f.column,
                [tree] {
                    // No selection reads as -1, and the write function turns an id of 0 or less
                    // back into no selection, so the two agree.
                    const int n = tree->currentNode();
                    return n < 0 ? QVariant(qlonglong(-1)) : QVariant(tree->rows().nodes()[size_t(n)].id);
                },
                [tree](const QVariant& v) {
                    if (v.toLongLong() <= 0 || !tree->showId(v))
                        tree->setCurrentItem(nullptr);
                } });
            continue;
        }
        layout->addWidget(new QLabel(f.label, this));
        if (f.kind == SearchField::Kind::FullText) {
            auto* const edit = new QLineEdit(this);
            edit->setObjectName(u"edt"_s + f.column);
            edit->setMinimumWidth(200);
            connect(edit, &QLineEdit::returnPressed, this, &TRegisterSearchPanel::searchRequested);
            layout->addWidget(edit);
            m_bindings.push_back({ f.column, [edit] { return QVariant(edit->text()); },
                [edit](const QVariant& v) { edit->setText(v.toString()); } });
            continue;
        }
        if (f.kind == SearchField::Kind::Number) {
            auto* const edit = new QLineEdit(this);
            edit->setObjectName(u"edt"_s + f.column);
            // At most nine digits, so typed input ends at 999999999. Empty input is acceptable
            // too, so Enter also works in an empty field.
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(u"\\d{0,9}"_s), edit));
            edit->setMaximumWidth(80);
            connect(edit, &QLineEdit::returnPressed, this, &TRegisterSearchPanel::searchRequested);
            layout->addWidget(edit);
            m_bindings.push_back({ f.column,
                [edit] {
                    // Empty reads as null and not as 0; the write function keeps them apart as
                    // well, null clearing the field and 0 showing as 0.
                    return edit->text().trimmed().isEmpty() ? QVariant()
                                                            : QVariant(edit->text().toLongLong());
                },
                [edit](const QVariant& v) {
                    edit->setText(v.isNull() ? QString() : QString::number(v.toLongLong()));
                } });
            continue;
        }
        auto* const combo = new QComboBox(this);
        combo->setObjectName(u"cbb"_s + f.column);
        // A lookup always in the filter has no empty choice unless it names one ("vše" = 0).
        if (!f.always || !f.emptyCaption.isEmpty())
            combo->addItem(f.emptyCaption, qlonglong(f.emptyValue));
        // Combos are filled here once; refresh reads the trees again, not these.
        if (platform::DataSet* table = registers::lookupTable(f.lookupTable))
            for (int row = 0; row < table->recordCount(); ++row)
                combo->addItem(
                    table->value(row, f.lookupText).toString(), table->value(row, u"ID"_s).toLongLong());
        layout->addWidget(combo);
        // A value the list does not offer stays as it was.
        auto kept = std::make_shared<QVariant>();
        // The two functions share kept through the pointer. Its value is read back when the combo
        // has no items and so no current index; otherwise the current item's data counts.
        m_bindings.push_back(
            { f.column, [combo, kept] { return combo->currentIndex() < 0 ? *kept : combo->currentData(); },
                [combo, kept](const QVariant& v) {
                    *kept = v;
                    // findData gives -1 for an id that is not in the list, and max makes that
                    // index 0. With the ids 0, 4 and 9, a 4 selects index 1 and a 7 selects index
                    // 0; null converts to 0.
                    combo->setCurrentIndex(
                        combo->count() == 0 ? -1 : std::max(0, combo->findData(v.toLongLong())));
                } });
    }
    layout->addStretch();
    // Must follow the loop, because it runs through the bindings made there.
    showFilter();
}

// Refills the rows but does not write the filter value back into the trees; showFilter does that.
void TRegisterSearchPanel::refresh()
{
    for (const auto& fill : m_trees)
        fill();
}

// Writes the bound columns in field order, changed or not, so of two fields on one column the
// later one wins.
void TRegisterSearchPanel::post()
{
    m_mdFiltr->edit();
    for (const Binding& b : m_bindings)
        m_mdFiltr->setValue(b.column, b.read());
    m_mdFiltr->post();
}

void TRegisterSearchPanel::showFilter()
{
    for (const Binding& b : m_bindings)
        b.write(m_mdFiltr->value(b.column));
}
