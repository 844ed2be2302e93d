#include "lists/u_DictionaryWindows.h"

#include "app/u_WindowCatalog.h"
#include "app/u_dmApp.h"
#include "platform/widgets/PaintNow.h"

#include <QProgressDialog>
#include <limits>

using namespace Qt::StringLiterals;

TDictionaryProgressDialog::TDictionaryProgressDialog(QWidget* owner)
    : m_dialog(new QProgressDialog(owner))
{
    m_dialog->setObjectName(u"dlgDictionaryProgress"_s);
    m_dialog->setCancelButton(nullptr);
    // Not modal: a modal progress dialog runs the event loop in every setValue, and timers and
    // network events would then run inside the load. Nothing takes input while the load runs,
    // so each step is only painted.
    m_dialog->setWindowModality(Qt::NonModal);
    // Over a window on screen it is a panel of that window, painted with it at once: a window of
    // its own would appear only once the event loop had handled its first exposure.
    // Its background is the style sheet's: a style sheet turns a widget's own filling off, and
    // without one the owner's grid or watermark would show through the caption.
    if (owner && owner->isVisible()) {
        m_dialog->setWindowFlags(Qt::Widget);
        m_dialog->setStyleSheet(
            u"QProgressDialog { border: 1px solid palette(dark); background: palette(window); }"_s);
    }
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    // Shown by start, never by the dialog's own timer.
    m_dialog->setMinimumDuration(std::numeric_limits<int>::max());
}

TDictionaryProgressDialog::~TDictionaryProgressDialog()
{
    delete m_dialog;
}

void TDictionaryProgressDialog::start(const QString& caption, int minimum, int maximum)
{
    m_dialog->setWindowTitle(caption);
    m_dialog->setLabelText(caption);
    // One step before the first list, so the bar is full only after the last one.
    m_dialog->setRange(minimum - 1, maximum);
    m_dialog->setValue(minimum - 1);
    m_dialog->show();
    if (QWidget* const owner = m_dialog->isWindow() ? nullptr : m_dialog->parentWidget()) {
        constexpr int kMinimumWidth = 320;
        m_dialog->resize(m_dialog->sizeHint().expandedTo(QSize(kMinimumWidth, 0)));
        m_dialog->move((owner->width() - m_dialog->width()) / 2, (owner->height() - m_dialog->height()) / 2);
        m_dialog->raise();
    }
    platform::widgets::paintNow(m_dialog);
}

void TDictionaryProgressDialog::step()
{
    m_dialog->setValue(std::min(m_dialog->value() + 1, m_dialog->maximum()));
    platform::widgets::paintNow(m_dialog);
}

void TDictionaryProgressDialog::finish()
{
    m_dialog->hide();
}

void registerDictionary()
{
    auto& cache = TWindowCatalog::instance().codeLists;
    cache.exists = [] { return dmDictionary != nullptr; };
    cache.create = [](QWidget* owner) {
        if (!dmApp || dmDictionary)
            return;
        TDictionaryProgressDialog progress(owner);
        // Owned by the main window too, so closing it frees the cache whatever the path.
        new TdmDictionary(*dmApp, owner, &progress);
    };
    cache.free = [] { delete dmDictionary; };
    cache.reload = [](const QString& loader) {
        if (dmDictionary)
            dmDictionary->load(loader);
    };
}
