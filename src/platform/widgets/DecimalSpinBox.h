#pragma once

#include <QDoubleSpinBox>

namespace platform::widgets {

// A spin edit of a decimal number that reads and writes the decimal separator of the format
// settings in force (the server's), not the machine's: "1,5" is one and a half.
class DecimalSpinBox : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit DecimalSpinBox(QWidget* parent = nullptr);

    QString textFromValue(double value) const override;
    double valueFromText(const QString& text) const override;
    QValidator::State validate(QString& text, int& pos) const override;

private:
    QString plain(const QString& text) const;
};

} // namespace platform::widgets
