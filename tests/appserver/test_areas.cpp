#include "appserver/store/Catalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Every file under modules/ that holds an area registration is registered, once, and the areas
// come in the order of their files' names: which module a name finds first and which area's method
// a later one replaces must not hang on the order the linker (or a unity batch) put them in.
TEST(AreasTest, EveryAreaFileIsRegisteredOnceInTheOrderOfItsName)
{
    const QDir modules(QString::fromUtf8(KORMID_APPSERVER_SOURCE_DIR) + u"/modules"_s);
    QStringList expected;
    for (const QString& name : modules.entryList({ u"*.cpp"_s }, QDir::Files, QDir::Name)) {
        QFile file(modules.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        if (file.readAll().contains("const AreaRegistration "))
            expected << name;
    }
    ASSERT_GT(expected.size(), 20);
    QStringList registered;
    for (const appserver::Area& area : appserver::areas()) {
        ASSERT_NE(area.file, nullptr);
        registered << QFileInfo(QString::fromUtf8(area.file)).fileName();
    }
    EXPECT_EQ(registered.join(u' ').toStdString(), expected.join(u' ').toStdString());
}
