#include "app/ErrorReport.h"

#include "platform/BuildInfo.h"
#include "platform/SystemInfo.h"

#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QScreen>

#include <cxxabi.h>
#include <typeinfo>

namespace ErrorReport {

namespace {

QString demangledName(const std::type_info* type)
{
    if (!type)
        return QStringLiteral("unknown");
    int status = 0;
    char* plain = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    QString name = QString::fromUtf8(status == 0 && plain ? plain : type->name());
    std::free(plain);
    return name;
}

QString crlf(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

QString now()
{
    return QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
}

QString hex8(quint64 value)
{
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0'));
}

void addTrace(QStringList& lines, const QString& title, const platform::StackTrace& trace)
{
    lines << title
          << QStringLiteral("Výpis zásobníku %1").arg(QLocale().toString(trace.taken, QLocale::ShortFormat));
    lines << trace.lines;
    lines << separatorLine();
}

QString moduleVersionLine(const platform::LoadedModule& module)
{
    const QString blanks(11, QLatin1Char(' '));
    QString version;
    if (QFileInfo(module.path).canonicalFilePath() == QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath())
        version = platform::fileVersion();
    else
        version = platform::versionFromFileName(module.path);
    if (version.isEmpty())
        return blanks + QStringLiteral("(není informace o verzi modulu)");
    QStringList numbers = version.split(QLatin1Char('.'));
    while (numbers.size() < 4)
        numbers << QStringLiteral("0");
    return blanks + numbers.mid(0, 4).join(QLatin1Char('.')) + QStringLiteral(" - ") + version;
}

} // namespace

QUrl mailUrl(const QString& address, const QString& body)
{
    // Every value is percent-encoded, so nothing in the report can add a header of its own.
    QUrl url(QStringLiteral("mailto:") + QString::fromLatin1(QUrl::toPercentEncoding(address, "@")));
    url.setQuery(QStringLiteral("subject=%1&body=%2")
                     .arg(QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("Kormid chyba"))),
                          QString::fromLatin1(QUrl::toPercentEncoding(body))),
                 QUrl::StrictMode);
    return url;
}

QString separatorLine()
{
    return QString(78, QLatin1Char('-'));
}

QString withFinalPoint(QString text)
{
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}

ExceptionFacts examine(std::exception_ptr error, const std::optional<platform::ThreadOrigin>& thread)
{
    ExceptionFacts facts;
    facts.throwStack = platform::lastThrowStack();
    facts.address = platform::lastThrowAddress();
    facts.mainThreadId = QCoreApplication::applicationPid();
    facts.thread = thread;
    facts.threadId = thread ? thread->id : facts.mainThreadId;
    facts.activeControl = QApplication::focusWidget();
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        facts.isStdException = true;
        facts.className = demangledName(&typeid(e));
        facts.message = QString::fromUtf8(e.what());
    } catch (...) {
        facts.className = demangledName(abi::__cxa_current_exception_type());
    }
    return facts;
}

QString shortText(const ExceptionFacts& facts)
{
    const QString text = facts.isStdException ? facts.message : facts.className;
    return QStringLiteral("Vyskytla se chyba v běhu programu.\r\nAplikace může být nestabilní.\r\n"
                          "Uložte si data a uzavřete aplikaci.\r\n\r\n")
           + crlf(withFinalPoint(text));
}

QStringList headerLines(const ExceptionFacts& facts)
{
    QStringList lines{separatorLine()};
    lines << QStringLiteral("Log výjimky s detailními informacemi. Generováno v %1.").arg(now())
          << QStringLiteral("Můžete zaslat výrobci aplikace, pomůže mu k diagnostikování příčiny chyby.")
          << QStringLiteral(" Název aplikace: %1").arg(platform::applicationTitle())
          << QStringLiteral(" Soubor aplikace: %1").arg(QCoreApplication::applicationFilePath());
    lines << separatorLine();
    lines << QStringLiteral("Třída výjimky: %1").arg(facts.className);
    if (facts.isStdException)
        lines << crlf(QStringLiteral("Chybová zpráva: %1").arg(withFinalPoint(facts.message))).split(QLatin1String("\r\n"));
    if (facts.thread)
        lines << QStringLiteral("Vlákno: %1").arg(facts.thread->description);
    else
        lines << QStringLiteral("Adresa výjimky: %1").arg(hex8(facts.address));
    lines << separatorLine();
    return lines;
}

QStringList detailLines(const ExceptionFacts& facts)
{
    QStringList lines;
    lines << QStringLiteral("Hlavní vlákno ID = %1").arg(facts.mainThreadId)
          << QStringLiteral("Vlákno výjimky ID = %1").arg(facts.threadId) << separatorLine();
    if (facts.throwStack)
        addTrace(lines, QStringLiteral("Zásobník výjimky"), platform::describe(*facts.throwStack));
    if (platform::currentThreadId() == facts.mainThreadId)
        addTrace(lines, QStringLiteral("Zásobník volání hlavního vlákna"), platform::describe(platform::currentStack()));
    // Other threads' stacks cannot be taken from inside the process; they are listed by name.
    for (const auto& thread : platform::threads()) {
        if (thread.id != facts.threadId && thread.id != facts.mainThreadId)
            lines << QStringLiteral("Zásobník volání vlákna %1 %2 \"%3\"")
                         .arg(thread.id)
                         .arg(QStringLiteral("(TID %1)").arg(thread.id), thread.name);
    }
    const auto os = platform::systemVersion();
    lines << QStringLiteral("Systém   : %1 %2, Verze: %3.%4, Sestavení: %5, \"%6\"")
                 .arg(os.name, os.productType)
                 .arg(os.major)
                 .arg(os.minor)
                 .arg(QString::number(os.build, 16), os.servicePack);
    const auto cpu = platform::cpuInfo();
    lines << QStringLiteral("Processor: %1, %2, %3 MHz").arg(cpu.vendor, cpu.model).arg(cpu.mhz) + cpu.marks.join(QString());
    const auto [total, free] = platform::physicalMemoryMb();
    lines << QStringLiteral("Pamět: %1; free %2").arg(total).arg(free);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        lines << QStringLiteral("Zobrazení  : %1x%2 pixelů, %3 bpp")
                     .arg(screen->size().width())
                     .arg(screen->size().height())
                     .arg(screen->depth());
    lines << separatorLine();
    const auto modules = platform::loadedModules();
    if (!modules.empty()) {
        lines << QStringLiteral("Seznam modulů:");
        for (const auto& module : modules)
            lines << QStringLiteral("[%1] %2").arg(hex8(module.address), module.path) << moduleVersionLine(module);
        lines << separatorLine();
    }
    if (facts.activeControl) {
        lines << QStringLiteral("Hierarchie aktivních prvků:");
        for (const QWidget* w = facts.activeControl; w; w = w->isWindow() ? nullptr : w->parentWidget())
            lines << QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
        lines << separatorLine();
    }
    return lines;
}

} // namespace ErrorReport
