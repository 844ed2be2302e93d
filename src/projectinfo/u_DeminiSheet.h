#pragma once

#include "platform/ResultTable.h"
#include "platform/Sheet.h"

// The de minimis spreadsheet of a list of projects: per project a heading row ("." and its
// number, its name), its items by date and a subtotal row summing the CZK and EUR columns.
// Projects follow their numbers compared without case; numbers that differ only in case stay
// two projects, and no number is taken for anything but a number.
platform::Sheet deminiSheet(const platform::ResultTable& items);

// -1, 0 or 1: the order of two project numbers in the sheet, which also decides where one
// project ends.
int compareProjectNumbers(const QString& a, const QString& b);
