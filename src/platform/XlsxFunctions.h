#pragma once

#include <xlsxwriter.h>

// libxlsxwriter (with minizip and a cipher library beneath it) lives in a module of its own
// (kormid_xlsx, beside the wire library), loaded when the first book is written: the program's
// start loads none of them. The core reaches the library only through this table of its
// functions; its header stays usable for the types and constants.
struct XlsxFunctions {
    decltype(&::workbook_new_opt) workbook_new_opt;
    decltype(&::workbook_add_worksheet) workbook_add_worksheet;
    decltype(&::workbook_add_format) workbook_add_format;
    decltype(&::workbook_close) workbook_close;
    decltype(&::lxw_workbook_free) lxw_workbook_free;
    decltype(&::lxw_strerror) lxw_strerror;
    decltype(&::worksheet_write_string) worksheet_write_string;
    decltype(&::worksheet_write_number) worksheet_write_number;
    decltype(&::worksheet_write_blank) worksheet_write_blank;
    decltype(&::worksheet_write_formula_str) worksheet_write_formula_str;
    decltype(&::worksheet_write_formula_num) worksheet_write_formula_num;
    decltype(&::worksheet_set_column_pixels) worksheet_set_column_pixels;
    decltype(&::worksheet_set_row_pixels) worksheet_set_row_pixels;
    decltype(&::worksheet_merge_range) worksheet_merge_range;
    decltype(&::format_set_bold) format_set_bold;
    decltype(&::format_set_italic) format_set_italic;
    decltype(&::format_set_num_format) format_set_num_format;
    decltype(&::format_set_align) format_set_align;
    decltype(&::format_set_pattern) format_set_pattern;
    decltype(&::format_set_bg_color) format_set_bg_color;
    decltype(&::format_set_border) format_set_border;
    decltype(&::format_set_border_color) format_set_border_color;
};

// The module's entry: the table, every member set.
extern "C" const XlsxFunctions* kormidXlsxFunctions();
using GetXlsxFunctions = const XlsxFunctions* (*)();

namespace platform {

// The table, the module loaded by the first call (once, whichever thread calls first). A module
// that cannot be loaded throws std::runtime_error, and the next call tries again.
const XlsxFunctions& xlsxFunctions();

} // namespace platform
