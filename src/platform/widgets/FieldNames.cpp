#include "platform/widgets/FieldNames.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <vector>

using namespace Qt::StringLiterals;

namespace platform::widgets {

namespace {

// The name last given from a label, so that a later text of the label replaces it but a name set
// otherwise stays.
constexpr const char* kNamedByLabel = "kormidNameFromLabel";

QString labelCaption(const QLabel& label)
{
    QString text = Qt::mightBeRichText(label.text())
        ? QTextDocumentFragment::fromHtml(label.text()).toPlainText()
        : label.text();
    // "&&" is a shown ampersand, a single one marks the mnemonic.
    text.replace(u"&&"_s, QString(QChar(0xE000)));
    text.remove(u'&');
    text.replace(QChar(0xE000), u'&');
    text = text.simplified();
    while (text.endsWith(u':'))
        text.chop(1);
    return text.trimmed();
}

bool isNamedTextField(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w)
        || qobject_cast<const QComboBox*>(w) || qobject_cast<const QPlainTextEdit*>(w)
        || qobject_cast<const QTextEdit*>(w);
}

void giveFieldName(QWidget* w, const QString& name)
{
    const QString own = w->accessibleName();
    if (!own.isEmpty() && own != w->property(kNamedByLabel).toString())
        return;
    w->setAccessibleName(name);
    w->setProperty(kNamedByLabel, name);
}

class FieldNamer : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* const label = qobject_cast<QLabel*>(watched))
                nameByLabel(*label);
        return false;
    }
};

} // namespace

void nameByLabel(QLabel& label)
{
    QWidget* const buddy = label.buddy();
    if (!buddy)
        return;
    const QString name = labelCaption(label);
    if (name.isEmpty())
        return;
    std::vector<QWidget*> fields { buddy };
    for (QWidget* proxy = buddy->focusProxy(); proxy; proxy = proxy->focusProxy())
        if (isNamedTextField(proxy))
            fields.push_back(proxy);
    // The parts of a field of several (its own popups, such as a calendar, are windows apart).
    for (QWidget* part : buddy->findChildren<QWidget*>())
        if (isNamedTextField(part) && part->window() == buddy->window())
            fields.push_back(part);
    for (QWidget* w : fields)
        giveFieldName(w, name);
}

void installFieldNames()
{
    static FieldNamer* namer = nullptr;
    if (namer || !qApp)
        return;
    namer = new FieldNamer(qApp);
    qApp->installEventFilter(namer);
}

} // namespace platform::widgets
