#pragma once

#include "classes.h"

#include <QAbstractSpinBox>

#include <cstdint>

namespace vcl {

// A number field with up and down arrows. Its text is what the user typed,
// kept as typed: reading the value converts the text and never rewrites it.
// Only leaving the field, stepping and SetValue bring the text within bounds.
class TSpinEdit : public QAbstractSpinBox, public TObject
{
public:
    explicit TSpinEdit(QWidget *parent);

    int MinValue() const { return minValue_; }
    int MaxValue() const { return maxValue_; }
    void SetMinValue(int value) { minValue_ = value; }
    void SetMaxValue(int value) { maxValue_ = value; }
    void SetMaxLength(int length);

    // The text read as an integer, or MinValue when it is no number.
    // Not clamped: "25" reads 25 in a field that goes up to 21.
    int Value() const;
    // Shows the value, brought within the bounds first.
    void SetValue(std::int64_t value);

    QString Text() const;
    void SetText(const QString &text);

    void stepBy(int steps) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    StepEnabled stepEnabled() const override;
    QValidator::State validate(QString &input, int &position) const override;

private:
    std::int64_t CheckValue(std::int64_t value) const;
    bool IsValidChar(QChar c) const;

    int minValue_ = 0;
    int maxValue_ = 0;
};

} // namespace vcl
