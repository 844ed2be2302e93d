#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

std::vector<std::string> splitAt(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    while (!text.empty()) {
        const size_t end = std::min(text.find(separator), text.size());
        if (end > 0)
            parts.emplace_back(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return parts;
}

bool matchesAny(const std::vector<std::string>& patterns, const std::string& name)
{
    for (const std::string& pattern : patterns) {
        if (fnmatch(pattern.c_str(), name.c_str(), 0) == 0)
            return true;
    }
    return false;
}

// A test program may hold the files of several ctest entries (kormid_add_test's GROUP): an entry
// names its files in KORMID_TEST_FILES, and only their tests run, within the filter given. False
// where none of them holds a test: the entry would otherwise pass by running nothing.
bool keepTestsOfFiles(const char* files)
{
    const std::vector<std::string> named = splitAt(files, ',');
    const std::set<std::string> wanted(named.begin(), named.end());
    const std::string given = GTEST_FLAG_GET(filter);
    const size_t dash = given.find('-');
    std::vector<std::string> positive = splitAt(std::string_view(given).substr(0, dash), ':');
    if (positive.empty())
        positive.emplace_back("*");
    const std::string negative = dash == std::string::npos ? std::string() : given.substr(dash + 1);

    std::string kept;
    bool anyTest = false;
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const testing::TestSuite& suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const testing::TestInfo& test = *suite.GetTestInfo(j);
            const std::string_view path = test.file();
            const std::string file(path.substr(path.rfind('/') + 1));
            if (wanted.count(file) == 0)
                continue;
            anyTest = true;
            const std::string name = std::string(suite.name()) + "." + test.name();
            if (matchesAny(positive, name))
                kept += (kept.empty() ? "" : ":") + name;
        }
    }
    if (!anyTest) {
        std::fprintf(stderr, "KORMID_TEST_FILES: %s hold no test of this program\n", files);
        return false;
    }
    // An empty positive part would mean every test.
    GTEST_FLAG_SET(
        filter, (kept.empty() ? std::string("-*") : kept + (negative.empty() ? "" : "-" + negative)));
    return true;
}

} // namespace

// One main for every test program; GUI tests run on the offscreen platform (set by ctest). A run
// that ran no test fails: its filter, its files or its shard left it nothing, and it would pass
// having tested nothing.
int main(int argc, char* argv[])
{
    testing::InitGoogleTest(&argc, argv);
    if (const char* files = std::getenv("KORMID_TEST_FILES"); files && *files && !keepTestsOfFiles(files))
        return 2;
    // Test programs run side by side and the client keeps its files in one private folder per user:
    // each program gets a temporary folder of its own, so that no test sees another's files. Open to
    // all as the system's is: tests acting as another user work in it.
    const QTemporaryDir ownTemp(QDir::tempPath() + u"/kormid-tests-XXXXXX"_s);
    if (!ownTemp.isValid() || ::chmod(QFile::encodeName(ownTemp.path()).constData(), 01777) != 0
        || !qputenv("TMPDIR", QFile::encodeName(ownTemp.path()))) {
        std::fprintf(stderr, "no temporary folder of its own: %s\n", qPrintable(ownTemp.errorString()));
        return 2;
    }
    QApplication app(argc, argv);
    const int status = RUN_ALL_TESTS();
    if (status == 0 && !GTEST_FLAG_GET(list_tests)
        && testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
        std::fprintf(stderr, "no test ran (filter \"%s\")\n", GTEST_FLAG_GET(filter).c_str());
        return 2;
    }
    return status;
}
