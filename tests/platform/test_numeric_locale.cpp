#include "platform/Sheet.h"
#include "platform/SheetXlsx.h"
#include "support/XlsxReader.h"

#include <QLocale>
#include <QTemporaryDir>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

std::string printed(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The process's C numeric locale set to Czech for as long as it lives, as a desktop toolkit that
// reads the environment again would leave it.
class CzechCNumbers {
public:
    CzechCNumbers() { m_set = std::setlocale(LC_NUMERIC, "cs_CZ.UTF-8") != nullptr; }
    ~CzechCNumbers() { std::setlocale(LC_NUMERIC, "C"); }
    CzechCNumbers(const CzechCNumbers&) = delete;
    CzechCNumbers& operator=(const CzechCNumbers&) = delete;
    bool set() const { return m_set; }

private:
    bool m_set = false;
};

// A sheet with a fraction in a cell, a formula's value, a column's width and a row's height.
platform::Sheet fractions()
{
    platform::Sheet s(4, 4);
    s.setText(1, 1, u"Celkem"_s);
    s.setNumber(2, 2, 16073939.5);
    s.setNumber(2, 3, 0.7);
    s.setFormula(3, 2, u"=B2+C2"_s);
    s.setColumnWidth(2, 205);
    s.setRowHeight(2, 23);
    s.recalculate();
    return s;
}

} // namespace

// The application has set its locale from a Czech environment: the user's numbers have a decimal
// comma, the C library's (file formats) a point.
TEST(NumericLocale, TheUserSeesACommaTheCLibraryWritesAPoint)
{
    ASSERT_TRUE(qEnvironmentVariable("LC_ALL").startsWith(u"cs_CZ"_s))
        << "the tests run in the Czech locale, as the users do (ctest sets it; tools/deps.sh makes it)";
    EXPECT_EQ(QLocale::system().decimalPoint(), u","_s);
    EXPECT_EQ(QLocale::system().toString(0.5, 'f', 1), u"0,5"_s);
    EXPECT_EQ(printed(0.5), "0.5");
    EXPECT_DOUBLE_EQ(std::strtod("2.25", nullptr), 2.25);
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
}

// Whatever the process's C locale became, and on whichever thread, a spreadsheet's numbers are
// written with a point, as the format wants them.
TEST(NumericLocale, ASpreadsheetKeepsItsPointsUnderACzechCLocale)
{
    const CzechCNumbers czech;
    ASSERT_TRUE(czech.set()) << "the locale cs_CZ.UTF-8 is not installed (tools/deps.sh makes it)";
    ASSERT_EQ(printed(0.5), "0,5"); // the fault this guards against is there

    struct Case {
        const char* name;
        bool otherThread;
    };
    for (const Case c : { Case { "the calling thread", false }, Case { "another thread", true } }) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"castky.xlsx"_s);
        const auto write = [&] { platform::writeSheetXlsx(fractions(), path, dir.path()); };
        if (c.otherThread)
            std::thread(write).join();
        else
            write();
        try {
            const XlsxReader x(path);
            EXPECT_EQ(x.text(u"B2"_s), u"16073939.5"_s);
            EXPECT_EQ(x.text(u"C2"_s), u"0.7"_s);
            EXPECT_EQ(x.text(u"B3"_s), u"16073940.2"_s);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
    EXPECT_EQ(printed(0.5), "0,5"); // the writer gave the thread its locale back
}
