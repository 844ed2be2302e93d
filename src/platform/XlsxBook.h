#pragma once

#include "platform/NumericLocale.h"
#include "platform/UserFile.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;
struct XlsxFunctions;

namespace platform {

// A spreadsheet that could not be written.
class XlsxWriteError : public FileWriteError {
public:
    using FileWriteError::FileWriteError;
};

// One .xlsx workbook with one sheet, written through libxlsxwriter; every failure throws
// XlsxWriteError. The library writes a temporary file beside the target, which replaces it only
// once closed without error; a book ended without close() leaves nothing. In constant-memory mode rows go to
// disk as they are finished (they must come in order, and merges are not possible); the work files go to
// `workDir` only. The writer formats its numbers with the C library, so a book holds the C numeric locale for
// its thread while it lives: it is made, filled and closed on one thread.
// The first book loads the library's module (XlsxFunctions.h); one that cannot be loaded throws too.
class XlsxBook {
public:
    XlsxBook(const QString& path, const QString& workDir, bool constantMemory);
    ~XlsxBook();

    lxw_workbook* book() const { return m_book.get(); }
    lxw_worksheet* sheet() const { return m_sheet; }

    void check(int error) const; // an lxw_error
    void text(int row, int column, const QString& value, lxw_format* format) const;
    void close();

private:
    struct Free {
        void operator()(lxw_workbook* wb) const;
    };
    // `systemError`: errno right after the failed call.
    [[noreturn]] void fail(int error, int systemError) const;

    const CNumericScope m_numbers; // first made, last ended
    const QString m_path;
    const XlsxFunctions& m_lxw;
    std::optional<ReplacingFile> m_file; // outlives the book, which may still hold it open
    QByteArray m_tmp;
    std::unique_ptr<lxw_workbook, Free> m_book;
    lxw_worksheet* m_sheet = nullptr;
};

} // namespace platform
