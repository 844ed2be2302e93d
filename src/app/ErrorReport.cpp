/*
 * Turns a caught exception into texts for the user: a short message, a detailed report as lists of
 * lines, and a mail link. examine comes first and collects everything tied to the moment of the
 * error in ExceptionFacts; shortText, headerLines and detailLines then work from those facts.
 * detailLines also asks the system for threads, memory and modules when it is called, so those
 * show the state at report time, not at the throw.
 */
#include "app/ErrorReport.h"

#include "platform/BuildInfo.h"
#include "platform/FormatSettings.h"
#include "platform/SystemInfo.h"

#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <cxxabi.h>
#include <typeinfo>

using namespace Qt::StringLiterals;

namespace ErrorReport {

namespace {

// Gives the readable C++ name of a type. A null type, possible when the runtime cannot tell what
// was thrown, gives "unknown"; a name that cannot be demangled is returned in its raw form.
QString demangledName(const std::type_info* type)
{
    if (!type)
        return u"unknown"_s;
    int status = 0;
    // With no buffer passed in, the function allocates the result with malloc, hence std::free
    // below and not delete; freeing null is harmless.
    char* plain = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    QString name = QString::fromUtf8(status == 0 && plain ? plain : type->name());
    std::free(plain);
    return name;
}

// Brings all line ends to LF first and only then expands them. Replacing LF directly would turn an
// existing CR LF into CR CR LF.
QString crlf(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

// Date and time as the rest of the program writes them: the format settings in force.
QString dateTimeText(const QDateTime& at)
{
    return platform::FormatSettings::current().dateTimeToText(platform::DateTime::fromQDateTime(at));
}

// Eight is a minimum width: 0x1a2b gives 00001a2b, while a longer 64-bit address keeps all its
// digits.
QString hex8(quint64 value)
{
    return u"%1"_s.arg(value, 8, 16, QLatin1Char('0'));
}

void addTrace(QStringList& lines, const QString& title, const platform::StackTrace& trace)
{
    lines << title << u"Výpis zásobníku %1"_s.arg(dateTimeText(trace.taken));
    lines << trace.lines;
    lines << separatorLine();
}

QString moduleVersionLine(const platform::LoadedModule& module)
{
    // Eleven blanks match "[", eight hex digits, "]" and a space, so the version stands under the
    // module's path.
    const QString blanks(11, QLatin1Char(' '));
    QString version;
    // Canonical paths resolve symbolic links, so the program's own file is recognised however it
    // was started.
    if (QFileInfo(module.path).canonicalFilePath()
        == QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath())
        version = platform::fileVersion();
    else
        version = platform::versionFromFileName(module.path);
    if (version.isEmpty())
        return blanks + u"(není informace o verzi modulu)"_s;
    QStringList numbers = version.split(QLatin1Char('.'));
    while (numbers.size() < 4)
        numbers << u"0"_s;
    return blanks + numbers.mid(0, 4).join(QLatin1Char('.')) + u" - "_s + version;
}

} // namespace

QUrl mailUrl(const QString& address, const QString& body)
{
    // Every value is percent-encoded, so nothing in the report can add a header of its own.
    QUrl url(u"mailto:"_s + QString::fromLatin1(QUrl::toPercentEncoding(address, "@")));
    // Both values go into one arg call: encoded text is full of sequences like %20, which a second
    // chained arg could take for a placeholder.
    url.setQuery(u"subject=%1&body=%2"_s.arg(QString::fromLatin1(QUrl::toPercentEncoding(u"Kormid chyba"_s)),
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
    // These two describe the last throw, so they are read before anything below can run code that
    // throws.
    facts.throwStack = platform::lastThrowStack();
    facts.address = platform::lastThrowAddress();
    // On Linux the main thread's id equals the process id; detailLines compares thread ids with
    // this value.
    facts.mainThreadId = QCoreApplication::applicationPid();
    facts.thread = thread;
    // Without a thread origin the exception is attributed to the main thread.
    facts.threadId = thread ? thread->id : facts.mainThreadId;
    facts.activeControl = QApplication::focusWidget();
    try {
        // Rethrowing is the standard way to look inside an exception_ptr, which must not be null
        // here. typeid on the caught reference then gives the dynamic type, so a derived class is
        // reported under its own name.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        facts.isStdException = true;
        facts.className = demangledName(&typeid(e));
        facts.message = QString::fromUtf8(e.what());
    } catch (...) {
        // Something not derived from std::exception has no message; its type comes from the C++
        // runtime, and shortText shows the class name instead.
        facts.className = demangledName(abi::__cxa_current_exception_type());
    }
    return facts;
}

QString shortText(const ExceptionFacts& facts)
{
    const QString text = facts.isStdException ? facts.message : facts.className;
    return u"Vyskytla se chyba v běhu programu.\r\nAplikace může být nestabilní.\r\n"
           "Uložte si data a uzavřete aplikaci.\r\n\r\n"_s
        + crlf(withFinalPoint(text));
}

QStringList headerLines(const ExceptionFacts& facts)
{
    QStringList lines { separatorLine() };
    lines << u"Log výjimky s detailními informacemi. Generováno v %1."_s.arg(
        dateTimeText(QDateTime::currentDateTime()))
          << u"Můžete zaslat výrobci aplikace, pomůže mu k diagnostikování příčiny chyby."_s
          << u" Název aplikace: %1"_s.arg(platform::applicationTitle())
          << u" Soubor aplikace: %1"_s.arg(QCoreApplication::applicationFilePath());
    lines << separatorLine();
    lines << u"Třída výjimky: %1"_s.arg(facts.className);
    // crlf makes every line break alike, so one split is enough to put each line of a long message
    // into its own list entry.
    if (facts.isStdException)
        lines
            << crlf(u"Chybová zpráva: %1"_s.arg(withFinalPoint(facts.message))).split(QLatin1String("\r\n"));
    if (facts.thread)
        lines << u"Vlákno: %1"_s.arg(facts.thread->description);
    else
        lines << u"Adresa výjimky: %1"_s.arg(hex8(facts.address));
    lines << separatorLine();
    return lines;
}

QStringList detailLines(const ExceptionFacts& facts)
{
    QStringList lines;
    lines << u"Hlavní vlákno ID = %1"_s.arg(facts.mainThreadId)
          << u"Vlákno výjimky ID = %1"_s.arg(facts.threadId) << separatorLine();
    if (facts.throwStack)
        addTrace(lines, u"Zásobník výjimky"_s, platform::describe(*facts.throwStack));
    // currentStack belongs to the calling thread, so it may carry the main thread's title only
    // when this runs there.
    if (platform::currentThreadId() == facts.mainThreadId)
        addTrace(lines, u"Zásobník volání hlavního vlákna"_s, platform::describe(platform::currentStack()));
    // Other threads' stacks cannot be taken from inside the process; they are listed by name.
    for (const auto& thread : platform::threads()) {
        if (thread.id != facts.threadId && thread.id != facts.mainThreadId)
            lines << u"Zásobník volání vlákna %1 %2 \"%3\""_s.arg(thread.id).arg(
                u"(TID %1)"_s.arg(thread.id), thread.name);
    }
    const auto os = platform::systemVersion();
    // Each chained arg fills the lowest placeholders left, so the order of the calls matters. The
    // build number is written in hex: 19045 appears as 4a65.
    lines << u"Systém   : %1 %2, Verze: %3.%4, Sestavení: %5, \"%6\""_s.arg(os.name, os.productType)
                 .arg(os.major)
                 .arg(os.minor)
                 .arg(QString::number(os.build, 16), os.servicePack);
    const auto cpu = platform::cpuInfo();
    lines << u"Processor: %1, %2, %3 MHz"_s.arg(cpu.vendor, cpu.model).arg(cpu.mhz)
            + cpu.marks.join(QString());
    const auto [total, free] = platform::physicalMemoryMb();
    lines << u"Pamět: %1; free %2"_s.arg(total).arg(free);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        lines << u"Zobrazení  : %1x%2 pixelů, %3 bpp"_s.arg(screen->size().width())
                     .arg(screen->size().height())
                     .arg(screen->depth());
    lines << separatorLine();
    const auto modules = platform::loadedModules();
    if (!modules.empty()) {
        lines << u"Seznam modulů:"_s;
        for (const auto& module : modules)
            lines << u"[%1] %2"_s.arg(hex8(module.address), module.path) << moduleVersionLine(module);
        lines << separatorLine();
    }
    if (facts.activeControl) {
        lines << u"Hierarchie aktivních prvků:"_s;
        // Climbs from the focused widget to its window and stops there, so a dialog's owner is not
        // listed. The QPointer is null if the widget has been destroyed since examine.
        for (const QWidget* w = facts.activeControl; w; w = w->isWindow() ? nullptr : w->parentWidget())
            lines << u"%1 \"%2\""_s.arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
        lines << separatorLine();
    }
    return lines;
}

} // namespace ErrorReport
