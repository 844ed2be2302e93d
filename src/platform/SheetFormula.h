#pragma once

#include <QStringView>
#include <optional>
#include <vector>

namespace platform::sheetformula {

// A formula compiled to postfix order. `Range` pushes the sum of its cells (it exists only as an
// argument of SUM); `Sum` pops its arguments and pushes their total.
struct Instr {
    enum Op { Number, Ref, Range, Add, Sub, Neg, Sum };
    Op op;
    int row1 = 0;
    int column1 = 0;
    int row2 = 0;
    int column2 = 0;
    double number = 0; // Number: the value; Sum: the argument count
};
using Code = std::vector<Instr>;

// The formula with its leading "="; empty when it is not one the sheet understands. Ranges are
// normalised so that row1 <= row2 and column1 <= column2.
std::optional<Code> compile(QStringView formula);

// "AD12" -> (12, 30); false for anything else.
bool parseCellName(QStringView name, int& row, int& column);

} // namespace platform::sheetformula
