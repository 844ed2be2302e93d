/*
 * Tells the user about an incompatible client and offers download links or an on-line update.
 * Init() fills the labels; m_links and m_addresses share one index, so a click and linkAddresses()
 * find an address by the position of its label. The update runs in one go in btnUploadClick():
 * download into memory, unpack into the temporary folder, start the updater, end the application.
 * A download, unpack or start error is logged and reported, and the dialog becomes usable again.
 */
#include "app/u_frmURLDialog.h"

#include "app/u_ClientUpdate.h"
#include "app/u_dmAppSession.h"
#include "platform/MessageBoxes.h"
#include "platform/ScreenCursor.h"
#include "platform/widgets/PaintNow.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

const QString LinkCaption = u"Klient ke stažení - odkaz"_s;

// The href is only a placeholder that makes the label clickable; the real address stays in
// m_addresses. The caption is escaped, so its text cannot act as markup.
QString linkHtml(const QString& caption, bool visited)
{
    return u"<a href=\"#\" style=\"color:%1\">%2</a>"_s.arg(
        visited ? u"purple"_s : u"blue"_s, caption.toHtmlEscaped());
}

} // namespace

TfrmURLDialog::TfrmURLDialog(QWidget* owner, TdmAppSession& app)
    : QDialog(owner)
    , m_app(app)
    , lblMessage(new QLabel)
    , prgb1(new QProgressBar)
    , pnlUrl(new QWidget)
    , btnOk(new QPushButton(u"Ok"_s))
    , btnUpload(new QPushButton(u"Aktualizovat on-line"_s))
    , m_endApplication([] { QCoreApplication::exit(0); })
{
    setObjectName(u"frmURLDialog"_s);
    setWindowTitle(u"Nekompatibilita klienta"_s);
    lblMessage->setObjectName(u"lblMessage"_s);
    lblMessage->setAlignment(Qt::AlignCenter);
    lblMessage->setWordWrap(true);
    prgb1->setObjectName(u"prgb1"_s);
    prgb1->hide();
    pnlUrl->setObjectName(u"pnlUrl"_s);
    btnOk->setObjectName(u"btnOk"_s);
    btnUpload->setObjectName(u"btnUpload"_s);

    auto* const picture = new QLabel;
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    auto* const top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addWidget(lblMessage, 1);

    auto* const links = new QVBoxLayout(pnlUrl);
    for (int i = 0; i < MaxClientLinks; ++i) {
        QLabel* const label = new QLabel;
        label->setObjectName(u"lblClientURL%1"_s.arg(i + 1));
        label->setAlignment(Qt::AlignCenter);
        label->setCursor(Qt::PointingHandCursor);
        label->hide();
        // The index is captured by value, so each label keeps its own.
        connect(label, &QLabel::linkActivated, this, [this, i] { lblClientURLClick(i); });
        links->addWidget(label);
        m_links[size_t(i)] = label;
    }

    auto* const buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnUpload);
    buttons->addStretch();

    auto* const layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(prgb1);
    layout->addWidget(pnlUrl);
    layout->addLayout(buttons);
    setMinimumWidth(420);

    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnUpload, &QPushButton::clicked, this, &TfrmURLDialog::btnUploadClick);
}

void TfrmURLDialog::Init(const QString& Message, const QString& URL, bool bVendorError)
{
    lblMessage->setText(Message);
    // A second call may bring fewer links; without this, labels from the earlier call would stay
    // visible and count in linkAddresses().
    for (QLabel* label : m_links)
        label->hide();
    const auto links = parseClientLinks(URL, m_app.PrivateConnectionProfil(), m_app.PublicConnectionProfil());
    for (size_t i = 0; i < links.size(); ++i) {
        QString caption = LinkCaption;
        if (links[i].server == TLinkServer::Private)
            caption += u" ["_s + m_app.getMess(u"frmLogin\\Private"_s) + u']';
        else if (links[i].server == TLinkServer::Public)
            caption += u" ["_s + m_app.getMess(u"frmLogin\\Public"_s) + u']';
        m_addresses[i] = links[i].address;
        m_links[i]->setText(linkHtml(caption, false));
        // Kept without markup so that a click can build the link again in the visited colour.
        m_links[i]->setProperty("caption", caption);
        m_links[i]->setToolTip(links[i].address);
        m_links[i]->show();
    }
    // Exactly one of the two buttons shows: the update for a vendor error, otherwise Ok.
    btnOk->setVisible(!bVendorError);
    btnUpload->setVisible(bVendorError);
}

