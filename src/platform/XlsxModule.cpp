/*
 * Gathers the addresses of the libxlsxwriter functions in one constant table and returns a pointer
 * to it, so a caller that has loaded this module looks up a single symbol and reaches the rest
 * through the table.
 */
#include "platform/XlsxFunctions.h"

// The header declares it extern "C", so the exported name is the plain one that the lookup by
// string needs.
const XlsxFunctions* kormidXlsxFunctions()
{
    // Entries must stand in the order of the struct's members; one left out would be a null
    // pointer.
    static constexpr XlsxFunctions kFunctions {
        .workbook_new_opt = &::workbook_new_opt,
        .workbook_add_worksheet = &::workbook_add_worksheet,
        .workbook_add_format = &::workbook_add_format,
        .workbook_close = &::workbook_close,
        .lxw_workbook_free = &::lxw_workbook_free,
        .lxw_strerror = &::lxw_strerror,
        .worksheet_write_string = &::worksheet_write_string,
        .worksheet_write_number = &::worksheet_write_number,
        .worksheet_write_blank = &::worksheet_write_blank,
        .worksheet_write_formula_str = &::worksheet_write_formula_str,
        .worksheet_write_formula_num = &::worksheet_write_formula_num,
        .worksheet_set_column_pixels = &::worksheet_set_column_pixels,
        .worksheet_set_row_pixels = &::worksheet_set_row_pixels,
        .worksheet_merge_range = &::worksheet_merge_range,
        .format_set_bold = &::format_set_bold,
        .format_set_italic = &::format_set_italic,
        .format_set_num_format = &::format_set_num_format,
        .format_set_align = &::format_set_align,
        .format_set_pattern = &::format_set_pattern,
        .format_set_bg_color = &::format_set_bg_color,
        .format_set_border = &::format_set_border,
        .format_set_border_color = &::format_set_border_color,
    };
    return &kFunctions;
}