void TfrmURLDialog::ShowMessage(const QString& Message)
{
    lblMessage->setText(Message);
    btnOk->show();
    btnUpload->hide();
}

QStringList TfrmURLDialog::linkAddresses() const
{
    QStringList out;
    for (size_t i = 0; i < m_links.size(); ++i) {
        // isHidden() tells whether the label itself was hidden. isVisible() would be false for
        // every label while the dialog is not on screen.
        if (!m_links[i]->isHidden())
            out << m_addresses[i];
    }
    return out;
}

void TfrmURLDialog::lblClientURLClick(int index)
{
    // StrictMode makes a malformed address an invalid URL instead of repairing it.
    const QUrl url(m_addresses[size_t(index)], QUrl::StrictMode);
    // Only web addresses are opened: the text comes from the network.
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == "https"_L1 || scheme == "http"_L1))
        QDesktopServices::openUrl(url);
    QLabel* const label = m_links[size_t(index)];
    label->setText(linkHtml(label->property("caption").toString(), true));
}

void TfrmURLDialog::setBusy(bool busy)
{
    btnUpload->setEnabled(!busy);
    pnlUrl->setEnabled(!busy);
}

void TfrmURLDialog::showFailure(const QString& key, const std::exception& e)
{
    m_app.AddToLogError(this, u"btnUploadClick"_s, QString::fromUtf8(e.what()));
    platform::MessageBoxes::error(m_app.getMess(key));
    // Without this the update button and the links would stay disabled and no second try would be
    // possible.
    setBusy(false);
}

void TfrmURLDialog::btnUploadClick()
{
    const platform::WaitCursor wait(platform::ScreenCursor::Shape::Wait);
    setBusy(true);
    lblMessage->setText(m_app.getMess(u"frmURLDialog\\ClientDownload"_s));
    prgb1->show();

    const TClientUpdate update(m_app.serverSetting(u"dsnConnection\\hostName"_s).toString());
    QByteArray archive;
    try {
        archive = update.download(linkAddresses(), [this](qint64 received, qint64 total) {
            // The bar counts in int, so sizes above INT_MAX are capped: 3000000000 becomes
            // 2147483647. A total of 0 turns the bar into a busy indicator.
            prgb1->setMaximum(int(std::min<qint64>(total, INT_MAX)));
            prgb1->setValue(int(std::min<qint64>(received, INT_MAX)));
            // Keeps the dialog painted while the download runs.
            platform::widgets::paintNow(this);
        });
    } catch (const TUpdateDownloadError& e) {
        showFailure(u"frmURLDialog\\CannotDownload"_s, e);
        return;
    }

    lblMessage->setText(m_app.getMess(u"frmURLDialog\\SaveNewVersion"_s));
    // The bar switches from bytes to steps; its full value of 4 is set at the end, once the
    // updater has started.
    prgb1->setRange(0, 4);
    prgb1->setValue(0);
    QString updater;
    try {
        updater = update.unpack(archive, QDir::tempPath(), [this](int step) {
            if (step == 2)
                lblMessage->setText(m_app.getMess(u"frmURLDialog\\UnpackNewVersion"_s));
            prgb1->setValue(step);
        });
    } catch (const TUpdateUnpackError& e) {
        showFailure(u"frmURLDialog\\SevenZipError"_s, e);
        return;
    }

    lblMessage->setText(m_app.getMess(u"frmURLDialog\\FinishApplication"_s));
    try {
        // The updater is given the folder of the running program and must be started before the
        // application ends.
        TClientUpdate::startUpdater(updater, QCoreApplication::applicationDirPath());
    } catch (const TUpdaterStartError& e) {
        showFailure(u"frmURLDialog\\CannotStartUpdater"_s, e);
        return;
    }
    prgb1->setValue(4);
    // By default this calls QCoreApplication::exit(0), which only tells the event loop to stop, so
    // this method still returns normally. The dialog is left busy.
    m_endApplication();
}
